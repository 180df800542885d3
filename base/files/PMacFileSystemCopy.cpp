// Copying files: every fork, the Finder codes and flags, and for copies into a folder the dates
// and the permission mode. A copy is made under a temporary name beside its destination and takes
// the destination's name only once it is complete, so an existing file is replaced in one step and
// a failed copy leaves nothing behind.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "compat/macos/FileForksCompat.h"
#include "compat/macos/FileItemsCompat.h"
#include "base/core/GBuffer.h"
#include "base/messages/GDateTime.h"
#include "base/messages/GException.h"
#include "base/messages/GExceptionContext.h"
#include "GFileType.h"
#include "GPathName.h"
#include "GPathText.h"
#include "base/core/GTrace.h"
#include "PMacFileSystem.h"
#include "PMacFileSystemSupport.h"
#include "base/streams/PUNIXFileItems.h"
#include "base/messages/PUNIXSystemException.h"
#include "compat/posix/PosixIO.h"

using namespace PMacFileSystemSupport;

namespace {

constexpr int32_t kForkBufferSize = 131072;
constexpr int kTemporaryNameTries = 100;
constexpr size_t kTemporaryTagLength = 8;

// A hidden name of our own that no user item is likely to bear. It is plain ASCII, so each byte
// is one UTF-16 unit.
std::u16string TemporaryName()
{
    const std::string name = PosixIO::RandomHiddenName(".copy-", kTemporaryTagLength);
    return std::u16string(name.begin(), name.end());
}

// The data fork of a new file, open for writing from its making until it is filled; closed at the
// end of the scope unless closed before.
class NewDataFork {
public:
    NewDataFork() = default;
    NewDataFork(const NewDataFork&) = delete;
    NewDataFork& operator=(const NewDataFork&) = delete;
    ~NewDataFork() { CloseQuietly(); }

    void Adopt(FSIORefNum refNum)
    {
        refNum_ = refNum;
        open_ = true;
    }
    bool IsOpen() const { return open_; }
    FSIORefNum RefNum() const { return refNum_; }
    void Close()
    {
        if (!open_)
            return;
        open_ = false;
        PMacThrowIfError(FSCloseFork(refNum_));
    }
    void CloseQuietly()
    {
        if (open_)
            FSCloseFork(refNum_);
        open_ = false;
    }

private:
    FSIORefNum refNum_ = 0;
    bool open_ = false;
};

// Creates a new item under a fresh temporary name in the folder: an empty file (whose data fork
// `dataFork` keeps open), or a link with the text. Made exclusively: an item that is there already
// is never taken over. `temporary` names it and, when held by the caller, keeps its reference.
void MakeTemporarySibling(const GPathName& folder, const std::string* linkText, GPathName& temporary,
                          NewDataFork* dataFork)
{
    const FSRef* folderRef = folder.GetFileRef();
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
        const std::u16string name = TemporaryName();
        const auto* units = reinterpret_cast<const UniChar*>(name.data());
        temporary = GPathName(folder, GPathName(GPathTextOf(name)));
        FSRef made;
        if (linkText != nullptr) {
            if (symlink(linkText->c_str(), PUNIXPathBytes(temporary).c_str()) != 0) {
                if (errno == EEXIST)
                    continue;
                throw PUNIXSystemException(errno);
            }
            PMacThrowIfError(FSMakeFSRefUnicode(folderRef, name.size(), units, kTextEncodingUnknown, &made));
        } else {
            FSIORefNum refNum = 0;
            const int16_t result = FSCompatCreateFileWithDataFork(folderRef, name.size(), units, &made, &refNum);
            if (result == dupFNErr)
                continue;
            PMacThrowIfError(result);
            dataFork->Adopt(refNum);
        }
        CacheNewRef(temporary, made);
        return;
    }
    throw GSimpleException(kErrDuplicateName);
}

// Removes the temporary item as a best effort: the copy's own failure is the one reported, and a
// temporary item that cannot be removed is only traced.
void RemoveQuietly(const GPathName& temporary)
{
    try {
        if (unlink(PUNIXPathBytes(temporary).c_str()) != 0 && errno != ENOENT)
            GTraceIgnoredFailure("removing a copy's temporary item", errno);
    } catch (const GException& e) {
        GTraceIgnoredFailure("removing a copy's temporary item", e.GetCode());
    }
}

