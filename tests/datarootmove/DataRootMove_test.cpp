// Tests, without the program, the move of a data root after the data service let go of it, and
// the record it keeps: a failure in any step leaves everything as it was, a move killed in any
// step can be undone or finished as its record says, a record is read only when it is one the tool
// wrote, and only the pairings of record and settings store that leave nothing at risk remove
// anything. Failures that need a user other than root run the move in a child as that user.
#include <gtest/gtest.h>

#include <endian.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "ToolTestSupport.h"
#include "compat/kernlib/BaseFileHandler.h"
#include "compat/kernlib/InstancesFactory.h"
#include "datarootmove/DRMFileHandler.h"
#include "datarootmove/DataRootMove.h"
#include "datarootmove/DocumentPrints.h"
#include "datarootmove/MoveProgress.h"
#include "datarootmove/MoveRecord.h"
#include "datarootmove/OriginalsJudge.h"
#include "datarootmove/PlacedItems.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ItemMetadata.h"
#include "tests/support/SharedFile.h"
#include "tests/support/TempFolder.h"

namespace {

using test_support::TempFolder;
using tooltest::readAll;
using tooltest::tree;
using tooltest::writeText;

PlacedItem placedItem(const QString& folder, const QString& name)
{
    PlacedItem item;
    item.name = name;
    EXPECT_TRUE(takeIdentities(item, folder + "/" + name, folder + "/" + name)) << name.toStdString();
    return item;
}

class MoveRecordTest : public ::testing::Test {
protected:
    QString path() const { return QString::fromStdString(folder / "record"); }

