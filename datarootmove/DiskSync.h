// Declares the waits for the disk the move makes before it relies on what it wrote.
#pragma once

#include <QString>

// Writes everything of the folder's file system to disk; false when that failed.
bool syncFileSystemOf(const QString& folder);
// Writes the folder's own entries (names added, renamed or removed) to disk; false when that failed.
bool syncFolder(const QString& folder);
