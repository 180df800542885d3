#include "base/core/GLibrary.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/text/GASCIIEncoding.h"
#include "base/core/GAllocatorIdler.h"
#include "base/prefs/GDebugSettings.h"
#include "base/ipc/GIPCManager.h"
#include "base/core/GIdleTimeManager.h"
#include "base/messages/GLanguageList.h"
#include "base/core/GPoolAllocator.h"
#include "base/core/GProgressCenter.h"
#include "base/text/GSimpleEncoding.h"
#include "base/platform/GSystemInfo.h"
#include "base/text/GUTF8Encoding.h"
#include "base/text/GUnicodeEncoding.h"
#include "base/core/GUserMessageHandler.h"

namespace {

// Leaves one medium block cached in the process's allocator; only a compaction removes it.
void CacheAMediumBlock()
{
    GPoolAllocator* allocator = GPoolAllocator::GetInstance();
    allocator->Free(allocator->Allocate(1000), 1000);
    ASSERT_GT(allocator->CachedBlockCount(), 0u);
}

size_t CachedBlocks()
{
    return GPoolAllocator::GetInstance()->CachedBlockCount();
}

TEST(GLibrary, NestedStartsKeepTheLibraryUpUntilTheBalancingStop)
{
    ASSERT_EQ(GLibraryStartCount(), 0);
    EXPECT_TRUE(GLibraryInit());
    EXPECT_TRUE(GLibraryInit());
    EXPECT_EQ(GLibraryStartCount(), 2);

    CacheAMediumBlock();
    GLibraryExit();
    EXPECT_EQ(GLibraryStartCount(), 1);
    EXPECT_EQ(CachedBlocks(), 0u);  // a stop that only counts down still compacts

    CacheAMediumBlock();
    GLibraryExit();
    EXPECT_EQ(GLibraryStartCount(), 0);
    EXPECT_EQ(CachedBlocks(), 0u);
}

TEST(GLibrary, UnbalancedStopStaysAtZeroAndCompacts)
{
    CacheAMediumBlock();
    GLibraryExit();
    GLibraryExit();
    EXPECT_EQ(GLibraryStartCount(), 0);
    EXPECT_EQ(CachedBlocks(), 0u);

    // The next start is a first start again, balanced by one stop.
    EXPECT_TRUE(GLibraryInit());
    EXPECT_EQ(GLibraryStartCount(), 1);
    GLibraryExit();
    EXPECT_EQ(GLibraryStartCount(), 0);
}

// The library's singletons, by name, for checking that start makes them and stop removes them.
std::vector<std::pair<const char*, const void*>> Singletons()
{
    return {
        {"allocator idler", GAllocatorIdler::GetInstance()},    {"ASCII", GASCIIEncoding::GetInstance()},
        {"MacRoman", GMacRomanEncoding::GetInstance()},         {"PDFDoc", GPDFDocEncoding::GetInstance()},
        {"Unicode", GUnicodeEncoding::GetInstance()},           {"MacExpert", GMacExpertEncoding::GetInstance()},
        {"Standard", GStandardEncoding::GetInstance()},         {"UTF-8", GUTF8Encoding::GetInstance()},
        {"WinAnsi", GWinAnsiEncoding::GetInstance()},           {"progress center", GProgressCenter::GetInstance()},
        {"debug settings", GDebugSettings::GetInstance()},      {"language list", GLanguageList::GetInstance()},
        {"idle-time manager", GIdleTimeManager::GetInstance()}, {"inter-process manager", GIPCManager::GetInstance()},
        {"user messages", GUserMessageHandler::GetInstance()},  {"system information", GSystemInfo::GetInstance()},
    };
}

TEST(GLibrary, StartMakesEverySingletonStopRemovesItAndARestartMakesThemAnew)
{
    ASSERT_EQ(GLibraryStartCount(), 0);
    for (const auto& [name, object] : Singletons())
        EXPECT_EQ(object, nullptr) << name;

    ASSERT_TRUE(GLibraryInit());
    const auto first = Singletons();
    for (const auto& [name, object] : first)
        EXPECT_NE(object, nullptr) << name;
    GLibraryExit();
    for (const auto& [name, object] : Singletons())
        EXPECT_EQ(object, nullptr) << name;

    ASSERT_TRUE(GLibraryInit());
    for (const auto& [name, object] : Singletons())
        EXPECT_NE(object, nullptr) << name;
    GLibraryExit();
    EXPECT_EQ(GLibraryStartCount(), 0);
}

TEST(GLibrary, ThreadsStartingAtOnceShareOneStart)
{
    ASSERT_EQ(GLibraryStartCount(), 0);
    constexpr int kThreads = 8;
    std::vector<std::thread> threads;
    std::vector<const void*> seen(kThreads);
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&seen, i] {
            if (GLibraryInit())
                seen[i] = GUTF8Encoding::GetInstance();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(GLibraryStartCount(), kThreads);
    for (const void* encoding : seen)
        EXPECT_EQ(encoding, seen[0]);  // one set of singletons, made once
    for (int i = 0; i < kThreads; ++i)
        GLibraryExit();
    EXPECT_EQ(GLibraryStartCount(), 0);
    EXPECT_EQ(GUTF8Encoding::GetInstance(), nullptr);
}

}  // namespace
