#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <type_traits>

#include "base/messages/GErrorCodes.h"
#include "base/messages/GException.h"
#include "base/messages/GExceptionContext.h"
#include "base/messages/GExceptionMessages.h"
#include "base/files/GPathName.h"
#include "base/messages/PUNIXSystemException.h"
#include "StringTablesTestSupport.h"

// A scope refers to its paths until it ends, so a temporary path would dangle.
static_assert(!std::is_constructible_v<GExceptionContextScope, GString>);
static_assert(!std::is_constructible_v<GExceptionContextScope, int32_t, GString, const GString&>);
static_assert(!std::is_constructible_v<GExceptionContextScope, const char*>);
static_assert(!std::is_constructible_v<GExceptionContextScope, GPathName>);
static_assert(!std::is_constructible_v<GExceptionContextScope, int32_t, GPathName, const GPathName&>);
static_assert(!std::is_constructible_v<GExceptionContextScope, int32_t, const GPathName&, GPathName>);

namespace {

using string_tables_test::Utf8;

GString Text(const char* utf8)
{
    return GString(utf8, GUTF8Encoding::GetInstance(), true);
}

std::string FullText(const GException& e)
{
    return Utf8(e.GetFullText());
}

std::string SystemText(int errorNumber)
{
    char buffer[256];
    return strerror_r(errorNumber, buffer, sizeof buffer);
}

// The string tables with the library's messages.
class ExceptionTest : public string_tables_test::StringTablesTest {
protected:
    static void SetUpTestSuite()
    {
        StringTablesTest::SetUpTestSuite();
        GRegisterExceptionMessages();
    }
};

TEST_F(ExceptionTest, FullTextNamesTheInnermostPathScopeOnly)
{
    const GString outer = Text("/Volumes/Data/Flows");
    const GString inner = Text("/Volumes/Data/Flows/Zürich.xml");
    EXPECT_TRUE(GExceptionContext::CaptureCurrent().IsEmpty());
    EXPECT_EQ(FullText(GSimpleException(kErrInvalidPath)), "Invalid path");
    {
        GExceptionContextScope outerScope(outer);
        EXPECT_EQ(FullText(GSimpleException(kErrInvalidPath)), "/Volumes/Data/Flows: Invalid path");
        {
            GExceptionContextScope innerScope(inner);
            GSimpleException e(kErrFileLocked);
            EXPECT_EQ(FullText(e), "/Volumes/Data/Flows/Zürich.xml: File is locked");
            EXPECT_EQ(Utf8(e.GetMessageText()), "File is locked");
            EXPECT_EQ(e.GetCode(), kErrFileLocked);
        }
        EXPECT_EQ(FullText(GSimpleException(kErrInvalidPath)), "/Volumes/Data/Flows: Invalid path");
    }
    EXPECT_EQ(FullText(GSimpleException(kErrInvalidPath)), "Invalid path");
    EXPECT_TRUE(GExceptionContext::CaptureCurrent().IsEmpty());
}

TEST_F(ExceptionTest, TwoPathScopeFillsItsMessage)
{
    const GString from = Text("/old/root/Tickets");
    const GString to = Text("/new/root/Tickets");
    GExceptionContextScope scope(kMsgCopying, from, to);
    EXPECT_EQ(FullText(GSimpleException(kErrFileLocked)),
              "Copying /old/root/Tickets to /new/root/Tickets: File is locked");
}

// Names the platform keeps as they are: a decomposed e-acute and a four-byte character.
const char* const kDecomposed = "/Volumes/Data/cafe\xCC\x81";
const char* const kFourBytes = "/Volumes/Data/cafe\xCC\x81/\xF0\x9F\x98\x80.xml";

TEST_F(ExceptionTest, PathScopesShowTheirPathsByteForByte)
{
    const GPathName outer(Text(kDecomposed));
    const GPathName inner(Text(kFourBytes));
    {
        GExceptionContextScope outerScope(outer);
        EXPECT_EQ(FullText(GSimpleException(kErrInvalidPath)), std::string(kDecomposed) + ": Invalid path");
        {
            GExceptionContextScope innerScope(inner);
            EXPECT_EQ(FullText(GSimpleException(kErrFileLocked)), std::string(kFourBytes) + ": File is locked");
            GExceptionContextScope copying(kMsgCopying, outer, inner);
            EXPECT_EQ(FullText(GSimpleException(kErrFileLocked)),
                      "Copying " + std::string(kDecomposed) + " to " + kFourBytes + ": File is locked");
        }
        EXPECT_EQ(FullText(GSimpleException(kErrInvalidPath)), std::string(kDecomposed) + ": Invalid path");
    }
    EXPECT_EQ(FullText(GSimpleException(kErrInvalidPath)), "Invalid path");
}

// "%1" is the first path and "%2" the second, in the message of the current language.
TEST_F(ExceptionTest, TwoPathScopeOrdersItsPathsInEveryLanguage)
{
    GStringTable* german = GGetOrCreateStringTable(GString("deDE"));
    ASSERT_NE(german, nullptr);
    german->Set(kMsgMoving, Text("%2 ist das Ziel von %1"));
    german->Set(kErrFileLocked, Text("Datei ist gesperrt"));
    const GPathName from("/old/Flows");
    const GPathName to("/new/Flows");
    GExceptionContextScope scope(kMsgMoving, from, to);
    EXPECT_EQ(FullText(GSimpleException(kErrFileLocked)), "Moving /old/Flows to /new/Flows: File is locked");
    ASSERT_TRUE(GSetLanguage(GString("deDE")));
    EXPECT_EQ(FullText(GSimpleException(kErrFileLocked)), "/new/Flows ist das Ziel von /old/Flows: Datei ist gesperrt");
}

// The path is read when the exception is made, not when the scope opened.
TEST_F(ExceptionTest, PathScopeShowsThePathAsItIsWhenTheExceptionIsMade)
{
    GPathName path("/a");
    GExceptionContextScope scope(path);
    path.SetPath(GString("/b/./c/"));
    GSimpleException e(kErrInvalidPath);
    path.SetPath(GString("/d"));
    EXPECT_EQ(FullText(e), "/b/c: Invalid path");
}

TEST_F(ExceptionTest, ContextShowsThePathAsItIsWhenTheExceptionIsMade)
{
    GString path = Text("/a");
    GExceptionContextScope scope(path);
    path = Text("/b");
    GSimpleException e(kErrInvalidPath);
    path = Text("/c");
    EXPECT_EQ(FullText(e), "/b: Invalid path");
}

TEST_F(ExceptionTest, EachThreadSeesOnlyItsOwnScopes)
{
    std::atomic<int> open{0};
    std::string texts[2];
    auto work = [&](int index, const char* pathText) {
        const GString path = Text(pathText);
        GExceptionContextScope scope(path);
        ++open;
        while (open.load() < 2)
            std::this_thread::yield();  // both scopes are open at once
        texts[index] = FullText(GSimpleException(kErrFileLocked));
        ++open;
        while (open.load() < 4)
            std::this_thread::yield();
    };
    std::thread first(work, 0, "/first");
    std::thread second(work, 1, "/second");
    first.join();
    second.join();
    EXPECT_EQ(texts[0], "/first: File is locked");
    EXPECT_EQ(texts[1], "/second: File is locked");
    EXPECT_EQ(FullText(GSimpleException(kErrFileLocked)), "File is locked");
}

TEST_F(ExceptionTest, CopyTakesTheContextInForceAtTheCopy)
{
    const GString first = Text("/first");
    const GString second = Text("/second");
    GSimpleException* original;
    {
        GExceptionContextScope scope(first);
        original = new GSimpleException(kErrInvalidPath);
    }
    GSimpleException outside(*original);
    EXPECT_EQ(FullText(outside), "Invalid path");
    EXPECT_EQ(outside.GetCode(), kErrInvalidPath);
    {
        GExceptionContextScope scope(second);
        EXPECT_EQ(FullText(GSimpleException(*original)), "/second: Invalid path");
    }
    EXPECT_EQ(FullText(*original), "/first: Invalid path");
    delete original;
}

TEST_F(ExceptionTest, MemoryExceptionNeverHasAContext)
{
    const GString path = Text("/tmp/x");
    GExceptionContextScope scope(path);
    try {
        throw GMemoryException();
    } catch (const std::bad_alloc& e) {
        EXPECT_STRNE(e.what(), "");
        const auto* asLibrary = dynamic_cast<const GException*>(&e);
        ASSERT_NE(asLibrary, nullptr);
        EXPECT_EQ(asLibrary->GetCode(), kErrOutOfMemory);
        EXPECT_EQ(FullText(*asLibrary), "Out of memory");
    }
    std::bad_alloc* viaStandardSide = new GMemoryException;
    delete viaStandardSide;  // the whole object goes
}

TEST_F(ExceptionTest, AbortAndUnknownCodes)
{
    GAbortException abort;
    EXPECT_EQ(abort.GetCode(), kErrCanceled);
    EXPECT_EQ(FullText(abort), "Action has been canceled");
    GSimpleException unknown(123456);
    EXPECT_EQ(unknown.GetCode(), 123456);
    EXPECT_EQ(FullText(unknown), "");
}

// The text may only borrow storage that its owner reuses: the exception keeps its own copy.
TEST_F(ExceptionTest, CustomExceptionShowsAndOwnsItsText)
{
    char storage[] = "Disk quota exceeded";
    GBuffer borrowed;
    borrowed.SetBorrowed(storage);
    const GString text(borrowed, GASCIIEncoding::GetInstance(), true);
    GCustomException e(kErrGeneral, text);
    GCustomException copy(e);
    std::memcpy(storage, "XXXX", 4);
    EXPECT_EQ(e.GetCode(), kErrGeneral);
    EXPECT_EQ(FullText(e), "Disk quota exceeded");
    EXPECT_EQ(FullText(copy), "Disk quota exceeded");
    const GString path = Text("/Users/ann");
    GExceptionContextScope scope(path);
    EXPECT_EQ(FullText(GCustomException(kErrGeneral, Text("Kein Platz"))), "/Users/ann: Kein Platz");
}

TEST_F(ExceptionTest, SystemExceptionShowsTheCLibraryText)
{
    for (int number : {ENOENT, EACCES, 99999}) {
        SCOPED_TRACE(number);
        PUNIXSystemException e(number);
        EXPECT_EQ(e.GetCode(), kErrUnixSystem);
        EXPECT_EQ(e.GetErrorNumber(), number);
        EXPECT_EQ(Utf8(e.GetMessageText()), SystemText(number));
        EXPECT_NE(Utf8(e.GetMessageText()), "A UNIX System Error has occurred");
    }
    const GString path = Text("/missing");
    GExceptionContextScope scope(path);
    EXPECT_EQ(FullText(PUNIXSystemException(ENOENT)), "/missing: " + SystemText(ENOENT));
}

// Any id of the tree missing in the current language sends the whole message to English.
TEST_F(ExceptionTest, RendersInTheCurrentLanguageWithEnglishFallback)
{
    GStringTable* french = GGetOrCreateStringTable(GString("frFR"));
    ASSERT_NE(french, nullptr);
    french->Set(kErrInvalidPath, Text("Chemin non valide"));
    french->Set(kMsgCopying, Text("Copie de %1 vers %2"));
    ASSERT_TRUE(GSetLanguage(GString("frFR")));

    const GString from = Text("/a");
    const GString to = Text("/b");
    GExceptionContextScope scope(kMsgCopying, from, to);
    GSimpleException translated(kErrInvalidPath);
    EXPECT_EQ(FullText(translated), "Copie de /a vers /b: Chemin non valide");
    EXPECT_EQ(Utf8(translated.GetMessageText()), "Chemin non valide");
    EXPECT_EQ(FullText(GSimpleException(kErrFileLocked)), "Copying /a to /b: File is locked");
}

struct MessageCase {
    int32_t id;
    const char* text;
};

TEST_F(ExceptionTest, MessageTableHoldsTheLibraryTexts)
{
    const MessageCase cases[] = {
        {kErrGeneral, "General Exception"},
        {kErrCannotWriteFile, "Could not write data to file"},
        {kErrDirectoryNotEmpty, "Directory is not empty (or: One or more files are open or File is busy )"},
        {kErrForkNotOpen, "A file reference number does not correspond to a fork opened with the FSOpenFork, "
                          "PBOpenForkSync , or PBOpenForkAsync functions"},
        {kMsgMoving, "Moving %1 to %2"},
        {kErrCreatedByAnotherUser, "The application could not open %1 because the file was created by another user. "
                                   "Please ask your Administrator to change the permissions for this file."},
        {kErrThreadNoResources, "System error, contact your System Administrator: \"The system lacked the necessary "
                                "resources to create another thread, or the system-imposed limit on the total number "
                                "of threads in a process would be exceeded.\""},
        {kErrThreadPermissionDenied,
         "System error, contact your System Administrator: \"Error creating thread: permission denied\""},
        {kErrRandomAlreadyInitialised, "Random generator already initialised"},
    };
    const GString english("enUS");
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.id);
        GString text;
        ASSERT_TRUE(GFindString(english, c.id, text));
        EXPECT_EQ(Utf8(text), c.text);
    }

    GString support;
    ASSERT_TRUE(GFindString(english, kErrFilesNotLocked, support));
    const std::string prefix = "Internal error. Files are not locked. Please contact Talmero Support (";
    const std::string supportText = Utf8(support);
    EXPECT_EQ(supportText.compare(0, prefix.size(), prefix), 0) << supportText;
    EXPECT_GT(supportText.size(), prefix.size() + 2);
    EXPECT_EQ(supportText.substr(supportText.size() - 2), ").");

    int count = 0;
    GString text;
    for (int32_t id = 2450; id < 40300; ++id) {
        if (id >= 7000 && id < 7300)
            continue;  // the file-type names, registered by their own start step
        count += GFindString(english, id, text) ? 1 : 0;
    }
    EXPECT_EQ(count, 141);
}

