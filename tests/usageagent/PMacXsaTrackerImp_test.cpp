#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "compat/analytics/AnalyticsClient.h"
#include "usageagent/ClientBridge.h"
#include "base/files/GPathName.h"
#include "usageagent/GsaTracker.h"
#include "usageagent/PMacXsaTrackerImp.h"
#include "UsageAgentTestSupport.h"

using namespace usageagent_test;

namespace {

// Records every call as one line, the way the client received it.
class RecordingClient : public AnalyticsClient {
public:
    std::vector<std::string> calls;
    AnalyticsStatus report = AnalyticsStatus::Done;
    bool throwOnStop = false;

    void Initialize(const AnalyticsConfiguration& configuration, const AnalyticsCompletion& done) override
    {
        Add("Initialize " + DescribeConfiguration(configuration), done);
    }
    void Start(const AnalyticsConfiguration& configuration, const AnalyticsCompletion& done, bool synchronize,
               bool inProductMessages) override
    {
        Add("Start " + DescribeConfiguration(configuration) + " sync=" + std::to_string(synchronize) +
                " messages=" + std::to_string(inProductMessages),
            done);
    }
    void StopAndSync(int32_t timeoutSeconds, const AnalyticsCompletion& done) override
    {
        if (throwOnStop)
            throw std::runtime_error("stop failed");
        Add("StopAndSync " + std::to_string(timeoutSeconds), done);
    }
    void TrackEvent(CFStringRef name, CFStringRef category, CFNumberRef value, CFStringRef sessionId,
                    const AnalyticsCompletion& done) override
    {
        double number = -1;
        CFNumberGetValue(value, kCFNumberDoubleType, &number);
        Add("TrackEvent name=" + Describe(name) + " category=" + Describe(category) +
                " value=" + std::to_string(number) + " session=" + Describe(sessionId),
            done);
    }
    void SetPrivacyMode(int32_t mode, const AnalyticsCompletion& done) override
    {
        Add("SetPrivacyMode " + std::to_string(mode), done);
    }
    void SetCustomProperty(int32_t index, CFStringRef value, const AnalyticsCompletion& done) override
    {
        Add("SetCustomProperty " + std::to_string(index) + " " + Describe(value), done);
    }

private:
    static std::string DescribeConfiguration(const AnalyticsConfiguration& c)
    {
        return "url=" + Describe(c.url) + " id=" + Describe(c.productId) + " version=" + Describe(c.productVersion) +
               " build=" + Describe(c.productBuildNumber) + " multi=" + std::to_string(c.multiSession) +
               " edition=" + Describe(c.productEdition) + " language=" + Describe(c.productLanguage) +
               " path=" + Describe(c.filePath);
    }
    void Add(std::string call, const AnalyticsCompletion& done)
    {
        calls.push_back(std::move(call));
        ASSERT_TRUE(done) << "every call carries a completion handler";
        done(report);
    }
};

const std::string kFullConfiguration =
    "url='https://usage.example.invalid/in' id='BR-7' version='5.1' build='1234' multi=0 edition='Pro' "
    "language='de' path='/tmp/usage/store.db'";

class TrackerTest : public LibraryTest {
protected:
    void SetUp() override { AnalyticsClient::SetInstance(&client_); }
    void TearDown() override
    {
        SetTracker(nullptr);
        AnalyticsClient::SetInstance(nullptr);
    }

    // A tracker of the full configuration, with the calls of its construction already checked.
    std::unique_ptr<PMacXsaTrackerImp> MakeTracker()
    {
        auto tracker = std::make_unique<PMacXsaTrackerImp>(Utf8("BR-7"), Utf8("https://usage.example.invalid/in"),
                                                           Utf8("Pro"), Utf8("5.1"), Utf8("1234"), Utf8("de"),
                                                           GPathName("/tmp/usage/./store.db"));
        EXPECT_EQ(client_.calls, (std::vector<std::string>{"Initialize " + kFullConfiguration, "SetPrivacyMode 2"}));
        client_.calls.clear();
        return tracker;
    }

