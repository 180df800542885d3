// Compares a 100 MB download and upload through the network kit's SFTP connection with the sftp
// command (batch mode, same key, same cipher) moving the same file to and from the same sshd in the
// same run.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchNetwork.h"
#include "base/core/GBuffer.h"
#include "network/core/GNException.h"
#include "network/transfer/GNIPWorksSFtpConnectionImp.h"
#include "base/files/GPathName.h"
#include "compat/ipworks/IPWorksSFTP.h"
#include "tests/network/support/ServerProcess.h"
#include "tests/network/support/SshServer.h"

namespace {

constexpr int64_t kFileSize = 100u * 1024u * 1024u;
// The cipher the kit prefers, so that both sides encrypt alike.
constexpr char kCipher[] = "aes256-ctr";

struct Fixture {
    networktest::SshServer server;
    networktest::PrivateFolder local{"benchsftp"};
    std::string localFile = local.File("big.bin");
    std::string downloaded = local.File("down.bin");
    std::string remote(const std::string& name) const { return server.DataFolder() + "/" + name; }
};

Fixture& Shared()
{
    static std::unique_ptr<Fixture> fixture = [] {
        auto made = std::make_unique<Fixture>();
        if (made->server.IsRunning()) {
            std::string bytes(size_t(kFileSize), '\0');
            for (size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = char((i * 2654435761u) >> 13);
            std::ofstream(made->localFile, std::ios::binary) << bytes;
            std::ofstream(made->remote("big.bin"), std::ios::binary) << bytes;
        }
        return made;
    }();
    return *fixture;
}

// The sftp command running one batch line with the benchmark's key and cipher.
std::vector<std::string> SftpCommand(Fixture& fixture, const std::string& line)
{
    const std::string batch = fixture.local.File("batch");
    std::ofstream(batch) << line << "\n";
    return {"sftp",
            "-q",
            "-b",
            batch,
            "-i",
            fixture.server.KeyFile(),
            "-P",
            std::to_string(fixture.server.Port()),
            "-o",
            "BatchMode=yes",
            "-o",
            "StrictHostKeyChecking=yes",
            "-o",
            "UserKnownHostsFile=" + fixture.server.KnownHostsFile(),
            "-o",
            std::string("Ciphers=") + kCipher,
            fixture.server.KeyUser() + "@127.0.0.1"};
}

template <class Transfer>
void RunKit(benchmark::State& state, Transfer transfer)
{
    Fixture& fixture = Shared();
    if (!fixture.server.IsRunning()) {
        state.SkipWithError("sshd did not start");
        return;
    }
    BenchNetwork::TimeKit(state, kFileSize, [&] {
        GNIPWorksSFtpConnectionImp connection;
        GTable<GBuffer> trusted;
        trusted.Append(GBuffer(fixture.server.Fingerprint().c_str()));
        connection.SetTrustedHostKeys(trusted);
        const GBuffer keyFile(fixture.server.KeyFile().c_str());
        try {
            connection.ConnectWithKey(GBuffer("127.0.0.1"), GBuffer(fixture.server.KeyUser().c_str()),
                                      IPWORKS_SFTP_KEY_PEM_FILE, keyFile, keyFile.GetLength(), GBuffer(), 60,
                                      fixture.server.Port());
            for (auto _ : state)
                transfer(connection, fixture);
        } catch (const GNException&) {
            state.SkipWithError("SFTP transfer failed");
        }
    });
}

void BM_KitDownload100MB(benchmark::State& state)
{
    RunKit(state, [](GNFtpConnectionImp& connection, Fixture& fixture) {
        connection.DownloadFile(GBuffer(fixture.remote("big.bin").c_str()), GPathName(fixture.downloaded.c_str()),
                                true);
    });
}

void BM_KitUpload100MB(benchmark::State& state)
{
    RunKit(state, [](GNFtpConnectionImp& connection, Fixture& fixture) {
        connection.UploadFile(GBuffer(fixture.remote("up.bin").c_str()), GPathName(fixture.localFile.c_str()), 0);
    });
}

void BM_SftpCommandDownload100MB(benchmark::State& state)
{
    Fixture& fixture = Shared();
    BenchNetwork::TimePeer(state, kFileSize,
                           SftpCommand(fixture, "get " + fixture.remote("big.bin") + " " + fixture.downloaded),
                           "sftp failed");
}

void BM_SftpCommandUpload100MB(benchmark::State& state)
{
    Fixture& fixture = Shared();
    BenchNetwork::TimePeer(state, kFileSize,
                           SftpCommand(fixture, "put " + fixture.localFile + " " + fixture.remote("up-sftp.bin")),
                           "sftp failed");
}

}  // namespace

BENCHMARK(BM_KitDownload100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SftpCommandDownload100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_KitUpload100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SftpCommandUpload100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_MAIN();
