// A child process that a test server runs in, and the helpers the servers share: a free loopback
// port, a private temporary folder, waiting for a port to accept connections.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace networktest {

// A port on 127.0.0.1 that was free a moment ago (bound to port 0 and released).
int FreeLoopbackPort();

// True once something accepts connections on 127.0.0.1:port, false after `seconds`.
bool WaitForPort(int port, double seconds);

// Runs a program and reads its output; false when it cannot be run or does not exit with 0.
bool RunProgram(const std::vector<std::string>& arguments, std::string* output = nullptr);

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

    // Starts the program; with `readLine` the first line it prints is returned through it.
    bool Start(const std::vector<std::string>& arguments, std::string* readLine = nullptr);
    void Stop();
    bool IsRunning() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

}  // namespace networktest
