// Tests the data service's stand-in as the tool starts it: the launcher beside the bundle, the
// port from PortsSettings.prefs and the answers of each test mode.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "DataServiceTestSupport.h"

namespace {

struct Reply {
    int status = -1;  // -1: no connection
    std::string body;
};

// One HTTP/1.0 POST over a plain socket; the whole reply is read until the server closes.
Reply post(int port, const std::string& path, const std::string& body)
{
    Reply reply;
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return reply;
    }
    std::string request =
        "POST /" + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    if (!body.empty())
        request += "Content-Type: application/json\r\n";
    request += "\r\n" + body;
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
        text.append(buffer, size_t(n));
    close(fd);
    if (text.compare(0, 9, "HTTP/1.1 ") == 0 || text.compare(0, 9, "HTTP/1.0 ") == 0)
        reply.status = std::stoi(text.substr(9, 3));
    const size_t split = text.find("\r\n\r\n");
    if (split != std::string::npos)
        reply.body = text.substr(split + 4);
    return reply;
}

const std::string kClearRootUpdate =
    R"([{"operation":"update","collection":"ServerSettings","flush":true,"query":{},"set":{"applicationData.applicationDataRoot":""}}])";

class DataServiceStandIn : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        port = reserved.Port();
        ASSERT_GT(port, 1);
        ASSERT_TRUE(writePortsFile(home.path(), QByteArray::number(port - 1)));
    }
    void TearDown() override
    {
        service.kill();
        service.waitForFinished();
    }

    // Starts the service the way the tool does: the launcher and the script beside the bundle.
    void start(const QString& mode)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME", home.path());
        environment.insert("BRIVEL_DATA_SERVICE_MODE", mode);
        environment.insert("BRIVEL_DATA_SERVICE_EXIT_DELAY_MS", "300");
        service.setProcessEnvironment(environment);
        const QString folder = QStringLiteral(BRIVEL_DATA_SERVICE_DIR);
        service.start(folder + "/node", {folder + "/webmain.js"});
        ASSERT_TRUE(service.waitForStarted(10000));
        if (mode != "silent") {
            ASSERT_TRUE(service.waitForReadyRead(10000)) << mode.toStdString();
            EXPECT_EQ(service.readAllStandardOutput().trimmed(), "listening " + QByteArray::number(port));
        }
    }

    QTemporaryDir home;
    QProcess service;
    // Held while the test runs: the stand-in binds it beside this socket, and no one else gets it.
    networktest::LoopbackPort reserved{networktest::LoopbackPort::Use::Shareable};
    int port = -1;
};

TEST_F(DataServiceStandIn, EachModeAnswersTransactionsAsDocumented)
{
    struct Case {
        const char* mode;
        std::vector<int> statuses;  // of three transactions in a row
        std::string lastBody;
    };
    const Case cases[] = {
        {"ok", {200, 200, 200}, R"({"result":"ok"})"},
        {"unavailable-then-ok", {503, 503, 200}, R"({"result":"ok"})"},
        {"error-message", {500, 500, 500}, R"({"errorMessage":"Data root is in use"})"},
        {"error-no-message", {500, 500, 500}, R"({"result":"failed"})"},
        {"empty-object", {200, 200, 200}, "{}"},
        {"empty-body", {200, 200, 200}, ""},
    };
    for (const Case& c : cases) {
        start(c.mode);
        std::vector<int> statuses;
        Reply reply;
        for (int i = 0; i < 3; ++i) {
            reply = post(port, "transaction", kClearRootUpdate);
            statuses.push_back(reply.status);
        }
        EXPECT_EQ(statuses, c.statuses) << c.mode;
        EXPECT_EQ(reply.body, c.lastBody) << c.mode;
        // A transaction that is not an array of operations is an error with a message.
        EXPECT_EQ(post(port, "transaction", "not json").status, 500) << c.mode;
        TearDown();
    }
}

TEST_F(DataServiceStandIn, ExitAnswersAndEndsTheServiceAlsoWhenSlow)
{
    for (const char* mode : {"ok", "slow-exit"}) {
        start(mode);
        EXPECT_EQ(post(port, "exit", "").status, 200) << mode;
        EXPECT_TRUE(service.waitForFinished(10000)) << mode;
        EXPECT_EQ(service.exitCode(), 0) << mode;
    }
}

TEST_F(DataServiceStandIn, SilentModeRunsWithoutListening)
{
    start("silent");
    // It does not end by itself, and accepts no connection.
    EXPECT_FALSE(service.waitForFinished(300));
    EXPECT_EQ(service.state(), QProcess::Running);
    EXPECT_EQ(post(port, "transaction", kClearRootUpdate).status, -1);
}

}  // namespace
