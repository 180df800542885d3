// Implements the inter-process lock as an owner word in a small shared-memory object. A waiter
// takes the lock over from a holder whose process no longer runs.

#include "PUNIXIPMutexImp.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/messages/GException.h"
#include "base/messages/GErrorCodes.h"
#include "GIPCName.h"
#include "GIPCProcessId.h"
#include "base/platform/GPlatformAnswers.h"
#include "base/platform/GProcessInfo.h"
#include "base/core/GStopwatch.h"

// The lock object's layout, shared with every program that uses the same names.
struct PUNIXIPMutexImp::LockObject {
    int32_t magic;        // kMagic once the creator has initialised the object; written last
    int32_t version;      // 1
    int32_t openCount;    // handles attached in all processes; changed under the bookkeeping lock
    int32_t owner;        // process id of the holder; 0 = free
    int32_t bookkeeping;  // process id of the process changing the open count; 0 = free
    int32_t reserved[15];
};

namespace {

constexpr int32_t kVersion = 1;
constexpr mode_t kObjectMode = 0777;  // peers of other users open the same objects

bool CompareAndSwap(int32_t expected, int32_t desired, int32_t* word)
{
    return __atomic_compare_exchange_n(word, &expected, desired, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}

int32_t Load(const int32_t* word)
{
    return __atomic_load_n(word, __ATOMIC_ACQUIRE);
}

void Store(int32_t* word, int32_t value)
{
    __atomic_store_n(word, value, __ATOMIC_RELEASE);
}

int32_t WholeSeconds(const GStopwatch& watch)
{
    return int32_t(watch.GetElapsed());
}

}  // namespace

PUNIXIPMutexImp::PUNIXIPMutexImp(const GBuffer& fullName)
{
    identifier_.Assign("/");
    identifier_.Append(fullName);
    CreateOrAttach(fullName);
}

PUNIXIPMutexImp::~PUNIXIPMutexImp()
{
    Close(false);
}

void PUNIXIPMutexImp::Fail(int32_t code)
{
    Close(false);
    throw GSimpleException(code);
}

void PUNIXIPMutexImp::CreateOrAttach(const GBuffer& fullName)
{
    if (fullName.IsEmpty() || !GIPCName::IsValidText(fullName.GetBytes(), fullName.GetLength()))
        Fail(kErrMutexInvalidName);
    if (identifier_.GetLength() > kMaxIdentifierLength)
        Fail(kErrMutexInvalidName);
    for (;;) {
        const bool created = OpenOrCreate();
        MapObject();
        if (created) {
            object_->openCount = 1;
            object_->owner = 0;
            object_->bookkeeping = 0;
            object_->version = kVersion;
            Store(&object_->magic, kMagic);
            return;
        }
        WaitForInitialisation();
        if (Load(&object_->version) != kVersion)
            Fail(kErrIPCUnknownVersion);
        WaitAndTake(&object_->bookkeeping);
        if (object_->openCount > 0) {
            ++object_->openCount;
            Store(&object_->bookkeeping, 0);
            return;
        }
        // The last handle is removing this object: start over with a fresh one. The name is
        // removed only while it still names this object; a fresh object made meanwhile under the
        // name must stay, or two processes would each take "the" lock on an object of their own.
        object_->openCount = 0;
        if (NameStillRefersToObject())
            shm_unlink(identifier_.GetCString());
        Store(&object_->bookkeeping, 0);
        munmap(object_, kObjectSize);
        object_ = nullptr;
        close(descriptor_);
        descriptor_ = -1;
    }
}

bool PUNIXIPMutexImp::OpenOrCreate()
{
    const char* identifier = identifier_.GetCString();
    descriptor_ = shm_open(identifier, O_RDWR, 0);
    if (descriptor_ >= 0)
        return false;
    descriptor_ = shm_open(identifier, O_RDWR | O_CREAT | O_EXCL, kObjectMode);
    if (descriptor_ < 0) {
        if (errno == EEXIST)
            descriptor_ = shm_open(identifier, O_RDWR, 0);
        if (descriptor_ < 0)
            Fail(kErrMutexCannotCreate);
        return false;
    }
    if (ftruncate(descriptor_, kObjectSize) != 0)
        Fail(kErrShmCannotResize);
    return true;
}

bool PUNIXIPMutexImp::NameStillRefersToObject() const
{
    const int named = shm_open(identifier_.GetCString(), O_RDONLY, 0);
    if (named < 0)
        return false;
    struct stat ours;
    struct stat theirs;
    const bool same = fstat(descriptor_, &ours) == 0 && fstat(named, &theirs) == 0 && ours.st_dev == theirs.st_dev &&
                      ours.st_ino == theirs.st_ino;
    close(named);
    return same;
}

void PUNIXIPMutexImp::MapObject()
{
    static_assert(sizeof(LockObject) == kObjectSize, "the lock object's layout is shared with peers");
    void* mapping = mmap(nullptr, kObjectSize, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor_, 0);
    if (mapping == MAP_FAILED)
        Fail(kErrShmCannotMap);
    object_ = static_cast<LockObject*>(mapping);
}

// The creator sizes the object after creating it, and touching bytes beyond an object's size
// faults; so the size is awaited as well as the magic.
void PUNIXIPMutexImp::WaitForInitialisation() const
{
    for (;;) {
        struct stat status;
        if (fstat(descriptor_, &status) == 0 && status.st_size >= kObjectSize && Load(&object_->magic) == kMagic)
            return;
        GSleepMilliseconds(1);
    }
}

void PUNIXIPMutexImp::Lock()
{
    WaitAndTake(&object_->owner);
}

void PUNIXIPMutexImp::Unlock()
{
    Store(&object_->owner, 0);
}

// A free owner word is taken at once. A held one is tried again every millisecond, and each time
// the count of elapsed whole seconds changes, a holder whose process no longer runs is replaced
// in one compare-and-swap.
void PUNIXIPMutexImp::WaitAndTake(int32_t* word)
{
    const int32_t own = GIPCOwnProcessId();
    if (CompareAndSwap(0, own, word))
        return;
    const GProcessInfo* processes = GProcessInfo::GetInstance();
    GStopwatch watch;  // only waiting needs the time
    watch.Restart();
    int32_t previous = WholeSeconds(watch);
    int32_t current = previous;
    for (;;) {
        int32_t expected = 0;
        if (current != previous) {
            const int32_t holder = Load(word);
            if (holder != 0 && !processes->IsProcessRunning(holder))
                expected = holder;
        }
        const bool taken = CompareAndSwap(expected, own, word);
        GSleepMilliseconds(1);
        previous = current;
        current = WholeSeconds(watch);
        if (taken)
            return;
    }
}

void PUNIXIPMutexImp::Close(bool bookkeepingHeld)
{
    if (object_) {
        if (Load(&object_->version) == kVersion) {
            if (!bookkeepingHeld)
                WaitAndTake(&object_->bookkeeping);
            if (object_->openCount < 2) {
                object_->openCount = 0;
                shm_unlink(identifier_.GetCString());
            } else {
                --object_->openCount;
            }
            Store(&object_->bookkeeping, 0);
        }
        munmap(object_, kObjectSize);
        object_ = nullptr;
    }
    if (descriptor_ >= 0) {
        close(descriptor_);
        descriptor_ = -1;
    }
}
