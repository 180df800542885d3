// A real SMTP server for tests: aiosmtpd on a free loopback port that keeps every message it
// accepts, byte for byte, with its envelope. Started by the constructor, stopped by the destructor.
#pragma once

#include "tests/network/support/ServerProcess.h"

#include <string>
#include <vector>

namespace networktest {

struct SmtpOptions {
    std::string login;        // "user:password" to ask for a log-on; empty for none
    std::string certificate;  // PEM certificate and key to offer StartTLS (or TLS from the start)
    std::string key;
    bool implicitTls = false;
};

struct ReceivedMessage {
    std::string bytes;     // the message as it arrived, CR LF line ends
    std::string envelope;  // JSON: from, to, login
};

class SmtpRecorder {
public:
    explicit SmtpRecorder(const SmtpOptions& options = SmtpOptions());
    bool IsRunning() const { return port_ > 0; }
    int Port() const { return port_; }
    std::vector<ReceivedMessage> Messages() const;

private:
    PrivateFolder folder_;
    ServerProcess process_;
    int port_ = 0;
};

}  // namespace networktest
