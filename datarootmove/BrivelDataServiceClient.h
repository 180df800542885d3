#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QSharedPointer>
#include <QString>
#include <QVariantMap>

#include <cstdint>

#include "compat/kernlib/BasicQtLogger.h"
#include "base/core/GBuffer.h"
#include "compat/kernlib/ProcessLogWriter.h"

// The client of the product's local data service: HTTP/JSON requests on the loopback interface,
// repeated once a second while the service does not answer, for a bounded time.

enum RequestStatus : int32_t {
    NoAnswer = 0,     // no connection, or a status other than 200 and 500; the request is repeated
    BadAnswer = 1,    // the answer cannot be used
    ServerError = 2,  // status 500 with an error message
    Ok = 3,
};

// The outcome of one request.
struct RequestResult {
    int32_t status = NoAnswer;
    QString message;   // why the status is not Ok
    QVariantMap data;  // the answer's JSON object
};

// Told when a request has waited more than a minute for the service, and when the wait ends.
class ServiceWaitObserver {
public:
    virtual ~ServiceWaitObserver() = default;
    virtual void waitingForService(const QString& requestName, bool waiting) = 0;
};

// Empty unless a program sets them; this tool sets neither.
extern QSharedPointer<ServiceWaitObserver> serviceWaitObserver;
extern QSharedPointer<ProcessLogWriter> processLogWriter;

// How long a request keeps repeating while the service does not answer (120 seconds unless set).
void setServiceWaitLimit(int seconds);
int serviceWaitLimit();
// The pause before a request is repeated (1 second unless set).
void setServiceRetryPause(int milliseconds);

// One request with its repetitions; post false sends a GET. The request name is used in messages
// only; warnOnRetry logs each repetition as a warning instead of as information.
void executeHttpRequest(RequestResult& result, bool post, const QString& url, const QString& requestName,
                        ZvCore::BasicQtLogger* logger, const GBuffer& body, bool warnOnRetry);
// The port of a service of the product after the first port of the range in "PortsSettings.prefs"
// (default 55091): +1 for the data service, +2 for the logger service. A value that is no number
// or gives no valid port is replaced by the default.
QString getServicePort(const QString& serviceName);
// The data service's port, looked up once.
QString dataServicePort();
// Whether something accepts connections on the data service's port on the loopback interface.
bool dataServiceAcceptsConnections();
// The text's JSON object; empty for anything else.
QVariantMap parseJsonObject(const QString& text);
// One update operation of a transaction.
QJsonObject makeUpdateObject(const QString& collection, const QVariantMap& query, const QVariantMap& set, bool flush);

class BrivelDataServiceClient {
public:
    explicit BrivelDataServiceClient(QSharedPointer<ZvCore::BasicQtLogger> logger);
    virtual ~BrivelDataServiceClient();

    bool executeUpdate(const QString& collection, const QVariantMap& query, const QVariantMap& set, bool flush);
    bool sendTransaction(const QJsonArray& operations, const QString& path, bool warnOnRetry);
    // Asks the service to exit; a failure is only logged.
    void sendExit();

private:
    QJsonArray unused_;
    QSharedPointer<ZvCore::BasicQtLogger> logger_;
};
