#pragma once

#include <gtest/gtest.h>

#include "GASCIIEncoding.h"
#include "GLibrary.h"
#include "GUTF8Encoding.h"
#include "GUnicodeEncoding.h"

namespace platform_test {

// A started library with the text encodings the platform layer converts through.
class StartedLibraryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(GLibraryInit());
        // A library whose start does not make the encodings yet: make the ones used here.
        ownEncodings_ = GUnicodeEncoding::GetInstance() == nullptr;
        if (ownEncodings_) {
            GASCIIEncoding::SetInstance(new GASCIIEncoding);
            GUnicodeEncoding::SetInstance(new GUnicodeEncoding);
            GUTF8Encoding::SetInstance(new GUTF8Encoding);
        }
    }

    static void TearDownTestSuite()
    {
        if (ownEncodings_) {
            GUTF8Encoding::SetInstance(nullptr);
            GUnicodeEncoding::SetInstance(nullptr);
            GASCIIEncoding::SetInstance(nullptr);
        }
        GLibraryExit();
    }

private:
    static inline bool ownEncodings_ = false;
};

}  // namespace platform_test
