// Tests, without the program, the record of a move in progress and what the next start may do
// about a move it finds stopped: a record is read only when it is one the tool wrote, and only the
// pairings of record and settings store that leave nothing at risk remove anything.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "datarootmove/DataRootMove.h"
#include "datarootmove/MoveProgress.h"
#include "datarootmove/MoveRecord.h"
#include "tests/support/TempFolder.h"

namespace {

using test_support::TempFolder;

bool writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

PlacedItem placedItem(const QString& folder, const QString& name)
{
    struct stat status {};
    EXPECT_EQ(::lstat(QFile::encodeName(folder + "/" + name).constData(), &status), 0) << name.toStdString();
    return {name, uint64_t(status.st_dev), uint64_t(status.st_ino)};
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
    written.stagingPrefix = kStagingPrefix + "abc-";
    written.placed = {{"tickets", 2049, 18446744073709551615ull}, {"a \"quoted\" name", 1, 2}};
    ASSERT_TRUE(writeMoveRecord(path(), written));
    MoveRecord read;
    ASSERT_EQ(readMoveRecord(path(), read), RecordState::Read);
    EXPECT_EQ(read.oldRoot, written.oldRoot);
    EXPECT_EQ(read.newRoot, written.newRoot);
    EXPECT_EQ(read.stage, written.stage);
    EXPECT_EQ(read.stagingPrefix, written.stagingPrefix);
    ASSERT_EQ(read.placed.size(), 2);
    EXPECT_EQ(read.placed[0].inode, 18446744073709551615ull);
    EXPECT_EQ(read.placed[1].name, "a \"quoted\" name");

    ASSERT_TRUE(removeMoveRecord(path()));
    EXPECT_EQ(readMoveRecord(path(), read), RecordState::None);
    EXPECT_TRUE(removeMoveRecord(path()));
}

TEST_F(MoveRecordTest, AnythingElseIsUnreadable)
{
    const QByteArray good = R"({"oldRoot":"/a","newRoot":"/b","stage":2,"staging":".BrivelDataRootMove-x-","placed":[)";
    const QByteArray cases[] = {
        "",
        "not json",
        "[]",
        R"({"oldRoot":"a","newRoot":"/b","stage":2,"staging":".BrivelDataRootMove-x-"})",
        R"({"oldRoot":"/","newRoot":"/b","stage":2,"staging":".BrivelDataRootMove-x-"})",
        R"({"oldRoot":"/a/../c","newRoot":"/b","stage":2,"staging":".BrivelDataRootMove-x-"})",
        R"({"oldRoot":"/a","newRoot":"/b","stage":0,"staging":".BrivelDataRootMove-x-"})",
        R"({"oldRoot":"/a","newRoot":"/b","stage":6,"staging":".BrivelDataRootMove-x-"})",
        R"({"oldRoot":"/a","newRoot":"/b","stage":2,"staging":"tickets"})",
        R"({"oldRoot":"/a","newRoot":"/b","stage":2,"staging":".BrivelDataRootMove-/../x"})",
        good + R"({"name":"..","device":"1","inode":"2"}]})",
        good + R"({"name":"a/b","device":"1","inode":"2"}]})",
        good + R"({"name":"a","device":"one","inode":"2"}]})",
        good + R"({"name":"a","device":1,"inode":2}]})",
        good + QByteArray(2 << 20, ' ') + "]}",
    };
    for (const QByteArray& text : cases) {
        ASSERT_TRUE(writeText(path(), text));
        MoveRecord record;
        EXPECT_EQ(readMoveRecord(path(), record), RecordState::Unreadable) << text.left(120).toStdString();
    }
    ASSERT_TRUE(writeText(path(), good + R"({"name":"a","device":"1","inode":"2"}]})"));
    MoveRecord record;
    EXPECT_EQ(readMoveRecord(path(), record), RecordState::Read);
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

TEST(StoppedMove, UndoRemovesOnlyWhatTheMovePutIntoTheNewRoot)
{
    TempFolder folder("stoppedmove");
    const QString root = QString::fromStdString(folder / "new");
    const QString prefix = kStagingPrefix + "t3st-";
    ASSERT_TRUE(writeText(root + "/tickets/job/t.xml", "copied"));
    ASSERT_TRUE(writeText(root + "/flows/f.sflow", "copied"));
    ASSERT_TRUE(writeText(root + "/" + prefix + "Logs/a.txt", "staged"));
    ASSERT_TRUE(writeText(root + "/.~#~" + prefix + "Backing/b.pdf", "half copied"));
    ASSERT_TRUE(writeText(root + "/notes.txt", "the user's own file"));
    MoveRecord record;
    record.oldRoot = QString::fromStdString(folder / "old");
    record.newRoot = root;
    record.stage = MoveStage::UpdatingTickets;
    record.stagingPrefix = prefix;
    record.placed = {placedItem(root, "tickets"), placedItem(root, "flows")};
    // Since the kill, someone else put a folder of the same name in place of one of the copies.
    ASSERT_TRUE(QDir().rename(root + "/flows", QString::fromStdString(folder / "gone")));
    ASSERT_TRUE(writeText(root + "/flows/mine.sflow", "someone else's"));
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

}  // namespace
