// Implements this platform's single session: id -1 and an empty name for every process.

#include "PUNIXSessionInfo.h"

int32_t PUNIXSessionInfo::GetSessionId() const
{
    return sessionId_;
}

void PUNIXSessionInfo::GetSessionIds(GTable<int>& ids) const
{
    ids.Clear();
    ids.Append(GetSessionId());
}

GBuffer PUNIXSessionInfo::GetSessionName(int32_t) const
{
    return GBuffer();
}
