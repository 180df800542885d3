// Implements the framework start and finish: it records the program's name and releases the
// shared objects at the end.
#include "KernlibFramework.h"

#include <QCoreApplication>

#include "BaseFileHandler.h"

namespace {

bool started = false;

QString& startedName()
{
    static QString name;
    return name;
}

}  // namespace

bool KernlibStaticDataInitializer::initializeBasicFramework(const QString& programName)
{
    // The framework reads the application's folders, so the Qt application must exist.
    if (QCoreApplication::instance() == nullptr || programName.isEmpty())
        return false;
    startedName() = programName;
    started = true;
    return true;
}

void KernlibStaticDataInitializer::finalizeBasicFramework()
{
    ZvCore::BaseFileHandler::setInstance(nullptr);
    startedName().clear();
    started = false;
}

bool KernlibStaticDataInitializer::isStarted()
{
    return started;
}

QString KernlibStaticDataInitializer::programName()
{
    return startedName();
}
