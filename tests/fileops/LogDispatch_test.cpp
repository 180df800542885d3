#include <gtest/gtest.h>

#include <vector>

#include "fileops/LogDispatch.h"

namespace {

struct Line {
    const void* sink;
    int32_t level;
    QString message;
    QString where;
};

// Records every line it receives into a list shared by all recorders of a test.
class RecordingSink : public LogSink {
public:
    explicit RecordingSink(std::vector<Line>& lines) : lines(lines) {}
    void log(int32_t level, const QString& message, const QString& where) override
    {
        lines.push_back({this, level, message, where});
    }

private:
    std::vector<Line>& lines;
};

// Leaves no sink behind for the next test.
class LogDispatchTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        primaryLogSink = nullptr;
        logSinkRegistry.clear();
    }
    std::vector<Line> lines;
};

TEST_F(LogDispatchTest, NoSinkDropsTheLine)
{
    dispatchError("m", "w");
    EXPECT_TRUE(lines.empty());
}

TEST_F(LogDispatchTest, LevelsOfTheShortFormsAndOthersPassUnchanged)
{
    RecordingSink sink(lines);
    logSinkRegistry.insert(&sink);
    dispatchError("e", "FileHandler::copyFile");
    dispatchWarning("w", "");
    dispatchInfo("i", "detail");
    dispatchLog(7, "x", "y");
    ASSERT_EQ(lines.size(), 4u);
    const int32_t levels[] = {LogLevelError, LogLevelWarning, LogLevelInfo, 7};
    const char* messages[] = {"e", "w", "i", "x"};
    const char* wheres[] = {"FileHandler::copyFile", "", "detail", "y"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(lines[i].level, levels[i]);
        EXPECT_EQ(lines[i].message, QString(messages[i]));
        EXPECT_EQ(lines[i].where, QString(wheres[i]));
    }
    EXPECT_EQ(levels[0], -2);
    EXPECT_EQ(levels[1], -1);
    EXPECT_EQ(levels[2], 3);
}

TEST_F(LogDispatchTest, PrimarySinkFirstAndASinkInBothPlacesHearsTwice)
{
    RecordingSink both(lines), other(lines);
    logSinkRegistry.insert(&other);
    logSinkRegistry.insert(&both);
    logSinkRegistry.insert(&both);
    primaryLogSink = &both;
    dispatchInfo("m", "w");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].sink, &both);
    int bothCount = 0;
    for (const Line& line : lines)
        bothCount += line.sink == &both;
    EXPECT_EQ(bothCount, 2);
}

// A sink that changes the registry while a line is dispatched does not change that line's road.
class RegistryChangingSink : public RecordingSink {
public:
    RegistryChangingSink(std::vector<Line>& lines, LogSink* added) : RecordingSink(lines), added(added) {}
    void log(int32_t level, const QString& message, const QString& where) override
    {
        RecordingSink::log(level, message, where);
        logSinkRegistry.insert(added);
        logSinkRegistry.remove(this);
    }

private:
    LogSink* added;
};

TEST_F(LogDispatchTest, RegistryChangesDuringALineApplyToTheNextLine)
{
    RecordingSink late(lines);
    RegistryChangingSink changer(lines, &late);
    logSinkRegistry.insert(&changer);
    dispatchInfo("first", "");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].sink, &changer);
    dispatchInfo("second", "");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].sink, &late);
}

}  // namespace
