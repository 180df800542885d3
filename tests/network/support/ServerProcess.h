// A child process that a test server runs in, and the helpers the servers share: loopback ports
// that nobody else is given, a private temporary folder, and polls for what a test waits on.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>
#include "tests/support/Polling.h"

namespace networktest {

// A TCP socket on 127.0.0.1 bound to a port of the kernel's choosing, held until destruction so that
// no one else is given the port meanwhile. Listening, it is a server socket to hand to a server
// process. Not listening, nothing answers on the port (connections are refused); `shareable` lets a
// server that sets SO_REUSEADDR bind the port beside it, which is how a server that binds its own
// port is started without the port ever being free.
class LoopbackPort {
public:
    enum class Use { Listening, Closed, Shareable };
    explicit LoopbackPort(Use use);
    ~LoopbackPort();
    LoopbackPort(const LoopbackPort&) = delete;
    LoopbackPort& operator=(const LoopbackPort&) = delete;
    int Port() const { return port_; }  // 0 when no port could be bound
    int Fd() const { return fd_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

using test_support::WaitUntil;

// Runs a program and reads its output; false when it cannot be run or does not exit with 0.
bool RunProgram(const std::vector<std::string>& arguments, std::string* output = nullptr);

// The lines of a file a server writes down as it goes (none when there is no file yet).
std::vector<std::string> LinesOfFile(const std::string& path);

// A folder of our own below /tmp (mode 0700), removed with everything in it at destruction.
class PrivateFolder {
public:
    explicit PrivateFolder(const std::string& prefix);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A started child process, ended with SIGTERM (then SIGKILL) and reaped at destruction.
class ServerProcess {
public:
    ServerProcess() = default;
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Starts the program; with `readLine` the first line it prints is returned through it. The
    // descriptors in `passed` stay open in the program; `environment` holds "NAME=value" texts
    // added to its environment.
    bool Start(const std::vector<std::string>& arguments, std::string* readLine = nullptr,
               const std::vector<int>& passed = {}, const std::vector<std::string>& environment = {});
    void Stop();
    bool IsRunning() const { return pid_ > 0; }
    // Whether the program still runs (one that ended is reaped).
    bool IsAlive();
    // True once the program itself listens on every one of the loopback ports, false when it
    // ended or `seconds` passed.
    bool WaitUntilListening(const std::vector<int>& ports, double seconds);

private:
    pid_t pid_ = -1;
    pid_t group_ = -1;  // the program's process group, which may outlive it
};

// Starts a server that binds its own ports. Each port is reserved (a Shareable LoopbackPort) until
// the server listens on it, so the port is never free for another test to take; a server that
// could not bind (it ended) is started again on fresh ports. `launch` writes the configuration for
// the ports it is given and returns the command line. False when no attempt came up.
bool StartOnReservedPorts(ServerProcess& process, size_t count,
                          const std::function<std::vector<std::string>(const std::vector<int>&)>& launch,
                          std::vector<int>& ports);

}  // namespace networktest
