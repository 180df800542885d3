// Tests the move steps on a small fixture data root, with a failure injected into each step.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "compat/kernlib/BaseFileHandler.h"
#include "fileops/BasicFrameworkSafeInitializer.h"
#include "ToolTestSupport.h"
#include "datarootmove/DRMFileHandler.h"
#include "base/messages/GDateTime.h"
#include "base/files/GFileSystem.h"
#include "base/files/GPathName.h"
#include "fileops/QtConverters.h"
#include "compat/kernlib/InstancesFactory.h"
#include "datarootmove/MoveProgress.h"
#include "datarootmove/MoveSteps.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FreedNumber.h"
#include "tests/support/ItemMetadata.h"
#include "tests/support/TempFolder.h"

// The sanitizer suppression of the offscreen platform plugin lives in BrowseDataRootDialog_test.cpp.

namespace {

using test_support::ReadFile;
using test_support::Regained;
using test_support::TempFolder;

// Writes a file, making its folders first.
void WriteFile(const std::string& path, const std::string& bytes)
{
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
    test_support::WriteFile(path, bytes);
}

std::string ticket(const std::string& root, const std::string& job)
{
    return "<JobTicket><Job folder=\"" + root + "/tickets/" + job + "\"/><Path>" + root +
           "/Logs/a.txt</Path>"
           "<Path>" +
           root + "X/elsewhere</Path></JobTicket>";
}

std::string flow(const std::string& root)
{
    return "<Flow version=\"3\"><Element path=\"" + root + "/flows\"/><Element path=\"" + root + "\"/></Flow>";
}

// A file handler that fails the copy or the removal of the items whose path ends with a name.
class FailingFileHandler : public DRMFileHandler {
public:
    FailingFileHandler(QString failCopyOf, QString failRemovalOf)
        : failCopyOf_(std::move(failCopyOf)), failRemovalOf_(std::move(failRemovalOf))
    {
    }
    bool copyFile(const QString& source, const QString& destination, QString* outPath, QString* hookText,
                  void* context) override
    {
        if (!failCopyOf_.isEmpty() && source.endsWith(failCopyOf_))
            return false;
        return DRMFileHandler::copyFile(source, destination, outPath, hookText, context);
    }
    // A plain file inside a folder copy passes only this hook on its way.
    bool keepAlive(QString& name, QFileInfo& info, QDir& folder, QString* hookText, void* context) override
    {
        if (!failCopyOf_.isEmpty() && name == QFileInfo(failCopyOf_).fileName())
            return false;
        return DRMFileHandler::keepAlive(name, info, folder, hookText, context);
    }
    bool removeFolder(const QString& path) override
    {
        if (!failRemovalOf_.isEmpty() && path.endsWith(failRemovalOf_))
            return false;
        return DRMFileHandler::removeFolder(path);
    }

private:
    QString failCopyOf_;
    QString failRemovalOf_;
};

// The shared document handler, refusing to write the files whose path holds a text.
class FailingDocumentWriter : public ZvCore::BaseFileHandler {
public:
    explicit FailingDocumentWriter(QString failWritesTo) : failWritesTo_(std::move(failWritesTo)) {}
    bool writeFile(const QString& path, const QByteArray& data) const override
    {
        if (!path.contains(failWritesTo_))
            return ZvCore::BaseFileHandler::writeFile(path, data);
        errno = EACCES;
        return false;
    }

private:
    QString failWritesTo_;
};

class MoveSteps : public ::testing::Test {
protected:
    void SetUp() override
    {
        tooltest::application();
        ZvCore::SimpleInstancesFactory::initialize();
        ZvCore::BaseFileHandler::setInstance(nullptr);
        oldRoot = folder / "old";
        newRoot = folder / "new";
        WriteFile(oldRoot + "/settings/settingsNew.xml", "<Settings/>");
        WriteFile(oldRoot + "/tickets/jobA/t1.xml", ticket(oldRoot, "jobA"));
        WriteFile(oldRoot + "/tickets/jobB/t1.xml", ticket(oldRoot, "jobB"));
        WriteFile(oldRoot + "/tickets/jobB/deep/t9.xml", ticket(oldRoot, "jobB/deep"));  // below the level opened
        WriteFile(oldRoot + "/tickets/jobB/broken.xml", "<JobTicket>");
        WriteFile(oldRoot + "/tickets/jobB/other.xml", "<NotATicket path=\"" + oldRoot + "\"/>");
        WriteFile(oldRoot + "/flows/f1.sflow", flow(oldRoot));
        WriteFile(oldRoot + "/flows/f2.sflow", flow(oldRoot));
        WriteFile(oldRoot + "/flows/notes.txt", "not a flow " + oldRoot);
        WriteFile(oldRoot + "/Logs/a.txt", "log");
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(newRoot)));
    }
    void TearDown() override { ZvCore::BaseFileHandler::setInstance(nullptr); }

    QString qOld() const { return QString::fromStdString(oldRoot); }
    QString qNew() const { return QString::fromStdString(newRoot); }

    TempFolder folder{"movesteps"};
    SilentProgress silent;
    std::string oldRoot;
    std::string newRoot;
};

