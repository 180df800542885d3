#include "base/core/GStartStopSequence.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// Steps record into one log; `failAt` makes that start step fail, `throwAt` makes it throw.
std::string journal;
int failAt = -1;
int throwAt = -1;

template <int N>
bool StartStep()
{
    journal += "+" + std::to_string(N);
    if (N == throwAt)
        throw std::runtime_error("start step");
    return N != failAt;
}

template <int N>
void StopStep()
{
    journal += "-" + std::to_string(N);
}

void AlwaysStop()
{
    journal += "-x";
}

const GStartStep kStarts[] = {
    {"one", StartStep<1>}, {"two", StartStep<2>}, {"three", StartStep<3>}, {"four", StartStep<4>}};
// Not the reverse of the start order, as in the library itself; "x" has no start step.
const GStopStep kStops[] = {
    {"three", StopStep<3>}, {"four", StopStep<4>}, {nullptr, AlwaysStop}, {"one", StopStep<1>}, {"two", StopStep<2>}};

class GStartStopSequenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        journal.clear();
        failAt = -1;
        throwAt = -1;
    }
    GStartStopSequence sequence{kStarts, kStops};
};

TEST_F(GStartStopSequenceTest, NestedStartsRunTheStepsOnceAndTheLastStopUndoesThem)
{
    EXPECT_TRUE(sequence.Start());
    EXPECT_TRUE(sequence.Start());
    EXPECT_EQ(journal, "+1+2+3+4");
    sequence.Stop();
    EXPECT_EQ(sequence.GetCount(), 1);
    EXPECT_EQ(journal, "+1+2+3+4");
    sequence.Stop();
    EXPECT_EQ(sequence.GetCount(), 0);
    EXPECT_EQ(journal, "+1+2+3+4-3-4-x-1-2");
}

TEST_F(GStartStopSequenceTest, StopBelowZeroStaysAtZeroAndRunsNothing)
{
    sequence.Stop();
    sequence.Stop();
    EXPECT_EQ(sequence.GetCount(), 0);
    EXPECT_EQ(journal, "");
    EXPECT_TRUE(sequence.Start());
    EXPECT_EQ(sequence.GetCount(), 1);
    sequence.Stop();
}

// A failed first start undoes the steps it reached (the failed one included) and is not
// counted, so the next start runs every step again instead of answering true.
TEST_F(GStartStopSequenceTest, FailedStartIsUndoneAndRetried)
{
    const struct {
        int failing;
        const char* expected;
    } cases[] = {
        {1, "+1-x-1"},
        {2, "+1+2-x-1-2"},
        {3, "+1+2+3-3-x-1-2"},
        {4, "+1+2+3+4-3-4-x-1-2"},
    };
    for (const auto& c : cases) {
        journal.clear();
        failAt = c.failing;
        EXPECT_FALSE(sequence.Start());
        EXPECT_EQ(journal, c.expected) << c.failing;
        EXPECT_EQ(sequence.GetCount(), 0);
        failAt = -1;
        journal.clear();
        EXPECT_TRUE(sequence.Start());
        EXPECT_EQ(journal, "+1+2+3+4");
        sequence.Stop();
    }
}

TEST_F(GStartStopSequenceTest, ThrowingStartIsUndoneAndTheExceptionPassesThrough)
{
    throwAt = 2;
    EXPECT_THROW(sequence.Start(), std::runtime_error);
    EXPECT_EQ(journal, "+1+2-x-1-2");
    EXPECT_EQ(sequence.GetCount(), 0);
}

}  // namespace
