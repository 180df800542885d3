// Implements the nginx test server: configuration in a private folder, free ports, start with
// retries when a port was taken in between, and stop.
#include "NginxServer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace networktest {

namespace {

constexpr char kNginx[] = "/usr/sbin/nginx";
constexpr int kStartAttempts = 5;
constexpr double kStartSeconds = 10.0;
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
    for (int attempt = 0; attempt < kStartAttempts && !running_; ++attempt)
        running_ = StartOnce();
    if (!running_)
        why_ = "nginx did not start; see " + folder_.File("error.log");
}

NginxServer::~NginxServer()
{
    process_.Stop();
}

bool NginxServer::StartOnce()
{
    httpPort_ = FreeLoopbackPort();
    for (CertificateKind kind : kHttpsKinds)
        httpsPorts_[kind] = FreeLoopbackPort();
    WriteConfig();
    if (!process_.Start(
            {kNginx, "-p", folder_.Path() + "/", "-e", folder_.File("error.log"), "-c", folder_.File("nginx.conf")}))
        return false;
    bool up = WaitForPort(httpPort_, kStartSeconds);
    for (CertificateKind kind : kHttpsKinds)
        up = up && WaitForPort(httpsPorts_[kind], kStartSeconds);
    if (!up)
        process_.Stop();
    return up;
}

void NginxServer::WriteConfig() const
{
    std::string temp = folder_.File("temp");
    std::ofstream config(folder_.File("nginx.conf"));
    config << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
           << "pid " << folder_.File("nginx.pid") << ";\n"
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
