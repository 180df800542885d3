// Tests the documents' prints: a print tells a document's attributes apart as a comparison of their
// lists does, and a prints file cut anywhere, as a kill leaves it, reads as its whole lines only, each
// under its own path with its own print, never as a print under a shorter path (which could stand in
// for another document's own print).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <QFile>

#include <string>
#include <utility>
#include <vector>

#include "datarootmove/DocumentPrints.h"
#include "tests/support/TempFolder.h"

namespace {

using Attributes = std::vector<std::pair<std::string, std::string>>;

bool setAttributes(const std::string& path, const Attributes& attributes)
{
    for (const auto& [name, value] : attributes) {
        if (::setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) != 0)
            return false;
    }
    return true;
}

TEST(DocumentPrints, TellAttributesApartByNameAndValueAlike)
{
    test_support::TempFolder folder{"prints"};
    const std::string path = folder / "t0.xml";
    struct Case {
        const char* name;
        Attributes before;
        Attributes after;
        bool matches;
    };
    const Case cases[] = {
        {"the same again", {{"user.one", "v"}}, {{"user.one", "v"}}, true},
        {"another name of the same length", {{"user.one", "v"}}, {{"user.two", "v"}}, false},
        {"another value of the same length", {{"user.one", "v"}}, {{"user.one", "w"}}, false},
        {"a name's end moved into its value", {{"user.ab", "c"}}, {{"user.a", "bc"}}, false},
        {"one more, empty", {{"user.a", "b"}}, {{"user.a", "b"}, {"user.c", ""}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(path.c_str());
        test_support::WriteFile(path, "<JobTicket/>");
        if (!setAttributes(path, c.before))
            GTEST_SKIP() << "the file system keeps no user attributes here";
        DocumentPrint print;
        ASSERT_TRUE(takeDocumentPrint(AT_FDCWD, path.c_str(), print));
        for (const auto& attribute : c.before)
            ASSERT_EQ(::removexattr(path.c_str(), attribute.first.c_str()), 0);
        ASSERT_TRUE(setAttributes(path, c.after));
        struct stat status {};
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        EXPECT_EQ(matchesDocumentPrint(AT_FDCWD, path.c_str(), status, print), c.matches);
    }
}

TEST(DocumentPrints, AFileCutAnywhereReadsAsItsWholeLinesOnly)
{
    test_support::TempFolder folder{"prints"};
    const QString path = QString::fromStdString(folder / "move.record.documents");
    // "flows/abcdef" cut after four of its base64 characters' groups reads as "flows/abc".
    DocumentPrints prints;
    DocumentPrint print;
    print.size = 12;
    print.modified = 1700000000123456789;
    print.mode = 0100644;
    print.owner = 1000;
    print.group = 1001;
    print.digest = QByteArray(32, '\x11');
    print.attributes = QByteArray(32, '\x22');
    prints["flows/abc"] = print;
    print.size = 13;
    print.digest = QByteArray(32, '\x33');
    prints["flows/abcdef"] = print;
    ASSERT_TRUE(writeDocumentPrints(path, prints));
    EXPECT_EQ(readDocumentPrints(path), prints);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    for (int length = 0; length < whole.size(); ++length) {
        ASSERT_TRUE(QFile::remove(path));
        test_support::WriteFile(folder / "move.record.documents", whole.left(length).toStdString());
        for (const auto& [relative, read] : readDocumentPrints(path)) {
            const auto written = prints.find(relative);
            ASSERT_NE(written, prints.end()) << "cut at " << length << ": a print under '" << relative << "'";
            EXPECT_EQ(read, written->second) << "cut at " << length << ": the print under '" << relative << "'";
        }
    }
}

}  // namespace
