// Implements the data-service client: the port lookup, the update transaction, the exit request
// and the classification and bounded repetition of each request.
// The base library's hash table names a variable "slots", which Qt defines as a keyword: its
// header comes before any of Qt's.
#include "base/prefs/GPrefFileModule.h"

#include "BrivelDataServiceClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QThread>

#include "compat/kernlib/BrivelServerInfo.h"
#include "network/core/GNException.h"
#include "network/http/GNHTTP.h"
#include "base/files/GPathName.h"
#include "base/text/GUTF8Encoding.h"
#include "compat/kernlib/KernlibText.h"
#include "compat/posix/PosixIO.h"
#include "fileops/LogDispatch.h"
#include "fileops/QtConverters.h"
#include "fileops/QtLocalization.h"

QSharedPointer<ServiceWaitObserver> serviceWaitObserver;
QSharedPointer<ProcessLogWriter> processLogWriter;

namespace {

const QString kDefaultFirstPort = QStringLiteral("55091");
const QString kPortsFile = QStringLiteral("PortsSettings.prefs");
const char kPortsGroup[] = "BrivelServicesPortsRange";
const char kFirstPortKey[] = "FirstPortInRange";
const QString kHost = QStringLiteral("http://127.0.0.1:");
const QString kTransactionPath = QStringLiteral("transaction");
const QString kExitPath = QStringLiteral("exit");
constexpr int kDefaultWaitLimitSeconds = 120;
constexpr int kDefaultRetryPauseMilliseconds = 1000;
constexpr qint64 kWaitNoticeSeconds = 60;
constexpr uint kHighestPort = 65535;

int waitLimitSeconds = kDefaultWaitLimitSeconds;
int retryPauseMilliseconds = kDefaultRetryPauseMilliseconds;
QString dataServicePortCache;

void writerDebug(const QString& message, const QString& argument)
{
    if (processLogWriter)
        processLogWriter->LogDebug(message, argument);
}

void writerInfo(const QString& message, const QString& argument)
{
    if (processLogWriter)
        processLogWriter->LogInfo(message, argument);
}

uint portOffset(const QString& serviceName)
{
    if (serviceName == ZvCore::BrivelServerInfo::cBrivelDataService)
        return 1;
    if (serviceName == ZvCore::BrivelServerInfo::cBrivelLoggerService)
        return 2;
    return 0;
}

QString firstPortFromFile()
{
    QString value = kDefaultFirstPort;
    try {
        const QString folder = QDir(userApplicationSupportFolder()).absolutePath();
        GPathName path = toGPathName(folder, false);
        for (const char* component : {"Talmero", "Brivel"})
            path.Append(GPathName(component));
        path.Append(toGPathName(kPortsFile, false));
        GPrefFileModule prefs(path, GUTF8Encoding::GetInstance());
        const QString stored = toQString(prefs.GetValue(GBuffer(kPortsGroup), GBuffer(kFirstPortKey)));
        if (!stored.isEmpty())
            value = stored;
    } catch (const GException& error) {
        writerInfo(QStringLiteral("Something went wrong with the 'PortsSettings.prefs' file on disk: %1"),
                   toQString(error.GetFullText()));
    }
    return value;
}

// The status of an answer with code 200 or 500.
void classifyJsonAnswer(RequestResult& result, int32_t code, const QString& answer, const QString& requestName,
                        const QString& reason)
{
    if (answer.isEmpty()) {
        result.status = BadAnswer;
        result.message = QStringLiteral("Empty %1 response").arg(requestName);
        return;
    }
    result.data = parseJsonObject(answer);
    if (result.data.isEmpty()) {
        result.status = BadAnswer;
        result.message = QStringLiteral("Invalid %1 response").arg(requestName);
    } else if (code == 500) {
        result.status = ServerError;
        result.message = result.data.value(QStringLiteral("errorMessage")).toString();
        if (result.message.isEmpty()) {
            result.status = BadAnswer;
            result.message = reason;
        }
    }
}

void classifyAnswer(RequestResult& result, GNHTTP& http, const GBuffer& response, const QString& requestName)
{
    GString version;
    GString reasonText;
    int32_t code = 0;
    if (!http.GetStatus(version, code, reasonText)) {
        result.status = BadAnswer;
        result.message = QStringLiteral("Failed to get %1 request status information").arg(requestName);
        return;
    }
    const QString answer = toQString(response);
    const QString reason = toQString(reasonText);
    writerDebug(QStringLiteral("Response: %1"), answer);
    writerDebug(QStringLiteral("Status code of request: %1"), QString::number(code));
    if (code == 200 || code == 500) {
        classifyJsonAnswer(result, code, answer, requestName, reason);
    } else {
        result.status = NoAnswer;
        result.message = reason;
    }
}

// One attempt; the HTTP object lives for the attempt only.
void attempt(RequestResult& result, bool post, const QString& url, const QString& requestName, const GBuffer& body,
             int timeoutSeconds)
{
    result.status = Ok;
    GNHTTP* http = nullptr;
    GBuffer response;
    try {
        http = new GNHTTP(false, true);
        // Bounded by what is left of the wait, so a service that takes a request and never
        // answers cannot hold the tool forever.
        http->SetTimeout(timeoutSeconds);
        if (!body.IsEmpty())
            http->SetRequestBody(body, GBuffer("application/json"));
        http->SetURL(toGString(url, false));
        if (post) {
            writerDebug(QStringLiteral("Sending POST request with URL: %1"), url);
            http->Post(response, nullptr);
        } else {
            writerDebug(QStringLiteral("Sending GET request with URL: %1"), url);
            http->Get(response, nullptr);
        }
    } catch (const GNException&) {
        result.status = NoAnswer;
        GString text;
        if (http != nullptr)
            http->GetLastError(text);
        result.message = toQString(text);
    }
    if (result.status != NoAnswer && http != nullptr)
        classifyAnswer(result, *http, response, requestName);
    delete http;
}

void logRetry(const RequestResult& result, const QString& requestName, ZvCore::BasicQtLogger* logger, bool warnOnRetry)
{
    if (logger != nullptr)
        dispatchLog(warnOnRetry ? LogLevelWarning : LogLevelInfo,
                    QStringLiteral("Failed to connect to %11: %12; waiting for retry in 1 second"),
                    ZvCore::conv(requestName) + QLatin1Char(',') + ZvCore::conv(result.message));
    writerInfo(QStringLiteral("Failed to connect to %1, waiting for retry in 1 second"), requestName);
    writerInfo(QStringLiteral("Connection error: %1"), result.message);
}

void tellObserver(const QString& requestName, bool waiting)
{
    if (serviceWaitObserver)
        serviceWaitObserver->waitingForService(requestName, waiting);
}

}  // namespace

