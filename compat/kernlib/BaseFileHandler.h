#pragma once

#include <QByteArray>
#include <QString>

class QDomDocument;

namespace ZvCore {

// Reads the server's files whole and writes them back atomically; one shared handler per process.
class BaseFileHandler {
public:
    virtual ~BaseFileHandler() = default;

    // The whole file; `ok` tells whether it could be read (only a regular file can).
    virtual QByteArray readFile(const QString& path, bool* ok) const;
    // Replaces the file by `data` through a temporary sibling that only its owner can read until
    // it is complete, then gets the old file's mode and is renamed into place, so a failed write
    // leaves the old file whole. False on any failure, errno telling which.
    virtual bool writeFile(const QString& path, const QByteArray& data) const;
    // Writes the document in the encoding it declares (UTF-8 when none), without indentation when
    // `compact`, else indented by 4.
    virtual bool writeXml(const QDomDocument& document, const QString& path, bool compact) const;

    // Whether each write waits until the file is on disk (the default). A caller that writes many
    // files turns it off for that time and then syncs their file system once.
    void setSyncEachWrite(bool sync) { syncEachWrite_ = sync; }
    bool syncEachWrite() const { return syncEachWrite_; }

    // The shared handler: when none is installed, the installed factory makes one.
    static BaseFileHandler* instance();
    // Installs `handler` (null empties the slot); a different earlier handler is deleted.
    static void setInstance(BaseFileHandler* handler);

    static BaseFileHandler* sInstance;

private:
    bool syncEachWrite_ = true;
};

}  // namespace ZvCore
