#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// The parts of an error-report endpoint, "https://<publicKey>@<host>[:port]/<projectId>".
// Plain http is taken only for a loopback host (a receiver on this machine).
struct SentryDsn {
    QString scheme;
    QString publicKey;
    QString host;
    int port = -1;
    QString pathPrefix;  // anything between the host and the project id, without slashes at the ends
    QString projectId;

    bool isValid() const { return !projectId.isEmpty(); }
    // POST target of the envelopes: <scheme>://<host>[:port]/[prefix/]api/<projectId>/envelope/
    QUrl envelopeUrl() const;
    // The X-Sentry-Auth header value; the public key is no secret, and no secret key is sent.
    QByteArray authHeader(const QString& clientName) const;

    static SentryDsn parse(const QString& text);  // an invalid DSN for anything malformed
};

// A small client for the Sentry error-report service: it builds events in the service's JSON
// shape with the recent breadcrumbs and the report user, runs the before-send hook on each,
// keeps a bounded queue of waiting events and sends them one at a time as envelopes. An event
// that meets a network failure (or a "come back later" answer) stays queued and is sent again
// after a growing pause; one the service refuses outright is dropped. Without a usable
// endpoint nothing is queued and nothing is sent. The queue lives in memory only.
class SentryClient : public QObject {
    Q_OBJECT
public:
    // The id answered for an event that was not taken (no endpoint, full queue, dropped).
    static inline const QString kEmptyEventId = QStringLiteral("00000000000000000000000000000000");

    // Gets the finished event and answers what is to be sent; an empty object drops the event.
    using BeforeSend = std::function<QJsonObject(QJsonObject event)>;

    struct Options {
        QString dsn;
        QString release;
        QString environment;
        int maxQueueSize = 100;
        int maxBreadcrumbs = 100;
        BeforeSend beforeSend;
    };

    explicit SentryClient(Options options, QObject* parent = nullptr);
    ~SentryClient() override;

    // Points the client at another endpoint; an empty or malformed one stops all sending.
    void setDsn(const QString& dsn);
    bool hasEndpoint() const { return m_dsn.isValid(); }

    void addBreadcrumb(const QString& message, const QString& category, const QJsonObject& data,
                       const QString& level = QStringLiteral("info"));
    // The user named on later events; an empty object names none.
    void setUser(const QJsonObject& user) { m_user = user; }
    const QJsonObject& user() const { return m_user; }

    // Queue an event and answer its id, or kEmptyEventId when it was not queued.
    // Stack frames are given innermost first, as a trace prints them.
    QString captureException(const QString& type, const QString& value, const QStringList& frames,
                             const QJsonObject& tags);
    QString captureMessage(const QString& message, const QString& level, const QJsonObject& tags);
    QString captureEvent(QJsonObject event);

    // Waits until the event's next delivery attempt ends: true when the service took it.
    QCoro::Task<bool> waitForDelivery(QString eventId, std::chrono::milliseconds timeout);

    int pendingCount() const { return int(m_queue.size()); }
    // Pause after the first network failure, doubled after each further one up to the longest.
    void setRetryDelays(std::chrono::milliseconds first, std::chrono::milliseconds longest);

signals:
    void deliveryFinished(const QString& eventId, bool accepted);

private:
    struct Pending {
        QString eventId;
        QByteArray envelope;
    };

    static QByteArray envelopeFor(const QString& eventId, const QJsonObject& event);
    void sendNext();
    void onReplyFinished(QNetworkReply* reply);
    void retryLater(int retryAfterSeconds);

    Options m_options;
    SentryDsn m_dsn;
    QJsonArray m_breadcrumbs;
    QJsonObject m_user;
    QList<Pending> m_queue;
    QNetworkAccessManager* m_net;
    QTimer* m_retryTimer;
    QNetworkReply* m_inFlight = nullptr;
    std::chrono::milliseconds m_firstRetry{5000};
    std::chrono::milliseconds m_longestRetry{300000};
    std::chrono::milliseconds m_nextRetry{5000};
};
