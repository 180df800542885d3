// Compares a 100 MB GET from a local web server through the network kit with the curl tool
// fetching the same file from the same server in the same run.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/BenchNetwork.h"
#include "base/core/GBuffer.h"
#include "network/core/GNException.h"
#include "network/http/GNHTTP.h"
#include "base/text/GString.h"
#include "tests/network/support/NginxServer.h"

namespace {

constexpr int64_t kFileSize = 100u * 1024u * 1024u;

// One server with the file for the whole run.
networktest::NginxServer& Server()
{
    static std::unique_ptr<networktest::NginxServer> server = [] {
        auto made = std::make_unique<networktest::NginxServer>();
        if (made->IsRunning())
            made->WriteFile("big.bin", std::string(size_t(kFileSize), 'b'));
        return made;
    }();
    return *server;
}

void BM_KitGet100MB(benchmark::State& state)
{
    if (!Server().IsRunning()) {
        state.SkipWithError(Server().Why().c_str());
        return;
    }
    BenchNetwork::TimeKit(state, kFileSize, [&] {
        GNHTTP http(false, false);
        http.SetURL(GString(Server().Url("/big.bin").c_str()));
        GBuffer response;
        for (auto _ : state) {
            try {
                http.Get(response, nullptr);
            } catch (const GNException&) {
                state.SkipWithError("the kit's GET failed");
                break;
            }
            if (response.GetLength() != kFileSize) {
                state.SkipWithError("short body");
                break;
            }
        }
    });
}
BENCHMARK(BM_KitGet100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_CurlTool100MB(benchmark::State& state)
{
    if (!Server().IsRunning()) {
        state.SkipWithError(Server().Why().c_str());
        return;
    }
    BenchNetwork::TimePeer(state, kFileSize, {"curl", "-s", "-f", "-o", "/dev/null", Server().Url("/big.bin")},
                           "curl failed");
}
BENCHMARK(BM_CurlTool100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
