// Implements catalogue iterators: a folder's items read in batches, in the order the folder lists
// them, with their catalogue information and Finder flags.

#include "FileIteratorCompat.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "FileMetadataCompat.h"
#include "compat/posix/PosixIO.h"

struct OpaqueFSIterator {
    DIR* folder = nullptr;
    std::string path;
};

namespace {

constexpr FSCatalogInfoBitmap kBulkInfo = kFSCatInfoNodeFlags | kFSCatInfoFinderInfo;
constexpr size_t kFinderFlagsOffset = 8;  // in a file's and a folder's Finder information alike

bool IsDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Only the stored record is read: the batch has no use for the resource fork's size.
void FillInfo(const std::string& path, bool isFolder, bool isLink, FSCatalogInfoBitmap which, FSCatalogInfo& info)
{
    FSCompatMetadata metadata;
    std::string record;
    if (FSCompatReadAttribute(path, isLink, kFSCompatMetadataAttribute, record) == 0)
        FSCompatDecodeMetadata(record, isFolder, metadata);
    if (which & kFSCatInfoNodeFlags)
        info.nodeFlags = uint16_t((isFolder ? kFSNodeIsDirectoryMask : 0) | (metadata.locked ? kFSNodeLockedMask : 0));
    if (which & kFSCatInfoFinderInfo) {
        std::memcpy(info.finderInfo, metadata.finderInfo, sizeof info.finderInfo);
        if (isLink) {
            uint16_t flags = 0;  // host byte order, as the catalogue form keeps every field
            std::memcpy(&flags, info.finderInfo + kFinderFlagsOffset, sizeof flags);
            flags |= kCompatIsAliasFlag;
            std::memcpy(info.finderInfo + kFinderFlagsOffset, &flags, sizeof flags);
        }
    }
}

}  // namespace

OSErr FSOpenIterator(const FSRef* container, FSIteratorFlags iteratorFlags, FSIterator* iterator)
{
    if (iterator == nullptr)
        return paramErr;
    *iterator = nullptr;
    if (iteratorFlags != kFSIterateFlat)
        return errFSBadIteratorFlags;
    const std::string* path = FSCompatPathOfRef(container);
    if (path == nullptr)
        return errFSBadFSRef;
    const int fd = open(path->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return FSCompatErrorFromErrno(errno == ELOOP ? ENOTDIR : errno);
    // The folder opened must be the item the reference names, not one put at its path since.
    FSRef opened;
    if (FSCompatMakeRef(*path, &opened) != 0 || FSCompareFSRefs(container, &opened) != 0) {
        close(fd);
        return fnfErr;
    }
    DIR* folder = fdopendir(fd);
    if (folder == nullptr) {
        const int error = errno;
        close(fd);
        return FSCompatErrorFromErrno(error);
    }
    *iterator = new OpaqueFSIterator{folder, *path};
    return 0;
}

OSErr FSCloseIterator(FSIterator iterator)
{
    if (iterator == nullptr)
        return errFSBadIterator;
    closedir(iterator->folder);
    delete iterator;
    return 0;
}

OSErr FSGetCatalogInfoBulk(FSIterator iterator, ItemCount maximumObjects, ItemCount* actualObjects,
                           Boolean* containerChanged, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfos,
                           FSRef* refs, FSSpec* specs, HFSUniStr255* names)
{
    if (iterator == nullptr)
        return errFSBadIterator;
    if (actualObjects == nullptr || specs != nullptr || (catalogInfos == nullptr && whichInfo != 0))
        return paramErr;
    if ((whichInfo & ~kBulkInfo) != 0)
        return errFSBadInfoBitmap;
    *actualObjects = 0;
    if (containerChanged != nullptr)
        *containerChanged = false;
    while (*actualObjects < maximumObjects) {
        errno = 0;
        const struct dirent* entry = readdir(iterator->folder);
        if (entry == nullptr)
            return errno != 0 ? FSCompatErrorFromErrno(errno) : OSErr(errFSNoMoreItems);
        if (IsDotOrDotDot(entry->d_name))
            continue;
        const std::string path = PosixIO::JoinPath(iterator->path, entry->d_name);
        FSRef ref;
        if (OSErr error = FSCompatMakeRef(path, &ref)) {
            if (error == fnfErr)
                continue;  // removed since it was listed
            return error;
        }
        const size_t index = *actualObjects;
        if (names != nullptr) {
            if (OSErr error = FSCompatNameFromPosix(entry->d_name, names[index]))
                return error;
        }
        if (whichInfo != 0) {
            unsigned char type = entry->d_type;
            if (type == DT_UNKNOWN) {
                struct stat status;
                if (lstat(path.c_str(), &status) != 0)
                    return FSCompatErrorFromErrno(errno);
                type = S_ISDIR(status.st_mode) ? DT_DIR : (S_ISLNK(status.st_mode) ? DT_LNK : DT_REG);
            }
            FillInfo(path, type == DT_DIR, type == DT_LNK, whichInfo, catalogInfos[index]);
        }
        if (refs != nullptr)
            refs[index] = ref;
        ++*actualObjects;
    }
    return 0;
}
