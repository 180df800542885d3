// Copying files: every fork, the Finder codes and flags, and for copies into a folder the dates
// and the permission mode. A copy is made under a temporary name beside its destination and takes
// the destination's name only once it is complete, so an existing file is replaced in one step and
// a failed copy leaves nothing behind.

#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>

#include "FileForksCompat.h"
#include "FileItemsCompat.h"
#include "GBuffer.h"
#include "GDateTime.h"
#include "GException.h"
#include "GExceptionContext.h"
#include "GFileType.h"
#include "GPathName.h"
#include "GPathText.h"
#include "PMacFileSystem.h"
#include "PMacFileSystemSupport.h"
#include "PUNIXFileItems.h"
#include "PUNIXSystemException.h"

using namespace PMacFileSystemSupport;

namespace {

constexpr int32_t kForkBufferSize = 131072;
constexpr TextEncoding kRenameEncodingHint = 0x100;
constexpr int kTemporaryNameTries = 100;
constexpr size_t kTemporaryTagLength = 8;
const char kTemporaryTagCharacters[] = "abcdefghijklmnopqrstuvwxyz0123456789";

// A hidden name of our own that no user item is likely to bear.
std::u16string TemporaryName()
{
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof kTemporaryTagCharacters - 2);
    std::u16string name = u".copy-";
    for (size_t i = 0; i < kTemporaryTagLength; ++i)
        name += char16_t(kTemporaryTagCharacters[pick(generator)]);
    return name;
}

// A new item under a fresh temporary name in the folder: an empty file, or a link with the text.
// Made exclusively: an item that is there already is never taken over.
GPathName MakeTemporarySibling(const GPathName& folder, const std::string* linkText)
{
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
        const std::u16string name = TemporaryName();
        GPathName temporary(folder, GPathName(GPathTextOf(name)));
        if (linkText != nullptr) {
            if (symlink(linkText->c_str(), PUNIXPathBytes(temporary).c_str()) == 0)
                return temporary;
            if (errno != EEXIST)
                throw PUNIXSystemException(errno);
            continue;
        }
        const int16_t result = FSCreateFileUnicode(folder.GetFileRef(), name.size(),
                                                   reinterpret_cast<const UniChar*>(name.data()), kFSCatInfoNone,
                                                   nullptr, nullptr, nullptr);
        if (result == 0)
            return temporary;
        if (result != dupFNErr)
            PMacThrowIfError(result);
    }
    throw GSimpleException(kAlreadyExists);
}

void RemoveQuietly(const GPathName& temporary)
{
    try {
        unlink(PUNIXPathBytes(temporary).c_str());
    } catch (const GException&) {
    }
}

// Gives the finished copy the destination's name: over an existing file only when it replaces one.
void PutInPlace(const GPathName& temporary, const GPathName& destination, bool replace)
{
    const std::u16string name = FileManagerName(destination.GetName());
    const auto* units = reinterpret_cast<const UniChar*>(name.data());
    FSRef* ref = temporary.GetFileRef();
    PMacThrowIfError(replace ? FSCompatRenameReplacing(ref, name.size(), units, nullptr)
                             : FSRenameUnicode(ref, name.size(), units, kRenameEncodingHint, nullptr));
    destination.ResetFileRef();
}

// Makes the copy under a temporary name beside the destination (fill gives it its content), then
// puts it in place; on any failure the temporary item is removed and the destination is untouched.
template <class Fill>
void CopyThroughTemporary(const GPathName& destination, bool replace, const std::string* linkText, Fill fill)
{
    const GPathName folder = ParentForNewItem(destination);
    PMacFileRefScope holdFolder(folder);
    const GPathName temporary = MakeTemporarySibling(folder, linkText);
    try {
        PMacFileRefScope holdTemporary(temporary);
        fill(temporary);
        PutInPlace(temporary, destination, replace);
    } catch (...) {
        RemoveQuietly(temporary);
        throw;
    }
}

// The first non-zero of the results, in the order given.
int16_t FirstError(std::initializer_list<int16_t> results)
{
    for (int16_t result : results) {
        if (result != 0)
            return result;
    }
    return 0;
}