TEST_F(MoveSteps, MoveRewritesCopiedDocumentsAndRemovesOnlyWhatWasCopied)
{
    for (const bool leftovers : {false, true}) {
        SetUp();
        if (leftovers) {
            WriteFile(oldRoot + "/loose.txt", "loose");
            WriteFile(oldRoot + "/.hidden/keep.txt", "hidden");
        }
        CopyReport report;
        ASSERT_TRUE(copyDataRoot(qOld(), qNew(), silent, &report));
        QStringList copied = report.copied;
        copied.sort();
        EXPECT_EQ(copied, (QStringList{"Logs", "flows", "settings", "tickets"}));
        EXPECT_FALSE(test_support::Exists(newRoot + "/loose.txt"));
        EXPECT_FALSE(test_support::Exists(newRoot + "/.hidden"));

        PassedOver passedOver;
        ASSERT_TRUE(updateJobTickets(qOld(), qNew(), silent, &passedOver));
        ASSERT_TRUE(updateFlows(qOld(), qNew(), silent, &passedOver));
        passedOver.sort();
        EXPECT_EQ(passedOver, (QStringList{qNew() + "/flows/notes.txt", qNew() + "/tickets/jobB/broken.xml",
                                           qNew() + "/tickets/jobB/other.xml"}));
        for (const char* job : {"jobA", "jobB"}) {
            const std::string text = ReadFile(newRoot + "/tickets/" + job + "/t1.xml");
            EXPECT_NE(text.find(newRoot + "/tickets/" + job + "\""), std::string::npos) << text;
            EXPECT_NE(text.find(newRoot + "/Logs/a.txt"), std::string::npos) << text;
            EXPECT_NE(text.find(oldRoot + "X/elsewhere"), std::string::npos) << "a sibling name is no child: " << text;
        }
        for (const char* name : {"f1.sflow", "f2.sflow"}) {
            const std::string text = ReadFile(newRoot + "/flows/" + name);
            EXPECT_EQ(text.find(oldRoot + "/"), std::string::npos) << text;
            EXPECT_NE(text.find("version=\"12\""), std::string::npos) << text;
        }
        // Deeper tickets, broken files and other documents are passed over unchanged.
        EXPECT_EQ(ReadFile(newRoot + "/tickets/jobB/deep/t9.xml"), ticket(oldRoot, "jobB/deep"));
        EXPECT_EQ(ReadFile(newRoot + "/tickets/jobB/broken.xml"), "<JobTicket>");
        EXPECT_EQ(ReadFile(newRoot + "/flows/notes.txt"), "not a flow " + oldRoot);
        // The old root's documents stay as they were.
        EXPECT_EQ(ReadFile(oldRoot + "/tickets/jobA/t1.xml"), ticket(oldRoot, "jobA"));

        QStringList leftOver;
        EXPECT_TRUE(removeOldDataRoot(qOld(), qNew(), copied, silent, &leftOver));
        EXPECT_EQ(leftOver, leftovers ? QStringList({".hidden", "loose.txt"}) : QStringList());
        EXPECT_EQ(test_support::Exists(oldRoot), leftovers);
        if (leftovers) {
            EXPECT_EQ(ReadFile(oldRoot + "/loose.txt"), "loose");
            EXPECT_EQ(ReadFile(oldRoot + "/.hidden/keep.txt"), "hidden");
            for (const char* name : {"Logs", "flows", "settings", "tickets"})
                EXPECT_FALSE(test_support::Exists(oldRoot + "/" + name)) << name;
        }
        EXPECT_EQ(ReadFile(newRoot + "/Logs/a.txt"), "log");
        ASSERT_TRUE(QDir(qNew()).removeRecursively());
        ASSERT_TRUE(QDir(qOld()).removeRecursively());
    }
}