void setServiceWaitLimit(int seconds)
{
    waitLimitSeconds = seconds > 0 ? seconds : kDefaultWaitLimitSeconds;
}

int serviceWaitLimit()
{
    return waitLimitSeconds;
}

void setServiceRetryPause(int milliseconds)
{
    retryPauseMilliseconds = milliseconds > 0 ? milliseconds : kDefaultRetryPauseMilliseconds;
}

void executeHttpRequest(RequestResult& result, bool post, const QString& url, const QString& requestName,
                        ZvCore::BasicQtLogger* logger, const GBuffer& body, bool warnOnRetry)
{
    const QDateTime start = QDateTime::currentDateTimeUtc();
    result.message.clear();
    result.data.clear();
    for (;;) {
        const qint64 waited = start.secsTo(QDateTime::currentDateTimeUtc());
        attempt(result, post, url, requestName, body, int(qMax<qint64>(1, waitLimitSeconds - waited)));
        if (result.status != NoAnswer)
            break;
        logRetry(result, requestName, logger, warnOnRetry);
        const qint64 elapsed = start.msecsTo(QDateTime::currentDateTimeUtc());
        if (elapsed / 1000 > kWaitNoticeSeconds)
            tellObserver(requestName, true);
        // Given up once the limit has passed, counted in whole seconds.
        if (elapsed / 1000 >= waitLimitSeconds) {
            result.message = QStringLiteral("%1 did not answer within %2 seconds: %3")
                                 .arg(requestName)
                                 .arg(waitLimitSeconds)
                                 .arg(result.message);
            break;
        }
        QThread::msleep(ulong(retryPauseMilliseconds));
    }
    tellObserver(requestName, false);
}

