// Implements the nginx test server: configuration in a private folder, listening sockets made here
// and handed to nginx (so no port is ever free between choosing and serving), start and stop.
#include "tests/network/support/NginxServer.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace networktest {

namespace {

constexpr char kNginx[] = "/usr/sbin/nginx";
constexpr int kStartMs = 10000;
constexpr CertificateKind kHttpsKinds[] = {CertificateKind::Valid, CertificateKind::WrongHost, CertificateKind::Expired,
                                           CertificateKind::SelfSigned};

}  // namespace

NginxServer::NginxServer() : folder_("brivel-nginx")
{
    if (access(kNginx, X_OK) != 0) {
        why_ = "nginx is not installed (scripts/deps.sh installs nginx-light)";
        return;
    }
    try {
        mkdir(folder_.File("certs").c_str(), 0700);
        certificates_ = std::make_unique<TestCertificates>(folder_.File("certs"));
    } catch (const std::exception& error) {
        why_ = error.what();
        return;
    }
    mkdir(folder_.File("www").c_str(), 0755);
    mkdir(folder_.File("temp").c_str(), 0700);
    running_ = Start();
    if (!running_)
        why_ = "nginx did not start; see " + folder_.File("error.log");
}

NginxServer::~NginxServer()
{
    process_.Stop();
}

// nginx takes listening sockets from its environment ("NGINX", as for its own binary upgrade) and
// serves them for the listen lines of the same address.
bool NginxServer::Start()
{
    std::vector<std::unique_ptr<LoopbackPort>> sockets;
    std::vector<int> passed;
    std::string inherited = "NGINX=";
    auto listener = [&] {
        sockets.push_back(std::make_unique<LoopbackPort>(LoopbackPort::Use::Listening));
        passed.push_back(sockets.back()->Fd());
        inherited += std::to_string(sockets.back()->Fd()) + ";";
        return sockets.back()->Port();
    };
    httpPort_ = listener();
    for (CertificateKind kind : kHttpsKinds)
        httpsPorts_[kind] = listener();
    if (std::find(passed.begin(), passed.end(), -1) != passed.end())
        return false;
    WriteConfig();
    const std::string pidFile = folder_.File("nginx.pid");
    if (!process_.Start(
            {kNginx, "-p", folder_.Path() + "/", "-e", folder_.File("error.log"), "-c", folder_.File("nginx.conf")},
            nullptr, passed, {inherited}))
        return false;
    // The pid file is written once the configuration is read and the sockets are taken over.
    if (WaitUntil([&] { return access(pidFile.c_str(), F_OK) == 0 || !process_.IsAlive(); }, kStartMs) &&
        process_.IsAlive())
        return true;
    process_.Stop();
    return false;
}

void NginxServer::WriteConfig() const
{
    std::string temp = folder_.File("temp");
    std::ofstream config(folder_.File("nginx.conf"));
    // A master process: nginx crashes when it serves inherited sockets without one. Its worker
    // keeps the master's user, who can read the private folder.
    const passwd* user = getpwuid(getuid());
    const group* userGroup = getgrgid(getgid());
    config << "daemon off;\nmaster_process on;\nworker_processes 1;\n";
    if (user && userGroup)
        config << "user " << user->pw_name << " " << userGroup->gr_name << ";\n";
    config << "pid " << folder_.File("nginx.pid") << ";\n"
           << "error_log " << folder_.File("error.log") << ";\n"
           << "events { worker_connections 64; }\n"
           << "http {\n  access_log off;\n  default_type application/octet-stream;\n"
           << "  client_body_temp_path " << temp << "/body;\n  proxy_temp_path " << temp << "/proxy;\n"
           << "  fastcgi_temp_path " << temp << "/fastcgi;\n  uwsgi_temp_path " << temp << "/uwsgi;\n"
           << "  scgi_temp_path " << temp << "/scgi;\n"
           << "  server { listen 127.0.0.1:" << httpPort_ << "; root " << folder_.File("www") << "; }\n";
    for (CertificateKind kind : kHttpsKinds) {
        config << "  server { listen 127.0.0.1:" << httpsPorts_.at(kind) << " ssl; root " << folder_.File("www")
               << ";\n    ssl_certificate " << certificates_->CertificateFile(kind) << ";\n    ssl_certificate_key "
               << certificates_->KeyFile(kind) << "; }\n";
    }
    config << "}\n";
}

std::string NginxServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(httpPort_) + path;
}

std::string NginxServer::HttpsUrl(CertificateKind kind, const std::string& path) const
{
    return "https://localhost:" + std::to_string(httpsPorts_.at(kind)) + path;
}

std::string NginxServer::CaFile() const
{
    return certificates_ ? certificates_->CaFile() : std::string();
}

std::string NginxServer::CertificateFile(CertificateKind kind) const
{
    return certificates_ ? certificates_->CertificateFile(kind) : std::string();
}

std::string NginxServer::FilePath(const std::string& name) const
{
    return folder_.File("www/" + name);
}

void NginxServer::WriteFile(const std::string& name, const std::string& bytes) const
{
    std::ofstream(FilePath(name), std::ios::binary) << bytes;
}

}  // namespace networktest