// Tickets and flows rewritten in place keep their access ACL, user attributes, owner and mode: only
// their contents change, also where their folder hands out a default ACL.
TEST_F(MoveSteps, RewrittenDocumentsKeepTheirAclAndAttributes)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the documents another owner";
    const std::string acl = test_support::AclBytes({{0x01, 6, test_support::kNoAclId},
                                                    {0x02, 6, 65533},
                                                    {0x04, 0, test_support::kNoAclId},
                                                    {0x10, 6, test_support::kNoAclId},
                                                    {0x20, 4, test_support::kNoAclId}});
    const std::string handedOut = test_support::AclBytes({{0x01, 7, test_support::kNoAclId},
                                                          {0x04, 7, test_support::kNoAclId},
                                                          {0x10, 7, test_support::kNoAclId},
                                                          {0x20, 7, test_support::kNoAclId}});
    ASSERT_TRUE(copyDataRoot(qOld(), qNew(), silent, nullptr));
    ASSERT_EQ(
        ::setxattr((newRoot + "/flows").c_str(), "system.posix_acl_default", handedOut.data(), handedOut.size(), 0), 0);
    const std::vector<std::string> documents = {newRoot + "/tickets/jobA/t1.xml", newRoot + "/flows/f1.sflow"};
    std::vector<std::map<std::string, std::string>> before;
    for (const std::string& document : documents) {
        ASSERT_EQ(::chown(document.c_str(), 65533, 100), 0);
        ASSERT_EQ(::setxattr(document.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0);
        ASSERT_EQ(::setxattr(document.c_str(), "user.note", "kept", 4, 0), 0);
        before.push_back(test_support::MetadataOf(document));
    }
    PassedOver passedOver;
    ASSERT_TRUE(updateJobTickets(qOld(), qNew(), silent, &passedOver));
    ASSERT_TRUE(updateFlows(qOld(), qNew(), silent, &passedOver));
    for (size_t i = 0; i < documents.size(); ++i) {
        EXPECT_EQ(ReadFile(documents[i]).find(oldRoot + "/"), std::string::npos) << documents[i];
        EXPECT_EQ(test_support::MetadataOf(documents[i]), before[i]) << documents[i];
    }
}

// One file under two names in two of the folders step 1 copies one by one stays one file, as it
// does through cp -a of the whole root.
TEST_F(MoveSteps, NamesOfOneFileInTwoCopiedFoldersStayOneFile)
{
    WriteFile(oldRoot + "/Logs/shared.bin", "one file");
    ASSERT_EQ(::link((oldRoot + "/Logs/shared.bin").c_str(), (oldRoot + "/settings/shared.bin").c_str()), 0);
    ASSERT_EQ(::link((oldRoot + "/Logs/shared.bin").c_str(), (oldRoot + "/Logs/again.bin").c_str()), 0);
    ASSERT_TRUE(copyDataRoot(qOld(), qNew(), silent, nullptr));
    struct stat logs, again, settings;
    ASSERT_EQ(::lstat((newRoot + "/Logs/shared.bin").c_str(), &logs), 0);
    ASSERT_EQ(::lstat((newRoot + "/Logs/again.bin").c_str(), &again), 0);
    ASSERT_EQ(::lstat((newRoot + "/settings/shared.bin").c_str(), &settings), 0);
    EXPECT_EQ(logs.st_ino, again.st_ino);
    EXPECT_EQ(logs.st_ino, settings.st_ino);
    EXPECT_EQ(logs.st_nlink, 3u);
    EXPECT_EQ(ReadFile(newRoot + "/settings/shared.bin"), "one file");
}