// Gives the finished copy the destination's name. It goes over an existing file only when the
// copy is meant to replace that file.
void PutInPlace(const GPathName& temporary, const GPathName& destination, bool replace)
{
    const std::u16string name = FileManagerName(destination.GetName());
    const auto* units = reinterpret_cast<const UniChar*>(name.data());
    FSRef* ref = temporary.GetFileRef();
    // No copy carries the locked flag, so the temporary copy is never locked and the rename need
    // not check for the lock first.
    PMacThrowIfError(replace ? FSCompatRenameReplacing(ref, name.size(), units, nullptr)
                             : FSCompatRenameUnlocked(ref, name.size(), units, nullptr));
    destination.ResetFileRef();
}

// Makes the copy under a temporary name in the destination's folder (fill gives it its content; a
// file's data fork is open for it and closed after it), then puts it in place; on any failure the
// temporary item is removed and the destination is untouched. The folder exists and is held by the
// caller.
template <class Fill>
void CopyThroughTemporary(const GPathName& folder, const GPathName& destination, bool replace,
                          const std::string* linkText, Fill fill)
{
    GPathName temporary;
    PMacFileRefScope holdTemporary(temporary);
    NewDataFork dataFork;
    MakeTemporarySibling(folder, linkText, temporary, &dataFork);
    try {
        fill(temporary, dataFork);
        dataFork.Close();
        PutInPlace(temporary, destination, replace);
    } catch (...) {
        dataFork.CloseQuietly();
        RemoveQuietly(temporary);
        throw;
    }
}

// Whether a file, or a link that does not lead to a folder, is at the destination. It is looked up
// in one step from the folder the caller holds. Throws kErrDuplicateName when one is there and is
// not to be replaced.
bool FileIsThere(const GPathName& folder, const GPathName& destination, bool replaceExisting)
{
    const std::u16string name = FileManagerName(destination.GetName());
    FSRef ref;
    const int16_t result = FSMakeFSRefUnicode(
        folder.GetFileRef(), name.size(), reinterpret_cast<const UniChar*>(name.data()), kTextEncodingUnknown, &ref);
    if (result == fnfErr)
        return false;
    if (result == 0)
        CacheNewRef(destination, ref);
    const bool exists = PMacFileSystem::IsFile(destination);
    if (exists && !replaceExisting)
        throw GSimpleException(kErrDuplicateName);
    return exists;
}

// The source's catalogue information that its copy takes over, read once.
struct SourceInfo {
    FSCatalogInfo catalog{};
    GFileType* type = nullptr;
};

void ReadSourceInfo(const GPathName& source, FSCatalogInfoBitmap which, SourceInfo& info)
{
    GExceptionContextScope context(source.GetText());
    const int16_t result = GetCatalogInfo(source, which | kFSCatInfoFinderInfo, info.catalog);
    if (result != 0 && result != fnfErr)
        PMacThrowIfError(result);
    // A missing source gets the record of its extension; copying its forks then reports it missing.
    info.type = FileTypeForCodes(source.GetExtension(), result == 0 ? info.catalog.finderInfo : nullptr);
}

// The Finder information of a new copy: the record's type and creator codes, and those of the
// source's Finder flags that the mask selects.
void SetCopiedFinderInfo(const SourceInfo& source, uint16_t mask, FSCatalogInfo& copy)
{
    std::memset(copy.finderInfo, 0, sizeof copy.finderInfo);
    const uint32_t codes[2] = {source.type->GetTypeCode(), source.type->GetCreatorCode()};
    std::memcpy(copy.finderInfo, codes, sizeof codes);
    SetFinderFlags(copy, uint16_t(FinderFlagsOf(source.catalog) & mask));
}

UTCDateTime WholeSeconds(UTCDateTime date)
{
    date.fraction = 0;
    return date;
}

// Returns the first result that is not zero, in the order given.
int16_t FirstError(std::initializer_list<int16_t> results)
{
    for (int16_t result : results) {
        if (result != 0)
            return result;
    }
    return 0;
}

