#pragma once

#include "GNKitObject.h"
#include "IPWorksPing.h"

struct PingCalls {
    using Handle = IPWorksPing;
    static constexpr auto Create = &IPWorks_Ping_Create;
    static constexpr auto Destroy = &IPWorks_Ping_Destroy;
    static constexpr auto Set = &IPWorks_Ping_Set;
    static constexpr auto Get = &IPWorks_Ping_Get;
    static constexpr auto Do = &IPWorks_Ping_Do;
    static constexpr auto LastError = &IPWorks_Ping_GetLastError;
};

// The network components' ping class; it raises no event this kit handles.
class Ping : public GNKitObject<PingCalls> {
public:
    Ping() : GNKitObject<PingCalls>(nullptr, nullptr) {}
};
