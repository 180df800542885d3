#pragma once

#include <memory>

#include "base/core/GBuffer.h"
#include "base/files/GPathName.h"

class GNLocalFilePlacement;

// Hands a local file to a network component under an ASCII path: a file whose path is not ASCII is
// worked on as a copy ("TempFile" in a private "TalmeroTmp" folder of the temporary folder), and a
// download is copied onto the named file by Commit.
class GNStagedLocalFile {
public:
    // forUpload: the component reads the file; else it writes it, and where a staged download goes
    // is decided now.
    GNStagedLocalFile(const GPathName& localFile, bool forUpload);
    ~GNStagedLocalFile();
    GNStagedLocalFile(const GNStagedLocalFile&) = delete;
    GNStagedLocalFile& operator=(const GNStagedLocalFile&) = delete;

    const char* GetKitPath() const { return kitPath_.GetCString(); }
    const GPathName& GetWorkingPath() const { return working_; }
    bool IsStaged() const { return working_ != target_; }
    // Puts a staged download in place of the file decided, which keeps its owner, group, ACLs,
    // other attributes and mode; nothing when not staged.
    void Commit(bool replaceExisting);

private:
    void MakeStagingFolder();
    void RemoveStagingFolder();

    GPathName target_;
    GPathName working_;
    GBuffer kitPath_;
    std::unique_ptr<GNLocalFilePlacement> placement_;
};
