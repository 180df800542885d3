// Implements the shared-memory message queue: posting, unique posting, lookups and reading all
// messages. Every record's size is checked before use, so a damaged queue ends the walk safely.

#include "GIPCMessageQueue.h"

#include "GException.h"
#include "GErrorCodes.h"
#include "GProcessInfo.h"
#include "GSessionInfo.h"

namespace {

constexpr int32_t kVersion = 1;
constexpr int32_t kEndOffset = 4;
constexpr int32_t kRecordsOffset = 8;
constexpr int32_t kValid = 1;
constexpr int32_t kRecordFixedPart = 12;  // sender, message id, payload length

GBuffer SessionName(int32_t sessionId)
{
    return GSessionInfo::GetInstance()->GetSessionName(sessionId);
}

int32_t OwnProcessId()
{
    return GProcessInfo::GetInstance()->GetCurrentProcessId();
}

// Walks the records from offset 8 to the stored end and calls visit(sender, id, payload) for each
// valid one until visit returns false. Every size is checked against the space it claims, so a
// damaged or hostile queue ends the walk; it never loops, reads past the data area or allocates
// beyond it. The caller holds the lock.
template <class Visit>
void WalkRecords(GIPCSharedSegment& segment, Visit visit)
{
    try {
        segment.SetCursor(kEndOffset);
        const int64_t end = segment.ReadInt();
        if (end < kRecordsOffset || end > segment.GetDataSize())
            return;
        int64_t position = kRecordsOffset;
        while (position < end) {
            if (end - position < 8)
                return;
            segment.SetCursor(int32_t(position));
            const int32_t valid = segment.ReadInt();
            const int32_t restSize = segment.ReadInt();
            if (restSize < kRecordFixedPart || restSize > end - position - 8)
                return;
            if (valid == kValid) {
                const int32_t sender = segment.ReadInt();
                const int32_t messageId = segment.ReadInt();
                const int32_t length = segment.ReadInt();
                if (length < 0 || length > restSize - kRecordFixedPart)
                    return;
                GBuffer payload;
                if (segment.ReadBuffer(payload, length) != length)
                    return;
                if (!visit(sender, messageId, payload))
                    return;
            }
            position += 8 + int64_t(restSize);
        }
    } catch (const GException&) {
        // A record that cannot be read is damage too: the walk ends.
    }
}

}  // namespace

GIPCName GIPCMessageQueue::MakeName(int32_t pid, int32_t queueId)
{
    return GIPCNameTable::Get(kIPCNameQueuePrefix) + GIPCName(GBuffer(pid)) +
           GIPCNameTable::Get(kIPCNameQueueMiddle) + GIPCName(GBuffer(queueId));
}

GIPCMessageQueue::GIPCMessageQueue(int32_t sessionId, int32_t pid, int32_t queueId)
    : segment_(SessionName(sessionId), MakeName(pid, queueId).GetBuffer())
{
    CheckVersion();
}

GIPCMessageQueue::GIPCMessageQueue(int32_t sessionId, int32_t pid, int32_t queueId, bool& created)
    : segment_(SessionName(sessionId), MakeName(pid, queueId).GetBuffer(), kDataSize, created,
               {kVersion, kRecordsOffset})
{
    if (!created)
        CheckVersion();
}

void GIPCMessageQueue::CheckVersion()
{
    GIPCSharedSegment::Hold hold(segment_);
    segment_.SetCursor(0);
    if (segment_.ReadInt() != kVersion)
        throw GSimpleException(kErrIPCUnknownVersion);
}

bool GIPCMessageQueue::PostFrom(int32_t senderPid, int32_t messageId, const GBuffer& payload)
{
    const int32_t length = payload.GetLength();
    try {
        GIPCSharedSegment::Hold hold(segment_);
        segment_.SetCursor(kEndOffset);
        const int32_t end = segment_.ReadInt();
        const int64_t dataSize = segment_.GetDataSize();
        if (end < kRecordsOffset || end > dataSize)
            return false;  // the stored end is damaged; the owner's next read empties the queue
        if (dataSize - end < int64_t(length) + kRecordOverhead)
            return false;
        segment_.SetCursor(end);
        segment_.WriteInt(kValid);
        segment_.WriteInt(length + kRecordFixedPart);
        segment_.WriteInt(senderPid);
        segment_.WriteInt(messageId);
        segment_.WriteCountedBuffer(payload);
        const int32_t newEnd = segment_.GetCursor();
        segment_.SetCursor(kEndOffset);
        segment_.WriteInt(newEnd);
        return true;
    } catch (const GException&) {
        return false;  // the stored end was not moved, so bytes written past it are ignored
    }
}

bool GIPCMessageQueue::Post(int32_t messageId, const GBuffer& payload)
{
    return PostFrom(OwnProcessId(), messageId, payload);
}

bool GIPCMessageQueue::PostUnique(int32_t senderPid, int32_t messageId, const GBuffer& payload)
{
    GIPCSharedSegment::Hold hold(segment_);
    return Contains(messageId, payload) || PostFrom(senderPid, messageId, payload);
}

bool GIPCMessageQueue::PostUnique(int32_t messageId, const GBuffer& payload)
{
    return PostUnique(OwnProcessId(), messageId, payload);
}

bool GIPCMessageQueue::Contains(int32_t messageId, const GBuffer& payload)
{
    GIPCSharedSegment::Hold hold(segment_);
    bool found = false;
    WalkRecords(segment_, [&](int32_t, int32_t id, const GBuffer& bytes) {
        found = id == messageId && bytes == payload;
        return !found;
    });
    return found;
}

void GIPCMessageQueue::ReadAll(GIPCMessageTable& out)
{
    out.Clear();
    GIPCSharedSegment::Hold hold(segment_);
    WalkRecords(segment_, [&](int32_t sender, int32_t id, const GBuffer& payload) {
        out.Append(GSharedPtr<GIPCMessage>(new GIPCMessage(sender, id, payload)));
        return true;
    });
    // The queue is emptied even after damage: what could not be read is discarded, rather than
    // met again on every tick.
    try {
        segment_.SetCursor(kEndOffset);
        segment_.WriteInt(kRecordsOffset);
    } catch (const GException&) {
    }
}
