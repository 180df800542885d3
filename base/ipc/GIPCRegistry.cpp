// Implements the registry of receiving processes: registering draws an unused queue id and
// appends the entry under one hold of the lock; unregistering fills the gap with the last entry.

#include "GIPCRegistry.h"

#include <cstdlib>
#include <ctime>

#include "base/messages/GException.h"
#include "base/messages/GErrorCodes.h"
#include "GIPCName.h"
#include "GSessionInfo.h"

namespace {

constexpr int32_t kVersion = 1;
constexpr int32_t kSeedOffset = 4;
constexpr int32_t kEndOffset = 8;
constexpr int32_t kEntriesOffset = 12;
constexpr int32_t kEntrySize = 8;

GBuffer SessionName()
{
    GSessionInfo* session = GSessionInfo::GetInstance();
    return session->GetSessionName(session->GetSessionId());
}

const GBuffer& RegistryName(bool testMode)
{
    return GIPCNameTable::Get(testMode ? kIPCNameTestRegistry : kIPCNameRegistry).GetBuffer();
}

}  // namespace

bool operator==(const GIPCRegistryEntry& a, const GIPCRegistryEntry& b)
{
    return a.processId == b.processId && a.queueId == b.queueId;
}

GIPCRegistry::GIPCRegistry(bool testMode)
    : testMode_(testMode ? 1 : 0),
      segment_(SessionName(), RegistryName(testMode), kDataSize, created_, {kVersion, int32_t(clock()), kEntriesOffset})
{
    if (created_)
        return;
    GIPCSharedSegment::Hold hold(segment_);
    segment_.SetCursor(0);
    if (segment_.ReadInt() != kVersion)
        throw GSimpleException(kErrIPCUnknownVersion);
}

GIPCRegistry::~GIPCRegistry()
{
    const GTable<GIPCRegistryEntry> registered(entries_);
    for (int32_t i = registered.Count() - 1; i >= 0; --i)
        Unregister(registered[i].processId, registered[i].queueId);
}

// The stored end when it marks whole entries inside the data area; throws kErrShmNotEnoughData otherwise.
int32_t GIPCRegistry::ReadEnd()
{
    segment_.SetCursor(kEndOffset);
    const int32_t end = segment_.ReadInt();
    if (end < kEntriesOffset || end > segment_.GetDataSize() || (end - kEntriesOffset) % kEntrySize != 0)
        throw GSimpleException(kErrShmNotEnoughData);
    return end;
}

GIPCRegistryEntry GIPCRegistry::ReadEntryAt(int32_t offset)
{
    segment_.SetCursor(offset);
    const int32_t pid = segment_.ReadInt();
    return GIPCRegistryEntry{pid, segment_.ReadInt()};
}

void GIPCRegistry::WriteEntryAt(int32_t offset, const GIPCRegistryEntry& entry)
{
    segment_.SetCursor(offset);
    segment_.WriteInt(entry.processId);
    segment_.WriteInt(entry.queueId);
}

// A non-zero id that no entry uses, drawn from the registry's seed. The caller holds the lock.
int32_t GIPCRegistry::DrawQueueId()
{
    segment_.SetCursor(kSeedOffset);
    const uint32_t seed = uint32_t(segment_.ReadInt()) + 1;
    segment_.SetCursor(kSeedOffset);
    segment_.WriteInt(int32_t(seed));
    unsigned state = seed;
    const int32_t end = ReadEnd();
    for (;;) {
        int32_t id;
        do {
            id = rand_r(&state);
        } while (id == 0);
        bool used = false;
        for (int32_t at = kEntriesOffset; at < end && !used; at += kEntrySize)
            used = ReadEntryAt(at).queueId == id;
        if (!used)
            return id;
    }
}

// One hold of the lock covers the draw and the append, so no two registrations get the same id.
int32_t GIPCRegistry::Register(int32_t pid)
{
    GIPCSharedSegment::Hold hold(segment_);
    int32_t queueId = 0;
    try {
        queueId = DrawQueueId();
    } catch (const GException&) {
        queueId = 0;
    }
    try {
        const int32_t end = ReadEnd();
        WriteEntryAt(end, GIPCRegistryEntry{pid, queueId});  // a full registry fails here, writing nothing
        segment_.SetCursor(kEndOffset);
        segment_.WriteInt(end + kEntrySize);
    } catch (const GException&) {
        return 0;
    }
    entries_.Append(GIPCRegistryEntry{pid, queueId});
    return queueId;
}

// The last entry moves into the gap.
void GIPCRegistry::Unregister(int32_t pid, int32_t queueId)
{
    try {
        GIPCSharedSegment::Hold hold(segment_);
        const int32_t end = ReadEnd();
        const GIPCRegistryEntry wanted{pid, queueId};
        for (int32_t at = kEntriesOffset; at < end; at += kEntrySize) {
            if (!(ReadEntryAt(at) == wanted))
                continue;
            const GIPCRegistryEntry last = ReadEntryAt(end - kEntrySize);
            segment_.SetCursor(kEndOffset);
            segment_.WriteInt(end - kEntrySize);
            WriteEntryAt(at, last);
            break;
        }
    } catch (const GException&) {
        return;
    }
    entries_.Remove(GIPCRegistryEntry{pid, queueId});
}

bool GIPCRegistry::ReadEntries(GTable<GIPCRegistryEntry>& out)
{
    out.Clear();
    try {
        GIPCSharedSegment::Hold hold(segment_);
        const int32_t end = ReadEnd();
        for (int32_t at = kEntriesOffset; at < end; at += kEntrySize)
            out.Append(ReadEntryAt(at));
    } catch (const GException&) {
        out.Clear();
        return false;
    }
    return true;
}
