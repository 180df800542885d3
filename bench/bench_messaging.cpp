// Messages per second the message broadcaster keeps from a steady stream of broadcasts, beside a
// plain recvfrom loop on a socket of the same port, in network namespaces of the run's own: a plain
// sendto loop in a peer namespace broadcasts formatted messages at a fixed rate (each carrying the
// moment it was sent), and each receiver reports how many it kept and the longest wait.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "network/core/GNFactory.h"
#include "network/core/GNNetwork.h"
#include "network/messaging/GNetworkMessage.h"
#include "network/messaging/PNMacMessageSendBroadCastImp.h"
#include "tests/network/support/OwnNetwork.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint16_t kPort = 47101;
constexpr int kTypes = 10;
constexpr int kSettleMs = 1000;  // how long a receiver goes on after the last message was sent

network_test::OwnNetwork network;
std::string whyNoNetwork = "not set up";

int64_t NowMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

// What a receiver kept of one stream.
struct Tally {
    int64_t kept = 0;
    int64_t longestWaitUs = 0;
    void Keep(const GNetworkMessage& message)
    {
        ++kept;
        longestWaitUs = std::max<int64_t>(longestWaitUs, NowMicroseconds() - std::stoll(message.Body()));
    }
};

// Broadcasts `count` messages at `rate` a second from the peer namespace, one sendto each, in
// batches of one millisecond's worth; sets `done` after the last.
void SendStream(int rate, int count, std::atomic<bool>& done)
{
    network.EnterPeer();
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kPort);
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < count; ++i) {
        if (int64_t(i) * 1000 % rate < 1000)  // the first message of each millisecond's batch
            std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t(i) * 1000000 / rate));
        GNetworkMessage message(1 + i % kTypes, 0);
        message.SetBody(std::to_string(NowMicroseconds()).c_str());
        int32_t length = 0;
        const std::unique_ptr<char[]> text = GNFormatNetworkMessage(message, length);
        sendto(fd, text.get(), size_t(length), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    close(fd);
    done = true;
}

void Report(benchmark::State& state, const Tally& tally, int count, double seconds)
{
    state.counters["sent"] = count;
    state.counters["kept"] = double(tally.kept);
    state.counters["lost"] = double(count - tally.kept);
    state.counters["kept_per_s"] = double(tally.kept) / seconds;
    state.counters["longest_wait_ms"] = double(tally.longestWaitUs) / 1000.0;
}

// Receives with `receive` (true when it kept a message) until the stream ended and nothing came
// for a while.
template <class Receive>
void RunStream(benchmark::State& state, Receive receive)
{
    const int rate = int(state.range(0));
    const int count = rate * int(state.range(1));
    for (auto _ : state) {
        std::atomic<bool> done{false};
        Tally tally;
        const Clock::time_point start = Clock::now();
        std::thread sender(SendStream, rate, count, std::ref(done));
        Clock::time_point lastKept = start;
        while (!done || Clock::now() - std::max(lastKept, start) < std::chrono::milliseconds(kSettleMs)) {
            if (receive(tally))
                lastKept = Clock::now();
        }
        sender.join();
        Report(state, tally, count, std::chrono::duration<double>(lastKept - start).count());
    }
}

void BM_KitBroadcaster(benchmark::State& state)
{
    if (!whyNoNetwork.empty()) {
        state.SkipWithError(whyNoNetwork.c_str());
        return;
    }
    GNNetworkInit(0);
    {
        std::unique_ptr<PNMacMessageSendBroadCastImp> broadcaster(GNGetFactory()->CreateMessageSendBroadCast(kPort));
        broadcaster->SetActive(true);
        broadcaster->Subscribe(-1);
        RunStream(state, [&](Tally& tally) {
            GNetworkMessage message;
            bool any = false;
            for (int type = 1; type <= kTypes; ++type)
                while (broadcaster->Receive(message, type, 0)) {
                    tally.Keep(message);
                    any = true;
                }
            if (!any)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return any;
        });
    }
    GNNetworkTerminate();
}

void BM_PlainRecvfrom(benchmark::State& state)
{
    if (!whyNoNetwork.empty()) {
        state.SkipWithError(whyNoNetwork.c_str());
        return;
    }
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(kPort);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    std::vector<char> buffer(65536);
    RunStream(state, [&](Tally& tally) {
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, 1) <= 0)
            return false;
        sockaddr_in sender{};
        socklen_t size = sizeof sender;
        const ssize_t got = recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&sender), &size);
        char address[INET_ADDRSTRLEN] = {0};
        inet_ntop(AF_INET, &sender.sin_addr, address, sizeof address);
        GNetworkMessage message;
        if (got <= 0 || !GNParseNetworkMessage(buffer.data(), int32_t(got), address, message))
            return false;
        tally.Keep(message);
        return true;
    });
    close(fd);
}

// Rate a second and seconds: the steady 1,000 a second for 10 s, then faster streams.
void Streams(benchmark::internal::Benchmark* bench)
{
    bench->Args({1000, 10})->Args({5000, 4})->Args({20000, 2});
    bench->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

BENCHMARK(BM_KitBroadcaster)->Apply(Streams);
BENCHMARK(BM_PlainRecvfrom)->Apply(Streams);

int main(int argc, char** argv)
{
    // Broadcasts stay inside the run's own namespaces; without them nothing is sent.
    whyNoNetwork = network_test::EnterOwnNetwork(network, true);
    if (!whyNoNetwork.empty())
        std::fprintf(stderr, "messaging benchmark skipped: %s\n", whyNoNetwork.c_str());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
