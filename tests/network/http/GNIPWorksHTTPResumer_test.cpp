// Tests of resumable downloads: records, partial files and the byte range asked for, on real files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "network/http/GNIPWorksHTTPResumer.h"
#include "tests/network/support/NetworkTestSupport.h"

using namespace network_test;

namespace {

const char kURL[] = "http://127.0.0.1:8080/files/big.bin?v=1";

class ResumerTest : public KitTest {
protected:
    std::unique_ptr<GNIPWorksHTTPResumer> MakeResumer() { return MakeResumerIn(folder_); }

    static std::unique_ptr<GNIPWorksHTTPResumer> MakeResumerIn(const TempFolder& folder)
    {
        return std::make_unique<GNIPWorksHTTPResumer>(PathOf(folder.Path()), GBuffer(kURL));
    }

    // A partial file of `size` bytes and its record expecting `length` bytes.
    static void MakePair(const TempFolder& folder, const std::string& name, size_t size, const std::string& length)
    {
        WriteFile((folder / name), std::string(size, 'p'));
        WriteFile((folder / name + ".txt"), std::string(kURL) + "\r\n" + length);
    }

    static GHashTable<GBuffer, GBuffer> Headers(std::initializer_list<std::pair<const char*, const char*>> pairs)
    {
        GHashTable<GBuffer, GBuffer> headers;
        for (const auto& [name, value] : pairs)
            headers.Set(GBuffer(name), GBuffer(value));
        return headers;
    }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.Path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::string NameOf(const GPathName& path) { return Utf8Of(path.GetName()); }

    TempFolder folder_;
};

}  // namespace

TEST_F(ResumerTest, OnlyARecordOfTheSameURLWithTwoLinesMatches)
{
    WriteFile((folder_ / "HTTPDownload_1"), "p");
    WriteFile((folder_ / "HTTPDownload_1.txt"), "HTTP://127.0.0.1:8080/files/big.bin?v=1\r\n1000");  // case differs
    WriteFile((folder_ / "HTTPDownload_2"), "p");
    WriteFile((folder_ / "HTTPDownload_2.txt"), std::string(kURL));      // one line only
    WriteFile((folder_ / "other.txt"), std::string(kURL) + "\r\n1000");  // not a record's name
    WriteFile((folder_ / "HTTPDownload_3.dat"), std::string(kURL) + "\r\n1000");
    {
        auto resumer = MakeResumer();
        EXPECT_FALSE(resumer->IsRecordFound());
        EXPECT_EQ(NameOf(resumer->GetPartialFile()).rfind("HTTPDownload_", 0), 0u);
        EXPECT_TRUE(std::filesystem::exists(Utf8Of(resumer->GetPartialFile().GetNativePath())));
    }
    // The new partial file had no record, so it went with its resumer.
    EXPECT_EQ(Names().size(), 6u);

    MakePair(folder_, "HTTPDownload_4", 10, "1000");
    auto resumer = MakeResumer();
    EXPECT_TRUE(resumer->IsRecordFound());
    EXPECT_EQ(NameOf(resumer->GetPartialFile()), "HTTPDownload_4");
    EXPECT_EQ(NameOf(resumer->GetRecordFile()), "HTTPDownload_4.txt");
}

