#pragma once

#include <cstdint>

#include "GFileBase.h"
#include "GInStream.h"
#include "base/core/GSharedPtr.h"

class GPathName;

// Reads a file; clones share its file object and descriptor, each with a position of its own,
// and may read from different threads.
class GFileInStream : public GInStream {
public:
    // Opens for reading; a missing file or another process's write lock throws.
    explicit GFileInStream(const GPathName& path);
    ~GFileInStream() override;
    GFileInStream(const GFileInStream&) = delete;
    GFileInStream& operator=(const GFileInStream&) = delete;

    GInStream* Clone() override;
    int32_t Read(GBuffer& out, int32_t n) override;
    // Moves by n bytes within the file (never before its start nor past its cached size).
    int64_t Skip(int64_t n) override;
    void Reset() override;
    // Asked from the system once per file object.
    virtual int64_t GetSize();

private:
    using File = GFileBase<PUNIXFileImp>;

    GFileInStream(const GSharedPtr<File>& file, int64_t position);

    GSharedPtr<File> file_;
    int64_t position_ = 0;
};
