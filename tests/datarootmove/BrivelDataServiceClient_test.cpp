// Tests the data-service client against the data service's stand-in in each of its scripted
// modes, and the port lookup in PortsSettings.prefs.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "datarootmove/BrivelDataServiceClient.h"
#include "DataServiceTestSupport.h"
#include "ToolTestSupport.h"
#include "network/core/GNNetwork.h"

namespace {

// One data-home folder with one free port for the whole program: the client looks the data
// service's port up once per process.
struct ServiceHome {
    ServiceHome()
    {
        port = reserved.Port();
        writePortsFile(folder.path(), QByteArray::number(port - 1));
        qputenv("XDG_DATA_HOME", folder.path().toUtf8());
    }
    QTemporaryDir folder;
    // Held for the whole program: the stand-in binds it beside this socket, and no one else gets it.
    networktest::LoopbackPort reserved{networktest::LoopbackPort::Use::Shareable};
    int port = -1;
};

ServiceHome& serviceHome()
{
    static ServiceHome home;
    return home;
}

class DataServiceClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        tooltest::application();
        serviceHome();
        ASSERT_TRUE(GNNetworkInit(0));
        setServiceWaitLimit(120);
        // Repeated requests are what is tested, not the pause between them.
        setServiceRetryPause(20);
    }
    void TearDown() override
    {
        stop();
        GNNetworkTerminate();
    }

    void start(const QString& mode)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("BRIVEL_DATA_SERVICE_MODE", mode);
        environment.insert("BRIVEL_DATA_SERVICE_RECORD", record.filePath("requests"));
        service.setProcessEnvironment(environment);
        service.start(QStringLiteral(BRIVEL_DATA_SERVICE_DIR "/node"),
                      {QStringLiteral(BRIVEL_DATA_SERVICE_DIR "/webmain.js")});
        ASSERT_TRUE(service.waitForStarted(10000));
        if (mode != "silent") {
            ASSERT_TRUE(service.waitForReadyRead(10000)) << mode.toStdString();
        }
    }
    void stop()
    {
        service.kill();
        service.waitForFinished();
        QFile::remove(record.filePath("requests"));
    }
    QList<QJsonObject> recorded() const
    {
        QList<QJsonObject> requests;
        QFile file(record.filePath("requests"));
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : file.readAll().split('\n')) {
                if (!line.isEmpty())
                    requests << QJsonDocument::fromJson(line).object();
            }
        }
        return requests;
    }

    QTemporaryDir record;
    QProcess service;
};

QVariantMap dataRootUpdate()
{
    return QVariantMap{{"applicationData.applicationDataRoot", QString()}};
}

TEST_F(DataServiceClient, UpdateOutcomeFollowsTheServiceAnswer)
{
    struct Case {
        const char* mode;
        bool accepted;
        int transactions;  // requests the service saw
    };
    const Case cases[] = {
        {"ok", true, 1},
        {"unavailable-then-ok", true, 3},
        {"error-message", false, 1},
        {"error-no-message", false, 1},
        {"empty-object", false, 1},
        {"empty-body", false, 1},
    };
    for (const Case& c : cases) {
        start(c.mode);
        BrivelDataServiceClient client(QSharedPointer<ZvCore::BasicQtLogger>(new ZvCore::BasicQtLogger()));
        EXPECT_EQ(client.executeUpdate("ServerSettings", QVariantMap(), dataRootUpdate(), true), c.accepted) << c.mode;
        const QList<QJsonObject> requests = recorded();
        ASSERT_EQ(requests.size(), c.transactions) << c.mode;
        const QJsonObject last = requests.last();
        EXPECT_EQ(last["path"].toString(), "/transaction");
        EXPECT_EQ(last["contentType"].toString(), "application/json");
        const QJsonDocument body = QJsonDocument::fromJson(last["body"].toString().toUtf8());
        EXPECT_EQ(body.array().size(), 1);
        EXPECT_EQ(body.array().at(0).toObject(),
                  (QJsonObject{{"operation", "update"},
                               {"collection", "ServerSettings"},
                               {"flush", true},
                               {"query", QJsonObject()},
                               {"set", QJsonObject{{"applicationData.applicationDataRoot", ""}}}}));
        stop();
    }
}

