#include <gtest/gtest.h>

#include "base/files/GFileType.h"
#include "base/core/GLibrary.h"
#include "base/core/GModules.h"
#include "base/files/PMacFileTypeImp.h"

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
