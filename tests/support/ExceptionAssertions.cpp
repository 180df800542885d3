// Implements the exception-code assertions: run a call and tell what it threw.
#include "ExceptionAssertions.h"

#include <exception>
#include <string>

#include "base/messages/GException.h"
#include "base/text/GUTF8Encoding.h"

namespace test_support {

int32_t ThrownCode(const std::function<void()>& call)
{
    try {
        call();
    } catch (const GException& exception) {
        return exception.GetCode();
    } catch (...) {
        return -1;
    }
    return 0;
}

::testing::AssertionResult ThrowsNothing(const std::function<void()>& call)
{
    try {
        call();
    } catch (const GException& exception) {
        const GBuffer text = exception.GetFullText().ToBuffer(GUTF8Encoding::GetInstance());
        return ::testing::AssertionFailure()
               << "GException " << exception.GetCode() << ": "
               << std::string(text.GetBytes() ? text.GetBytes() : "", size_t(text.GetLength()));
    } catch (const std::exception& exception) {
        return ::testing::AssertionFailure() << "exception: " << exception.what();
    } catch (...) {
        return ::testing::AssertionFailure() << "unknown exception";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace test_support