    TempFolder folder{"moverecord"};
};

TEST_F(MoveRecordTest, ReadsBackWhatWasWritten)
{
    MoveRecord written;
    written.oldRoot = "/data/old root";
    written.newRoot = "/data/new\nroot";
    written.stage = MoveStage::UpdatingFlows;
    written.copyBegan = 1734393600123456789;
    written.stagingPrefix = kStagingPrefix + "abc-";
    written.placed = {{"tickets",
                       2049,
                       18446744073709551615ull,
                       {5300, 18446744073709551614ull},
                       2050,
                       7,
                       {1, 2, 3},
                       -5,
                       std::string("\x01\0\0\0\xff\x00", 6),
                       1734393600123456789,
                       "\x02"},
                      {"a \"quoted\" name", 1, 2, {}, 3, 4, {}, 0, {}, 0, {}}};
    // A lent item's path is its bytes, whatever they are.
    written.lent = {{"/data/old root/Logs/\xff\nname", 2049, 18446744073709551615ull, 0, 0400, -1, 0,
                     std::string("\x01\0\0\0\xff\x00", 6)}};
    written.givenBack = {{2049, 18446744073709551615ull, 1734393600123456789}};
    ASSERT_TRUE(writeMoveRecord(path(), written));
    MoveRecord read;
    ASSERT_EQ(readMoveRecord(path(), read), RecordState::Read);
    EXPECT_EQ(read.oldRoot, written.oldRoot);
    EXPECT_EQ(read.newRoot, written.newRoot);
    EXPECT_EQ(read.stage, written.stage);
    EXPECT_EQ(read.copyBegan, written.copyBegan);
    EXPECT_EQ(read.version, kMoveRecordVersion);
    EXPECT_EQ(read.stagingPrefix, written.stagingPrefix);
    ASSERT_EQ(read.placed.size(), 2);
    EXPECT_EQ(read.placed[0].inode, 18446744073709551615ull);
    EXPECT_EQ(read.placed[0].held.files, 5300u);
    EXPECT_EQ(read.placed[0].held.bytes, 18446744073709551614ull);
    EXPECT_EQ(read.placed[0].sourceDevice, 2050u);
    EXPECT_EQ(read.placed[0].sourceInode, 7u);
    EXPECT_EQ(read.placed[0].copied.files, 1u);
    EXPECT_EQ(read.placed[0].copied.bytes, 2u);
    EXPECT_EQ(read.placed[0].copied.late, 3u);
    // Identities whole: birth times and handles, whatever their bytes; none where none was known.
    EXPECT_EQ(read.placed[0].birth, -5);
    EXPECT_EQ(read.placed[0].handle, written.placed[0].handle);
    EXPECT_EQ(read.placed[0].sourceBirth, 1734393600123456789);
    EXPECT_EQ(read.placed[0].sourceHandle, "\x02");
    EXPECT_FALSE(copyIdentity(read.placed[1]).Known());
    EXPECT_EQ(read.placed[1].name, "a \"quoted\" name");
    ASSERT_EQ(read.lent.size(), 1);
    EXPECT_EQ(read.lent[0].path, written.lent[0].path);
    EXPECT_EQ(read.lent[0].inode, 18446744073709551615ull);
    EXPECT_EQ(read.lent[0].mode, 0u);
    EXPECT_EQ(read.lent[0].lent, 0400u);
    EXPECT_EQ(read.lent[0].birth, -1);
    EXPECT_EQ(read.lent[0].handle, written.lent[0].handle);
    ASSERT_EQ(read.givenBack.size(), 1);
    EXPECT_EQ(read.givenBack[0].device, 2049u);
    EXPECT_EQ(read.givenBack[0].inode, 18446744073709551615ull);
    EXPECT_EQ(read.givenBack[0].changed, 1734393600123456789);

    ASSERT_TRUE(removeMoveRecord(path()));
    EXPECT_EQ(readMoveRecord(path(), read), RecordState::None);
    EXPECT_TRUE(removeMoveRecord(path()));
}

TEST_F(MoveRecordTest, AnythingElseIsUnreadable)
{
    const QByteArray good =
        R"({"oldRoot":"/a","newRoot":"/b","stage":2,"copyBegan":"7","staging":".BrivelDataRootMove-x-","placed":[)";
    const QByteArray figures = R"(,"files":"3","bytes":"4","sourceDevice":"5","sourceInode":"6","sourceFiles":"3",)"
                               R"("sourceBytes":"4","sourceLate":"0"}]})";
    const auto withRoots = [](const QByteArray& oldRoot, const QByteArray& newRoot) {
        return R"({"oldRoot":")" + oldRoot + R"(","newRoot":")" + newRoot +
               R"(","stage":5,"copyBegan":"7","staging":".BrivelDataRootMove-x-"})";
    };
    const QByteArray cases[] = {
        "",
        "not json",
        "[]",
        withRoots("a", "/b"),
        withRoots("/", "/b"),
        withRoots("/a/../c", "/b"),
        // Kept by path cleaning and read as "/" on disk, resource paths, NULs that cut a name short.
        withRoots("/..", "/b"),
        withRoots("/a", "/../x"),
        withRoots(":old", "/b"),
        withRoots("/a", ":new"),
        withRoots("/a\\u0000b", "/b"),
        withRoots("/a", "/b\\u0000"),
        R"({"oldRoot":"/a","newRoot":"/b","stage":0,"copyBegan":"7","staging":".BrivelDataRootMove-x-"})",
        R"({"oldRoot":"/a","newRoot":"/b","stage":6,"copyBegan":"7","staging":".BrivelDataRootMove-x-"})",
        R"({"oldRoot":"/a","newRoot":"/b","stage":2,"copyBegan":"7","staging":"tickets"})",
        R"({"oldRoot":"/a","newRoot":"/b","stage":2,"copyBegan":"7","staging":".BrivelDataRootMove-/../x"})",
        // Without the time the copy began, after which an original's files must not have changed.
        R"({"oldRoot":"/a","newRoot":"/b","stage":2,"staging":".BrivelDataRootMove-x-"})",
        R"({"oldRoot":"/a","newRoot":"/b","stage":2,"copyBegan":7,"staging":".BrivelDataRootMove-x-"})",
        good + R"({"name":"..","device":"1","inode":"2")" + figures,
        good + R"({"name":"a/b","device":"1","inode":"2")" + figures,
        good + R"({"name":"a","device":"one","inode":"2")" + figures,
        good + R"({"name":"a","device":1,"inode":2)" + figures,
        // Without the figures the removal checks against.
        good + R"({"name":"a","device":"1","inode":"2"}]})",
        good + R"({"name":"a","device":"1","inode":"2","files":"3","bytes":"4","sourceDevice":"5",)"
               R"("sourceInode":"6","sourceFiles":"3","sourceBytes":"4"}]})",
        good + QByteArray(2 << 20, ' ') + "]}",
        // An identity whose birth time or handle is not one.
        good + R"({"name":"a","device":"1","inode":"2","sourceBirth":"soon")" + figures,
        good + R"({"name":"a","device":"1","inode":"2","handle":"0x1")" + figures,
        // A handle of another type would read as none, and the item be told by its numbers alone.
        good + R"({"name":"a","device":"1","inode":"2","handle":12)" + figures,
        good + R"({"name":"a","device":"1","inode":"2","sourceHandle":null)" + figures,
        good + R"({"name":"a","device":"1","inode":"2","sourceHandle":["01"])" + figures,
        // A form this tool never wrote.
        R"({"version":3,"oldRoot":"/a","newRoot":"/b","stage":2,"copyBegan":"7","staging":".BrivelDataRootMove-x-"})",
        R"({"version":"2","oldRoot":"/a","newRoot":"/b","stage":2,"copyBegan":"7","staging":".BrivelDataRootMove-x-"})",
        // A lend that names no absolute path (its bytes in base64), or no mode.
        good + R"(],"lent":[{"path":"bG9ncw==","device":"1","inode":"2","mode":"0","lent":"256"}]})",
        good + R"(],"lent":[{"path":"L2xvZ3M=!","device":"1","inode":"2","mode":"0","lent":"256"}]})",
        good + R"(],"lent":[{"path":"L2xvZ3M=","device":"1","inode":"2","mode":"4096","lent":"256"}]})",
        good + R"(],"lent":[{"path":"L2xvZ3M=","device":"1","inode":"2","mode":"0"}]})",
        good + R"(],"lent":[{"path":"L2xvZ3M=","device":"1","inode":"2","mode":"0","lent":"256","birth":"x"}]})",
        good + R"(],"lent":[{"path":"L2xvZ3M=","device":"1","inode":"2","mode":"0","lent":"256","handle":"0g"}]})",
        good + R"(],"lent":[{"path":"L2xvZ3M=","device":"1","inode":"2","mode":"0","lent":"256","handle":1}]})",
        // Lends that are not a list would read as none, and what they lent would stay lent.
        good + R"(],"lent":{"path":"L2xvZ3M=","device":"1","inode":"2","mode":"0","lent":"256"}})",
        good + R"(],"lent":"L2xvZ3M="})",
        good + R"(],"lent":null})",
        // A file given back without the time its give-back left it with.
        good + R"(],"givenBack":["1:2"]})",
        good + R"(],"givenBack":["1:2:now"]})",
    };
    for (const QByteArray& text : cases) {
        writeText(path(), text);
        MoveRecord record;
        EXPECT_EQ(readMoveRecord(path(), record), RecordState::Unreadable) << text.left(120).toStdString();
    }
    writeText(path(), good + R"({"name":"a","device":"1","inode":"2")" + figures);
    MoveRecord record;
    EXPECT_EQ(readMoveRecord(path(), record), RecordState::Read);
    // Of the first form: its identities are numbers alone.
    EXPECT_EQ(record.version, 1);
    writeText(path(), withRoots("/a b/c.d", "/..b/..."));
    EXPECT_EQ(readMoveRecord(path(), record), RecordState::Read);
    // A lend noted before handles were kept.
    writeText(path(), good + R"(],"lent":[{"path":"L2xvZ3M=","device":"1","inode":"2","mode":"0","lent":"256"}]})");
    ASSERT_EQ(readMoveRecord(path(), record), RecordState::Read);
    ASSERT_EQ(record.lent.size(), 1);
    EXPECT_EQ(record.lent[0].path, "/logs");
    EXPECT_TRUE(record.lent[0].handle.empty());
}

