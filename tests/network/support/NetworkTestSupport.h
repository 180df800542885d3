#pragma once

#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "base/core/GBuffer.h"
#include "network/core/GNFactory.h"
#include "network/http/GNIPWorksDepHTTPImp.h"
#include "network/http/GNIPWorksHTTPImp.h"
#include "network/core/GNException.h"
#include "network/core/GNNetwork.h"
#include "base/core/GProgressDisplay.h"
#include "base/files/GPathName.h"
#include "base/text/GString.h"
#include "base/text/GUTF8Encoding.h"
#include "tests/network/support/ScriptedHttpServer.h"
#include "tests/network/support/fake/IPWorksFake.h"
#include "tests/support/TempFolder.h"

namespace network_test {

inline GString Utf8(const std::string& bytes)
{
    return GString(bytes.data(), int32_t(bytes.size()), GUTF8Encoding::GetInstance(), true);
}

inline std::string Utf8Of(const GString& text)
{
    const GBuffer bytes = text.ToBuffer(GUTF8Encoding::GetInstance());
    return std::string(bytes.GetBytes(), size_t(bytes.GetLength()));
}

inline std::string BytesOf(const GBuffer& buffer)
{
    return std::string(buffer.GetBytes() ? buffer.GetBytes() : "", size_t(buffer.GetLength()));
}

inline GBuffer Bytes(const std::string& text)
{
    return GBuffer(text.data(), int32_t(text.size()));
}

inline GPathName PathOf(const std::string& path)
{
    return GPathName(Utf8(path));
}

using test_support::ReadFile;
using test_support::TempFolder;
using test_support::WriteFile;

// The scripted component fake, for the tests that set its answers.
using ipworks::fake::Event;
using ipworks::fake::Script;
using ipworks::fake::Step;

// The network kit started (port 0) for every test of a suite.
class KitTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(GNNetworkInit(0)); }
    static void TearDownTestSuite() { GNNetworkTerminate(); }
};

// A started kit and one Server, started once for all tests of a suite; each fixture decides what a
// server that did not start means for its tests.
template <class Server>
class KitWithSuiteServer : public KitTest {
protected:
    static void SetUpTestSuite()
    {
        KitTest::SetUpTestSuite();
        server_ = new Server();
    }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
        KitTest::TearDownTestSuite();
    }

    static Server* server_;
};

template <class Server>
Server* KitWithSuiteServer<Server>::server_ = nullptr;

// A started kit with the factory's plain HTTP clients.
class HTTPClientKitTest : public KitTest {
protected:
    static std::unique_ptr<GNHTTPImp> MakeClient(bool acceptAnyCertificate = false)
    {
        return std::unique_ptr<GNHTTPImp>(GNGetFactory()->CreateHTTP(false, acceptAnyCertificate));
    }

    // The client's component, for the trusted-certificates setting.
    static GNIPWorksDepHTTPImp& KitOf(GNHTTPImp& client)
    {
        return dynamic_cast<GNIPWorksHTTPImp<HTTP>&>(client).GetKitObject();
    }
};

// A fixture with the scripted HTTP server started for each test (skipped when it does not start).
template <class Base>
class WithScriptedServer : public Base {
protected:
    void SetUp() override
    {
        server_ = std::make_unique<networktest::ScriptedHttpServer>();
        if (!server_->IsRunning())
            GTEST_SKIP() << "the scripted server did not start";
    }
    GString Url(const std::string& path) const { return GString(server_->Url(path).c_str()); }

    std::unique_ptr<networktest::ScriptedHttpServer> server_;
};

// The status line of a client's last answer (GNHTTP or GNHTTPImp); code -1 when there is none.
struct StatusLine {
    int32_t code = -1;
    std::string version;
    std::string reason;
};

template <class Client>
StatusLine StatusLineOf(Client& client)
{
    GString version, reason;
    int32_t code = 0;
    if (!client.GetStatus(version, code, reason))
        return StatusLine{};
    return StatusLine{code, Utf8Of(version), Utf8Of(reason)};
}

// The status code of the client's last answer; -1 when there is none.
template <class Client>
int32_t StatusOf(Client& client)
{
    return StatusLineOf(client).code;
}

// Runs a call and gives the code of the GNException it raised; 0 when it raised none.
template <class Call>
int32_t CodeRaisedBy(Call call)
{
    try {
        call();
    } catch (const GNException& e) {
        return e.GetCode();
    }
    return 0;
}

// Runs a call and gives the code of the GNException it raised and its message text, one space
// apart; empty when it raised none.
template <class Call>
std::string CodeAndTextRaisedBy(Call call)
{
    try {
        call();
    } catch (const GNException& e) {
        return std::to_string(e.GetCode()) + " " + Utf8Of(e.GetMessage().GetText());
    }
    return "";
}

// A progress display that shows nothing.
class QuietDisplay : public GProgressDisplay {
protected:
    void OnPositionChanged(int32_t) override {}
    void OnRangeChanged(int32_t) override {}
    void OnTextChanged() override {}
};

// Cancels the client's request once the display passes a share of its range.
class CancellingDisplay : public GProgressDisplay {
public:
    // A share of 0 cancels at the display's first move, when the request attaches it.
    explicit CancellingDisplay(GNHTTPImp& client, double share = 0) : client_(client), share_(share)
    {
        if (share > 0)
            SetRange(-1);
    }
    bool cancelled = false;

protected:
    void OnPositionChanged(int32_t position) override
    {
        if (!cancelled && (share_ == 0 || (GetRange() > 0 && position >= int64_t(GetRange() * share_)))) {
            cancelled = true;
            client_.Cancel();
        }
    }
    void OnRangeChanged(int32_t) override {}
    void OnTextChanged() override {}

private:
    GNHTTPImp& client_;
    double share_;
};

// The bytes of a base64 text; characters outside the alphabet (line ends, padding) are passed over.
inline std::string DecodeBase64(const std::string& text)
{
    static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        const size_t value = kAlphabet.find(c);
        if (value == std::string::npos)
            continue;
        bits = (bits << 6) | uint32_t(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += char((bits >> count) & 0xFF);
        }
    }
    return out;
}

}  // namespace network_test
