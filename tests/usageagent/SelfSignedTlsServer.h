#pragma once

#include <sys/types.h>

#include <string>

// An `openssl s_server` on 127.0.0.1 with a fresh self-signed certificate: a TLS peer that no
// certificate check accepts. It never answers a POST. IsRunning is false when openssl is missing.
class SelfSignedTlsServer {
public:
    explicit SelfSignedTlsServer(const std::string& folder);
    ~SelfSignedTlsServer();
    SelfSignedTlsServer(const SelfSignedTlsServer&) = delete;
    SelfSignedTlsServer& operator=(const SelfSignedTlsServer&) = delete;

    bool IsRunning() const { return running_; }
    std::string Url(const std::string& path = "/") const;

private:
    pid_t pid_ = -1;
    int port_ = 0;
    bool running_ = false;
};
