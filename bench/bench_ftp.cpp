// Compares a 100 MB download and upload through the network kit's FTP connection with the curl
// tool moving the same file to and from the same pure-ftpd server in the same run.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

#include "bench/BenchNetwork.h"
#include "tests/network/support/FtpServers.h"
#include "base/core/GBuffer.h"
#include "network/core/GNException.h"
#include "network/core/GNFactory.h"
#include "network/transfer/GNFtpConnectionImp.h"
#include "base/files/GPathName.h"
#include "tests/network/support/ServerProcess.h"

namespace {

constexpr int64_t kFileSize = 100u * 1024u * 1024u;

struct Fixture {
    networktest::PureFtpdServer server;
    networktest::PrivateFolder local{"benchftp"};
    std::string localFile = local.File("big.bin");
    std::string downloaded = local.File("down.bin");
    std::string url(const std::string& name) const
    {
        return "ftp://" + std::string(networktest::PureFtpdServer::kUser) + ":" +
               networktest::PureFtpdServer::kPassword + "@127.0.0.1:" + std::to_string(server.Port()) + "/" + name;
    }
};

Fixture& Shared()
{
    static std::unique_ptr<Fixture> fixture = [] {
        auto made = std::make_unique<Fixture>();
        if (made->server.IsRunning()) {
            const std::string bytes(size_t(kFileSize), 'f');
            made->server.Seed("big.bin", bytes);
            std::ofstream(made->localFile, std::ios::binary) << bytes;
        }
        return made;
    }();
    return *fixture;
}

template <class Transfer>
void RunKit(benchmark::State& state, Transfer transfer)
{
    Fixture& fixture = Shared();
    if (!fixture.server.IsRunning()) {
        state.SkipWithError("pure-ftpd did not start");
        return;
    }
    BenchNetwork::TimeKit(state, kFileSize, [&] {
        std::unique_ptr<GNFtpConnectionImp> connection(GNGetFactory()->CreateFtpConnection());
        try {
            connection->Connect(GBuffer("127.0.0.1"), GBuffer(networktest::PureFtpdServer::kUser),
                                GBuffer(networktest::PureFtpdServer::kPassword), 60, fixture.server.Port());
            for (auto _ : state)
                transfer(*connection, fixture);
        } catch (const GNException&) {
            state.SkipWithError("FTP transfer failed");
        }
    });
}

void BM_KitDownload100MB(benchmark::State& state)
{
    RunKit(state, [](GNFtpConnectionImp& connection, Fixture& fixture) {
        connection.DownloadFile(GBuffer("big.bin"), GPathName(fixture.downloaded.c_str()), true);
    });
}

void BM_KitUpload100MB(benchmark::State& state)
{
    RunKit(state, [](GNFtpConnectionImp& connection, Fixture& fixture) {
        connection.UploadFile(GBuffer("up.bin"), GPathName(fixture.localFile.c_str()), 0);
    });
}

void BM_CurlDownload100MB(benchmark::State& state)
{
    Fixture& fixture = Shared();
    BenchNetwork::TimePeer(state, kFileSize, {"curl", "-s", "-f", "-o", fixture.downloaded, fixture.url("big.bin")},
                           "curl failed");
}

void BM_CurlUpload100MB(benchmark::State& state)
{
    Fixture& fixture = Shared();
    BenchNetwork::TimePeer(state, kFileSize, {"curl", "-s", "-f", "-T", fixture.localFile, fixture.url("up-curl.bin")},
                           "curl failed");
}

}  // namespace

BENCHMARK(BM_KitDownload100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CurlDownload100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_KitUpload100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CurlUpload100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_MAIN();
