// A scripted HTTP server for tests (python3, standard library only) for answers no plain web
// server gives: error statuses with a body, redirect chains and loops, a status line without
// reason phrase, a server that ignores Range, stalls and dropped connections, answers given byte
// for byte. The routes are
// listed at the top of scripted_http_server.py.
#pragma once

#include "tests/network/support/ServerProcess.h"

#include <string>

namespace networktest {

class ScriptedHttpServer {
public:
    ScriptedHttpServer();
    bool IsRunning() const { return port_ > 0; }
    int Port() const { return port_; }
    // http://127.0.0.1:port/path
    std::string Url(const std::string& path) const;
    // The same server under the name localhost: another host for the client.
    std::string OtherHostUrl(const std::string& path) const;

private:
    ServerProcess process_;
    int port_ = 0;
};

// The path of /raw that answers with exactly these bytes.
std::string RawAnswerPath(const std::string& answer);

// The bytes /bytes/N and /ignore-range/N send.
std::string ScriptedBodyBytes(size_t count);

}  // namespace networktest
