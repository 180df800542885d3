// Tests the documents' prints: a print tells a document's attributes apart as a comparison of their
// lists does, one read gives bytes and print alike, and a prints file cut anywhere, as a kill leaves it, reads as its whole lines only, each
// under its own path with its own print, never as a print under a shorter path (which could stand in
// for another document's own print).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QFile>

#include <cerrno>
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
    // Their names take more room than the first listing gives.
    Attributes manyNames;
    for (int i = 0; i < 24; ++i)
        manyNames.emplace_back("user." + std::string(60, char('a' + i)), "v");
    const Case cases[] = {
        {"the same again", {{"user.one", "v"}}, {{"user.one", "v"}}, true},
        {"another name of the same length", {{"user.one", "v"}}, {{"user.two", "v"}}, false},
        {"another value of the same length", {{"user.one", "v"}}, {{"user.one", "w"}}, false},
        {"a name's end moved into its value", {{"user.ab", "c"}}, {{"user.a", "bc"}}, false},
        {"one more, empty", {{"user.a", "b"}}, {{"user.a", "b"}, {"user.c", ""}}, false},
        {"a value with a NUL more", {{"user.one", "v"}}, {{"user.one", std::string("v\0", 2)}}, false},
        {"more names than a first look lists", manyNames, manyNames, true},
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

// One read gives the bytes parsed and the print: a print only of what the file itself held, whole,
// while nothing changed it; bytes whole also where the kernel does not tell a file's size (as a file
// that grows while it is read); and a read that fails says so rather than passing for no document.
TEST(DocumentPrints, AReadPrintsOnlyTheFileItselfReadWhole)
{
    test_support::TempFolder folder{"prints"};
    const std::string document = folder / "t0.xml";
    test_support::WriteFile(document, "<JobTicket/>");
    const std::string link = folder / "link.xml";
    ASSERT_EQ(::symlink(document.c_str(), link.c_str()), 0);
    QFile commandLine(QStringLiteral("/proc/self/cmdline"));
    ASSERT_TRUE(commandLine.open(QIODevice::ReadOnly));
    const QByteArray unsized = commandLine.readAll();
    ASSERT_GT(unsized.size(), 1);
    struct Case {
        const char* name;
        std::string path;
        LastLink link;
        int error;
        QByteArray bytes;
        bool printed;
    };
    const Case cases[] = {
        {"a document", document, LastLink::NotFollowed, 0, "<JobTicket/>", true},
        {"a link followed to it", link, LastLink::Followed, 0, "<JobTicket/>", false},
        {"a link not followed", link, LastLink::NotFollowed, 0, "", false},
        {"a file whose size the kernel does not tell", "/proc/self/cmdline", LastLink::NotFollowed, 0, unsized, false},
        {"a file whose read fails", "/proc/self/mem", LastLink::NotFollowed, EIO, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DocumentRead read = readDocument(AT_FDCWD, c.path.c_str(), c.link);
        EXPECT_EQ(read.error, c.error);
        EXPECT_EQ(read.bytes, c.bytes);
        EXPECT_EQ(read.printed, c.printed);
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
