#include "IPCTestSupport.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "base/core/GLibrary.h"

namespace ipc_test {

namespace {

// The library started once for the whole program: its start makes the process information, the
// encodings and the name table.
class IPCEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(GLibraryInit()); }
    void TearDown() override { GLibraryExit(); }
};

::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new IPCEnvironment);

}  // namespace

GBuffer Payload(const std::string& text)
{
    return GBuffer(text.data(), int32_t(text.size()));
}

std::string Text(const GBuffer& bytes)
{
    return std::string(bytes.GetBytes() ? bytes.GetBytes() : "", size_t(bytes.GetLength()));
}

GBuffer LockIdentifier(const GBuffer& name)
{
    GBuffer identifier("/TmrShL");
    identifier.Append(name);
    return identifier;
}

GBuffer UniqueName(const char* tag)
{
    GBuffer name("T");
    name.Append(GBuffer(int32_t(getpid())));
    name.Append(tag);
    return name;
}

Gate::Gate()
{
    if (pipe(fds_) != 0)
        fds_[0] = fds_[1] = -1;
}

Gate::~Gate()
{
    close(fds_[0]);
    close(fds_[1]);
}

void Gate::Open()
{
    const char byte = 1;
    (void)!write(fds_[1], &byte, 1);
}

void Gate::Wait()
{
    char byte;
    (void)!read(fds_[0], &byte, 1);
}

void* SharedBytes(size_t size)
{
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

std::vector<uint8_t> ObjectBytes(const GBuffer& identifier)
{
    std::vector<uint8_t> bytes;
    const int fd = shm_open(identifier.GetCString(), O_RDONLY, 0);
    if (fd < 0)
        return bytes;
    struct stat status;
    if (fstat(fd, &status) == 0 && status.st_size > 0) {
        bytes.resize(size_t(status.st_size));
        if (pread(fd, bytes.data(), bytes.size(), 0) != ssize_t(bytes.size()))
            bytes.clear();
    }
    close(fd);
    return bytes;
}

bool ObjectExists(const GBuffer& identifier)
{
    const int fd = shm_open(identifier.GetCString(), O_RDONLY, 0);
    if (fd >= 0)
        close(fd);
    return fd >= 0;
}

int32_t WordAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    int32_t word = 0;
    if (offset + 4 <= bytes.size())
        std::memcpy(&word, bytes.data() + offset, 4);
    return word;
}

void PatchObject(const GBuffer& identifier, size_t offset, const std::vector<int32_t>& words)
{
    const int fd = shm_open(identifier.GetCString(), O_RDWR, 0);
    ASSERT_GE(fd, 0);
    const ssize_t size = ssize_t(words.size() * 4);
    EXPECT_EQ(pwrite(fd, words.data(), size_t(size), off_t(offset)), size);
    close(fd);
}

void RemoveObject(const GBuffer& identifier)
{
    shm_unlink(identifier.GetCString());
}

MachineWideLock::MachineWideLock()
{
    fd_ = open("/tmp/brivel-ipc-tests.lock", O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ >= 0)
        flock(fd_, LOCK_EX);
}

MachineWideLock::~MachineWideLock()
{
    if (fd_ >= 0)
        close(fd_);
}

}  // namespace ipc_test
