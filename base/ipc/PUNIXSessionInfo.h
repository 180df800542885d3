#pragma once

#include "GSessionInfo.h"

// This platform has one session for every process: id -1, an empty name.
class PUNIXSessionInfo : public GSessionInfo {
public:
    int32_t GetSessionId() const override;
    void GetSessionIds(GTable<int>& ids) const override;
    GBuffer GetSessionName(int32_t sessionId) const override;

private:
    int32_t sessionId_ = -1;
};
