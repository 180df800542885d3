#pragma once

#include <cstdint>

#include "FileForksCompat.h"
#include "FileRefCompat.h"

// Catalogue iterators: the items of one folder, read in batches in the order the folder lists them.

typedef struct OpaqueFSIterator* FSIterator;
typedef uint32_t FSIteratorFlags;
typedef unsigned long ItemCount;

// errFSNoMoreItems (-1417) ends an iteration (FileForksCompat.h).

enum : FSIteratorFlags { kFSIterateFlat = 0 };

enum : OSErr {
    errFSBadInfoBitmap = -1405,
    errFSBadIteratorFlags = -1422,
    errFSBadIterator = -1423,
};

// Finder flags that the batch reports beyond the stored ones: a symbolic link shows as an alias file.
enum : uint16_t { kCompatIsAliasFlag = 0x8000 };

// Opens the folder a reference names (its own items only: kFSIterateFlat). errFSNotAFolder for
// another item; fnfErr when the folder is gone or another item has taken its path.
OSErr FSOpenIterator(const FSRef* container, FSIteratorFlags iteratorFlags, FSIterator* iterator);
OSErr FSCloseIterator(FSIterator iterator);

// Up to maximumObjects further items: their references, names and the asked information (node
// flags and Finder information only; errFSBadInfoBitmap for more). Returns errFSNoMoreItems with
// the last items, or when none are left. An item whose name is not UTF-8 ends the batch with
// bdNamErr (the items before it are reported). Outputs other than actualObjects may be null;
// specs must be.
OSErr FSGetCatalogInfoBulk(FSIterator iterator, ItemCount maximumObjects, ItemCount* actualObjects,
                           Boolean* containerChanged, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfos,
                           FSRef* refs, FSSpec* specs, HFSUniStr255* names);