// The modification time of the file, on the file system's clock.
FileTime modifiedAt(const QString& path)
{
    struct stat status {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    return FileTime(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
}

TEST(FileClock, ATickDatesWhatWasWrittenBeforeItEarlierAndWhatAfterItNotEarlier)
{
    TempFolder folder("fileclock");
    const QString before = QString::fromStdString(folder / "before");
    const QString after = QString::fromStdString(folder / "after");
    writeText(before, "written just before");
    const FileTime tick = fileClockTick();
    writeText(after, "written just after");
    EXPECT_LT(modifiedAt(before), tick);
    EXPECT_GE(modifiedAt(after), tick);
}

// An original changed since the move checked it goes only when it equals its copy in everything the
// copy keeps; one change at a time, each made after the check, on a file, a link and a folder. Where
// the file's copy was rewritten since, its print taken before stands in for it in all of that.
TEST(OriginalsJudge, AChangedOriginalGoesOnlyWhenItEqualsItsCopy)
{
    TempFolder folder("judge");
    const QString base = QString::fromStdString(folder.Path());
    const auto file = [](const QString& path) { return QFile::encodeName(path).toStdString(); };
    const auto setXattr = [&](const QString& path) {
        return ::lsetxattr(file(path).c_str(), "user.note", "x", 1, 0) == 0;
    };
    struct Case {
        const char* name;
        const char* entry;
        std::function<bool(const QString& original)> change;
        bool goes;
    };
    const Case cases[] = {
        {"times looked at again", "item/a", [](const QString& path) { return QFile(path).open(QIODevice::ReadOnly); },
         true},
        {"its mode changed and put back", "item/a",
         [&](const QString& path) {
             return ::chmod(file(path).c_str(), 0600) == 0 && ::chmod(file(path).c_str(), 0644) == 0;
         },
         true},
        {"its bytes at its size with its times", "item/a",
         [&](const QString& path) {
             struct stat was;
             const timespec* times = &was.st_atim;
             return ::stat(file(path).c_str(), &was) == 0 && tooltest::rewriteInPlace(path) &&
                    ::utimensat(AT_FDCWD, file(path).c_str(), std::array<timespec, 2>{*times, was.st_mtim}.data(), 0) ==
                        0;
         },
         false},
        {"its mode", "item/a", [&](const QString& path) { return ::chmod(file(path).c_str(), 0600) == 0; }, false},
        {"its owner", "item/a", [&](const QString& path) { return ::chown(file(path).c_str(), 1, 1) == 0; }, false},
        {"an attribute", "item/a", setXattr, false},
        {"its capabilities", "item/a",
         [&](const QString& path) {
             vfs_cap_data capability{};
             capability.magic_etc = htole32(VFS_CAP_REVISION_2);
             capability.data[0].permitted = htole32(1u << CAP_NET_BIND_SERVICE);
             return ::lsetxattr(file(path).c_str(), "security.capability", &capability, XATTR_CAPS_SZ_2, 0) == 0;
         },
         false},
        {"a link's text", "item/link",
         [&](const QString& path) { return QFile::remove(path) && ::symlink("elsewhere", file(path).c_str()) == 0; },
         false},
        {"a folder's mode", "item/sub", [&](const QString& path) { return ::chmod(file(path).c_str(), 0700) == 0; },
         false},
        {"a file where there was none", "item/new",
         [](const QString& path) {
             writeText(path, "new");
             return true;
         },
         false},
    };
    for (const bool printed : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (printed ? ", its copy rewritten" : ""));
            const QString oldRoot = base + "/old";
            const QString newRoot = base + "/new";
            const QString prints = base + "/prints";
            QDir(oldRoot).removeRecursively();
            QDir(newRoot).removeRecursively();
            QFile::remove(prints);
            ASSERT_TRUE(QDir().mkpath(oldRoot + "/item/sub") && QDir().mkpath(newRoot));
            writeText(oldRoot + "/item/a", "the bytes of a");
            ASSERT_EQ(::symlink("target", file(oldRoot + "/item/link").c_str()), 0);
            ASSERT_TRUE(tooltest::run("cp", {"-a", oldRoot + "/item", newRoot + "/item"}));
            if (printed) {
                DocumentPrint print;
                ASSERT_TRUE(takeDocumentPrint(AT_FDCWD, file(newRoot + "/item/a").c_str(), print));
                ASSERT_TRUE(writeDocumentPrints(prints, {{"item/a", print}}));
                writeText(newRoot + "/item/a", "rewritten");
            }
            MoveRecord record;
            record.oldRoot = oldRoot;
            record.newRoot = newRoot;
            PlacedItem item;
            item.name = "item";
            ASSERT_TRUE(takeIdentities(item, newRoot + "/item", oldRoot + "/item"));
            record.placed = {item};
            record.copyBegan = fileClockTick();
            const QString original = oldRoot + "/" + c.entry;
            ASSERT_TRUE(c.change(original));
            OriginalsJudge judge(record, QString(), false, printed ? prints : QString());
            EXPECT_EQ(judge.wouldRemoveAll(oldRoot + "/item"), c.goes);
            EXPECT_EQ(placedDifferences(record, QString(), printed ? prints : QString()).isEmpty(), c.goes);
        }
}

TEST(StoppedMove, OnlyAStoreThatMatchesTheRecordedStageAllowsAnAction)
{
    struct Case {
        MoveStage stage;
        QString stored;
        StoppedMoveAction action;
    };
    const Case cases[] = {
        {MoveStage::Copying, "/old/settings", StoppedMoveAction::Undo},
        {MoveStage::UpdatingFlows, "/old/settings/", StoppedMoveAction::Undo},
        {MoveStage::SwitchingSettings, "/old/settings", StoppedMoveAction::Undo},
        {MoveStage::SwitchingSettings, "/new/settings", StoppedMoveAction::Finish},
        {MoveStage::RemovingOldRoot, "/new/settings", StoppedMoveAction::Finish},
        // The old root may already be partly gone, or the copy was never complete.
        {MoveStage::RemovingOldRoot, "/old/settings", StoppedMoveAction::None},
        {MoveStage::UpdatingTickets, "/new/settings", StoppedMoveAction::None},
        {MoveStage::Copying, "/elsewhere/settings", StoppedMoveAction::None},
        {MoveStage::Copying, "", StoppedMoveAction::None},
    };
    for (const Case& c : cases) {
        MoveRecord record;
        record.oldRoot = "/old";
        record.newRoot = "/new";
        record.stage = c.stage;
        EXPECT_EQ(actionFor(record, c.stored), c.action) << int(c.stage) << " " << c.stored.toStdString();
    }
}

// Where the store does not fit where the move stopped, nothing is removed, and the message says
// what the store names.
TEST(StoppedMove, WhereNothingIsDoneTheMessageSaysWhatTheStoreNames)
{
    struct Case {
        MoveStage stage;
        QString stored;
        QString says;
    };
    const Case cases[] = {
        {MoveStage::RemovingOldRoot, "/old/settings",
         "The settings still name the old application data root ('/old/settings'), but the move had already switched "
         "them to the new one."},
        {MoveStage::UpdatingTickets, "/new/settings",
         "The settings name the new application data root ('/new/settings'), but the move had not switched them yet."},
        {MoveStage::Copying, "/elsewhere/settings",
         "The settings name '/elsewhere/settings', which lies in neither folder."},
        {MoveStage::Copying, "", "The settings name no settings folder."},
    };
    TempFolder folder("stoppedmove");
    const QString recordPath = QString::fromStdString(folder / "record");
    for (const Case& c : cases) {
        MoveRecord record;
        record.oldRoot = "/old";
        record.newRoot = "/new";
        record.stage = c.stage;
        record.stagingPrefix = kStagingPrefix + "t3st-";
        ASSERT_EQ(actionFor(record, c.stored), StoppedMoveAction::None) << c.says.toStdString();
        const QString text = describeStoppedMove(record, StoppedMoveAction::None, c.stored);
        EXPECT_TRUE(text.endsWith(" " + c.says +
                                  " BrivelDataRootMove removes nothing; check both folders. The record of that move "
                                  "is discarded."))
            << text.toStdString();
        ASSERT_TRUE(writeMoveRecord(recordPath, record));
        SilentProgress silent;
        const MoveOutcome outcome = resolveStoppedMove(record, StoppedMoveAction::None, silent, recordPath, c.stored);
        EXPECT_EQ(outcome.kind, MoveOutcome::Warning);
        EXPECT_EQ(outcome.text, text);
        EXPECT_FALSE(QFileInfo::exists(recordPath));
    }
}

TEST(StoppedMove, UndoRemovesOnlyWhatTheMovePutIntoTheNewRoot)
{
    TempFolder folder("stoppedmove");
    const QString root = QString::fromStdString(folder / "new");
    const QString prefix = kStagingPrefix + "t3st-";
    writeText(root + "/tickets/job/t.xml", "copied");
    writeText(root + "/flows/f.sflow", "copied");
    writeText(root + "/" + prefix + "Logs/a.txt", "staged");
    writeText(root + "/.~#~" + prefix + "Backing/b.pdf", "half copied");
    writeText(root + "/notes.txt", "the user's own file");
    MoveRecord record;
    record.oldRoot = QString::fromStdString(folder / "old");
    record.newRoot = root;
    record.stage = MoveStage::UpdatingTickets;
    record.stagingPrefix = prefix;
    record.placed = {placedItem(root, "tickets"), placedItem(root, "flows")};
    // Since the kill, someone else put a folder of the same name in place of one of the copies.
    ASSERT_TRUE(QDir().rename(root + "/flows", QString::fromStdString(folder / "gone")));
    writeText(root + "/flows/mine.sflow", "someone else's");
    const QString recordPath = QString::fromStdString(folder / "record");
    ASSERT_TRUE(writeMoveRecord(recordPath, record));

    SilentProgress silent;
    const MoveOutcome outcome = resolveStoppedMove(record, StoppedMoveAction::Undo, silent, recordPath);
    EXPECT_EQ(outcome.kind, MoveOutcome::Information) << outcome.text.toStdString();
    EXPECT_FALSE(outcome.moved);
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"flows", "notes.txt"}));
    EXPECT_TRUE(QFileInfo(root + "/flows/mine.sflow").isFile());
    EXPECT_FALSE(QFileInfo::exists(recordPath));
}

