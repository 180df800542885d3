// Implements read-only resource files: a fork is read whole and its map checked when it is
// opened, and resources are handed out as handles to their bytes.

#include "ResourceFileCompat.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ResourceMapCompat.h"

namespace {

constexpr int64_t kMaxForkSize = int64_t(1) << 24;  // the largest a resource fork's offsets can span
constexpr ResFileRefNum kSystemFile = 0;
constexpr ResFileRefNum kLastFileNumber = 0x7FFF;

// A resource handed out: the handle is the address of `master`, which points at the bytes.
struct LoadedResource {
    std::string bytes;
    char* master = nullptr;
};

struct ResourceFile {
    std::string fork;
    std::vector<ResourceMapCompatEntry> entries;
    std::map<std::pair<ResType, int16_t>, std::unique_ptr<LoadedResource>> loaded;
};

std::mutex filesLock;
std::map<ResFileRefNum, std::unique_ptr<ResourceFile>> files;
ResFileRefNum current = kSystemFile;

OSErr ReadWholeFork(const FSRef* ref, UniCharCount forkNameLength, const UniChar* forkName, std::string& bytes)
{
    FSIORefNum fork = 0;
    OSErr result = FSOpenFork(ref, forkNameLength, forkName, fsRdPerm, &fork);
    if (result != 0)
        return result;
    int64_t size = 0;
    result = FSGetForkSize(fork, &size);
    if (result == 0 && (size <= 0 || size > kMaxForkSize))
        result = mapReadErr;
    if (result == 0) {
        bytes.resize(size_t(size));
        ByteCount actual = 0;
        result = FSReadFork(fork, fsFromStart, 0, bytes.size(), bytes.data(), &actual);
        if (result == 0 && actual != bytes.size())
            result = mapReadErr;
    }
    FSCloseFork(fork);
    return result;
}

// The lowest number not in use; kSystemFile when every one is.
ResFileRefNum FreeFileNumber()
{
    for (int number = 1; number <= kLastFileNumber; ++number) {
        if (files.find(ResFileRefNum(number)) == files.end())
            return ResFileRefNum(number);
    }
    return kSystemFile;
}

const ResourceMapCompatEntry* FindEntry(const ResourceFile& file, ResType type, int16_t id)
{
    for (const ResourceMapCompatEntry& entry : file.entries) {
        if (entry.type == type && entry.id == id)
            return &entry;
    }
    return nullptr;
}

}  // namespace

OSErr FSOpenResourceFile(const FSRef* ref, UniCharCount forkNameLength, const UniChar* forkName, int8_t permissions,
                         ResFileRefNum* refNum)
{
    if (refNum == nullptr || permissions != fsRdPerm)
        return paramErr;
    auto file = std::make_unique<ResourceFile>();
    OSErr result = ReadWholeFork(ref, forkNameLength, forkName, file->fork);
    if (result == 0) {
        result = ResourceMapCompatRead(reinterpret_cast<const uint8_t*>(file->fork.data()), file->fork.size(),
                                       file->entries);
    }
    if (result != 0)
        return result;
    const std::lock_guard<std::mutex> hold(filesLock);
    const ResFileRefNum number = FreeFileNumber();
    if (number == kSystemFile)
        return tmfoErr;
    files[number] = std::move(file);
    current = number;
    *refNum = number;
    return 0;
}

ResFileRefNum CurResFile()
{
    const std::lock_guard<std::mutex> hold(filesLock);
    return current;
}

void UseResFile(ResFileRefNum refNum)
{
    const std::lock_guard<std::mutex> hold(filesLock);
    if (refNum == kSystemFile || files.find(refNum) != files.end())
        current = refNum;
}

Handle GetResource(ResType type, int16_t id)
{
    const std::lock_guard<std::mutex> hold(filesLock);
    const auto found = files.find(current);
    if (found == files.end())
        return nullptr;
    ResourceFile& file = *found->second;
    std::unique_ptr<LoadedResource>& resource = file.loaded[{type, id}];
    if (!resource) {
        const ResourceMapCompatEntry* entry = FindEntry(file, type, id);
        if (entry == nullptr) {
            file.loaded.erase({type, id});
            return nullptr;
        }
        resource = std::make_unique<LoadedResource>();
        resource->bytes = file.fork.substr(entry->dataOffset, entry->dataLength);
        resource->master = resource->bytes.data();
    }
    return &resource->master;
}

Size GetHandleSize(Handle handle)
{
    const std::lock_guard<std::mutex> hold(filesLock);
    for (const auto& file : files) {
        for (const auto& resource : file.second->loaded) {
            if (&resource.second->master == handle)
                return Size(resource.second->bytes.size());
        }
    }
    return 0;
}

void HLock(Handle)
{
}

void HUnlock(Handle)
{
}

void ResourceFileCompatClose(ResFileRefNum refNum)
{
    const std::lock_guard<std::mutex> hold(filesLock);
    if (files.erase(refNum) != 0 && current == refNum)
        current = kSystemFile;
}

int ResourceFileCompatOpenCount()
{
    const std::lock_guard<std::mutex> hold(filesLock);
    return int(files.size());
}
