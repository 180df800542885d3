#pragma once

#include <string>

#include "base/files/GPathName.h"
#include "StringTablesTestSupport.h"
#include "tests/support/TempFolder.h"

namespace string_tables_test {

// String tables started, and a fresh folder of our own for files.
class StringFilesTest : public StringTablesTest {
protected:
    GPathName Folder() const { return GPathName(folder_.c_str()); }
    GPathName Path(const std::string& name) const { return GPathName((folder_ + "/" + name).c_str()); }
    GPathName Write(const std::string& name, const std::string& bytes) const
    {
        test_support::WriteFile(folder_ + "/" + name, bytes);
        return Path(name);
    }

    test_support::TempFolder temp_{"string-files-test"};
    std::string folder_ = temp_.Path();
};

}  // namespace string_tables_test
