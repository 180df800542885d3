#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/streams/GInStream.h"
#include "base/streams/GOutStream.h"

namespace test_support {

// Bytes served from memory; each Read returns the next size of `pattern` (cycling) at most,
// so that callers meet the short reads a pipe or a slow file gives.
class MemoryInStream : public GInStream {
public:
    explicit MemoryInStream(std::string bytes, std::vector<int32_t> pattern = {});

    GInStream* Clone() override { return new MemoryInStream(*this); }
    int32_t Read(GBuffer& out, int32_t n) override;
    void Reset() override { position_ = 0; }

private:
    std::string bytes_;
    std::vector<int32_t> pattern_;
    size_t position_ = 0;
    size_t reads_ = 0;
};

// Collects what is written; can be told to fail from a given write on, and reports its fate in a
// record that outlives it.
class MemoryOutStream : public GOutStream {
public:
    struct Record {
        std::string bytes;
        int32_t flushes = 0;
        bool destroyed = false;
    };
    MemoryOutStream() : record_(ownRecord_) {}
    explicit MemoryOutStream(Record& record, int32_t failFromWrite = -1)
        : record_(record), failFromWrite_(failFromWrite)
    {
    }
    MemoryOutStream(const MemoryOutStream&) = delete;
    MemoryOutStream& operator=(const MemoryOutStream&) = delete;
    ~MemoryOutStream() override { record_.destroyed = true; }

    int32_t Write(const GBuffer& data) override;  // throws std::runtime_error once told to fail
    void Flush() override { ++record_.flushes; }

    const std::string& Bytes() const { return record_.bytes; }

private:
    Record ownRecord_;
    Record& record_;
    int32_t failFromWrite_ = -1;
    int32_t writes_ = 0;
};

}  // namespace test_support