TEST_F(DataServiceClient, AnswersAreClassifiedWithTheirMessages)
{
    struct Case {
        const char* mode;
        int32_t status;
        QString message;
        QVariantMap data;
    };
    const Case cases[] = {
        {"ok", Ok, "", {{"result", "ok"}}},
        {"error-message", ServerError, "Data root is in use", {{"errorMessage", "Data root is in use"}}},
        {"error-no-message", BadAnswer, "Internal Server Error", {{"result", "failed"}}},
        {"empty-object", BadAnswer, "Invalid BrivelDataService response", {}},
        {"empty-body", BadAnswer, "Empty BrivelDataService response", {}},
    };
    const QString url = QString("http://127.0.0.1:%1/transaction").arg(serviceHome().port);
    const QByteArray body = R"([{"operation":"update"}])";
    for (const Case& c : cases) {
        start(c.mode);
        RequestResult result;
        executeHttpRequest(result, true, url, "BrivelDataService", nullptr, GBuffer(body.constData(), body.size()),
                           false);
        EXPECT_EQ(result.status, c.status) << c.mode;
        EXPECT_EQ(result.message, c.message) << c.mode;
        EXPECT_EQ(result.data, c.data) << c.mode;
        stop();
    }
}

TEST_F(DataServiceClient, ExitRequestHasNoBodyAndNeverUsesAProxyFromTheEnvironment)
{
    // A proxy that does not exist: a request sent through it would never reach the service.
    for (const char* variable : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        qputenv(variable, "http://127.0.0.1:9");
    start("ok");
    BrivelDataServiceClient client(QSharedPointer<ZvCore::BasicQtLogger>(new ZvCore::BasicQtLogger()));
    EXPECT_TRUE(client.executeUpdate("ServerSettings", QVariantMap(), dataRootUpdate(), true));
    client.sendExit();
    EXPECT_TRUE(service.waitForFinished(10000));
    for (const char* variable : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(variable);
    const QList<QJsonObject> requests = recorded();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[1]["method"].toString(), "POST");
    EXPECT_EQ(requests[1]["path"].toString(), "/exit");
    EXPECT_TRUE(requests[1]["contentType"].isNull());
    EXPECT_EQ(requests[1]["body"].toString(), "");
}

TEST_F(DataServiceClient, WaitForASilentServiceIsBounded)
{
    start("silent");
    setServiceWaitLimit(1);
    QElapsedTimer clock;
    clock.start();
    BrivelDataServiceClient client(QSharedPointer<ZvCore::BasicQtLogger>(new ZvCore::BasicQtLogger()));
    EXPECT_FALSE(client.executeUpdate("ServerSettings", QVariantMap(), dataRootUpdate(), true));
    EXPECT_LT(clock.elapsed(), 10000);

    RequestResult result;
    executeHttpRequest(result, true, QString("http://127.0.0.1:%1/exit").arg(serviceHome().port), "BrivelDataService",
                       nullptr, GBuffer(), false);
    EXPECT_EQ(result.status, NoAnswer);
    EXPECT_TRUE(result.message.startsWith("BrivelDataService did not answer within 1 seconds"))
        << result.message.toStdString();
}

TEST_F(DataServiceClient, PortComesFromThePortsFileOrTheDefault)
{
    struct Case {
        const char* firstPort;  // null: no file
        QString dataService, loggerService, other;
    };
    const Case cases[] = {
        {nullptr, "55092", "55093", "55091"},        {"100", "101", "102", "100"},
        {"not a number", "55092", "55093", "55091"}, {"-5", "55092", "55093", "55091"},
        {"65534", "65535", "55093", "65534"},        {"99999", "55092", "55093", "55091"},
    };
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    for (const Case& c : cases) {
        QTemporaryDir home;
        if (c.firstPort != nullptr) {
            ASSERT_TRUE(writePortsFile(home.path(), c.firstPort));
        }
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        EXPECT_EQ(getServicePort("BrivelDataService"), c.dataService) << c.firstPort;
        EXPECT_EQ(getServicePort("BrivelLogger"), c.loggerService) << c.firstPort;
        EXPECT_EQ(getServicePort("Other"), c.other) << c.firstPort;
    }
    qputenv("XDG_DATA_HOME", saved);
}

}  // namespace
