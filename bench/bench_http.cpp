// Compares a 100 MB GET from a local web server through the network kit with the curl tool
// fetching the same file from the same server in the same run.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <memory>
#include <string>

#include "GBuffer.h"
#include "GNException.h"
#include "GNHTTP.h"
#include "GNNetwork.h"
#include "GString.h"
#include "NginxServer.h"

extern char** environ;

namespace {

constexpr size_t kFileSize = 100u * 1024u * 1024u;

// One server with the file for the whole run.
networktest::NginxServer& Server()
{
    static std::unique_ptr<networktest::NginxServer> server = [] {
        auto made = std::make_unique<networktest::NginxServer>();
        if (made->IsRunning())
            made->WriteFile("big.bin", std::string(kFileSize, 'b'));
        return made;
    }();
    return *server;
}

bool RunCurl(const std::string& url)
{
    const char* arguments[] = {"curl", "-s", "-f", "-o", "/dev/null", url.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char**>(arguments), environ) != 0)
        return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_KitGet100MB(benchmark::State& state)
{
    if (!Server().IsRunning()) {
        state.SkipWithError(Server().Why().c_str());
        return;
    }
    GNNetworkInit(0);
    {
        GNHTTP http(false, false);
        http.SetURL(GString(Server().Url("/big.bin").c_str()));
        GBuffer response;
        for (auto _ : state) {
            try {
                http.Get(response, nullptr);
            } catch (const GNException& e) {
                state.SkipWithError("the kit's GET failed");
                break;
            }
            if (size_t(response.GetLength()) != kFileSize) {
                state.SkipWithError("short body");
                break;
            }
        }
    }
    GNNetworkTerminate();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}
BENCHMARK(BM_KitGet100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_CurlTool100MB(benchmark::State& state)
{
    if (!Server().IsRunning()) {
        state.SkipWithError(Server().Why().c_str());
        return;
    }
    const std::string url = Server().Url("/big.bin");
    for (auto _ : state) {
        if (!RunCurl(url)) {
            state.SkipWithError("curl failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}
BENCHMARK(BM_CurlTool100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