// Copies every fork; `shown` is the destination named in the exception context. The destination's
// data fork is written through `destinationData` when that is open (it stays open).
void CopyForksShown(const GPathName& source, const GPathName& destination, const GPathName& shown,
                    const NewDataFork* destinationData = nullptr)
{
    GExceptionContextScope context(kMsgCopying, source.GetText(), shown.GetText());
    PMacFileRefScope holdSource(source);
    PMacFileRefScope holdDestination(destination);
    const FSRef* from = source.GetFileRef();
    const FSRef* to = destination.GetFileRef();
    CatPositionRec iterator{};
    for (;;) {
        HFSUniStr255 name;
        const int16_t next = FSIterateForks(from, &iterator, &name, nullptr, nullptr);
        if (next == errFSNoMoreItems)
            return;
        PMacThrowIfError(next);
        FSIORefNum sourceFork = 0;
        const int16_t openSource = FSOpenFork(from, name.length, name.unicode, fsRdPerm, &sourceFork);
        if (openSource == eofErr)
            continue;
        PMacThrowIfError(openSource);
        const bool keptOpen = name.length == 0 && destinationData != nullptr && destinationData->IsOpen();
        FSIORefNum destinationFork = keptOpen ? destinationData->RefNum() : 0;
        const int16_t openDestination =
            keptOpen ? int16_t(0) : FSOpenFork(to, name.length, name.unicode, fsWrPerm, &destinationFork);
        int16_t copied = 0;
        int16_t closeDestination = 0;
        if (openDestination == 0) {
            copied = PMacFileSystem::CopyForkData(sourceFork, destinationFork);
            if (!keptOpen)
                closeDestination = FSCloseFork(destinationFork);
        }
        const int16_t closeSource = FSCloseFork(sourceFork);
        PMacThrowIfError(FirstError({openDestination, copied, closeDestination, closeSource}));
    }
}

}  // namespace

