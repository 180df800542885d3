#include "GIPCMessageQueue.h"

#include <cstring>

#include "GException.h"
#include "GIPCErrors.h"
#include "GIPCProcessId.h"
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

// The fixed words in front of a record's payload, as the queue stores them.
struct RecordHead {
    int32_t valid;
    int32_t restSize;  // payload length + 12
    int32_t sender;
    int32_t messageId;
    int32_t length;
};
static_assert(sizeof(RecordHead) == GIPCMessageQueue::kRecordOverhead, "the record layout is shared with peers");

// The stored end when it lies inside the data area after the version and end words, else -1.
// The caller holds the lock.
int32_t ReadEnd(const GIPCSharedSegment& segment, int32_t dataSize)
{
    int32_t end = 0;
    if (!segment.CopyOut(kEndOffset, &end, 4) || end < kRecordsOffset || end > dataSize)
        return -1;
    return end;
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
        throw GSimpleException(kIPCUnknownVersion);
}

// The record goes in with two copies and becomes visible with the new end, all under one hold.
bool GIPCMessageQueue::PostFrom(int32_t senderPid, int32_t messageId, const GBuffer& payload)
{
    const int32_t length = payload.GetLength();
    GIPCSharedSegment::Hold hold(segment_);
    const int32_t dataSize = segment_.GetDataSize();
    const int32_t end = ReadEnd(segment_, dataSize);
    if (end < 0)
        return false;  // a damaged end: the owner's next read empties the queue
    if (int64_t(dataSize) - end < int64_t(length) + kRecordOverhead)
        return false;
    const RecordHead head{kValid, length + kRecordFixedPart, senderPid, messageId, length};
    const int32_t newEnd = end + kRecordOverhead + length;
    return segment_.CopyIn(end, &head, kRecordOverhead) &&
           (length == 0 || segment_.CopyIn(end + kRecordOverhead, payload.GetBytes(), length)) &&
           segment_.CopyIn(kEndOffset, &newEnd, 4);
}

bool GIPCMessageQueue::Post(int32_t messageId, const GBuffer& payload)
{
    return PostFrom(GIPCOwnProcessId(), messageId, payload);
}

bool GIPCMessageQueue::PostUnique(int32_t senderPid, int32_t messageId, const GBuffer& payload)
{
    GIPCSharedSegment::Hold hold(segment_);
    return Contains(messageId, payload) || PostFrom(senderPid, messageId, payload);
}

bool GIPCMessageQueue::PostUnique(int32_t messageId, const GBuffer& payload)
{
    return PostUnique(GIPCOwnProcessId(), messageId, payload);
}

bool GIPCMessageQueue::Contains(int32_t messageId, const GBuffer& payload)
{
    GIPCSharedSegment::Hold hold(segment_);
    GIPCMessage candidate;
    bool found = false;
    WalkRecords([&](const RecordHead& head, int32_t payloadOffset) {
        if (head.messageId != messageId || head.length != payload.GetLength())
            return true;
        char* bytes = candidate.Refill(head.sender, head.messageId, head.length);
        found = segment_.CopyOut(payloadOffset, bytes, head.length) && candidate.GetPayload() == payload;
        return !found;
    });
    return found;
}

// Walks the records from offset 8 to the stored end and calls visit(head, payload offset) for each
// valid one until visit returns false. Every size is checked against the space it claims, so a
// damaged or hostile queue ends the walk; it never loops or reads outside the data area.
template <class Visit>
void GIPCMessageQueue::WalkRecords(Visit visit)
{
    const int32_t end = ReadEnd(segment_, segment_.GetDataSize());
    int64_t position = kRecordsOffset;
    while (end - position >= 8) {
        RecordHead head;
        if (!segment_.CopyOut(int32_t(position), &head, 8))
            return;
        if (head.restSize < kRecordFixedPart || head.restSize > end - position - 8)
            return;
        if (head.valid == kValid) {
            if (!segment_.CopyOut(int32_t(position), &head, kRecordOverhead))
                return;
            if (head.length < 0 || head.length > head.restSize - kRecordFixedPart)
                return;
            if (!visit(head, int32_t(position) + kRecordOverhead))
                return;
        }
        position += 8 + int64_t(head.restSize);
    }
}

// Also after damage the queue is emptied: what was not read is discarded rather than met again
// on every tick.
void GIPCMessageQueue::TakeAll(GIPCMessageBatch& out)
{
    out.Clear();
    GIPCSharedSegment::Hold hold(segment_);
    WalkRecords([&](const RecordHead& head, int32_t payloadOffset) {
        GIPCMessage& message = out.Add();
        char* bytes = message.Refill(head.sender, head.messageId, head.length);
        return head.length == 0 || segment_.CopyOut(payloadOffset, bytes, head.length);
    });
    const int32_t empty = kRecordsOffset;
    segment_.CopyIn(kEndOffset, &empty, 4);
}

void GIPCMessageQueue::ReadAll(GIPCMessageTable& out)
{
    out.Clear();
    GIPCMessageBatch batch;
    TakeAll(batch);
    for (int32_t i = 0; i < batch.Count(); ++i)
        out.Append(GSharedPtr<GIPCMessage>(new GIPCMessage(batch[i])));
}

GIPCMessage& GIPCMessageBatch::Add()
{
    if (size_t(count_) == slots_.size())
        slots_.emplace_back();
    return slots_[size_t(count_++)];
}
