// Declares what each document of the old root was as the move copied it (its size, modification
// time, mode, owner, group and a digest of its bytes), kept beside the move's record: the copy is
// rewritten, so an original changed and put back is judged against this, not against its copy.
#pragma once

#include <sys/stat.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>
#include <unordered_map>

struct DocumentPrint {
    uint64_t size = 0;
    int64_t modified = 0;  // nanoseconds
    uint32_t mode = 0;
    uint32_t owner = 0;
    uint32_t group = 0;
    QByteArray digest;
};

// By path below the root, as bytes.
using DocumentPrints = std::unordered_map<std::string, DocumentPrint>;

// The print of the regular file `name` in the open `folder` (or AT_FDCWD), not following a link;
// false when it cannot be read.
bool takeDocumentPrint(int folder, const char* name, DocumentPrint& print);
// Whether the file `name` in `folder`, found with `status`, is still as `print` says.
bool matchesDocumentPrint(int folder, const char* name, const struct stat& status, const DocumentPrint& print);

// Where the prints of the move whose record is at `recordPath` are kept.
QString documentPrintsPath(const QString& recordPath);
// Replaces the file by `prints`; true only once it is on disk.
bool writeDocumentPrints(const QString& path, const DocumentPrints& prints);
// The prints the file holds; a line that is not one names no document (its original is then
// compared with its copy).
DocumentPrints readDocumentPrints(const QString& path);
