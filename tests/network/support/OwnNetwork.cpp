// Implements the network namespaces of the network tests: the child's own namespace, the peer
// namespace with its veth pair, and the report of the child's result through a pipe.
#include "tests/network/support/OwnNetwork.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "network/core/GNNetwork.h"
#include "compat/posix/PosixIO.h"

namespace network_test {

namespace {

constexpr char kSkipMark = 'S';
constexpr char kResultMark = 'R';
constexpr unsigned kChildLimitSeconds = 90;

int OpenOwnNamespace()
{
    return open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
}

// Moves the child into a new namespace with loopback up; a text saying why not, or "".
std::string MakeMainNamespace(OwnNetwork& network)
{
    if (unshare(CLONE_NEWNET) != 0)
        return "network namespaces cannot be made here (unshare needs CAP_SYS_ADMIN)";
    if (!OwnNetwork::Ip("link set lo up"))
        return "the ip command (iproute2) is missing or cannot configure a namespace";
    network.mainFd = OpenOwnNamespace();
    return "";
}

// The peer namespace, joined to the main one by the veth pair va (main) and vb (peer), each with
// its private address and a default route through the pair, so that 255.255.255.255 goes out.
std::string MakePeerNamespace(OwnNetwork& network)
{
    if (unshare(CLONE_NEWNET) != 0)
        return "a second network namespace cannot be made";
    network.peerFd = OpenOwnNamespace();
    network.EnterMain();
    const std::string peerPath = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(network.peerFd);
    // The descriptor must stay open across exec for the ip command to name it.
    fcntl(network.peerFd, F_SETFD, 0);
    const bool made = OwnNetwork::Ip("link add va type veth peer name vb netns " + peerPath) &&
                      OwnNetwork::Ip(std::string("addr add ") + OwnNetwork::kMainAddress + "/24 dev va") &&
                      OwnNetwork::Ip("link set va up") && OwnNetwork::Ip("route add default dev va");
    if (!made)
        return "veth pairs cannot be made here";
    network.EnterPeer();
    const bool peer = OwnNetwork::Ip("link set lo up") &&
                      OwnNetwork::Ip(std::string("addr add ") + OwnNetwork::kPeerAddress + "/24 dev vb") &&
                      OwnNetwork::Ip("link set vb up") && OwnNetwork::Ip("route add default dev vb");
    network.EnterMain();
    if (!peer)
        return "the peer end of the veth pair cannot be configured";
    // Duplicate address detection and the carrier take a moment on a new pair.
    WaitUntil([] { return OwnNetwork::Ip("-4 addr show dev va up | grep -q 10.201"); }, 2000);
    return "";
}

void Report(int fd, char mark, const std::string& text)
{
    PosixIO::WriteAll(fd, &mark, 1);
    PosixIO::WriteAll(fd, text.data(), text.size());
}

}  // namespace

KitStarted::KitStarted()
{
    GNNetworkInit(0);
}

KitStarted::~KitStarted()
{
    GNNetworkTerminate();
}

void OwnNetwork::EnterPeer()
{
    setns(peerFd, CLONE_NEWNET);
}

void OwnNetwork::EnterMain()
{
    setns(mainFd, CLONE_NEWNET);
}

bool OwnNetwork::Ip(const std::string& arguments)
{
    const std::string command = "ip " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

std::string EnterOwnNetwork(OwnNetwork& network, bool withPeer)
{
    std::string why = MakeMainNamespace(network);
    if (why.empty() && withPeer)
        why = MakePeerNamespace(network);
    return why;
}

IsolatedRun RunInOwnNetwork(const std::function<std::string(OwnNetwork&)>& body, bool withPeer)
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return {false, "cannot make a pipe"};
    const pid_t child = fork();
    if (child == 0) {
        PosixIO::CloseDescriptor(pipeFds[0]);
        alarm(kChildLimitSeconds);
        OwnNetwork network;
        const std::string why = EnterOwnNetwork(network, withPeer);
        if (!why.empty()) {
            Report(pipeFds[1], kSkipMark, why);
            _exit(0);
        }
        std::string failures;
        try {
            failures = body(network);
        } catch (...) {
            failures = "the body threw an exception";
        }
        Report(pipeFds[1], kResultMark, failures);
        _exit(0);
    }
    PosixIO::CloseDescriptor(pipeFds[1]);
    std::string text;
    PosixIO::ReadToEnd(pipeFds[0], text);
    PosixIO::CloseDescriptor(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (text.empty())
        return {false, "the child ended without a result (status " + std::to_string(status) + ")"};
    return {text[0] == kSkipMark, text.substr(1)};
}

}  // namespace network_test
