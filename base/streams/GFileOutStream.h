#pragma once

#include <cstdint>

#include "GFileBase.h"
#include "GOutStream.h"

class GPathName;

// Writes a file, creating it and its folders when missing; closes it when destroyed.
// One thread at a time.
class GFileOutStream : public GOutStream {
public:
    // Opens for writing from the start; truncate empties the file once it is locked.
    // Another process's lock on the file throws.
    GFileOutStream(const GPathName& path, bool truncate);
    ~GFileOutStream() override;
    GFileOutStream(const GFileOutStream&) = delete;
    GFileOutStream& operator=(const GFileOutStream&) = delete;

    int32_t Write(const GBuffer& data) override;
    // Moves the position by delta, never before the start; returns the move made. The descriptor
    // moves at the next non-empty write.
    int64_t Seek(int64_t delta) override;
    void Rewind() override;
    void Flush() override;
    virtual int64_t GetSize();  // asked from the system once, then kept up to date by writes

private:
    bool ownsFile_ = true;
    GFileBase<PUNIXFileImp>* file_;
};
