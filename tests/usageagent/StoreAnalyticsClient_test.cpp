#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "compat/analytics/AnalyticsStore.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"
#include "LoopbackHttpRecorder.h"
#include "SelfSignedTlsServer.h"
#include "compat/analytics/StoreAnalyticsClient.h"
#include "UsageAgentTestSupport.h"

using namespace usageagent_test;

void PrintTo(AnalyticsStatus status, std::ostream* out)
{
    static const char* const kNames[] = {"Done",         "Withheld",    "NotConfigured", "NotStarted", "BadArgument",
                                         "StoreRefused", "StoreFailed", "BadAddress",    "SendFailed", "TimedOut"};
    const auto index = size_t(status);
    *out << (index < sizeof kNames / sizeof kNames[0] ? kNames[index] : "?");
}
namespace fs = std::filesystem;

namespace {

using test_support::WriteFile;

constexpr uid_t kNobody = 65534;

// Platform strings made for a test, released with it.
class Strings {
public:
    ~Strings()
    {
        for (CFTypeRef s : made_)
            CFRelease(s);
    }
    CFStringRef operator()(const std::string& utf8)
    {
        made_.push_back(CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const uint8_t*>(utf8.data()),
                                                CFIndex(utf8.size()), kCFStringEncodingUTF8, false));
        return static_cast<CFStringRef>(made_.back());
    }

private:
    std::vector<CFTypeRef> made_;
};

// What a call reported to its completion handler; a synchronisation reports from the sending
// thread, so the report is awaited (-1 when none came).
AnalyticsStatus Reported(const std::function<void(const AnalyticsCompletion&)>& call)
{
    auto reported = std::make_shared<std::promise<AnalyticsStatus>>();
    std::future<AnalyticsStatus> status = reported->get_future();
    call([reported](AnalyticsStatus value) { reported->set_value(value); });
    return status.wait_for(std::chrono::seconds(30)) == std::future_status::ready ? status.get() : AnalyticsStatus(-1);
}

// Every item below a folder with its kind and contents, links not followed.
std::map<std::string, std::string> Snapshot(const std::string& folder)
{
    std::map<std::string, std::string> items;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        const fs::file_status status = entry.symlink_status();
        std::string& item = items[entry.path().string()];
        if (fs::is_symlink(status)) {
            item = "link to " + fs::read_symlink(entry.path()).string();
        } else if (fs::is_regular_file(status)) {
            std::ifstream in(entry.path(), std::ios::binary);
            item = "file " + std::string(std::istreambuf_iterator<char>(in), {});
        } else {
            item = "kind " + std::to_string(int(status.type()));
        }
    }
    return items;
}

