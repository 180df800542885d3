// Implements the tool's file handler: plain folder creation for every copy, and pending Qt events
// processed before each file so the progress dialog stays painted.
#include "DRMFileHandler.h"

#include <QCoreApplication>

DRMFileHandler::~DRMFileHandler() = default;

bool DRMFileHandler::copyFolder(const QString& source, const QString& destination, QString* outPath,
                                QString* hookText, void* context)
{
    return Talmero::FileHandler::copyFolder(source, destination, outPath, hookText, context, true);
}

bool DRMFileHandler::keepAlive(QString& name, QFileInfo& destinationInfo, QDir& destinationFolder, QString* hookText,
                               void* context)
{
    QCoreApplication::processEvents();
    return true;
}
