// Implements the library's start and stop: the ordered start steps that make its process-wide
// state, the stop steps that remove it, and the mutex and count that make nested starts safe.

#include "GLibrary.h"

#include "base/text/GASCIIEncoding.h"
#include "GAllocatorIdler.h"
#include "base/messages/GExceptionMessages.h"
#include "base/files/GFileSystem.h"
#include "base/files/GFileType.h"
#include "base/ipc/GIPCManager.h"
#include "base/ipc/GIPCName.h"
#include "base/messages/GDateTime.h"
#include "base/prefs/GDebugSettings.h"
#include "GIdleTimeManager.h"
#include "base/messages/GLanguageList.h"
#include "base/messages/GLoadStringTables.h"
#include "GMutex.h"
#include "base/platform/GPlatform.h"
#include "base/prefs/GPreferences.h"
#include "base/streams/GWhitespaceTable.h"
#include "base/platform/GPlatformAnswers.h"
#include "GPoolAllocator.h"
#include "GProgressCenter.h"
#include "GSignal.h"
#include "base/text/GSimpleEncoding.h"
#include "GStartStopSequence.h"
#include "base/messages/GStringTables.h"
#include "base/text/GUTF8Encoding.h"
#include "base/text/GUnicodeEncoding.h"
#include "base/messages/GUnits.h"
#include "GUserMessageHandler.h"

namespace {

bool BuildGlyphMaps()
{
    GBuildGlyphMaps();
    return true;
}

bool CreateSignalQueue()
{
    GSignalRegistry::CreateQueue();
    return true;
}

bool StartStringTableLoading()
{
    GStringTablesLoadInit();
    return true;
}

bool InstallDebugSettings()
{
    GDebugSettings::SetInstance(new GDebugSettings);
    return true;
}

bool InstallAllocatorIdler()
{
    GAllocatorIdler::SetInstance(new GAllocatorIdler);
    return true;
}

// The Standard and MacExpert encodings take their values from the glyph maps built before.
bool InstallEncodings()
{
    GASCIIEncoding::SetInstance(new GASCIIEncoding);
    GMacRomanEncoding::SetInstance(new GMacRomanEncoding);
    GPDFDocEncoding::SetInstance(new GPDFDocEncoding);
    GUnicodeEncoding::SetInstance(new GUnicodeEncoding);
    GMacExpertEncoding::SetInstance(new GMacExpertEncoding);
    GStandardEncoding::SetInstance(new GStandardEncoding);
    GUTF8Encoding::SetInstance(new GUTF8Encoding);
    GWinAnsiEncoding::SetInstance(new GWinAnsiEncoding);
    return true;
}

bool InstallProgressCenter()
{
    GProgressCenter::SetInstance(new GDefaultProgressCenter);
    return true;
}

bool StartStringTables()
{
    static const GStringTableEntry kLanguageNames[] = {{921032, "English"}, {921033, "English"}};
    GStringTablesInit();
    GLanguageList::SetInstance(new GLanguageList);
    GRegisterDateStrings();
    GRegisterUnitNames();
    GRegisterExceptionMessages();
    GRegisterStringTable("enUS", "WinAnsiEncoding", kLanguageNames, 2, false);
    return true;
}

bool RegisterFileTypes()
{
    GFileType::RegisterBuiltInTypes();
    return true;
}

bool CreateIdleTimeManager()
{
    GIdleTimeManager::SetInstance(new GIdleTimeManager);
    return true;
}

bool StartIPCNames()
{
    GIPCNameTable::Initialize();
    return true;
}

bool StartIPCManager()
{
    GIPCManager::CreateInstance();
    return true;
}

bool CreateUserMessageHandler()
{
    GUserMessageHandler::SetInstance(new GUserMessageHandler);
    return true;
}

void DeleteUserMessageHandler()
{
    GUserMessageHandler::SetInstance(nullptr);
}
void DeleteIdleTimeManager()
{
    GIdleTimeManager::SetInstance(nullptr);
}
void RemoveAllocatorIdler()
{
    GAllocatorIdler::SetInstance(nullptr);
}
void RemoveLanguageList()
{
    GLanguageList::SetInstance(nullptr);
}
void RemoveDebugSettings()
{
    GDebugSettings::SetInstance(nullptr);
}
void RemoveProgressCenter()
{
    GProgressCenter::SetInstance(nullptr);
}

void ReleaseEncodings()
{
    GWinAnsiEncoding::SetInstance(nullptr);
    GUTF8Encoding::SetInstance(nullptr);
    GUnicodeEncoding::SetInstance(nullptr);
    GStandardEncoding::SetInstance(nullptr);
    GPDFDocEncoding::SetInstance(nullptr);
    GMacRomanEncoding::SetInstance(nullptr);
    GMacExpertEncoding::SetInstance(nullptr);
    GASCIIEncoding::SetInstance(nullptr);
}

// The first GLibraryInit runs these in order; later steps use what earlier steps made.
const GStartStep kStartSteps[] = {
    {"path separators", GPathSeparatorsInit},
    {"platform", GPlatformInit},
    {"glyph maps", BuildGlyphMaps},
    {"white-space table", GWhitespaceTableInit},
    {"signal queue", CreateSignalQueue},
    {"string-table loading", StartStringTableLoading},
    {"allocator idler", InstallAllocatorIdler},
    {"encodings", InstallEncodings},
    {"progress center", InstallProgressCenter},
    {"debug settings", InstallDebugSettings},
    {"string tables", StartStringTables},
    {"preference registry", GPreferencesInit},
    {"file types", RegisterFileTypes},
    {"idle-time manager", CreateIdleTimeManager},
    {"inter-process names", StartIPCNames},
    {"inter-process manager", StartIPCManager},
    {"user messages", CreateUserMessageHandler},
};

// The GLibraryExit that balances it runs these in order: receivers go before the signals they
// are attached to, the encodings and the platform last. Each names the start step it undoes.
const GStopStep kStopSteps[] = {
    {"user messages", DeleteUserMessageHandler},
    {"inter-process manager", GIPCManager::DestroyInstance},
    {"inter-process names", GIPCNameTable::Terminate},
    {"preference registry", GPreferencesExit},
    {"idle-time manager", DeleteIdleTimeManager},
    {"file types", GFileType::UnregisterAll},
    {nullptr, GFileSystem::ClearSpecialFolders},
    {"allocator idler", RemoveAllocatorIdler},
    {"string-table loading", GStringTablesLoadExit},
    {"signal queue", GSignalRegistry::Shutdown},
    {"white-space table", GWhitespaceTableExit},
    {"string tables", RemoveLanguageList},
    {"string tables", GStringTablesExit},
    {"debug settings", RemoveDebugSettings},
    {"progress center", RemoveProgressCenter},
    {"glyph maps", GFreeGlyphMaps},
    {"encodings", ReleaseEncodings},
    {"platform", GPlatformExit},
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

const char* GLibraryFailedStep()
{
    GMutexHolder hold(LibraryMutex());
    return Library().GetFailedStep();
}

int32_t GLibraryStartCount()
{
    GMutexHolder hold(LibraryMutex());
    return Library().GetCount();
}
