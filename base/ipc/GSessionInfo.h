#pragma once

#include <cstdint>

#include "base/core/GBuffer.h"
#include "base/core/GTable.h"

// The login session the process runs in; queue and registry handles pass its name to their objects.
class GSessionInfo {
public:
    virtual ~GSessionInfo() = default;

    virtual int32_t GetSessionId() const = 0;
    virtual void GetSessionIds(GTable<int>& ids) const = 0;  // empties ids first
    virtual GBuffer GetSessionName(int32_t sessionId) const = 0;

    // Created on first use, deleted at process exit.
    static GSessionInfo* GetInstance();
};