// Copies every fork; `shown` is the destination named in the exception context.
void CopyForksShown(const GPathName& source, const GPathName& destination, const GPathName& shown)
{
    GExceptionContextScope context(kCopyingContext, source.GetText(), shown.GetText());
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
        FSIORefNum destinationFork = 0;
        const int16_t openDestination = FSOpenFork(to, name.length, name.unicode, fsWrPerm, &destinationFork);
        int16_t copied = 0;
        int16_t closeDestination = 0;
        if (openDestination == 0) {
            copied = PMacFileSystem::CopyForkData(sourceFork, destinationFork);
            closeDestination = FSCloseFork(destinationFork);
        }
        const int16_t closeSource = FSCloseFork(sourceFork);
        PMacThrowIfError(FirstError({openDestination, copied, closeDestination, closeSource}));
    }
}

void ThrowIfFileThere(const GPathName& destination, bool replaceExisting, bool& exists)
{
    exists = PMacFileSystem::IsFile(destination);
    if (exists && !replaceExisting)
        throw GSimpleException(kAlreadyExists);
}

}  // namespace

namespace PMacFileSystem {

void CopyFile(const GPathName& source, const GPathName& destination, bool replaceExisting, bool resolveAliases)
{
    GExceptionContextScope context(kCopyingContext, source.GetText(), destination.GetText());
    PMacFileRefScope holdSource(source);
    GPathName target = destination;
    if (resolveAliases && IsFile(target))
        target = GetAliasTarget(target);  // a link there is replaced through its target
    PMacFileRefScope holdTarget(target);
    bool exists = false;
    ThrowIfFileThere(target, replaceExisting, exists);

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
        CopyThroughTemporary(target, exists, &linkText, [](const GPathName&) {});
        return;
    }
    PMacFileRefScope holdFrom(from);
    GFileType* type = GetFileType(from);
    CopyThroughTemporary(target, exists, nullptr, [&](const GPathName& temporary) {
        SetFinderCodes(temporary, *type);
        CopyForksShown(from, temporary, target);
        CopyFinderFlags(from, temporary, mask);
    });
}

void CopyFileToFolder(const GPathName& source, const GPathName& folder, GPathName& destination, bool replaceExisting,
                      bool resolveSource)
{
    GExceptionContextScope context(kCopyingContext, source.GetText(), folder.GetText());
    GPathName item = source;
    if (resolveSource) {
        GPathName resolved;
        PMacThrowIfError(ResolveAliasFile(source, resolved, nullptr));
        item = resolved;
    }
    GPathName into = folder;
    if (IsAlias(folder)) {
        GPathName resolved;
        PMacThrowIfError(ResolveAliasFile(folder, resolved, nullptr));
        into = resolved;
    }
    const GPathName target(into, GPathName(source.GetName()));
    destination = target;
    PMacFileRefScope holdItem(item);
    PMacFileRefScope holdTarget(target);
    bool exists = false;
    ThrowIfFileThere(target, replaceExisting, exists);
    GFileType* type = GetFileType(item);
    CopyThroughTemporary(target, exists, nullptr, [&](const GPathName& temporary) {
        SetFinderCodes(temporary, *type);
        CopyForksShown(item, temporary, target);
        // Dates after the forks, so that the copying itself does not change them.
        GDateTime date;
        GetCreationDate(item, date);
        SetCreationDate(temporary, date);
        GetModificationDate(item, date);
        SetModificationDate(temporary, date);
        CopyFinderFlags(item, temporary, kCopiedFinderFlags);
        FSCatalogInfo info;
        {
            GExceptionContextScope itemContext(item.GetText());
            ReadCatalogInfo(item, kFSCatInfoPermissions, info);
        }
        SetMode(temporary, info.permissions.mode);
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
    if (int16_t result = FSCompatTransferForkData(source, destination, &offset))
        return result;
    GBuffer buffer;
    buffer.SetLength(kForkBufferSize);
    for (;;) {
        ByteCount read = 0;
        const int16_t readResult =
            FSReadFork(source, fsFromStart, offset, ByteCount(kForkBufferSize), buffer.GetData(), &read);
        if (readResult != 0 && readResult != eofErr)
            return readResult;
        if (read == 0)
            return 0;  // the end: a short read alone is not
        ByteCount written = 0;
        if (int16_t result = FSWriteFork(destination, fsAtMark, 0, read, buffer.GetBytes(), &written))
            return result;
        offset += int64_t(read);
    }
}

void CreateSymbolicLink(const GPathName& link, const GPathName& target)
{
    GExceptionContextScope context(kCreatingAliasContext, link.GetText(), target.GetText());
    if (IsFile(link))
        throw GSimpleException(kAlreadyExists);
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