// A second user owns folders on the way to the first copy of a file with two names, which is in
// place in the new root while the other folder is copied. Swapping such a folder for a link to a
// root-only folder, or for a folder of its own holding a file of that name, or making a file of its
// own under the first copy's name once the kernel hands it the first copy's inode number, never
// makes the second name a name of another file: it is made from that copy only, or becomes a copy
// of its own.
TEST_F(MoveSteps, ASecondNameIsNeverMadeThroughAFolderAnotherUserSwapped)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a second user";
    constexpr uid_t kOther = test_support::kNobody - 1;
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
    const std::string secret = folder / "secret";
    ASSERT_EQ(::mkdir(secret.c_str(), 0700), 0);
    for (const char* name : {"first.bin", "second.bin"})
        test_support::WriteFile(secret + "/" + name, "root only", 0600);

    enum class Swap { ForALink, ForAFolderOfTheirOwn, ForAFileUnderTheFreedNumber };
    constexpr int kNotRegained = 6;  // the swap's exit status where another process took the freed number
    // The second user's swap in the folder `top` that holds "sub/<first>", the first copy.
    const auto swapAs = [&](Swap swap, const std::string& top, const std::string& first) {
        if (::setgid(kOther) != 0 || ::setuid(kOther) != 0)
            return 250;
        const std::string copy = top + "/sub/" + first;
        if (swap == Swap::ForAFileUnderTheFreedNumber) {
            struct stat was;
            if (::lstat(copy.c_str(), &was) != 0 || ::unlink(copy.c_str()) != 0)
                return 4;
            const Regained made = test_support::MakeFileUnderNumber(copy, was.st_ino, "the other user's");
            return made == Regained::Yes ? 0 : made == Regained::No ? kNotRegained : 5;
        }
        if (::rename((top + "/sub").c_str(), (top + "/sub.moved").c_str()) != 0)
            return 1;
        if (swap == Swap::ForALink)
            return ::symlink(secret.c_str(), (top + "/sub").c_str()) == 0 ? 0 : 2;
        if (::mkdir((top + "/sub").c_str(), 0755) != 0)
            return 3;
        test_support::WriteFile(copy, "the other user's", 0644);
        return 0;
    };
    struct Swapper : DRMFileHandler {
        std::function<int(const std::string&, const std::string&)> swap;
        std::string newRoot;
        QString* copiedFirst = nullptr;
        int* swapped = nullptr;  // the swap's exit status; -1 while the walk has not come to it
        QString firstName;
        bool keepAlive(QString& name, QFileInfo& info, QDir& into, QString* text, void* context) override
        {
            if (name == QLatin1String("first.bin") || name == QLatin1String("second.bin")) {
                if (firstName.isEmpty()) {
                    firstName = name;
                    *copiedFirst = name;
                } else if (name != firstName) {
                    // The first name's copy is in place: its folder is the second user's to swap.
                    const std::string top = newRoot + (firstName == QLatin1String("first.bin") ? "/Logs" : "/settings");
                    *swapped = test_support::RunInChild([&] { return swap(top, firstName.toStdString()); });
                }
            }
            return DRMFileHandler::keepAlive(name, info, into, text, context);
        }
    };
    const std::pair<Swap, const char*> swaps[] = {
        {Swap::ForALink, "swapped for a link"},
        {Swap::ForAFolderOfTheirOwn, "swapped for a folder of the other user's"},
        {Swap::ForAFileUnderTheFreedNumber, "the first copy swapped for a file under its freed inode number"}};
    // The new root is made afresh for each attempt: its folders go where no other test makes items.
    test_support::PlaceFoldersApart(folder.Path());
    std::string neverSetUp;
    for (const auto& [swap, trace] : swaps) {
        SCOPED_TRACE(trace);
        int swapped = kNotRegained;
        for (int attempt = 0; attempt < test_support::kSetUpAttempts && swapped == kNotRegained; ++attempt) {
            ASSERT_EQ(
                std::system(
                    ("rm -rf '" + newRoot + "' '" + oldRoot + "/Logs/sub' '" + oldRoot + "/settings/sub'").c_str()),
                0);
            ASSERT_EQ(::mkdir(newRoot.c_str(), 0755), 0);
            WriteFile(oldRoot + "/Logs/sub/first.bin", "one file");
            ASSERT_EQ(::mkdir((oldRoot + "/settings/sub").c_str(), 0755), 0);
            ASSERT_EQ(::link((oldRoot + "/Logs/sub/first.bin").c_str(), (oldRoot + "/settings/sub/second.bin").c_str()),
                      0);
            for (const char* owned : {"/Logs", "/Logs/sub", "/settings", "/settings/sub"})
                ASSERT_EQ(::chown((oldRoot + owned).c_str(), kOther, kOther), 0) << owned;
            ASSERT_EQ(::chmod(oldRoot.c_str(), 0755), 0);
            QString copiedFirst;
            swapped = -1;
            const FileHandlerMaker maker = [&, swap = swap] {
                auto handler = std::make_unique<Swapper>();
                handler->swap = [&, swap](const std::string& top, const std::string& first) {
                    return swapAs(swap, top, first);
                };
                handler->newRoot = newRoot;
                handler->copiedFirst = &copiedFirst;
                handler->swapped = &swapped;
                return std::unique_ptr<DRMFileHandler>(std::move(handler));
            };
            const bool copied = copyDataRoot(qOld(), qNew(), silent, nullptr, QString(), maker);
            if (swapped != 0)
                continue;
            ASSERT_TRUE(copied);
            const std::string later = copiedFirst == QLatin1String("first.bin") ? newRoot + "/settings/sub/second.bin"
                                                                                : newRoot + "/Logs/sub/first.bin";
            EXPECT_EQ(ReadFile(later), "one file");
            struct stat status;
            ASSERT_EQ(::lstat(later.c_str(), &status), 0);
            EXPECT_EQ(status.st_uid, 0u) << "the second name is the other user's file";
            for (const char* name : {"first.bin", "second.bin"}) {
                ASSERT_EQ(::lstat((secret + "/" + name).c_str(), &status), 0);
                EXPECT_EQ(status.st_nlink, 1u) << "a root-only file got a name in the new root";
            }
        }
        if (swapped == kNotRegained)
            neverSetUp += std::string(" ") + trace;
        else
            EXPECT_EQ(swapped, 0) << "the swap was not made (-1: the copy never came to the second name)";
    }
    if (!neverSetUp.empty())
        GTEST_SKIP() << test_support::kNeverRegained << ":" << neverSetUp;
}

std::string LinkText(const std::string& path)
{
    char text[4096];
    const ssize_t length = readlink(path.c_str(), text, sizeof text);
    return length < 0 ? std::string() : std::string(text, size_t(length));
}