void RunSql(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

void MakeStore(const std::string& path)
{
    AnalyticsStore store;
    ASSERT_EQ(store.Open(path), AnalyticsStatus::Done);
}

std::vector<AnalyticsRecord> StoredRecords(const std::string& path)
{
    AnalyticsStore store;
    std::vector<AnalyticsRecord> records;
    EXPECT_EQ(store.Open(path), AnalyticsStatus::Done);
    EXPECT_EQ(store.ReadOldest(1000, records), AnalyticsStatus::Done);
    return records;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The batch text with every record's time written as T.
std::string WithoutTimes(std::string body)
{
    const std::string key = "\"time\":";
    for (size_t at = body.find(key); at != std::string::npos; at = body.find(key, at + 1)) {
        const size_t digits = at + key.size();
        body.replace(digits, body.find_first_not_of("0123456789", digits) - digits, "T");
    }
    return body;
}

// The kinds of the records of every batch the recorder received, in order.
std::vector<std::string> SentKinds(const LoopbackHttpRecorder& recorder)
{
    const std::string key = "{\"kind\":\"";
    std::vector<std::string> kinds;
    for (const RecordedRequest& request : recorder.Requests()) {
        const std::string& body = request.body;
        for (size_t at = body.find(key); at != std::string::npos; at = body.find(key, at + 1)) {
            const size_t start = at + key.size();
            kinds.push_back(body.substr(start, body.find('"', start) - start));
        }
    }
    return kinds;
}

class ClientTest : public ::testing::Test {
protected:
    std::string StorePath() const { return folder_ / "usage.db"; }

    AnalyticsConfiguration Configuration(const std::string& url, const std::string& path)
    {
        AnalyticsConfiguration configuration;
        configuration.url = strings_(url);
        configuration.productId = strings_("BR-7");
        configuration.productVersion = strings_("5.1");
        configuration.filePath = strings_(path);
        return configuration;
    }

    AnalyticsStatus Initialize(const std::string& url, const std::string& path)
    {
        return Reported([&](auto done) { client_.Initialize(Configuration(url, path), done); });
    }

    // Mode 0 and a started client with a start, an event and a property stored, nothing sent yet.
    void RecordSome(StoreAnalyticsClient& client, const std::string& url, const std::string& path)
    {
        ASSERT_EQ(Reported([&](auto done) { client.Initialize(Configuration(url, path), done); }),
                  AnalyticsStatus::Done);
        client.SetPrivacyMode(0, nullptr);
        client.Start(Configuration(url, path), nullptr, false, true);
        client.TrackEvent(strings_("Open"), strings_("File"), nullptr, nullptr, nullptr);
        client.SetCustomProperty(3, strings_("v"), nullptr);
        ASSERT_EQ(StoredRecords(path).size(), 3u);
    }

    TempFolder folder_;
    Strings strings_;
    StoreAnalyticsClient client_;
};

TEST_F(ClientTest, MakesAPrivateStoreOfItsOwnAndFindsItAgain)
{
    ASSERT_EQ(Initialize("", StorePath()), AnalyticsStatus::Done);
    struct stat info;
    ASSERT_EQ(lstat(StorePath().c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    for (const auto& item : Snapshot(folder_.Path())) {
        const bool storeOrLog =
            item.first == StorePath() || item.first == StorePath() + "-wal" || item.first == StorePath() + "-shm";
        EXPECT_TRUE(storeOrLog) << item.first << ": no temporary left behind";
    }

    client_.SetPrivacyMode(1, nullptr);
    client_.Start(Configuration("", StorePath()), nullptr, false, false);
    StoreAnalyticsClient later;
    EXPECT_EQ(Reported([&](auto done) { later.Initialize(Configuration("", StorePath()), done); }),
              AnalyticsStatus::Done);
    EXPECT_EQ(StoredRecords(StorePath()).size(), 1u);
}

TEST_F(ClientTest, RefusesEveryStoreThatIsNotItsOwnAndWritesNothing)
{
    struct Case {
        const char* name;
        std::function<void(const std::string& store, const std::string& other)> make;
    } cases[] = {
        {"link to a store of ours",
         [](auto& store, auto& other) { MakeStore(other), fs::create_symlink(other, store); }},
        {"dangling link", [](auto& store, auto& other) { fs::create_symlink(other, store); }},
        {"link to a text file",
         [](auto& store, auto& other) { WriteFile(other, "keep me"), fs::create_symlink(other, store); }},
        {"text file", [](auto& store, auto&) { WriteFile(store, "keep me"); }},
        {"empty file", [](auto& store, auto&) { WriteFile(store, ""); }},
        {"another program's database",
         [](auto& store, auto&) { RunSql(store, "CREATE TABLE t (x); INSERT INTO t VALUES (1);"); }},
        {"our store with a trigger added",
         [](auto& store, auto&) {
             MakeStore(store);
             RunSql(store, "CREATE TRIGGER t AFTER INSERT ON records BEGIN SELECT 1; END;");
         }},
        {"folder", [](auto& store, auto&) { fs::create_directory(store); }},
        {"pipe", [](auto& store, auto&) { ASSERT_EQ(mkfifo(store.c_str(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string store = folder / "usage.db";
        c.make(store, folder / "other.db");
        const auto before = Snapshot(folder.Path());

        EXPECT_EQ(Initialize("", store), AnalyticsStatus::StoreRefused);
        client_.SetPrivacyMode(0, nullptr);
        client_.Start(Configuration("", store), nullptr, false, false);
        EXPECT_EQ(Reported([&](auto done) { client_.TrackEvent(strings_("e"), nullptr, nullptr, nullptr, done); }),
                  AnalyticsStatus::NotConfigured);
        client_.StopAndSync(1, nullptr);
        EXPECT_EQ(Snapshot(folder.Path()), before);
    }
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Many pages of records in a store of ours.
void Fill(const std::string& store)
{
    RunSql(store, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                  "INSERT INTO records (kind, time, multi_session, text) SELECT 'event', i, 0, "
                  "printf('%0200d', i) FROM n");
}

// Overwrites count bytes at offset with a pattern no page has.
void Scribble(const std::string& path, std::streamoff offset, size_t count)
{
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(offset);
    file << std::string(count, '\xA5');
}

// The items of the folder whose names begin with the given name, links not followed.
std::map<std::string, std::string> ItemsNamed(const std::string& folder, const std::string& start)
{
    std::map<std::string, std::string> found;
    for (const auto& [path, item] : Snapshot(folder)) {
        if (fs::path(path).filename().string().rfind(start, 0) == 0)
            found[fs::path(path).filename().string()] = item;
    }
    return found;
}

// A damaged store of ours is kept aside and replaced by a fresh one; a journal that is a link is
// moved aside unfollowed. Either way it is told on standard error, and new records are stored and sent.
TEST_F(ClientTest, KeepsADamagedStoreAsideAndGoesOnWithAFreshOne)
{
    struct Case {
        const char* name;
        std::function<void(const std::string& store, const std::string& other)> damage;
        const char* keptAs;  // the name the kept item begins with
    } cases[] = {
        {"garbage pages", [](auto& store, auto&) { Fill(store), Scribble(store, 4096, fs::file_size(store) - 4096); },
         "usage.db.damaged-"},
        {"cut after its header", [](auto& store, auto&) { Fill(store), fs::resize_file(store, 100); },
         "usage.db.damaged-"},
        {"damaged schema page", [](auto& store, auto&) { Fill(store), Scribble(store, 100, 3996); },
         "usage.db.damaged-"},
        {"journal linked to a foreign file",
         [](auto& store, auto& other) { WriteFile(other, "keep me"), fs::create_symlink(other, store + "-journal"); },
         "usage.db-journal.refused-"},
        {"log linked to a foreign file",
         [](auto& store, auto& other) { WriteFile(other, "keep me"), fs::create_symlink(other, store + "-wal"); },
         "usage.db-wal.refused-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string store = folder / "usage.db";
        const std::string other = folder / "other";
        MakeStore(store);
        c.damage(store, other);
        const auto damaged = Snapshot(folder.Path());
        const std::string damagedItem = damaged.count(store + "-journal") ? damaged.at(store + "-journal")
                                        : damaged.count(store + "-wal")   ? damaged.at(store + "-wal")
                                                                          : damaged.at(store);

        LoopbackHttpRecorder recorder;
        StoreAnalyticsClient client;
        testing::internal::CaptureStderr();
        RecordSome(client, recorder.Url(), store);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(folder / c.keptAs), std::string::npos) << said;
        EXPECT_EQ(Reported([&](auto done) { client.StopAndSync(5, done); }), AnalyticsStatus::Done);
        EXPECT_EQ(SentKinds(recorder), (std::vector<std::string>{"start", "event", "property", "stop"}));
        EXPECT_TRUE(StoredRecords(store).empty());

        const auto kept = ItemsNamed(folder.Path(), c.keptAs);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept.begin()->second, damagedItem) << "kept as it was";
        if (fs::exists(other)) {
            EXPECT_EQ(ReadBytes(other), "keep me");
        }
    }
}

TEST_F(ClientTest, RefusesAStoreOfAnotherOwner)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "making a file of another owner needs a child that can drop privileges";
    ASSERT_EQ(chown(folder_.Path().c_str(), kNobody, kNobody), 0);
    // The other user makes a store of the right kind in the shared folder.
    ASSERT_EQ(test_support::RunAsNobody([&] {
                  AnalyticsStore store;
                  return store.Open(StorePath()) == AnalyticsStatus::Done ? 0 : 1;
              }),
              0);
    struct stat info;
    ASSERT_EQ(lstat(StorePath().c_str(), &info), 0);
    ASSERT_EQ(info.st_uid, kNobody);

    const auto before = Snapshot(folder_.Path());
    EXPECT_EQ(Initialize("", StorePath()), AnalyticsStatus::StoreRefused);
    EXPECT_EQ(Snapshot(folder_.Path()), before);
}

TEST_F(ClientTest, PrivacyModeDecidesWhatIsRecordedAndSent)
{
    struct Case {
        int32_t mode;
        std::vector<std::string> sent;
    } cases[] = {
        {2, {}},
        {1, {"start", "stop"}},
        {0, {"start", "event", "property", "stop"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        TempFolder folder;
        LoopbackHttpRecorder recorder;
        StoreAnalyticsClient client;
        const AnalyticsConfiguration configuration = Configuration(recorder.Url("/in"), folder / "usage.db");
        client.Initialize(configuration, nullptr);
        client.SetPrivacyMode(c.mode, nullptr);
        client.Start(configuration, nullptr, true, true);
        client.TrackEvent(strings_("Open"), strings_("File"), nullptr, nullptr, nullptr);
        client.SetCustomProperty(3, strings_("v"), nullptr);
        EXPECT_EQ(Reported([&](auto done) { client.StopAndSync(5, done); }),
                  c.mode == 2 ? AnalyticsStatus::Withheld : AnalyticsStatus::Done);
        EXPECT_EQ(SentKinds(recorder), c.sent);
        EXPECT_TRUE(StoredRecords(folder / "usage.db").empty()) << "sent records leave, withheld ones never came";
    }
}

TEST_F(ClientTest, SendsRecordsAsAJsonBatchPost)
{
    LoopbackHttpRecorder recorder;
    AnalyticsConfiguration configuration = Configuration(recorder.Url("/usage/in"), StorePath());
    configuration.productEdition = strings_("Pro \"Ü\"");
    configuration.multiSession = true;
    client_.Initialize(configuration, nullptr);
    client_.SetPrivacyMode(0, nullptr);
    client_.Start(configuration, nullptr, false, true);
    double value = 2.5;
    CFNumberRef number = CFNumberCreate(kCFAllocatorDefault, kCFNumberDoubleType, &value);
    client_.TrackEvent(strings_("a\"b\\c\n\x01"), nullptr, number, nullptr, nullptr);
    CFRelease(number);
    client_.SetCustomProperty(20, strings_(""), nullptr);
    ASSERT_EQ(Reported([&](auto done) { client_.StopAndSync(5, done); }), AnalyticsStatus::Done);

    const std::vector<RecordedRequest> requests = recorder.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/usage/in");
    EXPECT_NE(requests[0].headers.find("Content-Type: application/json"), std::string::npos);
    const std::string product =
        R"("product":{"id":"BR-7","version":"5.1","build":null,"edition":"Pro \"Ü\"","language":null,"multiSession":true})";
    EXPECT_EQ(WithoutTimes(requests[0].body),
              R"({"records":[{"kind":"start","time":T,)" + product + "}," + R"({"kind":"event","time":T,)" + product +
                  R"(,"category":null,"name":"a\"b\\c\n\u0001","value":2.5},)" + R"({"kind":"property","time":T,)" +
                  product + R"(,"index":20,"value":""},)" + R"({"kind":"stop","time":T,)" + product + "}]}");
}

TEST_F(ClientTest, KeepsRecordsUntilTheServiceAcceptsThem)
{
    LoopbackHttpRecorder recorder;
    recorder.SetResponder([](const RecordedRequest&) { return LoopbackHttpRecorder::Answer(500); });
    RecordSome(client_, recorder.Url(), StorePath());
    EXPECT_EQ(Reported([&](auto done) { client_.StopAndSync(5, done); }), AnalyticsStatus::SendFailed);
    EXPECT_EQ(StoredRecords(StorePath()).size(), 4u);

    recorder.SetResponder([](const RecordedRequest&) { return LoopbackHttpRecorder::Answer(204); });
    EXPECT_EQ(Reported([&](auto done) { client_.Start(Configuration(recorder.Url(), StorePath()), done, true, true); }),
              AnalyticsStatus::Done);
    EXPECT_TRUE(StoredRecords(StorePath()).empty());
    EXPECT_EQ(SentKinds(recorder), (std::vector<std::string>{"start", "event", "property", "stop", "start", "event",
                                                             "property", "stop", "start"}));
}

TEST_F(ClientTest, SendsOnlyToHttpAddresses)
{
    LoopbackHttpRecorder recorder;
    const std::string hostAndPort = recorder.Url().substr(7);  // after "http://"
    const std::string refused[] = {"",          "ftp://" + hostAndPort,    "file:///etc/hostname",
                                   hostAndPort, "gopher://" + hostAndPort, std::string("http://127.0.0.1\0@x/", 19)};
    for (const std::string& url : refused) {
        SCOPED_TRACE(url);
        TempFolder folder;
        StoreAnalyticsClient client;
        const AnalyticsConfiguration configuration = Configuration(url, folder / "usage.db");
        client.Initialize(configuration, nullptr);
        client.SetPrivacyMode(1, nullptr);
        EXPECT_EQ(Reported([&](auto done) { client.Start(configuration, done, true, true); }),
                  AnalyticsStatus::BadAddress);
        EXPECT_EQ(StoredRecords(folder / "usage.db").size(), 1u);
    }
    EXPECT_TRUE(recorder.Requests().empty());
}

TEST_F(ClientTest, FollowsRedirectsOnlyToHttpAddresses)
{
    const std::string secret = folder_ / "secret";
    WriteFile(secret, "not for the service");
    struct Case {
        const char* name;
        std::string location;  // "HOST" stands for the recorder's address and port
        AnalyticsStatus expected;
        size_t requests;
        size_t left;
    } cases[] = {
        {"to a file", "file://" + secret, AnalyticsStatus::BadAddress, 1, 4},
        {"to ftp", "ftp://HOST/in", AnalyticsStatus::BadAddress, 1, 4},
        {"to another http address", "http://HOST/moved", AnalyticsStatus::Done, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpRecorder recorder;
        const std::string location = ReplaceAll(c.location, "HOST", recorder.Url("").substr(7));
        recorder.SetResponder([location](const RecordedRequest& request) {
            return request.target == "/moved" ? LoopbackHttpRecorder::Answer(200)
                                              : LoopbackHttpRecorder::Answer(302, "Location: " + location + "\r\n");
        });
        TempFolder folder;
        StoreAnalyticsClient client;
        RecordSome(client, recorder.Url(), folder / "usage.db");
        EXPECT_EQ(Reported([&](auto done) { client.StopAndSync(5, done); }), c.expected);
        EXPECT_EQ(StoredRecords(folder / "usage.db").size(), c.left);
        const std::vector<RecordedRequest> requests = recorder.Requests();
        ASSERT_EQ(requests.size(), c.requests);
        EXPECT_EQ(requests.back().method, "POST") << "a redirected batch is posted again";
        EXPECT_EQ(requests.back().body, requests.front().body);
    }
}

TEST_F(ClientTest, RefusesAServiceWhoseCertificateDoesNotVerify)
{
    SelfSignedTlsServer server(folder_.Path());
    if (!server.IsRunning())
        GTEST_SKIP() << "needs the openssl program";
    RecordSome(client_, server.Url("/in"), StorePath());
    // Unchecked, the batch would go out and the silent server would let the stop time out instead.
    EXPECT_EQ(Reported([&](auto done) { client_.StopAndSync(5, done); }), AnalyticsStatus::SendFailed);
    EXPECT_EQ(StoredRecords(StorePath()).size(), 4u);
}

TEST_F(ClientTest, StopIsBoundedByItsTimeOutWhenTheServiceNeverAnswers)
{
    LoopbackHttpRecorder recorder;
    recorder.SetSilent();
    RecordSome(client_, recorder.Url(), StorePath());
    EXPECT_EQ(Reported([&](auto done) { client_.StopAndSync(1, done); }), AnalyticsStatus::TimedOut);
    EXPECT_EQ(StoredRecords(StorePath()).size(), 4u);
}

TEST_F(ClientTest, RefusesRequestsOutsideItsRules)
{
    ASSERT_EQ(Initialize("", StorePath()), AnalyticsStatus::Done);
    client_.SetPrivacyMode(0, nullptr);
    struct Case {
        const char* name;
        std::function<void(const AnalyticsCompletion&)> call;
        AnalyticsStatus expected;
    } cases[] = {
        {"event before start", [&](auto& done) { client_.TrackEvent(nullptr, nullptr, nullptr, nullptr, done); },
         AnalyticsStatus::NotStarted},
        {"stop before start", [&](auto& done) { client_.StopAndSync(1, done); }, AnalyticsStatus::NotStarted},
        {"property index 0", [&](auto& done) { client_.SetCustomProperty(0, nullptr, done); },
         AnalyticsStatus::BadArgument},
        {"property index 21", [&](auto& done) { client_.SetCustomProperty(21, nullptr, done); },
         AnalyticsStatus::BadArgument},
        {"privacy mode 3", [&](auto& done) { client_.SetPrivacyMode(3, done); }, AnalyticsStatus::BadArgument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Reported(c.call), c.expected);
    }
    EXPECT_TRUE(StoredRecords(StorePath()).empty());
}

}  // namespace
