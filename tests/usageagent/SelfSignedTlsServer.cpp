#include "SelfSignedTlsServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace {

constexpr int kStartAttempts = 100;
constexpr int kStartPauseUs = 50000;

sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    return address;
}

// A port nobody listens on right now.
int FreePort()
{
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    socklen_t size = sizeof address;
    const bool ok = probe >= 0 && bind(probe, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    close(probe);
    return ok ? ntohs(address.sin_port) : 0;
}

bool Accepts(int port)
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(port);
    const bool ok = s >= 0 && connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return ok;
}

// Runs a program with its output discarded; the child's pid, or -1.
pid_t Spawn(const char* const argv[])
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0), dup2(null, 1), dup2(null, 2);
        execvp(argv[0], const_cast<char* const*>(argv));
        _exit(127);
    }
    return pid;
}

bool RunToEnd(const char* const argv[])
{
    const pid_t pid = Spawn(argv);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

SelfSignedTlsServer::SelfSignedTlsServer(const std::string& folder)
{
    const std::string key = folder + "/tls-key.pem";
    const std::string certificate = folder + "/tls-certificate.pem";
    const char* const make[] = {"openssl", "req",           "-x509",     "-newkey", "rsa:2048",
                                "-nodes",  "-keyout",       key.c_str(), "-out",    certificate.c_str(),
                                "-subj",   "/CN=127.0.0.1", "-days",     "1",       nullptr};
    port_ = FreePort();
    if (port_ == 0 || !RunToEnd(make))
        return;
    const std::string accept = "127.0.0.1:" + std::to_string(port_);
    const char* const serve[] = {"openssl", "s_server",          "-quiet", "-www",      "-accept", accept.c_str(),
                                 "-cert",   certificate.c_str(), "-key",   key.c_str(), nullptr};
    pid_ = Spawn(serve);
    for (int attempt = 0; pid_ > 0 && attempt < kStartAttempts && !running_; ++attempt) {
        usleep(kStartPauseUs);
        running_ = Accepts(port_);
    }
}

SelfSignedTlsServer::~SelfSignedTlsServer()
{
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

std::string SelfSignedTlsServer::Url(const std::string& path) const
{
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}
