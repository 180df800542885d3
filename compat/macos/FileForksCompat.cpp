// Implements forks over a file's bytes and its user extended attributes: opening, reading and
// writing at positions, sizes, closing, and the kernel's copy between two data forks.

#include "FileForksCompat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/ustring.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "FileMetadataCompat.h"
#include "compat/posix/PosixIO.h"

namespace {

const char16_t kResourceForkName[] = u"RESOURCE_FORK";
constexpr size_t kResourceForkNameLength = sizeof kResourceForkName / sizeof(char16_t) - 1;
constexpr size_t kMaxAttributeSize = 65536;  // the kernel's limit for one attribute value
constexpr size_t kTransferChunk = size_t(1) << 30;

enum class ForkKind { Data, Attribute };

// One open fork. A data fork is a descriptor; any other fork is the attribute's bytes, stored when
// the fork is closed.
struct OpenFork {
    FSRef ref;
    std::string path;
    ForkKind kind = ForkKind::Data;
    std::string attribute;
    std::u16string name;
    int descriptor = -1;
    std::string bytes;
    int8_t permissions = 0;
    int64_t mark = 0;
};

std::mutex forksMutex;
std::map<FSIORefNum, std::shared_ptr<OpenFork>> openForks;
FSIORefNum lastRefNum = 0;

std::shared_ptr<OpenFork> FindFork(FSIORefNum refNum)
{
    std::lock_guard<std::mutex> lock(forksMutex);
    const auto found = openForks.find(refNum);
    return found == openForks.end() ? nullptr : found->second;
}

FSIORefNum AddFork(std::shared_ptr<OpenFork> fork)
{
    std::lock_guard<std::mutex> lock(forksMutex);
    do {
        lastRefNum = lastRefNum == INT32_MAX ? 1 : lastRefNum + 1;
    } while (openForks.count(lastRefNum) != 0);
    openForks[lastRefNum] = std::move(fork);
    return lastRefNum;
}

void SetName(HFSUniStr255* out, const std::u16string& name)
{
    if (out == nullptr)
        return;
    out->length = uint16_t(name.size());
    std::memcpy(out->unicode, name.data(), name.size() * sizeof(char16_t));
}

bool UnitsToUtf8(const std::u16string& units, std::string& utf8)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strToUTF8(nullptr, 0, &length, reinterpret_cast<const UChar*>(units.data()), int32_t(units.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return false;
    utf8.assign(size_t(length), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8(&utf8[0], length, nullptr, reinterpret_cast<const UChar*>(units.data()), int32_t(units.size()),
                &status);
    return U_SUCCESS(status) && utf8.find('\0') == std::string::npos;
}

bool Utf8ToUnits(const std::string& utf8, std::u16string& units)
{
    HFSUniStr255 name;
    if (FSCompatEncodeName(utf8, name) != 0)
        return false;
    units.assign(reinterpret_cast<const char16_t*>(name.unicode), name.length);
    return true;
}

struct ForkEntry {
    std::u16string name;
    std::string attribute;  // empty for the data fork
    int64_t size;
};

// The forks of the item in iteration order, at least up to the one at `wanted`. The data fork
// comes first, and finding it does not require reading the attributes.
OSErr ListForks(const std::string& path, size_t wanted, std::vector<ForkEntry>& forks)
{
    forks.clear();
    struct stat status;
    if (lstat(path.c_str(), &status) != 0)
        return FSCompatErrorFromErrno(errno);
    if (S_ISLNK(status.st_mode))
        return 0;
    if (S_ISREG(status.st_mode)) {
        forks.push_back(ForkEntry{std::u16string(), std::string(), int64_t(status.st_size)});
        if (wanted == 0)
            return 0;
    }
    std::vector<std::string> names;
    if (OSErr error = FSCompatListAttributes(path, false, names))
        return error;
    std::sort(names.begin(), names.end());
    std::string value;
    for (const std::string& attribute : names) {
        if (attribute == kFSCompatMetadataAttribute || FSCompatReadAttribute(path, false, attribute, value) != 0)
            continue;
        if (attribute == kFSCompatResourceForkAttribute) {
            if (!value.empty())
                forks.insert(forks.begin() + (forks.empty() || !forks[0].attribute.empty() ? 0 : 1),
                             ForkEntry{kResourceForkName, attribute, int64_t(value.size())});
            continue;
        }
        std::u16string units;
        if (Utf8ToUnits(attribute, units))  // a name that is not UTF-8 cannot be named in UTF-16
            forks.push_back(ForkEntry{units, attribute, int64_t(value.size())});
    }
    return 0;
}

OSErr ErrnoResult()
{
    return FSCompatErrorFromErrno(errno);
}

OSErr OpenDataFork(OpenFork& fork)
{
    const int access = fork.permissions == fsRdPerm ? O_RDONLY : (fork.permissions == fsWrPerm ? O_WRONLY : O_RDWR);
    fork.descriptor = open(fork.path.c_str(), access | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fork.descriptor < 0)
        return errno == ELOOP ? OSErr(errFSForkNotFound) : (errno == EISDIR ? OSErr(notAFileErr) : ErrnoResult());
    struct stat status;
    if (fstat(fork.descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fork.descriptor);
        fork.descriptor = -1;
        return S_ISDIR(status.st_mode) ? OSErr(notAFileErr) : OSErr(errFSForkNotFound);
    }
    return 0;  // O_NONBLOCK, which kept a FIFO from blocking the open, does nothing to a regular file
}

OSErr OpenAttributeFork(OpenFork& fork)
{
    struct stat status;
    if (lstat(fork.path.c_str(), &status) != 0)
        return ErrnoResult();
    if (S_ISLNK(status.st_mode))
        return errFSForkNotFound;
    const OSErr error = FSCompatReadAttribute(fork.path, false, fork.attribute, fork.bytes);
    if (error == errFSForkNotFound && (fork.permissions & fsWrPerm) != 0)
        return 0;  // made when the fork is closed
    return error;
}

int64_t ForkSize(const OpenFork& fork)
{
    if (fork.kind == ForkKind::Attribute)
        return int64_t(fork.bytes.size());
    struct stat status;
    return fstat(fork.descriptor, &status) == 0 ? int64_t(status.st_size) : 0;
}

OSErr Position(const OpenFork& fork, uint16_t mode, int64_t offset, int64_t& position)
{
    switch (mode & 3) {
    case fsAtMark:
        position = fork.mark;
        break;
    case fsFromStart:
        position = offset;
        break;
    case fsFromLEOF:
        position = ForkSize(fork) + offset;
        break;
    default:
        position = fork.mark + offset;
        break;
    }
    return position < 0 ? OSErr(posErr) : OSErr(0);
}

// Reads until the request is filled or the end of the fork; short reads of the system are retried.
OSErr ReadData(OpenFork& fork, int64_t position, ByteCount count, uint8_t* buffer, ByteCount& done)
{
    size_t got = 0;
    const int error = PosixIO::ReadFullyAt(fork.descriptor, buffer, count, off_t(position), got);
    done = ByteCount(got);
    return error == 0 ? OSErr(0) : FSCompatErrorFromErrno(error);
}

OSErr WriteData(OpenFork& fork, int64_t position, ByteCount count, const uint8_t* buffer, ByteCount& done)
{
    size_t put = 0;
    const int error = PosixIO::WriteAllAt(fork.descriptor, buffer, count, off_t(position), put);
    done = ByteCount(put);
    return error == 0 ? OSErr(0) : FSCompatErrorFromErrno(error);
}

bool KernelCannotTransfer(int error)
{
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EBADF ||
           error == ETXTBSY || error == EOVERFLOW;
}

}  // namespace

OSErr FSGetDataForkName(HFSUniStr255* dataForkName)
{
    if (dataForkName == nullptr)
        return paramErr;
    SetName(dataForkName, std::u16string());
    return 0;
}

OSErr FSGetResourceForkName(HFSUniStr255* resourceForkName)
{
    if (resourceForkName == nullptr)
        return paramErr;
    SetName(resourceForkName, kResourceForkName);
    return 0;
}

OSErr FSIterateForks(const FSRef* ref, CatPositionRec* forkIterator, HFSUniStr255* forkName, int64_t* forkSize,
                     uint64_t* forkPhysicalSize)
{
    const std::string* path = FSCompatPathOfRef(ref);
    if (forkIterator == nullptr)
        return paramErr;
    if (path == nullptr)
        return errFSBadFSRef;
    const size_t index = size_t(std::max(forkIterator->initialize, int32_t(0)));
    std::vector<ForkEntry> forks;
    if (OSErr error = ListForks(*path, index, forks))
        return error;
    if (index >= forks.size())
        return errFSNoMoreItems;
    ++forkIterator->initialize;
    SetName(forkName, forks[index].name);
    if (forkSize != nullptr)
        *forkSize = forks[index].size;
    if (forkPhysicalSize != nullptr)
        *forkPhysicalSize = uint64_t(forks[index].size);
    return 0;
}

OSErr FSOpenFork(const FSRef* ref, UniCharCount forkNameLength, const UniChar* forkName, int8_t permissions,
                 FSIORefNum* forkRefNum)
{
    const std::string* path = FSCompatPathOfRef(ref);
    if (forkRefNum == nullptr || (forkName == nullptr && forkNameLength != 0) || (permissions & fsRdWrPerm) == 0)
        return paramErr;
    if (path == nullptr)
        return errFSBadFSRef;
    auto fork = std::make_shared<OpenFork>();
    fork->ref = *ref;
    fork->path = *path;
    fork->permissions = int8_t(permissions & fsRdWrPerm);
    fork->name.assign(reinterpret_cast<const char16_t*>(forkName), forkNameLength);
    if (fork->name.empty()) {
        fork->kind = ForkKind::Data;
    } else if (fork->name == kResourceForkName) {
        fork->kind = ForkKind::Attribute;
        fork->attribute = kFSCompatResourceForkAttribute;
    } else {
        std::string utf8;
        if (!UnitsToUtf8(fork->name, utf8))
            return errFSBadForkName;
        if (utf8.compare(0, 5, "user.") != 0 || utf8 == kFSCompatMetadataAttribute)
            return errFSBadForkName;
        fork->kind = ForkKind::Attribute;
        fork->attribute = utf8;
    }
    if ((fork->permissions & fsWrPerm) != 0 && FSCompatIsLocked(*path, false))
        return permErr;
    const OSErr error = fork->kind == ForkKind::Data ? OpenDataFork(*fork) : OpenAttributeFork(*fork);
    if (error != 0)
        return error;
    *forkRefNum = AddFork(std::move(fork));
    return 0;
}

// What a read and a write check first: the fork, the buffer, the access and the position.
static OSErr BeginTransfer(FSIORefNum forkRefNum, uint16_t positionMode, int64_t positionOffset, ByteCount requestCount,
                           const void* buffer, ByteCount* actualCount, bool write, std::shared_ptr<OpenFork>& fork,
                           int64_t& position)
{
    if (actualCount != nullptr)
        *actualCount = 0;
    fork = FindFork(forkRefNum);
    if (fork == nullptr)
        return errFSBadForkRef;
    if (buffer == nullptr && requestCount != 0)
        return paramErr;
    if ((fork->permissions & (write ? fsWrPerm : fsRdPerm)) == 0)
        return write ? OSErr(wrPermErr) : OSErr(fnOpnErr);
    position = 0;
    return Position(*fork, positionMode, positionOffset, position);
}

// What a read and a write do last: the mark moves past the bytes done, and the caller learns their count.
static void EndTransfer(OpenFork& fork, int64_t position, ByteCount done, ByteCount* actualCount)
{
    fork.mark = position + int64_t(done);
    if (actualCount != nullptr)
        *actualCount = done;
}

OSErr FSReadFork(FSIORefNum forkRefNum, uint16_t positionMode, int64_t positionOffset, ByteCount requestCount,
                 void* buffer, ByteCount* actualCount)
{
    std::shared_ptr<OpenFork> fork;
    int64_t position = 0;
    if (OSErr error = BeginTransfer(forkRefNum, positionMode, positionOffset, requestCount, buffer, actualCount, false,
                                    fork, position))
        return error;
    ByteCount done = 0;
    if (fork->kind == ForkKind::Data) {
        if (OSErr error = ReadData(*fork, position, requestCount, static_cast<uint8_t*>(buffer), done))
            return error;
    } else if (uint64_t(position) < fork->bytes.size()) {
        done = std::min<ByteCount>(requestCount, ByteCount(fork->bytes.size() - size_t(position)));
        std::memcpy(buffer, fork->bytes.data() + position, done);
    }
    EndTransfer(*fork, position, done, actualCount);
    return done < requestCount ? OSErr(eofErr) : OSErr(0);
}

OSErr FSWriteFork(FSIORefNum forkRefNum, uint16_t positionMode, int64_t positionOffset, ByteCount requestCount,
                  const void* buffer, ByteCount* actualCount)
{
    std::shared_ptr<OpenFork> fork;
    int64_t position = 0;
    if (OSErr error = BeginTransfer(forkRefNum, positionMode, positionOffset, requestCount, buffer, actualCount, true,
                                    fork, position))
        return error;
    ByteCount done = 0;
    if (fork->kind == ForkKind::Data) {
        const OSErr error = WriteData(*fork, position, requestCount, static_cast<const uint8_t*>(buffer), done);
        EndTransfer(*fork, position, done, actualCount);
        return error;
    }
    if (uint64_t(position) + requestCount > kMaxAttributeSize)
        return errFSFileTooBig;
    if (fork->bytes.size() < size_t(position) + requestCount)
        fork->bytes.resize(size_t(position) + requestCount);
    std::memcpy(&fork->bytes[size_t(position)], buffer, requestCount);
    EndTransfer(*fork, position, requestCount, actualCount);
    return 0;
}

OSErr FSSetForkPosition(FSIORefNum forkRefNum, uint16_t positionMode, int64_t positionOffset)
{
    const std::shared_ptr<OpenFork> fork = FindFork(forkRefNum);
    if (fork == nullptr)
        return errFSBadForkRef;
    int64_t position = 0;
    if (OSErr error = Position(*fork, positionMode, positionOffset, position))
        return error;
    fork->mark = position;
    return 0;
}

OSErr FSGetForkSize(FSIORefNum forkRefNum, int64_t* forkSize)
{
    const std::shared_ptr<OpenFork> fork = FindFork(forkRefNum);
    if (fork == nullptr)
        return errFSBadForkRef;
    if (forkSize == nullptr)
        return paramErr;
    *forkSize = ForkSize(*fork);
    return 0;
}

OSErr FSCloseFork(FSIORefNum forkRefNum)
{
    std::shared_ptr<OpenFork> fork;
    {
        std::lock_guard<std::mutex> lock(forksMutex);
        const auto found = openForks.find(forkRefNum);
        if (found == openForks.end())
            return errFSBadForkRef;
        fork = found->second;
        openForks.erase(found);
    }
    if (fork->kind == ForkKind::Data) {
        const int error = PosixIO::CloseDescriptor(fork->descriptor);
        return error == 0 ? OSErr(0) : FSCompatErrorFromErrno(error);
    }
    if ((fork->permissions & fsWrPerm) == 0)
        return 0;
    return FSCompatWriteAttribute(fork->path, false, fork->attribute, fork->bytes);
}

OSErr FSGetForkCBInfo(FSIORefNum desiredRefNum, FSVolumeRefNum, int16_t* iterator, FSIORefNum* actualRefNum,
                      FSForkInfo* forkInfo, FSRef* ref, HFSUniStr255* outForkName)
{
    std::shared_ptr<OpenFork> fork;
    FSIORefNum refNum = desiredRefNum;
    {
        std::lock_guard<std::mutex> lock(forksMutex);
        if (desiredRefNum != 0) {
            const auto found = openForks.find(desiredRefNum);
            if (found == openForks.end())
                return errFSBadForkRef;
            fork = found->second;
        } else {
            if (iterator == nullptr)
                return paramErr;
            // The iterator is the index of the next fork in reference-number order.
            auto at = openForks.begin();
            for (int16_t skip = std::max<int16_t>(*iterator, 0); skip > 0 && at != openForks.end(); --skip)
                ++at;
            if (at == openForks.end())
                return errFSNoMoreItems;
            ++*iterator;
            refNum = at->first;
            fork = at->second;
        }
    }
    if (actualRefNum != nullptr)
        *actualRefNum = refNum;
    if (forkInfo != nullptr) {
        *forkInfo = FSForkInfo{};
        forkInfo->permissions = fork->permissions;
        forkInfo->currentPosition = uint64_t(fork->mark);
        forkInfo->logicalEOF = forkInfo->physicalEOF = uint64_t(ForkSize(*fork));
        forkInfo->process = uint64_t(getpid());
    }
    if (ref != nullptr)
        *ref = fork->ref;
    SetName(outForkName, fork->name);
    return 0;
}

OSErr FSCompatTransferForkData(FSIORefNum source, FSIORefNum destination, int64_t* transferred)
{
    bool reachedEnd = false;
    return FSCompatTransferForkDataToEnd(source, destination, transferred, &reachedEnd);
}

OSErr FSCompatTransferForkDataToEnd(FSIORefNum source, FSIORefNum destination, int64_t* transferred, bool* reachedEnd)
{
    if (transferred == nullptr || reachedEnd == nullptr)
        return paramErr;
    *transferred = 0;
    *reachedEnd = false;
    const std::shared_ptr<OpenFork> from = FindFork(source);
    const std::shared_ptr<OpenFork> to = FindFork(destination);
    if (from == nullptr || to == nullptr)
        return errFSBadForkRef;
    if (from->kind != ForkKind::Data || to->kind != ForkKind::Data || (from->permissions & fsRdPerm) == 0 ||
        (to->permissions & fsWrPerm) == 0)
        return 0;
    loff_t in = from->mark;
    loff_t out = to->mark;
    OSErr result = 0;
    for (;;) {
        const ssize_t moved = copy_file_range(from->descriptor, &in, to->descriptor, &out, kTransferChunk, 0);
        if (moved > 0 || (moved < 0 && errno == EINTR))
            continue;
        *reachedEnd = moved == 0;
        if (moved < 0 && !KernelCannotTransfer(errno))
            result = ErrnoResult();
        break;
    }
    *transferred = int64_t(in) - from->mark;
    from->mark = in;
    to->mark = out;
    return result;
}

FSIORefNum FSCompatAdoptDataFork(const FSRef& ref, int descriptor)
{
    auto fork = std::make_shared<OpenFork>();
    fork->ref = ref;
    fork->path = *FSCompatPathOfRef(&ref);
    fork->kind = ForkKind::Data;
    fork->descriptor = descriptor;
    fork->permissions = fsWrPerm;
    return AddFork(std::move(fork));
}

OSErr FSCompatSetDataForkMode(FSIORefNum forkRefNum, uint16_t mode)
{
    const std::shared_ptr<OpenFork> fork = FindFork(forkRefNum);
    if (fork == nullptr)
        return errFSBadForkRef;
    if (fork->kind != ForkKind::Data)
        return paramErr;
    if (fchmod(fork->descriptor, mode & 07777) == 0)
        return 0;
    return errno == EOPNOTSUPP || errno == ENOTSUP ? OSErr(0) : ErrnoResult();
}

bool FSCompatItemHasOpenFork(const FSRef* ref)
{
    std::lock_guard<std::mutex> lock(forksMutex);
    for (const auto& entry : openForks) {
        if (FSCompareFSRefs(&entry.second->ref, ref) == 0)
            return true;
    }
    return false;
}