// The move on the test data root with a private settings store, run in this process or in a child.
class DataRootMoveRun : public tooltest::TestRootFixture {
protected:
    void SetUp() override
    {
        tooltest::application();
        ZvCore::SimpleInstancesFactory::initialize();
        ZvCore::BaseFileHandler::setInstance(nullptr);
        fresh();
    }
    void TearDown() override
    {
        unmountNewRoot();
        ZvCore::BaseFileHandler::setInstance(nullptr);
    }

    void fresh()
    {
        unmountNewRoot();
        freshHome();
        writeText(newRoot + "/notes.txt", "the user's own file");
    }

    // A small file system as the new root, smaller than the data root.
    bool mountSmallNewRoot()
    {
        if (::mount("tmpfs", QFile::encodeName(newRoot).constData(), "tmpfs", 0, "size=256k") != 0)
            return false;
        mounted = true;
        return true;
    }
    void unmountNewRoot()
    {
        if (mounted)
            ::umount2(QFile::encodeName(newRoot).constData(), MNT_DETACH);
        mounted = false;
    }

    // The move as the tool makes it once the data service let go, with no product process running;
    // its outcome is kept in a file for the test to read.
    static int runMove(MoveProgress& progress, FileHandlerMaker handlers = FileHandlerMaker())
    {
        QSettings store(storeFile(), QSettings::IniFormat);
        DataRootMove move(oldRoot, newRoot, progress, recordFile());
        move.setFileHandlerMaker(std::move(handlers));
        const MoveOutcome outcome =
            move.run(store, oldRoot + "/settings", [](const QString&) { return QStringList(); });
        QFile file(base + "/outcome");
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray::number(int(outcome.kind)) + " " + outcome.text.toUtf8());
        return outcome.moved ? 0 : 1;
    }
    // The same in a child that runs as user nobody.
    static int runMoveAsNobody(FileHandlerMaker handlers = FileHandlerMaker())
    {
        return test_support::RunAsNobody([&handlers] {
            SilentProgress silent;
            return runMove(silent, handlers);
        });
    }
    static QString outcome() { return QString::fromUtf8(readAll(base + "/outcome")); }

    bool mounted = false;
};