namespace PMacFileSystem {

void CopyFile(const GPathName& source, const GPathName& destination, bool replaceExisting, bool resolveAliases)
{
    GExceptionContextScope context(kMsgCopying, source.GetText(), destination.GetText());
    PMacFileRefScope holdSource(source);
    GPathName target = destination;
    if (resolveAliases && IsFile(target))
        target = GetAliasTarget(target);  // a link there is replaced through its target
    PMacFileRefScope holdTarget(target);
    GPathName folder;
    PMacFileRefScope holdFolder(folder);
    ParentForNewItem(target, folder);
    const bool exists = FileIsThere(folder, target, replaceExisting);

    GPathName from = source;
    uint16_t mask = kCopiedFinderFlags;
    std::string linkText;
    bool isLink = false;
    if (resolveAliases) {
        from = GetAliasTarget(source);
    } else if (IsAlias(source)) {
        mask = kCopiedAliasFinderFlags;
        isLink = ReadLinkBytes(source, linkText);  // kept byte for byte
    }
    if (isLink) {
        CopyThroughTemporary(folder, target, exists, &linkText, [](const GPathName&, NewDataFork&) {});
        return;
    }
    PMacFileRefScope holdFrom(from);
    SourceInfo info;
    ReadSourceInfo(from, kFSCatInfoPermissions, info);
    CopyThroughTemporary(folder, target, exists, nullptr, [&](const GPathName& temporary, NewDataFork& data) {
        CopyForksShown(from, temporary, target, &data);
        FSCatalogInfo copy;
        SetCopiedFinderInfo(info, mask, copy);
        WriteCatalogInfo(temporary, kFSCatInfoFinderInfo, copy);
        // The mode of a new file, once the copy is complete; others get no access the source denies them.
        const uint16_t others = uint16_t(info.catalog.permissions.mode | 0700);
        PMacThrowIfError(FSCompatSetDataForkMode(data.RefNum(), uint16_t(FSCompatNewItemMode(false) & others)));
    });
}

void CopyFileToFolder(const GPathName& source, const GPathName& folder, GPathName& destination, bool replaceExisting,
                      bool resolveSource)
{
    GExceptionContextScope context(kMsgCopying, source.GetText(), folder.GetText());
    GPathName item;
    PMacFileRefScope holdItem(item);
    if (resolveSource)
        PMacThrowIfError(ResolveAliasFile(source, item, nullptr));
    else
        item = source;
    // The folder with its links resolved; a missing one is made. Only a folder that is really
    // missing is made: any other failure to look at it (a loop of links, a name too long, no
    // access) is reported as it is.
    GPathName into;
    PMacFileRefScope holdInto(into);
    {
        PMacFileRefScope holdFolder(folder);
        if (IsFolder(folder) || IsAlias(folder)) {
            ResolveAlias(folder, into);
        } else {
            CreateFolder(folder);
            into = folder;
        }
    }
    const GPathName target(into, GPathName(source.GetName()));
    destination = target;
    PMacFileRefScope holdTarget(target);
    const bool exists = FileIsThere(into, target, replaceExisting);

    SourceInfo info;
    ReadSourceInfo(item, kFSCatInfoCreateDate | kFSCatInfoContentMod | kFSCatInfoPermissions, info);
    CopyThroughTemporary(into, target, exists, nullptr, [&](const GPathName& temporary, NewDataFork& data) {
        CopyForksShown(item, temporary, target, &data);
        // The dates are set after the forks, so that copying the forks cannot change them again.
        // They are copied in whole seconds.
        FSCatalogInfo copy;
        SetCopiedFinderInfo(info, kCopiedFinderFlags, copy);
        copy.createDate = WholeSeconds(info.catalog.createDate);
        copy.contentModDate = WholeSeconds(info.catalog.contentModDate);
        WriteCatalogInfo(temporary, kFSCatInfoFinderInfo | kFSCatInfoCreateDate | kFSCatInfoContentMod, copy);
        // A link's own mode (0777) is not a file mode, so the copy of a link keeps the mode it was
        // made with. Other modes are set through the open data fork, so that no link is followed,
        // and after the metadata record: a read-only mode would keep an owner who is not root from
        // writing the record.
        if (!S_ISLNK(info.catalog.permissions.mode))
            PMacThrowIfError(FSCompatSetDataForkMode(data.RefNum(), info.catalog.permissions.mode));
    });
}

void CopyForks(const GPathName& source, const GPathName& destination)
{
    CopyForksShown(source, destination, destination);
}

int16_t CopyForkData(FSIORefNum source, FSIORefNum destination)
{
    if (int16_t result = FSSetForkPosition(source, fsFromStart, 0))
        return result;
    if (int16_t result = FSSetForkPosition(destination, fsFromStart, 0))
        return result;
    // The kernel moves what it can; reading and writing go on from where it stopped.
    int64_t offset = 0;
    bool reachedEnd = false;
    if (int16_t result = FSCompatTransferForkDataToEnd(source, destination, &offset, &reachedEnd))
        return result;
    if (reachedEnd)
        return 0;  // the kernel read up to the end, so another read would only find the end again
    GBuffer buffer;
    buffer.SetLength(kForkBufferSize);
    for (;;) {
        ByteCount read = 0;
        const int16_t readResult =
            FSReadFork(source, fsFromStart, offset, ByteCount(kForkBufferSize), buffer.GetData(), &read);
        if (readResult != 0 && readResult != eofErr)
            return readResult;
        if (read == 0)
            return 0;  // only a read of nothing marks the end; a short read does not
        ByteCount written = 0;
        if (int16_t result = FSWriteFork(destination, fsAtMark, 0, read, buffer.GetBytes(), &written))
            return result;
        offset += int64_t(read);
    }
}

void CreateSymbolicLink(const GPathName& link, const GPathName& target)
{
    GExceptionContextScope context(kMsgCreatingAlias, link.GetText(), target.GetText());
    if (IsFile(link))
        throw GSimpleException(kErrDuplicateName);
    if (symlink(PUNIXPathBytes(target).c_str(), PUNIXPathBytes(link).c_str()) != 0)
        throw PUNIXSystemException(errno);
    link.ResetFileRef();
}

void CopyFinderFlags(const GPathName& source, const GPathName& destination, uint16_t mask)
{
    PMacFileRefScope holdSource(source);
    PMacFileRefScope holdDestination(destination);
    FSCatalogInfo from;
    FSCatalogInfo to;
    if (GetCatalogInfo(source, kFSCatInfoFinderInfo, from) != 0 ||
        GetCatalogInfo(destination, kFSCatInfoFinderInfo, to) != 0)
        return;  // best effort
    const uint16_t flags = uint16_t((FinderFlagsOf(to) & ~mask) | (FinderFlagsOf(from) & mask));
    if (flags == FinderFlagsOf(to))
        return;
    SetFinderFlags(to, flags);
    GExceptionContextScope context(destination.GetText());
    WriteCatalogInfo(destination, kFSCatInfoFinderInfo, to);
}

void SetMode(const GPathName& path, uint16_t mode)
{
    GExceptionContextScope context(path.GetText());
    PMacFileRefScope hold(path);
    FSCatalogInfo info;
    ReadCatalogInfo(path, kFSCatInfoPermissions, info);
    const uint16_t newMode = uint16_t(mode | (info.permissions.mode & 0xFE00));
    if (newMode == info.permissions.mode)
        return;
    info.permissions.mode = newMode;
    WriteCatalogInfo(path, kFSCatInfoPermissions, info);
}

}  // namespace PMacFileSystem
