#include "base/core/GUserMessageHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

void UserMessageTick()
{
    GSignalRegistry::GetOrCreate(kUserMessageTick)->Emit(GEmptyMessage());
}

// Logs its name when run and "~name" when deleted; runs an action when executed.
class LoggingMessage : public GUserMessage {
public:
    LoggingMessage(char name, std::string* log, std::function<void()> action = nullptr)
        : name_(name), log_(log), action_(std::move(action))
    {
    }
    ~LoggingMessage() override { *log_ += std::string("~") + name_; }

    void Execute() override
    {
        *log_ += name_;
        if (action_)
            action_();
    }

private:
    char name_;
    std::string* log_;
    std::function<void()> action_;
};

TEST(GUserMessageHandler, RunsMessagesOldestFirstIncludingThosePostedMeanwhile)
{
    std::string log;
    GUserMessageHandler handler;
    EXPECT_FALSE(handler.IsListening(kUserMessageTick));
    handler.Post(new LoggingMessage('A', &log, [&] { handler.Post(new LoggingMessage('C', &log)); }));
    handler.Post(new LoggingMessage('B', &log));
    EXPECT_TRUE(handler.IsListening(kUserMessageTick));
    UserMessageTick();
    EXPECT_EQ(log, "A~AB~BC~C");
    EXPECT_FALSE(handler.IsListening(kUserMessageTick));
}

TEST(GUserMessageHandler, FailingMessageIsDeletedAndTheRestWaitForTheNextTick)
{
    std::string log;
    GUserMessageHandler handler;
    handler.Post(new LoggingMessage('A', &log, [] { throw std::runtime_error("message failed"); }));
    handler.Post(new LoggingMessage('B', &log));
    EXPECT_THROW(UserMessageTick(), std::runtime_error);
    EXPECT_EQ(log, "A~A");
    EXPECT_TRUE(handler.IsListening(kUserMessageTick));
    UserMessageTick();
    EXPECT_EQ(log, "A~AB~B");
}

TEST(GUserMessageHandler, DeletingTheHandlerDeletesWaitingMessagesUnrun)
{
    std::string log;
    auto* handler = new GUserMessageHandler;
    GUserMessageHandler::SetInstance(handler);
    EXPECT_EQ(GUserMessageHandler::GetInstance(), handler);
    handler->Post(new LoggingMessage('A', &log));
    handler->Post(new LoggingMessage('B', &log));
    GUserMessageHandler::SetInstance(nullptr);
    EXPECT_EQ(log, "~B~A");
    UserMessageTick();  // nothing listens any more
    EXPECT_EQ(log, "~B~A");
}

// Posts racing with ticks: a message posted just after a tick found the queue empty must make the
// handler listen again, so none is stranded.
TEST(GUserMessageHandler, MessagesPostedFromAnotherThreadDuringTicksAllRun)
{
    class CountingMessage : public GUserMessage {
    public:
        explicit CountingMessage(std::atomic<int>* runs) : runs_(runs) {}
        void Execute() override { ++*runs_; }

    private:
        std::atomic<int>* runs_;
    };
    constexpr int kMessages = 2000;
    std::atomic<int> runs{0};
    std::atomic<bool> posted{false};
    GUserMessageHandler handler;
    std::thread poster([&] {
        for (int i = 0; i < kMessages; ++i)
            handler.Post(new CountingMessage(&runs));
        posted = true;
    });
    while (!posted)
        UserMessageTick();
    poster.join();
    UserMessageTick();
    EXPECT_EQ(runs, kMessages);
    EXPECT_FALSE(handler.IsListening(kUserMessageTick));
}

}  // namespace
