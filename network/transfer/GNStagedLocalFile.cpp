// Implements local-file staging: the ASCII test of a local path, the private staging folder with
// its copy or placeholder, the copy back after a download and the removal of the folder.
#include "network/transfer/GNStagedLocalFile.h"

#include <fcntl.h>

#include <cerrno>

#include "base/messages/GException.h"
#include "base/files/GFileSystem.h"
#include "base/messages/PUNIXSystemException.h"
#include "base/streams/PUNIXFileItems.h"
#include "compat/posix/PosixIO.h"
#include "base/text/GUTF8Encoding.h"
#include "network/core/internal/GNLocalFilePlacement.h"

namespace {

constexpr int32_t kTemporaryFolder = -2;
constexpr int32_t kAllKinds = -1;
constexpr int32_t kDescendFoldersAndInvisible = 10;

// The path's UTF-8 text, and whether every byte of it is ASCII.
bool IsASCIIPath(const GPathName& path, GBuffer& text)
{
    text = path.GetNativePath().ToBuffer(GUTF8Encoding::GetInstance());
    for (int32_t i = 0; i < text.GetLength(); ++i)
        if (static_cast<unsigned char>(text.GetBytes()[i]) >= 0x80)
            return false;
    return true;
}

// An empty owner-only file, so that the component's test for an existing local file answers as for
// the target.
void CreatePlaceholder(const GPathName& path)
{
    const PosixIO::Descriptor made(PosixIO::RetryInterrupted([&] {
        return open(PUNIXPathBytes(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    }));
    if (!made.IsOpen())
        throw PUNIXSystemException(errno);
}

}  // namespace

GNStagedLocalFile::GNStagedLocalFile(const GPathName& localFile, bool forUpload)
    : target_(localFile), working_(localFile)
{
    if (IsASCIIPath(working_, kitPath_))
        return;
    MakeStagingFolder();
    try {
        if (!forUpload)
            placement_.reset(new GNLocalFilePlacement(target_));
        if (forUpload)
            GFileSystem::CopyFile(target_, working_, false, true);
        else if (placement_->FoundItem())
            CreatePlaceholder(working_);
        IsASCIIPath(working_, kitPath_);
    } catch (const GException&) {
        RemoveStagingFolder();
        throw;
    }
}

GNStagedLocalFile::~GNStagedLocalFile()
{
    if (IsStaged())
        RemoveStagingFolder();
}

void GNStagedLocalFile::Commit(bool replaceExisting)
{
    if (IsStaged() && placement_)
        placement_->PutInPlace(working_, replaceExisting);
}

// Owner-only before anything is put in it, so that nobody else reaches the staged bytes.
void GNStagedLocalFile::MakeStagingFolder()
{
    GPathName folder;
    GFileSystem::CreateUniqueFolder(GPathName(GFileSystem::GetSpecialFolder(kTemporaryFolder), GPathName("TalmeroTmp")),
                                    folder);
    working_ = GPathName(folder, GPathName("TempFile"));
    const PosixIO::Descriptor held(open(PUNIXPathBytes(folder).c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const int error = !held.IsOpen() ? errno : PosixIO::ChangeModeOf(held.Get(), 0700);
    if (error != 0) {
        RemoveStagingFolder();
        throw PUNIXSystemException(error);
    }
}

void GNStagedLocalFile::RemoveStagingFolder()
{
    GFileSystem::TryDeleteFolder(working_.GetParent(), kAllKinds, kDescendFoldersAndInvisible);
}
