#include <gtest/gtest.h>

#include "GFileType.h"
#include "GLibrary.h"
#include "GModules.h"
#include "PMacFileTypeImp.h"

namespace {

TEST(GModulesFileTypes, ChainInstallsThePlatformFileTypesOnceAndRemovesThemAtItsLastStop)
{
    ASSERT_EQ(GLibraryStartCount(), 0);
    ASSERT_EQ(GFileTypeImp::GetInstance(), nullptr);

    ASSERT_TRUE(GModulesInitialize());
    GFileTypeImp* installed = GFileTypeImp::GetInstance();
    EXPECT_NE(dynamic_cast<PMacFileTypeImp*>(installed), nullptr);
    ASSERT_TRUE(GModulesInitialize());  // nested: the module only counts
    EXPECT_EQ(GFileTypeImp::GetInstance(), installed);

    GModulesTerminate();
    EXPECT_EQ(GFileTypeImp::GetInstance(), installed);
    GModulesTerminate();
    EXPECT_EQ(GFileTypeImp::GetInstance(), nullptr);
    EXPECT_EQ(GLibraryStartCount(), 0);

    // A new chain installs a new implementation.
    ASSERT_TRUE(GModulesInitialize());
    EXPECT_NE(dynamic_cast<PMacFileTypeImp*>(GFileTypeImp::GetInstance()), nullptr);
    GModulesTerminate();
    EXPECT_EQ(GFileTypeImp::GetInstance(), nullptr);
}

}  // namespace
