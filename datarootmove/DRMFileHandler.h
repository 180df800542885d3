#pragma once

#include <QElapsedTimer>
#include <QStringList>

#include "compat/posix/TreeCopy.h"
#include "fileops/FileHandler.h"

// The tool's file handler: copies folders entry by entry and keeps the user interface painted
// while it copies or moves. What goes wrong is written to the tool's log, and the last
// error is kept for the message the user sees. The names of one file stay one file's across all
// folders it copies.
class DRMFileHandler : public Talmero::FileHandler {
public:
    DRMFileHandler() = default;
    ~DRMFileHandler() override;

    // From now on each symbolic link copied whose absolute target lies in `root` is noted.
    void noteLinksInto(const QString& root) { linkRoot_ = root; }
    // The source paths of the links noted, in the order they were copied.
    const QStringList& linksNoted() const { return linksNoted_; }
    // The last error this handler logged; empty when none.
    const QString& lastError() const { return lastError_; }

    using Talmero::FileHandler::copyFolder;
    bool copyFolder(const QString& source, const QString& destination, QString* outPath, QString* hookText,
                    void* context) override;
    // A link copied on its own is noted like one inside a folder.
    bool copyFile(const QString& source, const QString& destination, QString* outPath, QString* hookText,
                  void* context) override;
    bool keepAlive(QString& name, QFileInfo& destinationInfo, QDir& destinationFolder, QString* hookText,
                   void* context) override;
    void linkCopied(const QString& source, const QByteArray& text) override;
    void logError(const QString& message, const QString& where) override;
    void logWarning(const QString& message, const QString& where) override;
    void logInfo(const QString& message, const QString& where) override;

protected:
    PosixCopy::HardLinks* sharedHardLinks() override { return &hardLinks_; }

private:
    QString linkRoot_;
    QStringList linksNoted_;
    QString lastError_;
    QElapsedTimer sinceEvents_;  // since pending events were last processed
    PosixCopy::HardLinks hardLinks_;
};