// Every entry's name, kind, bytes or link text, mode, modification time and user attributes.
std::map<std::string, std::string> Describe(const std::string& root)
{
    std::map<std::string, std::string> entries;
    constexpr QDir::Filters kEverything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (QDirIterator it(QString::fromStdString(root), kEverything, QDirIterator::Subdirectories); it.hasNext();) {
        const std::string path = it.next().toStdString();
        struct stat status;
        EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
        // A link's own date is the moment its copy was made, by either handler, so it is left out.
        const std::string date = S_ISLNK(status.st_mode) ? std::string("-") : std::to_string(status.st_mtime);
        std::string text = std::to_string(status.st_mode) + " " + date + " ";
        char names[4096];
        const ssize_t length = llistxattr(path.c_str(), names, sizeof names);
        for (ssize_t at = 0; at < length; at += ssize_t(std::strlen(names + at)) + 1) {
            char value[4096];
            const ssize_t size = lgetxattr(path.c_str(), names + at, value, sizeof value);
            text += std::string(names + at) + "=" + std::string(value, size_t(std::max<ssize_t>(size, 0))) + ";";
        }
        if (S_ISREG(status.st_mode))
            text += ReadFile(path);
        else if (S_ISLNK(status.st_mode))
            text += LinkText(path);
        entries[path.substr(root.size())] = text;
    }
    return entries;
}

