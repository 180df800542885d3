#pragma once

#include <QString>

// Starts and finishes the in-house framework around a program's run.
class KernlibStaticDataInitializer {
public:
    // False when no Qt application object exists yet or the name is empty.
    static bool initializeBasicFramework(const QString& programName);
    // Releases the shared file handler; harmless when nothing was started.
    static void finalizeBasicFramework();
    static bool isStarted();
    static QString programName();
};
