// Implements the sshd test server: host and client keys made with ssh-keygen, a configuration of its
// own (loopback only, keys from the private folder, no PAM), a throwaway password user when root,
// and start on a port held for it until sshd listens there.
#include "tests/network/support/SshServer.h"
#include "tests/support/TempFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>

namespace networktest {

namespace {

constexpr char kSshd[] = "/usr/sbin/sshd";
constexpr char kKeygen[] = "/usr/bin/ssh-keygen";

std::string RandomText(const char* prefix, size_t length)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::string text = prefix;
    for (size_t i = 0; i < length; ++i)
        text += kLetters[device() % (sizeof kLetters - 1)];
    return text;
}

bool MakeKey(const std::string& file)
{
    return RunProgram({kKeygen, "-q", "-t", "ed25519", "-N", "", "-C", "test", "-f", file});
}

}  // namespace

std::string FingerprintOfKeyFile(const std::string& publicKeyFile)
{
    std::string output;
    if (!RunProgram({kKeygen, "-l", "-E", "sha256", "-f", publicKeyFile}, &output))
        return std::string();
    std::istringstream words(output);
    std::string bits, fingerprint;
    words >> bits >> fingerprint;
    return fingerprint;
}

SshServer::SshServer(bool passwordUser) : folder_("brivel-sshd")
{
    if (access(kSshd, X_OK) != 0 || access(kKeygen, X_OK) != 0) {
        why_ = "sshd or ssh-keygen is not installed (scripts/deps.sh installs openssh-server)";
        return;
    }
    // Everyone may pass the private folder, so that sshd and the password user reach their files.
    chmod(folder_.Path().c_str(), 0711);
    mkdir(folder_.File("data").c_str(), 0777);
    chmod(folder_.File("data").c_str(), 01777);
    if (const passwd* user = getpwuid(getuid()))
        keyUser_ = user->pw_name;
    if (!MakeKeys()) {
        why_ = "ssh-keygen could not make the keys";
        return;
    }
    if (passwordUser)
        MakePasswordUser();
    // sshd's privilege separation needs this folder.
    if (getuid() == 0)
        mkdir("/run/sshd", 0755);
    running_ = Start();
    if (!running_)
        why_ = "sshd did not start; its messages are on standard error";
}

SshServer::~SshServer()
{
    process_.Stop();
    if (!passwordUser_.empty())
        RunProgram({"/usr/sbin/userdel", passwordUser_});
}

bool SshServer::MakeKeys()
{
    if (!MakeKey(folder_.File("host_key")) || !MakeKey(folder_.File("client_key")))
        return false;
    fingerprint_ = FingerprintOfKeyFile(folder_.File("host_key.pub"));
    std::ofstream(folder_.File("authorized_keys")) << test_support::ReadFile(folder_.File("client_key.pub"));
    chmod(folder_.File("authorized_keys").c_str(), 0644);
    return !fingerprint_.empty();
}

void SshServer::MakePasswordUser()
{
    if (getuid() != 0)
        return;
    const std::string user = RandomText("brvsftp", 8);
    const std::string password = RandomText("P", 20);
    if (!RunProgram({"/usr/sbin/useradd", "-M", "-d", folder_.File("data"), "-s", "/bin/sh", user}))
        return;
    // The password goes through a file of the private folder, never a command line.
    const std::string entry = folder_.File("chpasswd");
    std::ofstream(entry) << user << ":" << password << "\n";
    chmod(entry.c_str(), 0600);
    const bool set = RunProgram({"/bin/sh", "-c", "/usr/sbin/chpasswd < \"$0\"", entry});
    unlink(entry.c_str());
    if (!set) {
        RunProgram({"/usr/sbin/userdel", user});
        return;
    }
    passwordUser_ = user;
    password_ = password;
}

std::string SshServer::OtherFingerprint() const
{
    const std::string file = folder_.File(RandomText("other_key_", 6));
    if (!MakeKey(file))
        return std::string();
    std::string fingerprint = FingerprintOfKeyFile(file + ".pub");
    unlink(file.c_str());
    unlink((file + ".pub").c_str());
    return fingerprint;
}

bool SshServer::Start()
{
    const std::string config = folder_.File("sshd_config");
    const auto launch = [&](const std::vector<int>& ports) -> std::vector<std::string> {
        port_ = ports[0];
        std::ofstream(config) << "Port " << port_ << "\nListenAddress 127.0.0.1\n"
                              << "HostKey " << folder_.File("host_key") << "\n"
                              << "PidFile " << folder_.File("sshd.pid") << "\n"
                              << "AuthorizedKeysFile " << folder_.File("authorized_keys") << "\n"
                              << "UsePAM no\nStrictModes no\nPermitRootLogin yes\nPubkeyAuthentication yes\n"
                              << "PasswordAuthentication yes\nKbdInteractiveAuthentication no\n"
                              << "Subsystem sftp internal-sftp\nLogLevel ERROR\n";
        std::ofstream(folder_.File("known_hosts"))
            << "[127.0.0.1]:" << port_ << " " << test_support::ReadFile(folder_.File("host_key.pub"));
        return {kSshd, "-D", "-e", "-f", config};
    };
    std::vector<int> ports;
    return StartOnReservedPorts(process_, 1, launch, ports);
}

}  // namespace networktest