TEST_F(ResumerTest, PrepareAsksForTheMissingBytesOrStartsOver)
{
    const struct {
        const char* what;
        size_t partialSize;
        const char* recorded;
        const char* serverLength;  // null: no Content-Length header
        bool removePartial;
        bool send;
        const char* range;
        int32_t percentage;
        bool startedOver;
    } kCases[] = {
        {"resumable", 400, "1000", "1000", false, true, "400-", 40, false},
        {"complete", 1000, "1000", "1000", false, false, "", 100, false},
        {"length changed", 400, "1000", "2000", false, true, "", 0, true},
        {"no length", 400, "1000", nullptr, false, true, "", 0, true},
        {"empty length", 400, "1000", "", false, true, "", 0, true},
        {"longer than recorded", 1200, "1000", "1000", false, true, "", 0, true},
        {"partial file gone", 400, "1000", "1000", true, true, "", 0, true},
    };
    for (const auto& c : kCases) {
        TempFolder folder;
        MakePair(folder, "HTTPDownload_7", c.partialSize, c.recorded);
        if (c.removePartial)
            std::filesystem::remove((folder / "HTTPDownload_7"));
        auto resumer = MakeResumerIn(folder);
        ASSERT_TRUE(resumer->IsRecordFound()) << c.what;
        GBuffer range("stale");
        const auto headers = c.serverLength ? Headers({{"Content-Length", c.serverLength}}) : Headers({});
        EXPECT_EQ(resumer->PrepareRequest(headers, range), c.send) << c.what;
        EXPECT_EQ(BytesOf(range), c.range) << c.what;
        EXPECT_EQ(resumer->GetPercentage(), c.percentage) << c.what;
        EXPECT_EQ(resumer->WasRangeAsked(), *c.range != 0) << c.what;
        if (c.startedOver) {
            // Both old files are gone; a new, empty partial file takes their place.
            EXPECT_FALSE(resumer->IsRecordFound()) << c.what;
            EXPECT_FALSE(std::filesystem::exists((folder / "HTTPDownload_7.txt"))) << c.what;
            EXPECT_NE(NameOf(resumer->GetPartialFile()), "HTTPDownload_7") << c.what;
            EXPECT_EQ(ReadFile(Utf8Of(resumer->GetPartialFile().GetNativePath())), "") << c.what;
        }
    }
}

TEST_F(ResumerTest, ACompleteDownloadMovesOntoTheDestination)
{
    MakePair(folder_, "HTTPDownload_9", 5, "5");
    WriteFile((folder_ / "HTTPDownload_9"), "12345");
    const std::string destination = (folder_ / "result.bin");
    WriteFile(destination, "old contents");
    auto resumer = MakeResumer();
    GBuffer range;
    ASSERT_FALSE(resumer->PrepareRequest(Headers({{"Content-Length", "5"}}), range));
    EXPECT_TRUE(resumer->Finish(PathOf(destination)));
    EXPECT_EQ(ReadFile(destination), "12345");
    EXPECT_EQ(Names(), std::vector<std::string>{"result.bin"});
}

// A record is written only for an answer with a Content-Length; no body reaches the partial file
// before the components started the answer's transfer (they start it only for the whole of what
// was asked).
TEST_F(ResumerTest, OnlyAStartedAnswerIsRecordedAndWritten)
{
    const struct {
        const char* what;
        bool started;
        const char* headerName;
        bool record;
        bool written;
    } kCases[] = {
        {"started with length", true, "Content-Length", true, true},
        {"lower-case header", true, "content-length", false, true},
        {"never started", false, "Content-Length", false, false},
    };
    for (const auto& c : kCases) {
        auto resumer = MakeResumer();
        GBuffer range;
        ASSERT_TRUE(resumer->PrepareRequest(Headers({}), range));
        if (c.started)
            resumer->OnResponseHeaders(Headers({{c.headerName, "11"}}));
        resumer->WriteData("hello world", 11);
        const std::string partial = Utf8Of(resumer->GetPartialFile().GetNativePath());
        const std::string record = partial + ".txt";
        EXPECT_EQ(std::filesystem::exists(record), c.record) << c.what;
        if (c.record) {
            EXPECT_EQ(ReadFile(record), std::string(kURL) + "\r\n11");
        }
        EXPECT_EQ(ReadFile(partial), c.written ? "hello world" : "") << c.what;
        EXPECT_EQ(resumer->IsAnswerAccepted(), c.started) << c.what;
        resumer.reset();
        // A partial file without record does not outlive its resumer.
        EXPECT_EQ(std::filesystem::exists(partial), c.record) << c.what;
        std::filesystem::remove(partial);
        std::filesystem::remove(record);
    }
}