    RecordingClient client_;
};

TEST_F(TrackerTest, ConfigurationTextsReachTheClientAsStringsOrNoValue)
{
    MakeTracker();  // every text set: all strings, the normalised path

    struct Case {
        const char* name;
        std::string url;
        std::string expected;
    } cases[] = {
        {"all empty", "", "url=- id=- version=- build=- multi=0 edition=- language=- path=-"},
        {"only the URL", "http://u", "url='http://u' id=- version=- build=- multi=0 edition=- language=- path=-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client_.calls.clear();
        PMacXsaTrackerImp tracker(Utf8(""), Utf8(c.url), Utf8(""), Utf8(""), Utf8(""), Utf8(""), GPathName());
        EXPECT_EQ(client_.calls, (std::vector<std::string>{"Initialize " + c.expected, "SetPrivacyMode 2"}));
    }
}

TEST_F(TrackerTest, PrivacyModeDecidesStartsAndStartedStateDecidesEvents)
{
    const std::string start = "Start " + kFullConfiguration + " sync=1 messages=1";
    const std::string event = "TrackEvent name='Open' category='File' value=0.000000 session=-";
    struct Case {
        const char* name;
        std::function<void(GsaTracker&)> script;
        std::vector<std::string> expected;
        bool startedAfter;
    } cases[] = {
        {"mode 0 blocks the start", [](GsaTracker& t) { t.Start(); }, {}, false},
        {"mode 2 starts, client mode 0",
         [](GsaTracker& t) { t.SetPrivacyMode(2), t.Start(); },
         {"SetPrivacyMode 0", start},
         true},
        {"mode 1 starts, client mode 1",
         [](GsaTracker& t) { t.SetPrivacyMode(1), t.Start(); },
         {"SetPrivacyMode 1", start},
         true},
        {"mode 5 maps to client mode 2 and blocks",
         [](GsaTracker& t) { t.SetPrivacyMode(5), t.Start(); },
         {"SetPrivacyMode 2"},
         false},
        {"a second start does nothing",
         [](GsaTracker& t) { t.SetPrivacyMode(1), t.Start(), t.Start(); },
         {"SetPrivacyMode 1", start},
         true},
        {"events only while started",
         [](GsaTracker& t) {
             t.TrackEvent(Utf8("File"), Utf8("Open"));
             t.SetPrivacyMode(1), t.Start(), t.TrackEvent(Utf8("File"), Utf8("Open")), t.Stop();
             t.TrackEvent(Utf8("File"), Utf8("Open"));
         },
         {"SetPrivacyMode 1", start, event, "StopAndSync 10"},
         false},
        {"stop while stopped does nothing", [](GsaTracker& t) { t.Stop(); }, {}, false},
        {"a mode change leaves a started tracker started",
         [](GsaTracker& t) {
             t.SetPrivacyMode(2), t.Start(), t.SetPrivacyMode(0), t.TrackEvent(Utf8("File"), Utf8("Open"));
         },
         {"SetPrivacyMode 0", start, "SetPrivacyMode 2", event},
         true},
        {"custom properties pass whether started or not, index unchanged",
         [](GsaTracker& t) { t.SetCustomProperty(0, Utf8("")), t.SetCustomProperty(21, Utf8("Grüße")); },
         {"SetCustomProperty 0 ''", "SetCustomProperty 21 'Grüße'"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto tracker = MakeTracker();
        c.script(*tracker);
        EXPECT_EQ(client_.calls, c.expected);
        EXPECT_EQ(tracker->IsStarted(), c.startedAfter);
        tracker.reset();
        client_.calls.clear();
    }
}

TEST_F(TrackerTest, EventTextsArriveAsUtf8StringsEvenWhenEmpty)
{
    auto tracker = MakeTracker();
    tracker->SetPrivacyMode(1);
    tracker->Start();
    client_.calls.clear();
    tracker->TrackEvent(Utf8(""), Utf8(""));
    tracker->TrackEvent(Utf8("Ä \"q\""), Utf8("𝄞"));
    EXPECT_EQ(client_.calls, (std::vector<std::string>{
                                 "TrackEvent name='' category='' value=0.000000 session=-",
                                 "TrackEvent name='𝄞' category='Ä \"q\"' value=0.000000 session=-",
                             }));
}

TEST_F(TrackerTest, ReplacingAStartedTrackerInitialisesTheNewOneBeforeStoppingTheOld)
{
    SetTracker(MakeTracker().release());
    GetTracker()->SetPrivacyMode(2);
    GetTracker()->Start();
    client_.calls.clear();

    SetTracker(new PMacXsaTrackerImp(Utf8("B"), Utf8(""), Utf8(""), Utf8(""), Utf8(""), Utf8(""), GPathName()));
    EXPECT_EQ(client_.calls, (std::vector<std::string>{
                                 "Initialize url=- id='B' version=- build=- multi=0 edition=- language=- path=-",
                                 "SetPrivacyMode 2",
                                 "StopAndSync 10",
                             }));
    EXPECT_FALSE(GetTracker()->IsStarted());

    client_.calls.clear();
    SetTracker(nullptr);  // an unstarted tracker goes quietly
    EXPECT_TRUE(client_.calls.empty());
    EXPECT_EQ(GetTracker(), nullptr);
}

TEST_F(TrackerTest, AFailingStopWhileGoingAwayDoesNotEndTheProcess)
{
    auto tracker = MakeTracker();
    tracker->SetPrivacyMode(1);
    tracker->Start();
    client_.throwOnStop = true;
    EXPECT_THROW(tracker->Stop(), std::runtime_error);  // a caller's own stop sees the failure
    EXPECT_TRUE(tracker->IsStarted());

    SetTracker(tracker.release());
    EXPECT_NO_THROW(SetTracker(nullptr));  // going away drops it
    EXPECT_EQ(GetTracker(), nullptr);
}

int32_t lastReport = -1;

TEST_F(TrackerTest, ClientReportsReachASuppliedFunctionAndAreDroppedOtherwise)
{
    client_.report = AnalyticsStatus::StoreRefused;
    ClientSetPrivacyMode(1, [](int32_t status) { lastReport = status; });
    EXPECT_EQ(lastReport, int32_t(AnalyticsStatus::StoreRefused));
    EXPECT_NO_THROW(ClientSetPrivacyMode(1, nullptr));
}

}  // namespace
