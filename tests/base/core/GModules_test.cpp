#include "base/core/GModules.h"

#include <gtest/gtest.h>

#include <jasper/jasper.h>

#include <stdexcept>
#include <string>

#include "base/core/GLibrary.h"

namespace {

// Test modules start and stop the library like real ones and record into one log.
std::string journal;
int failAt = 0;   // 1-based position of the module whose start fails; 0: none
int throwAt = 0;  // same, for a start that throws

template <int N>
bool StartModule()
{
    journal += "+" + std::to_string(N);
    if (N == throwAt)
        throw std::runtime_error("module start");
    return N != failAt && GLibraryInit();
}

template <int N>
void StopModule()
{
    journal += "-" + std::to_string(N);
    GLibraryExit();
}

const GModule kTestModules[] = {
    {StartModule<1>, StopModule<1>}, {StartModule<2>, StopModule<2>}, {StartModule<3>, StopModule<3>},
    {StartModule<4>, StopModule<4>}, {StartModule<5>, StopModule<5>}, {StartModule<6>, StopModule<6>},
    {StartModule<7>, StopModule<7>}, {StartModule<8>, StopModule<8>}, {StartModule<9>, StopModule<9>},
};
constexpr size_t kCount = 9;

// What the chain must do when module `failing` fails: start 1..failing, stop failing-1..1.
std::string ExpectedAfterFailure(int failing)
{
    std::string log;
    for (int i = 1; i <= failing; ++i)
        log += "+" + std::to_string(i);
    for (int i = failing - 1; i >= 1; --i)
        log += "-" + std::to_string(i);
    return log;
}

class GModulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(GLibraryStartCount(), 0);
        journal.clear();
        failAt = 0;
        throwAt = 0;
    }
    void TearDown() override { EXPECT_EQ(GLibraryStartCount(), 0); }
};

TEST_F(GModulesTest, FailingModuleStopsExactlyTheModulesStartedBeforeItInReverse)
{
    for (int failing = 1; failing <= 9; ++failing) {
        journal.clear();
        failAt = failing;
        EXPECT_FALSE(GModulesInitialize(kTestModules, kCount)) << failing;
        EXPECT_EQ(journal, ExpectedAfterFailure(failing)) << failing;
        EXPECT_EQ(GLibraryStartCount(), 0) << failing;
    }
}

TEST_F(GModulesTest, ThrowingModuleIsHandledLikeAFailureAndPassesTheException)
{
    throwAt = 4;
    EXPECT_THROW(GModulesInitialize(kTestModules, kCount), std::runtime_error);
    EXPECT_EQ(journal, ExpectedAfterFailure(4));
}

TEST_F(GModulesTest, ChainCountsOneStartForItselfAndOneForEachModule)
{
    ASSERT_TRUE(GModulesInitialize(kTestModules, kCount));
    EXPECT_EQ(GLibraryStartCount(), 10);
    GModulesTerminate(kTestModules, kCount);
    EXPECT_EQ(journal, "+1+2+3+4+5+6+7+8+9-9-8-7-6-5-4-3-2-1");
}

TEST_F(GModulesTest, StandardChainStartsAndCleansUpImagingOnce)
{
    const int inits = compat_jasper_init_calls();
    const int cleanups = compat_jasper_cleanup_calls();

    ASSERT_TRUE(GModulesInitialize());
    EXPECT_EQ(GLibraryStartCount(), 10);
    ASSERT_TRUE(GModulesInitialize());  // nested: the imaging module only counts
    EXPECT_EQ(GLibraryStartCount(), 18);
    EXPECT_EQ(compat_jasper_init_calls(), inits + 1);

    GModulesTerminate();
    EXPECT_EQ(compat_jasper_cleanup_calls(), cleanups);
    GModulesTerminate();
    EXPECT_EQ(compat_jasper_cleanup_calls(), cleanups + 1);
    EXPECT_EQ(compat_jasper_init_calls(), inits + 1);

    // Unbalanced stops change nothing further.
    GModulesTerminate();
    EXPECT_EQ(compat_jasper_cleanup_calls(), cleanups + 1);
}

}  // namespace
