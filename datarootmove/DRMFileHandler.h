#pragma once

#include "fileops/FileHandler.h"

// The tool's file handler: copies folders entry by entry and keeps the user interface painted
// before every file it copies or moves.
class DRMFileHandler : public Talmero::FileHandler {
public:
    DRMFileHandler() = default;
    ~DRMFileHandler() override;

    using Talmero::FileHandler::copyFolder;
    bool copyFolder(const QString& source, const QString& destination, QString* outPath, QString* hookText,
                    void* context) override;
    // A plain file going to a free name is copied in one pass with its dates, mode and metadata;
    // anything else as the file handler copies it.
    bool copyFile(const QString& source, const QString& destination, QString* outPath, QString* hookText,
                  void* context) override;
    bool keepAlive(QString& name, QFileInfo& destinationInfo, QDir& destinationFolder, QString* hookText,
                   void* context) override;
};
