#include "FileStreamTestSupport.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "GASCIIEncoding.h"
#include "GFileBase.h"
#include "GLibrary.h"
#include "GUTF8Encoding.h"
#include "GUnicodeEncoding.h"

namespace file_stream_test {

std::string Str(const GBuffer& bytes)
{
    return std::string(bytes.GetBytes(), size_t(bytes.GetLength()));
}

GBuffer Buf(const std::string& bytes)
{
    return GBuffer(bytes.data(), int32_t(bytes.size()));
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

uint32_t ModeOf(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0xFFFFFFFF;
}

int InChild(const std::function<int()>& body)
{
    const pid_t child = fork();
    if (child == 0) {
        int result = 99;
        try {
            result = body();
        } catch (...) {
        }
        _exit(result);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

FileHolder::FileHolder(const std::string& path, uint32_t mode)
{
    int opened[2];
    int release[2];
    if (pipe(opened) != 0 || pipe(release) != 0)
        return;
    child_ = fork();
    if (child_ == 0) {
        close(opened[0]);
        close(release[1]);
        char answer = '0';
        GFileBase<PUNIXFileImp> file(GPathName(path.c_str()), false);
        try {
            file.OpenOnce(mode);
            answer = '1';
        } catch (...) {
        }
        (void)!write(opened[1], &answer, 1);
        char end;
        while (read(release[0], &end, 1) > 0) {
        }
        _exit(0);
    }
    close(opened[1]);
    close(release[0]);
    release_ = release[1];
    char answer = '0';
    open_ = read(opened[0], &answer, 1) == 1 && answer == '1';
    close(opened[0]);
}

FileHolder::~FileHolder()
{
    if (release_ != -1)
        close(release_);
    if (child_ > 0)
        waitpid(child_, nullptr, 0);
}

void FileTest::SetUpTestSuite()
{
    ASSERT_TRUE(GLibraryInit());
    // A library whose start does not make the encodings yet: make the ones paths need.
    ownEncodings_ = GUTF8Encoding::GetInstance() == nullptr;
    if (ownEncodings_) {
        GBuildGlyphMaps();
        GASCIIEncoding::SetInstance(new GASCIIEncoding);
        GUnicodeEncoding::SetInstance(new GUnicodeEncoding);
        GUTF8Encoding::SetInstance(new GUTF8Encoding);
    }
}

void FileTest::TearDownTestSuite()
{
    if (ownEncodings_) {
        GUTF8Encoding::SetInstance(nullptr);
        GUnicodeEncoding::SetInstance(nullptr);
        GASCIIEncoding::SetInstance(nullptr);
        GFreeGlyphMaps();
    }
    GLibraryExit();
}

void FileTest::SetUp()
{
    char pattern[] = "/tmp/file-stream-test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
}

void FileTest::TearDown()
{
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

}  // namespace file_stream_test