// Reports the steps to nothing and acts as the step that begins with a given label starts.
class ActingProgress : public SilentProgress {
public:
    ActingProgress(QString step, std::function<void()> action) : step_(std::move(step)), action_(std::move(action)) {}
    void begin(const QString& label, int) override
    {
        if (label.startsWith(step_))
            action_();
    }

private:
    QString step_;
    std::function<void()> action_;
};

// The tool's file handler without the pause between two attempts of a removal.
class ImpatientFileHandler : public DRMFileHandler {
public:
    void timedWait(int) override {}
};

TEST_F(DataRootMoveRun, AFailureInAnyStepLeavesTheOldRootAndTheStoreAsTheyWere)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root for a second user and a small file system";
    struct Case {
        const char* name;
        std::function<bool()> prepare;  // false: the case cannot be made here
        QString refusal;                // the beginning of the message, before what the move says it cleaned up
    };
    // Items of root's that the second user, who moves, may read but not change.
    const auto rootOwned = [](const QString& path, QFile::Permissions permissions) {
        return tooltest::giveTo(path, 0) && QFile::setPermissions(path, permissions);
    };
    const QFile::Permissions readOnly =
        QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    const Case cases[] = {
        {"copy: a file the user cannot read",
         [&] { return rootOwned(oldRoot + "/Logs/log0.txt", QFile::ReadOwner | QFile::WriteOwner); },
         "Failed to copy data root: "},
        {"copy: a full disk", [this] { return mountSmallNewRoot(); }, "Failed to copy data root: "},
        {"copy: a new root the user cannot write", [&] { return rootOwned(newRoot, readOnly); },
         "Failed to copy data root: "},
        // Every document that could not be rewritten is named, by its path in the old root, with why.
        {"tickets: a job folder the user cannot write",
         [&] { return rootOwned(oldRoot + "/tickets/job00001", readOnly); },
         "Failed to update job tickets: 5 documents cannot be rewritten: '" + oldRoot +
             "/tickets/job00001/t0.xml' (its copy cannot be written: Permission denied), '"},
        {"flows: a flows folder the user cannot write", [&] { return rootOwned(oldRoot + "/flows", readOnly); },
         "Failed to update flows: " + QString::number(QDir(oldRoot + "/flows").count() - 2) +
             " documents cannot be rewritten: '" + oldRoot + "/flows/flow0"},
        {"settings file: a settings folder the user cannot write",
         [&] { return rootOwned(oldRoot + "/settings", readOnly); },
         "Failed to save settings file '" + newRoot +
             "/settings/settingsNew.xml': it cannot be written: Permission "
             "denied\n"},
        {"store: a store the user cannot write",
         [&] {
             return rootOwned(base + "/config/Talmero", readOnly) &&
                    rootOwned(storeFile(), QFile::ReadOwner | QFile::ReadOther);
         },
         "Failed to save settings file '" + storeFile() + "'"},
        // Its folder would let a replacement in, but the store is not the user's to change.
        {"store: a store file the user cannot write",
         [&] { return rootOwned(storeFile(), QFile::ReadOwner | QFile::ReadOther); },
         "Failed to save settings file '" + storeFile() + "'"},
    };
    for (const Case& c : cases) {
        fresh();
        ASSERT_TRUE(tooltest::giveTo(base, test_support::kNobody)) << c.name;
        ASSERT_TRUE(c.prepare()) << c.name;
        const QMap<QString, QByteArray> oldBefore = tree(oldRoot);
        const QMap<QString, QByteArray> newBefore = tree(newRoot);
        EXPECT_EQ(runMoveAsNobody(), 1) << c.name;
        const QString shown = outcome();
        EXPECT_TRUE(shown.startsWith(QString::number(MoveOutcome::Critical) + " " + c.refusal))
            << c.name << ": " << shown.toStdString();
        // A store the user may not write is refused before anything is copied.
        if (c.refusal.contains(storeFile()))
            EXPECT_EQ(shown.toStdString(), (QString::number(MoveOutcome::Critical) + " " + c.refusal).toStdString());
        else
            EXPECT_TRUE(shown.endsWith("\n\n" + cleanedUp())) << c.name << ": " << shown.toStdString();
        // Named as the user knows them, never by the move's working names.
        EXPECT_FALSE(shown.contains(".~#~") || shown.contains(kStagingPrefix)) << c.name << ": " << shown.toStdString();
        EXPECT_EQ(tree(oldRoot), oldBefore) << c.name;
        EXPECT_EQ(tree(newRoot), newBefore) << c.name;
        EXPECT_EQ(settingsFolder(), oldRoot + "/settings") << c.name;
        EXPECT_FALSE(QFileInfo::exists(recordFile())) << c.name;
    }
}

