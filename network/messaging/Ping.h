#pragma once

#include "network/core/internal/GNKitObject.h"
#include "compat/ipworks/IPWorksPing.h"

inline const GNKitCalls<IPWorksPing> kPingCalls = {
    &IPWorks_Ping_Create,       &IPWorks_Ping_Destroy,          &IPWorks_Ping_Set, &IPWorks_Ping_Get, &IPWorks_Ping_Do,
    &IPWorks_Ping_GetLastError, &IPWorks_Ping_GetLastErrorCode,
};

// The network components' ping class; it raises no event this kit handles.
class Ping : public GNKitObject<IPWorksPing> {
public:
    Ping() : GNKitObject<IPWorksPing>(kPingCalls, nullptr, nullptr) {}
};
