#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "FileErrorsCompat.h"

// What an item keeps beyond the kernel's record: Finder information, the dates the kernel cannot
// keep, the locked flag and the resource fork's size. They live in user attributes, under the names
// Linux file servers for Mac clients use: the AppleDouble (version 2) record in
// "user.org.netatalk.Metadata" and the resource fork's bytes in "user.org.netatalk.ResourceFork".
// Symbolic links carry none: reads give the zero record, writes do nothing. A file system without
// user attributes behaves the same, except that a non-empty resource fork cannot be written
// (errFSForkNotFound).
struct FSCompatMetadata {
    // In the File Manager's catalogue form: fields in host byte order (type and creator as
    // 32-bit values, the first character in the top byte). On disk they are big-endian.
    uint8_t finderInfo[16] = {};
    uint8_t extFinderInfo[16] = {};
    bool locked = false;
    bool hasCreateDate = false;
    int64_t createDate = 0;  // seconds since 1970 UTC
    bool hasBackupDate = false;
    int64_t backupDate = 0;
    uint64_t resourceForkSize = 0;
};

extern const char kFSCompatMetadataAttribute[];      // "user.org.netatalk.Metadata"
extern const char kFSCompatResourceForkAttribute[];  // "user.org.netatalk.ResourceFork"

// The metadata stored for the item at `path`. A symbolic link, and an item without any, gives the
// zero record.
void FSCompatReadMetadata(const std::string& path, bool isSymbolicLink, FSCompatMetadata& out);
// Stores Finder information, creation and backup dates and the locked flag (not the fork size).
// Entries of a stored record that are not these stay as they were. paramErr for a date the record
// cannot hold (32-bit seconds from 2000: about 1931 to 2068).
OSErr FSCompatWriteMetadata(const std::string& path, bool isSymbolicLink, const FSCompatMetadata& metadata);
// Reads the stored record once, lets `change` edit it and stores it when it changed (the same
// rules as above; isFolder picks the Finder information's form). Not for links: the caller skips them.
OSErr FSCompatUpdateMetadata(const std::string& path, bool isFolder,
                             const std::function<void(FSCompatMetadata&)>& change);
// Whether the item's record carries the locked flag (false for links and without a record).
bool FSCompatIsLocked(const std::string& path, bool isSymbolicLink);

// ---- The record's byte layout ----

// The record with the metadata, built on `stored` when that is a record whose entries have room,
// else fresh (402 bytes: Finder information, comment, dates, AFP file information and the file
// server's private entries). isFolder picks the folder form of the Finder information.
bool FSCompatEncodeMetadata(const FSCompatMetadata& metadata, bool isFolder, const std::string& stored,
                            std::string& record);
// Returns false, and the zero record, for bytes that are not a valid record.
bool FSCompatDecodeMetadata(const std::string& record, bool isFolder, FSCompatMetadata& out);

// ---- Other user attributes ----

// A user attribute's value; errFSForkNotFound when the item has none of that name.
OSErr FSCompatReadAttribute(const std::string& path, bool isSymbolicLink, const std::string& name, std::string& value);
// Stores (or, for an empty value, removes) a user attribute. On a link, and on a file system without
// user attributes, nothing happens, except that a non-empty resource fork fails with errFSForkNotFound.
OSErr FSCompatWriteAttribute(const std::string& path, bool isSymbolicLink, const std::string& name,
                             const std::string& value);
// The names of the item's user attributes ("user.…"), the two above included.
OSErr FSCompatListAttributes(const std::string& path, bool isSymbolicLink, std::vector<std::string>& names);

// Test seam: behave as a file system without user attributes (true) or as the real one (false).
void FSCompatSetUserAttributesUnsupported(bool unsupported);
