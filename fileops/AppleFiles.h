#pragma once

#include <QMutex>
#include <QString>

#include <cstdint>

#include "compat/macos/FileRefCompat.h"

class GPathName;

// The File Manager and base-library file layer under the file handler: copies with everything the
// Finder keeps, moves, references, volumes, fork sizes and packages.
namespace AppleFiles {

// Copies a file, alias or folder tree into destinationFolder under name; errorText only on failure.
bool copyFile(const QString& sourcePath, const QString& destinationFolder, const QString& name, QString* errorText);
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

// The two branches of copyFile; they throw the base library's exceptions.
void copyPlainFile(const GPathName& source, const GPathName& destinationFolder, const GPathName& name);
void copyFolderTree(const GPathName& source, const GPathName& destinationFolder, const GPathName& name);

}  // namespace AppleFiles

// Makes every File Manager move of the process run one at a time.
extern QMutex moveFileMutex;
