#include "GLibrary.h"

#include "GMutex.h"
#include "GPlatformAnswers.h"
#include "GPoolAllocator.h"
#include "GStartStopSequence.h"

namespace {

// The first GLibraryInit runs these in order; later steps use what earlier steps made.
const GStartStep kStartSteps[] = {
    {"path separators", GPathSeparatorsInit},
};

// The GLibraryExit that balances it runs these in order: receivers go before the signals they
// are attached to, the encodings and the platform last. Each names the start step it undoes.
const GStopStep kStopSteps[] = {
    {"path separators", GPathSeparatorsExit},
};

GStartStopSequence& Library()
{
    static GStartStopSequence library(kStartSteps, kStopSteps);
    return library;
}

// Never destroyed, so that a start or stop made while the program ends still finds it.
GMutex& LibraryMutex()
{
    static GMutex* const mutex = new GMutex;
    return *mutex;
}

// Made when the program is loaded, before any thread can race for it.
GMutex& loadTimeLibraryMutex = LibraryMutex();

}  // namespace

bool GLibraryInit()
{
    GMutexHolder hold(LibraryMutex());
    return Library().Start();
}

void GLibraryExit()
{
    GMutexHolder hold(LibraryMutex());
    Library().Stop();
    GPoolAllocator::GetInstance()->Compact(-1);
}

int32_t GLibraryStartCount()
{
    GMutexHolder hold(LibraryMutex());
    return Library().GetCount();
}
