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