// The named codes and the message table hold the same ids, so neither can drift from the other.
TEST_F(ExceptionTest, ErrorCodeNamesMatchTheMessageTable)
{
    struct NamedCode {
        const char* name;
        int32_t id;
    };
    const NamedCode named[] = {
#define BRIVEL_NAMED_CODE(name, id) {#name, id},
        BRIVEL_ERROR_CODES(BRIVEL_NAMED_CODE)
#undef BRIVEL_NAMED_CODE
    };
    const GString english("enUS");
    std::set<int32_t> namedIds;
    GString text;
    for (const NamedCode& code : named) {
        EXPECT_TRUE(namedIds.insert(code.id).second) << code.name << " repeats id " << code.id;
        EXPECT_TRUE(GFindString(english, code.id, text)) << code.name << " = " << code.id << " has no message";
    }
    for (int32_t id = 2450; id < 40300; ++id) {
        if (id >= 7000 && id < 7300)
            continue;  // the file-type names, registered by their own start step
        if (GFindString(english, id, text)) {
            EXPECT_EQ(namedIds.count(id), 1u) << "message " << id << " has no name in GErrorCodes.h";
        }
    }
}

// Fills the address space of a child process, then makes an exception inside a scope whose path
// cannot be copied any more: the exception is still made, with no context at all.
TEST_F(ExceptionTest, CaptureThatRunsOutOfMemoryLeavesNoContext)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
    static std::atomic<bool> handlerSawCapture{false};
    auto child = [] {
        const GString path(std::string(100000, 'p').c_str());
        GExceptionContextScope scope(path);
        unsigned long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%lu", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        const rlim_t limit = rlim_t(pages) * 4096 + (64u << 20);
        const rlimit memoryLimit{limit, limit};
        if (pages == 0 || setrlimit(RLIMIT_AS, &memoryLimit) != 0)
            std::_Exit(9);
        struct Block {
            Block* next;
        };
        Block* blocks = nullptr;
        for (size_t size = size_t(1) << 20; size >= sizeof(Block); size /= 2) {
            while (void* p = std::malloc(size))
                blocks = new (p) Block{blocks};
        }
        std::set_new_handler([] {
            handlerSawCapture = GIsCapturingExceptionContext();
            throw std::bad_alloc();
        });
        int status = 0;
        try {
            GSimpleException e(kErrInvalidPath);
            std::set_new_handler(nullptr);
            while (blocks != nullptr) {
                Block* next = blocks->next;
                std::free(blocks);
                blocks = next;
            }
            if (!handlerSawCapture)
                status = 3;
            else if (FullText(e) != "Invalid path")
                status = 2;
        } catch (...) {
            status = 1;
        }
        std::_Exit(status);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
