// Compares a 100 MB download and upload, and the listing of a folder of 20,000 files, through the
// network kit's FTP connection with the curl tool doing the same with the same pure-ftpd server in
// the same run.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

#include "bench/BenchNetwork.h"
#include "tests/network/support/FtpServers.h"
#include "base/core/GBuffer.h"
#include "network/core/GNException.h"
#include "network/core/GNFactory.h"
#include "network/core/internal/GNMessageIds.h"
#include "network/transfer/GNFtpConnectionImp.h"
#include "base/files/GPathName.h"
#include "tests/network/support/ServerProcess.h"

namespace {

constexpr int64_t kFileSize = 100u * 1024u * 1024u;
constexpr int kListedFiles = 20000;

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
            for (int i = 0; i < kListedFiles; ++i)
                made->server.Seed("many/file-" + std::to_string(i) + ".pdf", "");
        }
        return made;
    }();
    return *fixture;
}

template <class Transfer>
void RunKit(benchmark::State& state, int64_t bytesPerIteration, Transfer transfer)
{
    Fixture& fixture = Shared();
    if (!fixture.server.IsRunning()) {
        state.SkipWithError("pure-ftpd did not start");
        return;
    }
    BenchNetwork::TimeKit(state, bytesPerIteration, [&] {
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
    RunKit(state, kFileSize, [](GNFtpConnectionImp& connection, Fixture& fixture) {
        connection.DownloadFile(GBuffer("big.bin"), GPathName(fixture.downloaded.c_str()), true);
    });
}

void BM_KitUpload100MB(benchmark::State& state)
{
    RunKit(state, kFileSize, [](GNFtpConnectionImp& connection, Fixture& fixture) {
        connection.UploadFile(GBuffer("up.bin"), GPathName(fixture.localFile.c_str()), 0);
    });
}

// The kit lists each folder twice (long form, then names alone); curl's LIST is the long form only.
void BM_KitList20000(benchmark::State& state)
{
    RunKit(state, 0, [](GNFtpConnectionImp& connection, Fixture&) {
        GNFtpItemTable items;
        connection.ListFolder(GBuffer("many"), &items);
        if (items.Count() != kListedFiles)
            throw GNException(kGNErrCannotParseFileList);
    });
}

void BM_CurlList20000(benchmark::State& state)
{
    Fixture& fixture = Shared();
    BenchNetwork::TimePeer(state, 0, {"curl", "-s", "-f", "-o", fixture.downloaded, fixture.url("many/")},
                           "curl failed");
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
BENCHMARK(BM_KitList20000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CurlList20000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_MAIN();
