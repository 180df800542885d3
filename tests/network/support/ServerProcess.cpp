// Implements starting and ending test-server processes, free loopback ports and private folders.
#include "ServerProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ftw.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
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

// Forks and runs the program with its standard output on `outFd` (or /dev/null); its error
// output is dropped (the servers keep their own logs).
pid_t Spawn(const std::vector<std::string>& arguments, int outFd)
{
    std::vector<char*> argv = ArgumentPointers(arguments);
    pid_t pid = fork();
    if (pid == 0) {
        int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, STDIN_FILENO);
        dup2(outFd >= 0 ? outFd : devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        setpgid(0, 0);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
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

int FreeLoopbackPort()
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = LoopbackAddress(0);
    socklen_t length = sizeof(address);
    int port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        close(fd);
    return port;
}

bool WaitForPort(int port, double seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = LoopbackAddress(port);
        bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        close(fd);
        if (connected)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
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

bool ServerProcess::Start(const std::vector<std::string>& arguments, std::string* readLine)
{
    Stop();
    int pipeFds[2] = {-1, -1};
    if (readLine && pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    pid_ = Spawn(arguments, pipeFds[1]);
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

void ServerProcess::Stop()
{
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

}  // namespace networktest
