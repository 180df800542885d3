// Tests of the components' one TCP connect and its host look-up map: what each failed look-up
// means, a refused and an accepted connect, and the watch that sees each socket come and go.
#include "compat/ipworks/IPWorksCommon.h"
#include "compat/ipworks/internal/HostLookup.h"
#include "compat/ipworks/internal/TcpConnect.h"
#include "compat/posix/PosixIO.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <vector>

namespace {

using ipworks::ConnectTcp;
using ipworks::WaitWritable;

// A loopback TCP socket on a port of the kernel's choosing, listening or only bound (a port that
// refuses connections and that nobody else is given while the socket lives).
class LoopbackSocket {
public:
    explicit LoopbackSocket(bool listening)
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            (!listening || listen(fd_, 4) == 0) &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~LoopbackSocket()
    {
        if (fd_ >= 0)
            PosixIO::CloseDescriptor(fd_);
    }
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

TEST(TcpConnect, EachFailedLookUpHasOneMeaning)
{
    const struct {
        int error;
        int result;
    } cases[] = {
        {EAI_NONAME, IPWORKS_ERR_HOST_NOT_FOUND},      {EAI_AGAIN, IPWORKS_ERR_HOST_TRY_AGAIN},
        {EAI_FAIL, IPWORKS_ERR_HOST_NO_RECOVERY},      {EAI_NODATA, IPWORKS_ERR_HOST_NO_ADDRESS},
        {EAI_ADDRFAMILY, IPWORKS_ERR_HOST_NO_ADDRESS}, {EAI_MEMORY, IPWORKS_ERR_HOST_NO_RECOVERY},
        {EAI_SYSTEM, IPWORKS_ERR_HOST_NO_RECOVERY},    {EAI_SERVICE, IPWORKS_ERR_HOST_NO_RECOVERY},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ipworks::ResultOfHostLookup(c.error), c.result) << gai_strerror(c.error);
}

TEST(TcpConnect, RefusedAndAcceptedConnectsAndTheWatchSeesEverySocket)
{
    const auto wait = [](int fd) { return WaitWritable(fd, 5); };
    std::vector<int> watched;
    const auto watch = [&](int fd) { watched.push_back(fd); };

    const LoopbackSocket closed(false);
    ASSERT_NE(closed.Port(), 0);
    int fd = 7;
    EXPECT_EQ(ConnectTcp("127.0.0.1", closed.Port(), wait, watch, fd), IPWORKS_ERR_CONNECTION_REFUSED);
    EXPECT_EQ(fd, -1);
    ASSERT_EQ(watched.size(), 2u);
    EXPECT_GE(watched[0], 0);
    EXPECT_EQ(watched[1], -1) << "a failed socket is taken back before it is closed";

    const LoopbackSocket open(true);
    ASSERT_NE(open.Port(), 0);
    watched.clear();
    ASSERT_EQ(ConnectTcp("127.0.0.1", open.Port(), wait, watch, fd), 0);
    EXPECT_EQ(watched, std::vector<int>{fd});
    const ipworks::SocketAddress peer = ipworks::SocketAddress::PeerOf(fd);
    EXPECT_EQ(peer.Text(), "127.0.0.1");
    EXPECT_EQ(peer.Port(), open.Port());
    PosixIO::CloseDescriptor(fd);

    // A host text that is no name at all fails in the look-up, before any socket is made.
    watched.clear();
    const int lookedUp = ConnectTcp("bad host name", open.Port(), wait, watch, fd);
    EXPECT_GE(lookedUp, IPWORKS_ERR_HOST_NOT_FOUND);
    EXPECT_LE(lookedUp, IPWORKS_ERR_HOST_NO_ADDRESS);
    EXPECT_TRUE(watched.empty());
}

}  // namespace
