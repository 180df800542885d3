#pragma once

#include <QMutex>
#include <QString>

#include <cstdint>

#include "compat/macos/FileRefCompat.h"

// The file layer under the file handler: copies with everything cp -a keeps (through descriptors),
// File Manager moves, references, volumes, fork sizes and packages.
namespace AppleFiles {

// Copies an item of any kind (a folder with everything in it, a link as the link) into
// destinationFolder under name, replacing what is there once the copy is complete; errorText only
// on failure. `notKept`, when given, receives what of the item could not be kept (PosixCopy::NotKept
// bits, for the caller to say so).
bool copyFile(const QString& sourcePath, const QString& destinationFolder, const QString& name, QString* errorText,
              unsigned* notKept = nullptr);
// Moves an item into destinationFolder under newName, replacing an item of that name there.
bool moveFile(const QString& sourcePath, const QString& destinationFolder, const QString& newName, QString* errorText);
bool pathToFileRef(const QString& path, FSRef* reference);
QString pathFromFileRef(const FSRef* reference);
// The path or its nearest existing ancestor; a null text when none (the root is never returned).
QString nearestExistingPath(const QString& path);
bool isSameVolume(const QString& first, const QString& second);
// Data fork plus resource fork, logical sizes; 0 on any failure.
int64_t forkSize(const QString& path);
bool isPackage(const QString& path);

}  // namespace AppleFiles

// Makes every File Manager move of the process run one at a time.
extern QMutex moveFileMutex;
