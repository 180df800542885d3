// Implements the scoped start of the base library. Every start made here is balanced by exactly
// one stop; a start that failed was undone by the library and is not counted, so it gets none.

#include "BasicFrameworkSafeInitializer.h"

#include <QMutex>

#include "base/core/GLibrary.h"

namespace Talmero {

namespace {

// Constant-initialised, so it exists before any static constructor could start the library.
QBasicMutex frameworkMutex;

}  // namespace

BasicFrameworkSafeInitializer::BasicFrameworkSafeInitializer()
{
    QMutexLocker lock(&frameworkMutex);
    try {
        started_ = GLibraryInit();
    } catch (...) {
        // A start that throws has been undone by the library; it holds no count for us to drop.
        started_ = false;
    }
}

BasicFrameworkSafeInitializer::~BasicFrameworkSafeInitializer()
{
    if (!started_)
        return;
    QMutexLocker lock(&frameworkMutex);
    try {
        GLibraryExit();
    } catch (...) {
        // A destructor must not throw; the count was lowered before anything could fail.
    }
}

}  // namespace Talmero
