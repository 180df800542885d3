// Implements starting and ending test-server processes, loopback ports held for a test, the polls
// for a server's listening sockets, and private folders.
#include "tests/network/support/ServerProcess.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace networktest {

namespace {

sockaddr_in LoopbackAddress(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

std::vector<char*> ArgumentPointers(const std::vector<std::string>& arguments)
{
    std::vector<char*> pointers;
    for (const std::string& argument : arguments)
        pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// Forks and runs the program with its standard output on `outFd` (or /dev/null), the descriptors
// in `passed` kept open and the environment with `environment` added; its error output is dropped
// (the servers keep their own logs). Everything the child needs is made before the fork.
pid_t Spawn(const std::vector<std::string>& arguments, int outFd, const std::vector<int>& passed = {},
            const std::vector<std::string>& environment = {})
{
    std::vector<char*> argv = ArgumentPointers(arguments);
    std::vector<std::string> variables(environment);
    for (char** variable = environ; *variable; ++variable)
        variables.emplace_back(*variable);
    std::vector<char*> envp = ArgumentPointers(variables);
    pid_t pid = fork();
    if (pid == 0) {
        int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, STDIN_FILENO);
        dup2(outFd >= 0 ? outFd : devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        for (int fd : passed)
            fcntl(fd, F_SETFD, 0);
        setpgid(0, 0);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // Also here, so that the group exists before anyone signals it.
    if (pid > 0)
        setpgid(pid, pid);
    return pid;
}

// The inodes of the sockets that listen on 127.0.0.1:port (or on any address) in the network
// namespace of the process, from its /proc/<pid>/net/tcp.
std::set<std::string> ListeningInodes(pid_t pid, int port)
{
    std::set<std::string> inodes;
    std::ifstream table("/proc/" + std::to_string(pid) + "/net/tcp");
    std::string line;
    std::getline(table, line);  // the heading
    char wanted[16];
    std::snprintf(wanted, sizeof wanted, ":%04X", unsigned(port));
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        const bool onPort = local.size() > 5 && local.compare(local.size() - 5, 5, wanted) == 0;
        const bool loopbackOrAny = local.rfind("0100007F:", 0) == 0 || local.rfind("00000000:", 0) == 0;
        if (onPort && loopbackOrAny && state == "0A")
            inodes.insert(inode);
    }
    return inodes;
}

// Whether one of the process's own descriptors is one of the sockets.
bool HoldsSocket(pid_t pid, const std::set<std::string>& inodes)
{
    if (inodes.empty())
        return false;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* descriptors = opendir(folder.c_str());
    if (!descriptors)
        return false;
    bool held = false;
    while (const dirent* entry = readdir(descriptors)) {
        char target[64] = {};
        const std::string link = folder + "/" + entry->d_name;
        const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
        const std::string text(target, length > 0 ? size_t(length) : 0);
        if (text.rfind("socket:[", 0) == 0 && inodes.count(text.substr(8, text.size() - 9))) {
            held = true;
            break;
        }
    }
    closedir(descriptors);
    return held;
}

// Reads one line from fd, waiting at most `seconds`.
bool ReadLine(int fd, std::string& line, double seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    line.clear();
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd waiting{fd, POLLIN, 0};
        if (poll(&waiting, 1, 100) <= 0)
            continue;
        char c;
        ssize_t got = read(fd, &c, 1);
        if (got <= 0)
            return false;
        if (c == '\n')
            return true;
        line += c;
    }
    return false;
}

}  // namespace

LoopbackPort::LoopbackPort(Use use)
{
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return;
    const int one = 1;
    if (use == Use::Shareable)
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address = LoopbackAddress(0);
    socklen_t length = sizeof(address);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        (use != Use::Listening || listen(fd_, 128) == 0) &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port_ = ntohs(address.sin_port);
}

LoopbackPort::~LoopbackPort()
{
    if (fd_ >= 0)
        close(fd_);
}

std::vector<std::string> LinesOfFile(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream file(path, std::ios::binary);
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

bool RunProgram(const std::vector<std::string>& arguments, std::string* output)
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    pid_t pid = Spawn(arguments, pipeFds[1]);
    close(pipeFds[1]);
    std::string collected;
    char buffer[4096];
    ssize_t got;
    while ((got = read(pipeFds[0], buffer, sizeof(buffer))) > 0 || (got < 0 && errno == EINTR))
        if (got > 0)
            collected.append(buffer, static_cast<size_t>(got));
    close(pipeFds[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return false;
    if (output)
        *output = collected;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

PrivateFolder::PrivateFolder(const std::string& prefix)
{
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    if (!mkdtemp(&pattern[0]))
        throw std::runtime_error("cannot make a private temporary folder");
    path_ = pattern;
}

PrivateFolder::~PrivateFolder()
{
    nftw(
        path_.c_str(), [](const char* path, const struct stat*, int, FTW*) { return remove(path); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

ServerProcess::~ServerProcess()
{
    Stop();
}

bool ServerProcess::Start(const std::vector<std::string>& arguments, std::string* readLine,
                          const std::vector<int>& passed, const std::vector<std::string>& environment)
{
    Stop();
    int pipeFds[2] = {-1, -1};
    if (readLine && pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    pid_ = Spawn(arguments, pipeFds[1], passed, environment);
    group_ = pid_;
    if (pipeFds[1] >= 0)
        close(pipeFds[1]);
    bool ok = pid_ > 0;
    if (ok && readLine)
        ok = ReadLine(pipeFds[0], *readLine, 10.0);
    if (pipeFds[0] >= 0)
        close(pipeFds[0]);
    if (!ok)
        Stop();
    return ok;
}

bool ServerProcess::WaitUntilListening(const std::vector<int>& ports, double seconds)
{
    const auto listens = [&] {
        for (int port : ports)
            if (!HoldsSocket(pid_, ListeningInodes(pid_, port)))
                return false;
        return true;
    };
    // A program that ended has nothing more to wait for.
    return WaitUntil([&] { return !IsAlive() || listens(); }, int(seconds * 1000)) && IsAlive();
}

bool ServerProcess::IsAlive()
{
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == pid_)
        pid_ = -1;
    return pid_ > 0;
}

bool StartOnReservedPorts(ServerProcess& process, size_t count,
                          const std::function<std::vector<std::string>(const std::vector<int>&)>& launch,
                          std::vector<int>& ports)
{
    constexpr int kAttempts = 5;
    constexpr double kStartSeconds = 10.0;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::vector<std::unique_ptr<LoopbackPort>> reserved;
        ports.clear();
        for (size_t i = 0; i < count; ++i) {
            reserved.push_back(std::make_unique<LoopbackPort>(LoopbackPort::Use::Shareable));
            ports.push_back(reserved.back()->Port());
        }
        if (std::find(ports.begin(), ports.end(), 0) != ports.end())
            continue;
        if (process.Start(launch(ports)) && process.WaitUntilListening(ports, kStartSeconds))
            return true;
        process.Stop();
    }
    ports.clear();
    return false;
}

// The whole process group goes: a server's own children (sessions, workers) end with it.
void ServerProcess::Stop()
{
    if (pid_ > 0) {
        kill(-group_, SIGTERM);
        if (!WaitUntil([this] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, 2000)) {
            kill(-group_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    if (group_ > 0)
        kill(-group_, SIGKILL);
    pid_ = -1;
    group_ = -1;
}

}  // namespace networktest
