// Declares what each document of the old root was as the move copied it (its size, modification
// time, mode, owner, group, a digest of its bytes and one of the attributes a copy carries, ACLs
// among them), kept beside the move's record: the copy is rewritten, so an original changed and put
// back is judged against this, not against its copy; it goes by this only where all of it matches.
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
    QByteArray digest;      // of its bytes
    QByteArray attributes;  // a digest of the attributes a copy carries, by name and value

    bool operator==(const DocumentPrint& other) const;
};

// By path below the root, as bytes.
using DocumentPrints = std::unordered_map<std::string, DocumentPrint>;

// What one read of a document gives: its bytes, for parsing, and the print taken from them.
struct DocumentRead {
    int error = 0;         // why it could not be opened or read; 0 also for an item that is no regular file
    bool regular = false;  // a regular file, its bytes read whole (none when it is too large to parse)
    QByteArray bytes;
    bool printed = false;  // `print` holds what was read, which nothing changed meanwhile
    DocumentPrint print;
    bool lentNotGivenBack = false;  // the mode lent to read it stays: its owner changed it meanwhile
};

enum class LastLink { NotFollowed, Followed };

// Reads the file `name` in the open `folder` (or AT_FDCWD) through one open, its bytes and its print
// alike. One its owner (this process) may not read is opened through its owner's read access, lent
// for the open and for the look at its attributes only, as the copy lends it: noted first in the
// lend book in use. A followed link is read but gets no print, nor does an item that is not the one
// `expected` describes (where given).
DocumentRead readDocument(int folder, const char* name, LastLink link = LastLink::NotFollowed,
                          const struct stat* expected = nullptr);

// The print of the regular file `name` in `folder`, not following a link; false when it cannot be read.
bool takeDocumentPrint(int folder, const char* name, DocumentPrint& print);
// Whether the file `name` in `folder`, found with `status`, is still as `print` says in every part;
// one its owner may not read is read as readDocument reads it. `lentNotGivenBack` tells whether the
// mode lent for that stays.
bool matchesDocumentPrint(int folder, const char* name, const struct stat& status, const DocumentPrint& print,
                          bool* lentNotGivenBack = nullptr);

// Where the prints of the move whose record is at `recordPath` are kept.
QString documentPrintsPath(const QString& recordPath);
// Replaces the file by `prints`; true only once it is on disk.
bool writeDocumentPrints(const QString& path, const DocumentPrints& prints);
// The prints the file holds; a line that is not one whole (cut short, or of another form) names no
// document: its original is then compared with its copy.
DocumentPrints readDocumentPrints(const QString& path);