// The tool's handler takes its own roads for plain files and removals; what it leaves must be what
// the file handler it derives from leaves, for every kind of entry.
TEST_F(MoveSteps, ToolsFileHandlerCopiesAndRemovesAsTheFileHandlerDoes)
{
    const std::string tree = folder / "tree";
    WriteFile(tree + "/plain.pdf", "plain");
    WriteFile(tree + "/readonly.txt", "readonly");
    ASSERT_EQ(chmod((tree + "/readonly.txt").c_str(), 0444), 0);
    WriteFile(tree + "/forked.dat", "forked");
    ASSERT_EQ(lsetxattr((tree + "/forked.dat").c_str(), "user.org.netatalk.ResourceFork", "rsrc", 4, 0), 0);
    WriteFile(tree + "/withcompanion.txt", "item");
    WriteFile(tree + "/._withcompanion.txt", "companion");
    WriteFile(tree + "/sub/.hidden", "hidden");
    ASSERT_EQ(chmod((tree + "/sub/.hidden").c_str(), 0600), 0);
    ASSERT_EQ(symlink("plain.pdf", (tree + "/link").c_str()), 0);
    ASSERT_EQ(symlink("..", (tree + "/sub/up").c_str()), 0);
    // Old dates, so that no copy can take the same ones by chance.
    const Talmero::BasicFrameworkSafeInitializer framework;
    ASSERT_TRUE(framework.started());
    GDateTime created;
    created.Set(3, 2, 2001, 4, 5, 6, true);
    for (const char* item : {"/plain.pdf", "/readonly.txt", "/forked.dat", "/sub/.hidden", "/sub", ""}) {
        GFileSystem::SetCreationDate(toGPathName(QString::fromStdString(tree + item), false), created);
        const struct timespec times[2] = {{0, UTIME_OMIT}, {981173045, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (tree + item).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
    Talmero::FileHandler base;
    DRMFileHandler tool;
    ASSERT_TRUE(base.copyFolder(QString::fromStdString(tree), QString::fromStdString(folder / "byBase"), nullptr,
                                nullptr, nullptr, true));
    ASSERT_TRUE(tool.copyFolder(QString::fromStdString(tree), QString::fromStdString(folder / "byTool"), nullptr,
                                nullptr, nullptr));
    const auto byTool = Describe(folder / "byTool");
    EXPECT_EQ(byTool, Describe(folder / "byBase"));
    EXPECT_EQ(byTool.size(), 9u);

    // A file copied onto a name that is taken goes the file handler's way and replaces it.
    ASSERT_TRUE(tool.copyFile(QString::fromStdString(tree + "/plain.pdf"),
                              QString::fromStdString(folder / "byTool/readonly.txt"), nullptr, nullptr, nullptr));
    EXPECT_EQ(ReadFile(folder / "byTool/readonly.txt"), "plain");

    const std::string outside = folder / "outside.txt";
    WriteFile(outside, "outside");
    ASSERT_EQ(symlink(outside.c_str(), (folder / "byTool/sub/out").c_str()), 0);
    ASSERT_EQ(chmod((folder / "byTool/sub").c_str(), 0555), 0);
    EXPECT_TRUE(tool.removeFolder(QString::fromStdString(folder / "byTool")));
    EXPECT_FALSE(test_support::Exists(folder / "byTool"));
    EXPECT_EQ(ReadFile(outside), "outside");
    const QDir top(QString::fromStdString(folder.Path()));
    EXPECT_EQ(top.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 5)
        << "nothing set aside is left";
}

TEST_F(MoveSteps, AFailureInAnyStepMakesItFailAndKeepsTheOldRoot)
{
    enum Step { Copy, Tickets, Flows, Removal };
    struct Case {
        const char* name;
        Step failing;
        QString failCopyOf, failRemovalOf, failWritesTo;
    };
    const Case cases[] = {
        {"copy", Copy, "/flows/f2.sflow", "", ""},
        {"ticket save", Tickets, "", "", "/tickets/jobB/t1.xml"},
        {"flow save", Flows, "", "", "/flows/f1.sflow"},
        {"removal", Removal, "", "/tickets", ""},
    };
    for (const Case& c : cases) {
        SetUp();
        const FileHandlerMaker maker = [&c] {
            return std::make_unique<FailingFileHandler>(c.failCopyOf, c.failRemovalOf);
        };
        if (!c.failWritesTo.isEmpty())
            ZvCore::BaseFileHandler::setInstance(new FailingDocumentWriter(c.failWritesTo));
        CopyReport report;
        const bool copiedAll = copyDataRoot(qOld(), qNew(), silent, &report, QString(), maker);
        EXPECT_EQ(copiedAll, c.failing != Copy) << c.name;
        EXPECT_FALSE(report.copied.contains("flows") && c.failing == Copy) << c.name;
        EXPECT_EQ(updateJobTickets(qOld(), qNew(), silent), c.failing != Tickets) << c.name;
        EXPECT_EQ(updateFlows(qOld(), qNew(), silent), c.failing != Flows) << c.name;
        if (c.failing == Removal) {
            EXPECT_FALSE(removeOldDataRoot(qOld(), qNew(), report.copied, silent, nullptr, maker)) << c.name;
            EXPECT_EQ(ReadFile(oldRoot + "/tickets/jobA/t1.xml"), ticket(oldRoot, "jobA")) << c.name;
            EXPECT_FALSE(test_support::Exists(oldRoot + "/flows")) << c.name;
        }
        // The old root is complete after every failure before the removal.
        if (c.failing != Removal) {
            EXPECT_EQ(ReadFile(oldRoot + "/flows/f2.sflow"), flow(oldRoot)) << c.name;
        }
        ZvCore::BaseFileHandler::setInstance(nullptr);
        ASSERT_TRUE(QDir(qNew()).removeRecursively());
        ASSERT_TRUE(QDir(qOld()).removeRecursively());
    }
}

// A rewrite step goes on past a document it cannot save, so that it names every one, by its path in
// the old root, with why: its file could not be written, or it could only be written anew as a whole
// and holds a document type.
TEST_F(MoveSteps, ARewriteStepNamesEveryDocumentItCannotSaveAndWhy)
{
    using Kind = ZvCore::SaveFailure::Kind;
    WriteFile(oldRoot + "/tickets/jobA/t2.xml", ticket(oldRoot, "jobA"));
    WriteFile(oldRoot + "/tickets/jobA/t3.xml", ticket(oldRoot, "jobA"));
    WriteFile(oldRoot + "/flows/sjis.sflow", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n"
                                             "<!DOCTYPE Flow SYSTEM \"flow.dtd\">\n" +
                                                 flow(oldRoot));
    CopyReport report;
    ASSERT_TRUE(copyDataRoot(qOld(), qNew(), silent, &report));
    ZvCore::BaseFileHandler::setInstance(new FailingDocumentWriter("/tickets/jobA/"));
    UnwrittenDocuments unwritten;
    EXPECT_FALSE(updateJobTickets(qOld(), qNew(), silent, nullptr, &unwritten));
    EXPECT_FALSE(updateFlows(qOld(), qNew(), silent, nullptr, &unwritten));
    std::map<QString, ZvCore::SaveFailure> named;
    for (const UnwrittenDocument& document : unwritten)
        named[document.path] = document.why;
    ASSERT_EQ(named.size(), 4u);
    for (const char* ticket : {"/tickets/jobA/t1.xml", "/tickets/jobA/t2.xml", "/tickets/jobA/t3.xml"}) {
        EXPECT_EQ(named[qOld() + ticket].kind, Kind::NotWritten) << ticket;
        EXPECT_EQ(named[qOld() + ticket].error, EACCES) << ticket;
    }
    EXPECT_EQ(named[qOld() + "/flows/sjis.sflow"].kind, Kind::DocumentType);
    // The others were rewritten all the same.
    EXPECT_EQ(ReadFile(newRoot + "/tickets/jobB/t1.xml").find(oldRoot + "/"), std::string::npos);
    for (const char* name : {"f1.sflow", "f2.sflow"})
        EXPECT_EQ(ReadFile(newRoot + "/flows/" + name).find(oldRoot + "/"), std::string::npos) << name;
}

// A copied document its owner may not read is rewritten with the owner's read access lent for the
// read, and keeps its mode; one whose access cannot be lent is named as unreadable, never passed over.
TEST_F(MoveSteps, ADocumentItsOwnerMayNotReadIsRewrittenOrNamed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a second user";
    using test_support::kNobody;
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
    CopyReport report;
    ASSERT_TRUE(copyDataRoot(qOld(), qNew(), silent, &report));
    ASSERT_TRUE(tooltest::giveTo(qNew(), kNobody));
    const std::string lendable = newRoot + "/tickets/jobB/t1.xml";
    const std::string foreign = newRoot + "/tickets/jobA/t1.xml";
    ASSERT_EQ(::chown(foreign.c_str(), 0, 0), 0);
    for (const std::string& path : {lendable, foreign})
        ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    const int status = test_support::RunAsNobody([&] {
        PassedOver passedOver;
        UnwrittenDocuments unwritten;
        if (updateJobTickets(qOld(), qNew(), silent, &passedOver, &unwritten))
            return 1;
        if (unwritten.size() != 1 || unwritten.front().path != qOld() + "/tickets/jobA/t1.xml")
            return 2;
        if (unwritten.front().why.kind != ZvCore::SaveFailure::Kind::NotRead || unwritten.front().why.error != EACCES)
            return 3;
        return passedOver.size() == 2 ? 0 : 4;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(lendable), "<JobTicket><Job folder=\"" + newRoot + "/tickets/jobB\"/><Path>" + newRoot +
                                      "/Logs/a.txt</Path><Path>" + oldRoot + "X/elsewhere</Path></JobTicket>");
    EXPECT_EQ(test_support::ModeOf(lendable) & 07777, 0u);
    EXPECT_EQ(ReadFile(foreign), ticket(oldRoot, "jobA"));
}

// The shared document handler refusing every write, counting the attempts per file, and taking its
// time over the files of one folder, so that a step on several threads is done with them last.
class RefusingCountingWriter : public ZvCore::BaseFileHandler {
public:
    explicit RefusingCountingWriter(QString slowFolder) : slowFolder_(std::move(slowFolder) + '/') {}
    bool writeFile(const QString& path, const QByteArray&) const override
    {
        if (path.startsWith(slowFolder_))
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        const std::lock_guard<std::mutex> lock(mutex_);
        ++attempts_[path.toStdString()];
        errno = EACCES;
        return false;
    }
    std::map<std::string, int> attempts() const
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return attempts_;
    }

private:
    QString slowFolder_;
    mutable std::mutex mutex_;
    mutable std::map<std::string, int> attempts_;
};

// Counts the advances, and whether any call came from another thread than the one that made it.
class CallingThreadProgress : public MoveProgress {
public:
    void begin(const QString&, int) override { note(); }
    void advance() override
    {
        note();
        ++advances;
    }
    void finish() override { note(); }
    void end() override { note(); }

    int advances = 0;
    bool elsewhere = false;

private:
    void note() { elsewhere = elsewhere || std::this_thread::get_id() != maker_; }
    std::thread::id maker_ = std::this_thread::get_id();
};

// The tickets are rewritten on several threads, yet the step tells as one thread would: each ticket
// tried once, those it cannot save and those it passes over named in listing order, the progress
// advanced on the calling thread once per file, even when the first folder listed is done last.
TEST_F(MoveSteps, ARewriteOnSeveralThreadsTellsInListingOrderOnTheCallingThread)
{
    for (int job = 0; job < 16; ++job) {
        for (int t = 0; t < 3; ++t)
            WriteFile(newRoot + "/tickets/job" + std::to_string(job) + "/t" + std::to_string(t) + ".xml",
                      ticket(oldRoot, "job"));
    }
    WriteFile(newRoot + "/tickets/job7/broken.xml", "<JobTicket>");
    const QDir tickets(qNew() + "/tickets");
    const QStringList jobs = tickets.entryList(QDir::AllDirs | QDir::NoDotAndDotDot, QDir::NoSort);
    QStringList unwrittenInOrder;
    QStringList passedOverInOrder;
    std::map<std::string, int> triedOnce;
    for (const QString& job : jobs) {
        const QDir folder(tickets.absoluteFilePath(job));
        for (const QString& name : folder.entryList(QDir::Files, QDir::NoSort)) {
            const QString path = folder.absoluteFilePath(name);
            if (name == "broken.xml") {
                passedOverInOrder << path;
            } else {
                unwrittenInOrder << qOld() + path.mid(qNew().size());
                triedOnce[path.toStdString()] = 1;
            }
        }
    }
    auto* writer = new RefusingCountingWriter(tickets.absoluteFilePath(jobs.first()));
    ZvCore::BaseFileHandler::setInstance(writer);

    CallingThreadProgress progress;
    UnwrittenDocuments unwritten;
    PassedOver passedOver;
    EXPECT_FALSE(updateJobTickets(qOld(), qNew(), progress, &passedOver, &unwritten));
    QStringList named;
    for (const UnwrittenDocument& document : unwritten) {
        named << document.path;
        EXPECT_EQ(document.why.kind, ZvCore::SaveFailure::Kind::NotWritten) << qPrintable(document.path);
        EXPECT_EQ(document.why.error, EACCES) << qPrintable(document.path);
    }
    EXPECT_EQ(named.join('\n').toStdString(), unwrittenInOrder.join('\n').toStdString());
    EXPECT_EQ(passedOver.join('\n').toStdString(), passedOverInOrder.join('\n').toStdString());
    EXPECT_EQ(writer->attempts(), triedOnce);
    EXPECT_EQ(progress.advances, 49);
    EXPECT_FALSE(progress.elsewhere);
}

// Before anything is copied, only a document in an encoding other than UTF-8 and UTF-16 that cannot
// encode a character of the new root beyond U+FFFF is tried, and named when it names the old root;
// text keeps such a character as a reference, so a single-byte document takes it.
TEST_F(MoveSteps, TheTrialBeforeTheCopyFindsTheDocumentsThatCannotTakeTheNewRoot)
{
    using Kind = ZvCore::SaveFailure::Kind;
    const auto declared = [](const char* encoding, const std::string& body) {
        return "<?xml version=\"1.0\" encoding=\"" + std::string(encoding) + "\"?>\n" + body;
    };
    WriteFile(oldRoot + "/tickets/jobA/sjis.xml", declared("Shift_JIS", ticket(oldRoot, "jobA")));
    WriteFile(oldRoot + "/tickets/jobA/latin1.xml", declared("ISO-8859-1", ticket(oldRoot, "jobA")));
    WriteFile(oldRoot + "/tickets/jobB/elsewhere.xml", declared("Shift_JIS", ticket("/elsewhere", "jobB")));
    WriteFile(oldRoot + "/flows/sjis.sflow", declared("Shift_JIS", flow(oldRoot)));
    struct Case {
        const char* name;  // of the new root
        QStringList named;
    };
    const Case cases[] = {
        {"new\xf0\x9f\x98\x80", {qOld() + "/flows/sjis.sflow", qOld() + "/tickets/jobA/sjis.xml"}},
        // Below U+10000 the tree's writer writes what Shift_JIS cannot hold as a reference.
        {"new\xc3\xa9\xe2\x82\xac", {}},
        {"plain", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString newRoot = QString::fromStdString(folder / c.name);
        QStringList named;
        for (const UnwrittenDocument& document : documentsThatCannotTake(qOld(), newRoot)) {
            named << document.path;
            EXPECT_EQ(document.why.kind, Kind::EncodingCannotHold);
            EXPECT_EQ(document.why.character, char32_t(0x1F600));
            EXPECT_EQ(document.why.encoding, "Shift_JIS");
        }
        named.sort();
        EXPECT_EQ(named, c.named);
        // What the trial finds is what the steps meet.
        ASSERT_TRUE(QDir().mkpath(newRoot));
        ASSERT_TRUE(copyDataRoot(qOld(), newRoot, silent, nullptr));
        UnwrittenDocuments met;
        updateJobTickets(qOld(), newRoot, silent, nullptr, &met);
        updateFlows(qOld(), newRoot, silent, nullptr, &met);
        QStringList metNames;
        for (const UnwrittenDocument& document : met)
            metNames << document.path;
        metNames.sort();
        EXPECT_EQ(metNames, c.named);
    }
}

TEST_F(MoveSteps, RefusesEmptyOrMissingRootsAndNeverRemovesTheNewRoot)
{
    EXPECT_FALSE(copyDataRoot("", qNew(), silent, nullptr));
    EXPECT_FALSE(copyDataRoot(qOld(), "", silent, nullptr));
    EXPECT_FALSE(copyDataRoot(qOld(), qNew() + "/missing", silent, nullptr));
    EXPECT_FALSE(updateJobTickets("", qNew(), silent));
    EXPECT_FALSE(updateFlows(qOld(), "", silent));
    // Missing tickets and flows folders in the new root leave nothing to do.
    EXPECT_TRUE(updateJobTickets(qOld(), qNew(), silent));
    EXPECT_TRUE(updateFlows(qOld(), qNew(), silent));

    // A copied name that holds the new root is never removed.
    const QString inside = qOld() + "/Logs/new";
    ASSERT_TRUE(QDir().mkpath(inside));
    EXPECT_FALSE(removeOldDataRoot(qOld(), inside, {"Logs", "flows"}, silent));
    EXPECT_TRUE(QFileInfo(inside).isDir());
    EXPECT_FALSE(test_support::Exists(oldRoot + "/flows"));
}

}  // namespace
