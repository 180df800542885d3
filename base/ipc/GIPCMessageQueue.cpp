// Implements the shared-memory message queue: posting, unique posting, lookups and reading all
// messages. Every record's size is checked before use, so a damaged queue ends the walk safely.

#include "GIPCMessageQueue.h"

#include <cstring>

#include "base/messages/GException.h"
#include "base/messages/GErrorCodes.h"
#include "GIPCProcessId.h"
#include "base/platform/GProcessInfo.h"
#include "GSessionInfo.h"
#include "GSharedMemory.h"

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
    return GIPCNameTable::Get(kIPCNameQueuePrefix) + GIPCName(GBuffer(pid)) + GIPCNameTable::Get(kIPCNameQueueMiddle) +
           GIPCName(GBuffer(queueId));
}

namespace {

// Reads the decimal digits at text; false when there are none or they overflow.
bool ReadDigits(const char*& text, int64_t& number)
{
    const char* start = text;
    number = 0;
    while (*text >= '0' && *text <= '9' && number <= INT32_MAX)
        number = number * 10 + (*text++ - '0');
    return text != start && number <= INT32_MAX;
}

bool StartsWith(const char*& text, const GBuffer& part)
{
    if (part.IsEmpty() || std::strncmp(text, part.GetCString(), size_t(part.GetLength())) != 0)
        return false;
    text += part.GetLength();
    return true;
}

// The process id in an object name "<kind prefix>P<pid>MQ<queue id>", or 0 for any other name.
int32_t QueueOwnerIn(const GBuffer& objectName, int kind)
{
    const char* text = objectName.GetCString();
    int64_t pid = 0;
    int64_t queueId = 0;
    const bool matches = StartsWith(text, GBuffer(GIPCNamePrefix(kind))) &&
                         StartsWith(text, GIPCNameTable::Get(kIPCNameQueuePrefix).GetBuffer()) &&
                         ReadDigits(text, pid) &&
                         StartsWith(text, GIPCNameTable::Get(kIPCNameQueueMiddle).GetBuffer()) &&
                         ReadDigits(text, queueId) && *text == '\0';
    return matches ? int32_t(pid) : 0;
}

// The name after its kind prefix, which a queue's data object and its lock share.
GBuffer WithoutKindPrefix(const GBuffer& objectName, int kind)
{
    const int32_t prefix = int32_t(std::strlen(GIPCNamePrefix(kind)));
    return GBuffer(objectName.GetBytes() + prefix, objectName.GetLength() - prefix);
}

}  // namespace

// The data object goes only when no running process is attached; its lock, which counts handles
// but names no process, goes once the data object is gone.
void GIPCMessageQueue::RemoveQueuesOfDeadProcesses()
{
    const GProcessInfo* processes = GProcessInfo::GetInstance();
    auto ofDeadProcess = [processes](const GBuffer& name, int kind) {
        const int32_t owner = QueueOwnerIn(name, kind);
        return owner > 0 && !processes->IsProcessRunning(owner);
    };
    GTable<GBuffer> names;
    GSharedMemory::ListObjectNames(names);
    for (const GBuffer& name : names) {
        if (ofDeadProcess(name, kIPCNameSharedData))
            GSharedMemory::PurgeDeadProcesses(GBuffer("/") + name);
    }
    GSharedMemory::ListObjectNames(names);
    GTable<GBuffer> queuesLeft;
    for (const GBuffer& name : names) {
        if (QueueOwnerIn(name, kIPCNameSharedData) > 0)
            queuesLeft.Append(WithoutKindPrefix(name, kIPCNameSharedData));
    }
    for (const GBuffer& name : names) {
        if (ofDeadProcess(name, kIPCNameSharedLock) && queuesLeft.Find(WithoutKindPrefix(name, kIPCNameSharedLock)) < 0)
            GSharedMemory::RemoveObject(GBuffer("/") + name);
    }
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
