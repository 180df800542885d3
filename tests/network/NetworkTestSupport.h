#pragma once

#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "GBuffer.h"
#include "GNFactory.h"
#include "GNIPWorksDepHTTPImp.h"
#include "GNIPWorksHTTPImp.h"
#include "GNException.h"
#include "GNNetwork.h"
#include "GPathName.h"
#include "GString.h"
#include "GUTF8Encoding.h"
#include "ScriptedHttpServer.h"
#include "TempFolder.h"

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

// The network kit started (port 0) for every test of a suite.
class KitTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(GNNetworkInit(0)); }
    static void TearDownTestSuite() { GNNetworkTerminate(); }
};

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

// The status code of the client's last answer; -1 when there is none.
inline int32_t StatusOf(GNHTTPImp& client)
{
    GString version, reason;
    int32_t code = 0;
    return client.GetStatus(version, code, reason) ? code : -1;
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

}  // namespace network_test
