// What the messaging tests share: a network message made from its type, id and body.
#pragma once

#include <cstdint>
#include <string>

#include "network/messaging/GNetworkMessage.h"

namespace messaging_test {

inline GNetworkMessage Message(int32_t type, int32_t id, const std::string& body = "")
{
    GNetworkMessage message(type, id);
    message.SetBody(body.data(), int32_t(body.size()));
    return message;
}

}  // namespace messaging_test
