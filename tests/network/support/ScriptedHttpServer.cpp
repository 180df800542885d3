// Implements starting the scripted HTTP server and reading the port it listens on.
#include "tests/network/support/ScriptedHttpServer.h"

#include <cstdlib>

namespace networktest {

ScriptedHttpServer::ScriptedHttpServer()
{
    std::string line;
    if (process_.Start({"/usr/bin/python3", NETWORK_TEST_SUPPORT_DIR "/scripted_http_server.py"}, &line))
        port_ = std::atoi(line.c_str());
}

std::string ScriptedHttpServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string ScriptedHttpServer::OtherHostUrl(const std::string& path) const
{
    return "http://localhost:" + std::to_string(port_) + path;
}

std::string RawAnswerPath(const std::string& answer)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string path = "/raw?";
    for (unsigned char c : answer) {
        path += '%';
        path += digits[c >> 4];
        path += digits[c & 15];
    }
    return path;
}

std::string ScriptedBodyBytes(size_t count)
{
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>((i * 7 + 3) % 256);
    return bytes;
}

}  // namespace networktest