TEST_F(DataRootMoveRun, AMoveKilledInAnyStepIsUndoneOrFinishedAsItsRecordSays)
{
    const QString stopped =
        "The last move of the application data root from '" + oldRoot + "' to '" + newRoot + "' stopped while %1. ";
    const QString undo = "The settings still name the old application data root. Undo the move by removing what it "
                         "put into '" +
                         newRoot + "'?";
    const QString finish = "The settings already name the new application data root. Finish the move by removing "
                           "what is left of the moved folders in '" +
                           oldRoot + "'?";
    struct Case {
        QString step;
        QString stage;
        bool finished;
    };
    const Case cases[] = {
        {"Step 1 of 4", "copying the data root", false},
        {"Step 2 of 4", "updating job tickets", false},
        {"Step 3 of 4", "updating flows", false},
        {"Step 4 of 4", "removing the old data root", true},
    };
    for (const Case& c : cases) {
        fresh();
        const QMap<QString, QByteArray> oldBefore = tree(oldRoot);
        const QMap<QString, QByteArray> newBefore = tree(newRoot);
        const std::string name = c.step.toStdString();
        EXPECT_EQ(test_support::RunInChild([&c] {
                      ActingProgress killing(c.step, [] { ::kill(::getpid(), SIGKILL); });
                      return runMove(killing);
                  }),
                  -SIGKILL)
            << name;

        // What the next start finds, asks and does.
        MoveRecord record;
        ASSERT_EQ(readMoveRecord(recordFile(), record), RecordState::Read) << name;
        const StoppedMoveAction action = actionFor(record, settingsFolder());
        EXPECT_EQ(action, c.finished ? StoppedMoveAction::Finish : StoppedMoveAction::Undo) << name;
        EXPECT_EQ(describeStoppedMove(record, action), stopped.arg(c.stage) + (c.finished ? finish : undo)) << name;
        SilentProgress silent;
        const MoveOutcome outcome = resolveStoppedMove(record, action, silent, recordFile());
        EXPECT_EQ(outcome.moved, c.finished) << name;
        EXPECT_FALSE(QFileInfo::exists(recordFile())) << name;
        if (c.finished) {
            EXPECT_EQ(outcome.kind, MoveOutcome::Information) << name;
            EXPECT_EQ(outcome.text, "The application data root was moved successfully. Changes will take effect on "
                                    "the next startup of Brivel")
                << name;
            EXPECT_FALSE(QFileInfo::exists(oldRoot)) << name;
            EXPECT_EQ(settingsFolder(), newRoot + "/settings") << name;
            tooltest::expectCompleteNewRoot(oldBefore, tree(newRoot), oldRoot, newRoot);
        } else {
            EXPECT_EQ(outcome.kind, MoveOutcome::Information) << name;
            EXPECT_EQ(outcome.text, "The last move was undone. " + cleanedUp()) << name;
            EXPECT_EQ(tree(oldRoot), oldBefore) << name;
            EXPECT_EQ(tree(newRoot), newBefore) << name;
            EXPECT_EQ(settingsFolder(), oldRoot + "/settings") << name;
        }
    }
}