// A resumed answer is appended behind the bytes already there only once its transfer began; an
// answer the components refused (a server that ignored the range) appends nothing.
TEST_F(ResumerTest, AResumedAnswerIsAppendedOnlyOnceItsTransferBegan)
{
    for (bool started : {true, false}) {
        MakePair(folder_, "HTTPDownload_5", 4, "8");
        WriteFile((folder_ / "HTTPDownload_5"), "abcd");
        {
            auto resumer = MakeResumer();
            GBuffer range;
            ASSERT_TRUE(resumer->PrepareRequest(Headers({{"Content-Length", "8"}}), range));
            EXPECT_EQ(BytesOf(range), "4-");
            if (started)
                resumer->OnResponseHeaders(Headers({{"Content-Length", "4"}, {"Content-Range", "bytes 4-7/8"}}));
            EXPECT_EQ(resumer->IsAnswerAccepted(), started);
            resumer->WriteData(started ? "efgh" : "abcdefgh", started ? 4 : 8);
            // The record stays as it was for a resumed answer.
            EXPECT_EQ(ReadFile((folder_ / "HTTPDownload_5.txt")), std::string(kURL) + "\r\n8");
        }
        EXPECT_EQ(ReadFile((folder_ / "HTTPDownload_5")), started ? "abcdefgh" : "abcd") << started;
    }
}

// A 206 continues the partial file only when its Content-Range is the rest of the recorded length
// from the offset asked for; any other range discards the partial file and its record.
TEST_F(ResumerTest, APartialAnswerMustContinueThePartialFile)
{
    const struct {
        const char* name;
        const char* value;
        bool continues;
    } kCases[] = {
        {"Content-Range", "bytes 4-7/8", true},  {"content-range", "bytes 4-7/8", true},
        {"Content-Range", "bytes 4-7/*", true},  {"Content-Range", "bytes 0-7/8", false},
        {"Content-Range", "bytes 4-6/8", false}, {"Content-Range", "bytes 4-8/9", false},
        {"Content-Range", "4-7/8", false},       {"Content-Range", "bytes 4-7/8 more", false},
        {"Content-Range", "bytes -7/8", false},  {"Content-Range", "", false},
        {"X-Other", "bytes 4-7/8", false},
    };
    for (const auto& c : kCases) {
        MakePair(folder_, "HTTPDownload_5", 4, "8");
        auto resumer = MakeResumer();
        GBuffer range;
        ASSERT_TRUE(resumer->PrepareRequest(Headers({{"Content-Length", "8"}}), range));
        const int32_t raised = CodeRaisedBy([&] { resumer->OnResponseHeaders(Headers({{c.name, c.value}})); });
        EXPECT_EQ(raised, c.continues ? 0 : 10111117) << c.name << ": " << c.value;
        EXPECT_EQ(resumer->IsAnswerAccepted(), c.continues) << c.value;
        EXPECT_EQ(std::filesystem::exists(folder_ / "HTTPDownload_5"), c.continues) << c.value;
        EXPECT_EQ(std::filesystem::exists(folder_ / "HTTPDownload_5.txt"), c.continues) << c.value;
    }
}

// The finished partial file must have the recorded length; otherwise it is discarded and never
// reaches the destination.
TEST_F(ResumerTest, OnlyAPartialFileOfTheRecordedLengthReachesTheDestination)
{
    const std::string destination = folder_ / "result.bin";
    for (const char* written : {"efgh", "efghij", "ef"}) {
        WriteFile(destination, "old");
        MakePair(folder_, "HTTPDownload_5", 4, "8");
        auto resumer = MakeResumer();
        GBuffer range;
        ASSERT_TRUE(resumer->PrepareRequest(Headers({{"Content-Length", "8"}}), range));
        resumer->OnResponseHeaders(Headers({{"Content-Range", "bytes 4-7/8"}}));
        resumer->WriteData(written, int32_t(std::strlen(written)));
        const bool whole = std::strlen(written) == 4;
        EXPECT_EQ(CodeRaisedBy([&] { resumer->Finish(PathOf(destination)); }), whole ? 0 : 10111117) << written;
        EXPECT_EQ(ReadFile(destination), whole ? "ppppefgh" : "old") << written;
        EXPECT_EQ(Names(), std::vector<std::string>{"result.bin"}) << written;
    }
}