QString getServicePort(const QString& serviceName)
{
    const QString first = firstPortFromFile();
    const uint offset = portOffset(serviceName);
    bool isNumber = false;
    const uint port = first.toUInt(&isNumber) + offset;
    // A first port that is no number, or whose service port lies outside the valid range, would
    // address some other program: the default range is used instead.
    if (!isNumber || port == 0 || port > kHighestPort || port < offset)
        return QString::number(kDefaultFirstPort.toUInt() + offset);
    return QString::number(port);
}

QString dataServicePort()
{
    if (dataServicePortCache.isEmpty())
        dataServicePortCache = getServicePort(ZvCore::BrivelServerInfo::cBrivelDataService);
    return dataServicePortCache;
}

bool dataServiceAcceptsConnections()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(dataServicePort().toUInt()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool accepted = PosixIO::RetryInterrupted([&] {
                              return ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
                          }) == 0;
    PosixIO::CloseDescriptor(fd);
    return accepted;
}

QVariantMap parseJsonObject(const QString& text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return QVariantMap();
    return document.object().toVariantMap();
}

QJsonObject makeUpdateObject(const QString& collection, const QVariantMap& query, const QVariantMap& set, bool flush)
{
    QJsonObject update;
    update.insert(QStringLiteral("operation"), QStringLiteral("update"));
    update.insert(QStringLiteral("set"), QJsonObject::fromVariantMap(set));
    update.insert(QStringLiteral("query"), QJsonObject::fromVariantMap(query));
    update.insert(QStringLiteral("collection"), collection);
    update.insert(QStringLiteral("flush"), flush);
    return update;
}

BrivelDataServiceClient::BrivelDataServiceClient(QSharedPointer<ZvCore::BasicQtLogger> logger)
    : logger_(std::move(logger))
{
}

BrivelDataServiceClient::~BrivelDataServiceClient() = default;

bool BrivelDataServiceClient::executeUpdate(const QString& collection, const QVariantMap& query, const QVariantMap& set,
                                            bool flush)
{
    writerDebug(QStringLiteral("Execute update: %1"), collection);
    return sendTransaction(QJsonArray{makeUpdateObject(collection, query, set, flush)}, kTransactionPath, false);
}

bool BrivelDataServiceClient::sendTransaction(const QJsonArray& operations, const QString& path, bool warnOnRetry)
{
    const QString url = kHost + dataServicePort() + QLatin1Char('/') + path;
    const QByteArray json = QJsonDocument(operations).toJson();
    RequestResult result;
    executeHttpRequest(result, true, url, ZvCore::BrivelServerInfo::cBrivelDataService, logger_.data(),
                       GBuffer(json.constData(), int32_t(json.size())), warnOnRetry);
    if (result.status == Ok)
        return true;
    const QString text = QStringLiteral("Request to BrivelDataService was executed with error: %1");
    dispatchLog(LogLevelInfo, text, result.message);
    writerInfo(text, result.message);
    return false;
}

void BrivelDataServiceClient::sendExit()
{
    const QString url = kHost + dataServicePort() + QLatin1Char('/') + kExitPath;
    RequestResult result;
    executeHttpRequest(result, true, url, ZvCore::BrivelServerInfo::cBrivelDataService, logger_.data(), GBuffer(),
                       false);
    if (result.status == Ok)
        return;
    const QString text = QStringLiteral("Exit request to BrivelDataService was executed with the following error: %1");
    dispatchLog(LogLevelInfo, text, result.message);
    writerInfo(text, result.message);
}