TEST_F(DataRootMoveRun, ACopyOrAnOriginalChangedDuringTheMoveStopsItBeforeTheSettingsNameIt)
{
    struct Case {
        const char* name;
        std::function<void()> change;  // made while the flows are rewritten
        QString rewritten;             // the original file it rewrites in place, if any
        QString refusal;
        bool unreadable = false;  // the original its owner may not read from the start
    };
    const QString log1 = oldRoot + "/Logs/log1.txt";
    // As cp -p, rsync -t and tar x leave it: only the time the kernel alone sets tells. `modes` are
    // the ones it is given before and after the rewrite, where it is given any.
    const auto rewriteTimesPutBack = [log1](std::vector<mode_t> modes) {
        return [log1, modes] {
            const QByteArray path = QFile::encodeName(log1);
            struct stat before;
            ASSERT_EQ(::stat(path.constData(), &before), 0);
            if (!modes.empty()) {
                ASSERT_EQ(::chmod(path.constData(), modes.front()), 0);
            }
            ASSERT_TRUE(tooltest::rewriteInPlace(log1));
            if (!modes.empty()) {
                ASSERT_EQ(::chmod(path.constData(), modes.back()), 0);
            }
            const timespec times[2] = {before.st_atim, before.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
        };
    };
    const QString originalsChanged =
        "The originals of 'Logs/log1.txt' in the old application data root '" + oldRoot + "' changed during the move";
    const Case cases[] = {
        // Its files cleaned away; the folder itself stays as placed.
        {"a copy emptied",
         [] {
             for (QDirIterator it(newRoot + "/Logs", QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
                 QFile::remove(it.next());
         },
         "", "The copies of 'Logs' in the new application data root '" + newRoot + "' changed during the move"},
        // Its copy holds the bytes it had before; only its date tells.
        {"an original rewritten in place with the same size",
         [] { ASSERT_TRUE(tooltest::rewriteInPlace(oldRoot + "/Logs/log1.txt")); }, "Logs/log1.txt", originalsChanged},
        {"an original rewritten in place with the same size, its times put back", rewriteTimesPutBack({}),
         "Logs/log1.txt", originalsChanged},
        // Not lent by the move: its mode does not excuse its status-change time.
        {"an original rewritten with its times put back, then made unreadable", rewriteTimesPutBack({0644, 0000}),
         "Logs/log1.txt", originalsChanged},
        {"an unreadable original rewritten with its times put back", rewriteTimesPutBack({0600, 0000}), "Logs/log1.txt",
         originalsChanged, true},
    };
    for (const Case& c : cases) {
        fresh();
        if (c.unreadable) {
            ASSERT_EQ(::chmod(QFile::encodeName(log1).constData(), 0000), 0);
        }
        // The old root as the change leaves it: nothing of it is removed.
        QMap<QString, QByteArray> oldChanged = tree(oldRoot);
        if (!c.rewritten.isEmpty())
            oldChanged[c.rewritten] = tooltest::inverted(oldChanged[c.rewritten]);
        ActingProgress changing("Step 3 of 4", c.change);
        EXPECT_EQ(runMove(changing), 1) << c.name;
        EXPECT_EQ(outcome().toStdString(),
                  (QString::number(MoveOutcome::Critical) + " " + c.refusal + "\n\n" + cleanedUp()).toStdString())
            << c.name;
        EXPECT_EQ(tree(oldRoot), oldChanged) << c.name;
        EXPECT_EQ(tree(newRoot), (QMap<QString, QByteArray>{{"notes.txt", "the user's own file"}})) << c.name;
        EXPECT_EQ(settingsFolder(), oldRoot + "/settings") << c.name;
        EXPECT_FALSE(QFileInfo::exists(recordFile())) << c.name;
    }
}

TEST_F(DataRootMoveRun, AFileDatedAheadOfTheClockIsMovedAndFinished)
{
    // Dated a year ahead, as an archive from a machine with a wrong clock may leave it: nothing
    // wrote it while the move ran.
    const QString ahead = oldRoot + "/Logs/log0.txt";
    const timespec times[2] = {{::time(nullptr) + 365 * 24 * 3600, 0}, {::time(nullptr) + 365 * 24 * 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(ahead).constData(), times, 0), 0);
    const QMap<QString, QByteArray> before = tree(oldRoot);
    EXPECT_EQ(test_support::RunInChild([] {
                  ActingProgress killing("Step 4 of 4", [] { ::kill(::getpid(), SIGKILL); });
                  return runMove(killing);
              }),
              -SIGKILL);
    MoveRecord record;
    ASSERT_EQ(readMoveRecord(recordFile(), record), RecordState::Read);
    SilentProgress silent;
    const MoveOutcome outcome = resolveStoppedMove(record, actionFor(record, settingsFolder()), silent, recordFile());
    EXPECT_TRUE(outcome.moved) << outcome.text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(oldRoot));
    tooltest::expectCompleteNewRoot(before, tree(newRoot), oldRoot, newRoot);
}

TEST_F(DataRootMoveRun, AnOldRootThatCannotBeRemovedIsToldAsSuch)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root for a second user";
    ASSERT_TRUE(tooltest::giveTo(base, test_support::kNobody));
    // The second user may copy a folder of root's but not empty it.
    writeText(oldRoot + "/Logs/locked/kept.txt", "root's");
    ASSERT_TRUE(tooltest::giveTo(oldRoot + "/Logs/locked", 0));
    EXPECT_EQ(runMoveAsNobody([] { return std::make_unique<ImpatientFileHandler>(); }), 0);
    // All that stays was moved: the folder its removal set aside, which a later start finishes.
    const QString setAside = tooltest::setAsideIn(oldRoot);
    EXPECT_EQ(
        outcome().toStdString(),
        (QString::number(MoveOutcome::Warning) + " " + tooltest::setAsideLeftText(oldRoot, setAside)).toStdString());
    EXPECT_TRUE(QFileInfo::exists(recordFile()));
    EXPECT_EQ(settingsFolder(), newRoot + "/settings");
    // What could not be removed stays, under whatever name its removal gave it.
    const QMap<QString, QByteArray> kept = tree(oldRoot);
    EXPECT_EQ(
        std::count_if(kept.keyBegin(), kept.keyEnd(),
                      [&kept](const QString& path) { return path.endsWith("/kept.txt") && kept[path] == "root's"; }),
        1);
}

// The store's file, shared with a group, keeps its owner, group, access ACL, attributes and mode
// when the move switches it, also where its folder hands out a default ACL or its group; its bytes
// are what the store's own writer makes of it.
TEST_F(DataRootMoveRun, TheSwitchedStoreKeepsAllButItsContents)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the store another owner";
    for (const auto& c : test_support::kFolderKinds) {
        fresh();
        const QByteArray old = readAll(storeFile());
        const QString folder = QFileInfo(storeFile()).absolutePath();
        ASSERT_TRUE(QDir(folder).removeRecursively()) << c.what;
        ASSERT_TRUE(test_support::MakeFolderOfKind(QFile::encodeName(folder).toStdString(), c.kind)) << c.what;
        writeText(storeFile(), old);
        const std::string store = QFile::encodeName(storeFile()).toStdString();
        ASSERT_TRUE(test_support::MakeSharedFile(store)) << c.what;
        const auto before = test_support::MetadataOf(store);
        TempFolder expected;
        const QString written = QString::fromStdString(expected / "store.conf");
        writeText(written, old);
        QSettings(written, QSettings::IniFormat).setValue("SettingsFolder", newRoot + "/settings");

        SilentProgress silent;
        EXPECT_EQ(runMove(silent), 0) << c.what << ": " << outcome().toStdString();
        EXPECT_EQ(settingsFolder(), newRoot + "/settings") << c.what;
        EXPECT_EQ(readAll(storeFile()), readAll(written)) << c.what;
        EXPECT_EQ(test_support::MetadataOf(store), before) << c.what;
    }
}

}  // namespace
