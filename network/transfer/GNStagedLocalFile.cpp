// Implements local-file staging: the ASCII test of a local path, the private staging folder with
// its copy or placeholder, the copy back after a download and the removal of the folder.
#include "network/transfer/GNStagedLocalFile.h"

#include "base/messages/GException.h"
#include "base/files/GFileSystem.h"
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

// An empty file, so that the component's test for an existing local file answers as for the target.
void CreatePlaceholder(GPathName path)
{
    GFileSystem::CreateFileWithType(path, nullptr, false);
}

}  // namespace

GNStagedLocalFile::GNStagedLocalFile(const GPathName& localFile, bool forUpload)
    : target_(localFile), working_(localFile)
{
    if (IsASCIIPath(working_, kitPath_))
        return;
    GPathName folder;
    GFileSystem::CreateUniqueFolder(GPathName(GFileSystem::GetSpecialFolder(kTemporaryFolder), GPathName("TalmeroTmp")),
                                    folder);
    working_ = GPathName(folder, GPathName("TempFile"));
    try {
        if (forUpload)
            GFileSystem::CopyFile(target_, working_, false, true);
        else if (GFileSystem::FileExists(target_))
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
    if (IsStaged())
        GNPutLocalFileInPlace(working_, target_, replaceExisting);
}

void GNStagedLocalFile::RemoveStagingFolder()
{
    GFileSystem::TryDeleteFolder(working_.GetParent(), kAllKinds, kDescendFoldersAndInvisible);
}
