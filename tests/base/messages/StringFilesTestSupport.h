#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "GPathName.h"
#include "StringTablesTestSupport.h"

namespace string_tables_test {

// String tables started, and a fresh folder of our own for files.
class StringFilesTest : public StringTablesTest {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/string-files-test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        StringTablesTest::TearDown();
    }

    GPathName Folder() const { return GPathName(folder_.c_str()); }
    GPathName Path(const std::string& name) const { return GPathName((folder_ + "/" + name).c_str()); }
    GPathName Write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(folder_ + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
        return Path(name);
    }

    std::string folder_;
};

}  // namespace string_tables_test
