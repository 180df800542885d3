#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

namespace test_support {

// The code of the GException the call throws; 0 when it throws nothing, -1 for any other exception.
int32_t ThrownCode(const std::function<void()>& call);
// Success when the call throws no exception; else a failure naming the code and the full text.
::testing::AssertionResult ThrowsNothing(const std::function<void()>& call);

}  // namespace test_support

// Expects the statement to throw a GException with the code (0: to throw none).
#define EXPECT_THROWS_CODE(statement, code)                                                                            \
    EXPECT_EQ(test_support::ThrownCode([&] { (void)(statement); }), (code)) << #statement
#define ASSERT_THROWS_CODE(statement, code)                                                                            \
    ASSERT_EQ(test_support::ThrownCode([&] { (void)(statement); }), (code)) << #statement

// Expects the statement to throw nothing, and shows the exception's code and text when it does.
#define EXPECT_NO_GEXCEPTION(statement) EXPECT_TRUE(test_support::ThrowsNothing([&] { (void)(statement); }))
#define ASSERT_NO_GEXCEPTION(statement) ASSERT_TRUE(test_support::ThrowsNothing([&] { (void)(statement); }))
