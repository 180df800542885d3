// Compares a 100 MB download and upload through the network kit's FTP connection with the curl
// tool moving the same file to and from the same pure-ftpd server in the same run.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

#include "FtpServers.h"
#include "GBuffer.h"
#include "GNException.h"
#include "GNFactory.h"
#include "GNFtpConnectionImp.h"
#include "GNNetwork.h"
#include "GPathName.h"
#include "ServerProcess.h"

extern char** environ;

namespace {

constexpr size_t kFileSize = 100u * 1024u * 1024u;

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
            const std::string bytes(kFileSize, 'f');
            made->server.Seed("big.bin", bytes);
            std::ofstream(made->localFile, std::ios::binary) << bytes;
        }
        return made;
    }();
    return *fixture;
}

bool RunCurl(const std::vector<std::string>& words)
{
    std::vector<char*> arguments;
    for (const std::string& word : words)
        arguments.push_back(const_cast<char*>(word.c_str()));
    arguments.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, arguments.data(), environ) != 0)
        return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

template <class Transfer>
void RunKit(benchmark::State& state, Transfer transfer)
{
    Fixture& fixture = Shared();
    if (!fixture.server.IsRunning()) {
        state.SkipWithError("pure-ftpd did not start");
        return;
    }
    GNNetworkInit(0);
    {
        std::unique_ptr<GNFtpConnectionImp> connection(GNGetFactory()->CreateFtpConnection());
        try {
            connection->Connect(GBuffer("127.0.0.1"), GBuffer(networktest::PureFtpdServer::kUser),
                                GBuffer(networktest::PureFtpdServer::kPassword), 60, fixture.server.Port());
            for (auto _ : state)
                transfer(*connection, fixture);
        } catch (const GNException& e) {
            state.SkipWithError("FTP transfer failed");
        }
    }
    GNNetworkTerminate();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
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
    for (auto _ : state)
        if (!RunCurl({"curl", "-s", "-f", "-o", fixture.downloaded, fixture.url("big.bin")}))
            state.SkipWithError("curl failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}

void BM_CurlUpload100MB(benchmark::State& state)
{
    Fixture& fixture = Shared();
    for (auto _ : state)
        if (!RunCurl({"curl", "-s", "-f", "-T", fixture.localFile, fixture.url("up-curl.bin")}))
            state.SkipWithError("curl failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}

}  // namespace

BENCHMARK(BM_KitDownload100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CurlDownload100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_KitUpload100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CurlUpload100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_MAIN();
