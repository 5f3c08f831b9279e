#include "platform/backend/network_transport.h"

#include "ground/failures.h"
#include "ground/signal_wait.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QIODevice>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <QDateTime>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// Wakes the sending coroutine when the reply's head arrived or the reply finished.
class HeadWaiter : public QObject {
    Q_OBJECT
signals:
    void ready();
};

// Deletes a reply that was never handed to a response (the coroutine ended by a failure).
struct ReplyGuard {
    QPointer<QNetworkReply> reply;  // the manager deletes its replies when it goes first
    ~ReplyGuard()
    {
        if (reply) {
            reply->disconnect();
            if (!reply->isFinished())
                reply->abort();
            reply->deleteLater();
        }
    }
};

// The body of a request that must not be sent twice. Qt resends a request on its own when the
// connection drops before the answer; a body that cannot be rewound stops it from doing so for
// writes that are not idempotent (the server may already have carried the first one out), and
// the request fails instead.
class OneShotBody : public QIODevice {
public:
    explicit OneShotBody(QByteArray data) : m_data(std::move(data)) { open(QIODevice::ReadOnly); }
    qint64 size() const override { return m_data.size(); }
    // Rewinding is allowed only while nothing has gone out.
    bool reset() override { return m_sent == 0 && QIODevice::reset(); }
    bool seek(qint64 pos) override { return (m_sent == 0 || pos == this->pos()) && QIODevice::seek(pos); }

protected:
    qint64 readData(char* out, qint64 max) override
    {
        const qint64 n = qMax<qint64>(0, qMin(max, qint64(m_data.size()) - pos()));
        memcpy(out, m_data.constData() + pos(), size_t(n));
        m_sent += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_sent = 0;
};

const char* const kDeadlineProperty = "tolvaneDeadlineMs";

// Aborts the reply when the request's overall deadline passes; the reply's failure then names
// the deadline. Lives as long as the reply, so it also covers the reading of the body.
QTimer* armDeadline(QNetworkReply* reply, std::chrono::milliseconds deadline)
{
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply, timer] {
        if (reply->isFinished())
            return;
        reply->setProperty(kDeadlineProperty, timer->property(kDeadlineProperty));
        reply->abort();
    });
    timer->setProperty(kDeadlineProperty, qint64(deadline.count()));
    timer->start(int(std::min<qint64>(deadline.count(), std::numeric_limits<int>::max())));
    return timer;
}

// A large answer gets the time its declared length needs at the slowest rate allowed.
void stretchDeadline(QNetworkReply* reply, QTimer* timer, const HttpRequest& request, qint64 startedMs)
{
    if (!timer || request.minBytesPerSecond <= 0)
        return;
    bool ok = false;
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
    if (!ok || length <= 0)
        return;
    const qint64 total = request.deadline.count() + length * 1000 / request.minBytesPerSecond;
    timer->setProperty(kDeadlineProperty, total);
    const qint64 left = std::max<qint64>(0, total - (QDateTime::currentMSecsSinceEpoch() - startedMs));
    timer->start(int(std::min<qint64>(left, std::numeric_limits<int>::max())));
}

QString secondsText(qint64 ms)
{
    const qint64 seconds = (ms + 999) / 1000;
    return seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
}

bool isIdempotent(const QByteArray& method)
{
    return method == "GET" || method == "HEAD" || method == "PUT" || method == "DELETE" || method == "OPTIONS";
}

bool headArrived(const QNetworkReply& reply)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return false;
    // While a redirect is being followed the head of the next answer is still to come.
    switch (status.toInt()) {
    case 301: case 302: case 303: case 307: case 308:
        return !reply.hasRawHeader("Location");
    default:
        return true;
    }
}

}  // namespace

NetworkTransport::NetworkTransport() = default;
NetworkTransport::~NetworkTransport() = default;

QString NetworkTransport::transportErrorText(const QNetworkReply& reply)
{
    const QNetworkReply::NetworkError error = reply.error();
    if (error == QNetworkReply::NoError)
        return {};
    const int code = int(error);
    // Qt names HTTP error statuses as errors too: 4xx as 2xx codes (400 as "invalid
    // operation"), 5xx as 4xx codes. With a status at hand these are answers, not failures.
    const bool httpLevel = (code >= 200 && code < 300) || (code >= 400 && code < 500)
                           || error == QNetworkReply::ProtocolInvalidOperationError;
    if (httpLevel && reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return {};

    const QString host = reply.url().host();
    const QString detail = reply.errorString();
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("Connection refused by %1").arg(host);
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("Connection closed by %1 before the answer was complete").arg(host);
    case QNetworkReply::ContentReSendError:
        // A write whose connection dropped: it may have been carried out, so it is not resent.
        return QStringLiteral("Connection closed by %1 before the answer came; the request was not sent again")
            .arg(host);
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("Failed host lookup: %1").arg(host);
    case QNetworkReply::TimeoutError:
        return QStringLiteral("Connection timed out: %1 did not answer").arg(host);
    case QNetworkReply::InsecureRedirectError:
        // Tokens and keys go to the configured backend only, so another origin's address is
        // not followed.
        return QStringLiteral("%1 redirected the request to another address (%2), which is not followed")
            .arg(host, reply.url().resolved(QUrl::fromEncoded(reply.rawHeader("Location"))).toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo));
    case QNetworkReply::OperationCanceledError: {
        if (reply.property(kDeadlineProperty).isValid())
            return QStringLiteral("Connection timed out: %1 did not finish answering within %2, the limit for one request")
                .arg(host, secondsText(reply.property(kDeadlineProperty).toLongLong()));
        // Otherwise only the transfer time-out cancels a reply that someone still waits for.
        const int seconds = (reply.request().transferTimeout() + 999) / 1000;
        return QStringLiteral("Connection timed out: %1 did not answer within %2 seconds").arg(host).arg(seconds);
    }
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("Secure connection to %1 failed: %2").arg(host, detail);
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return QStringLiteral("Network is unreachable: %1").arg(detail);
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return QStringLiteral("Connection through the proxy failed: %1").arg(detail);
    default:
        break;
    }
    if (code >= 300 && code < 400)
        return QStringLiteral("The answer from %1 could not be read: %2").arg(host, detail);
    return QStringLiteral("Network error with %1: %2 (%3)").arg(host, detail).arg(code);
}

bool NetworkTransport::neverReached(QNetworkReply::NetworkError error)
{
    // A temporary network failure is a connection broken while the system roams: it may come after
    // the server took the request.
    return error == QNetworkReply::ConnectionRefusedError || error == QNetworkReply::HostNotFoundError
           || error == QNetworkReply::NetworkSessionFailedError;
}

QCoro::Task<std::unique_ptr<HttpResponse>> NetworkTransport::send(HttpRequest request)
{
    QNetworkRequest networkRequest(request.url);
    networkRequest.setTransferTimeout(int(std::min<qint64>(m_timeout.count() + request.answerWait.count(),
                                                           std::numeric_limits<int>::max())));
    // Redirects stay on the backend's origin: the request's key and token must not go elsewhere.
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    for (const auto& [name, value] : request.headers)
        networkRequest.setRawHeader(name, value);

    ReplyGuard guard{nullptr};
    if (request.method == "GET" && request.body.isEmpty()) {
        guard.reply = m_manager.get(networkRequest);
    } else if (isIdempotent(request.method)) {
        guard.reply = m_manager.sendCustomRequest(networkRequest, request.method, request.body);
    } else {
        auto* body = new OneShotBody(request.body);
        guard.reply = m_manager.sendCustomRequest(networkRequest, request.method, body);
        body->setParent(guard.reply);
    }
    QNetworkReply* reply = guard.reply;
    const qint64 startedMs = QDateTime::currentMSecsSinceEpoch();
    QTimer* deadline = request.deadline.count() > 0 ? armDeadline(reply, request.deadline) : nullptr;

    HeadWaiter waiter;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &waiter, &HeadWaiter::ready);
    QObject::connect(reply, &QNetworkReply::finished, &waiter, &HeadWaiter::ready);
    while (!reply->isFinished() && !headArrived(*reply)) {
        // Named, not a temporary inside the co_await: GCC 12 mishandles those in a task that throws.
        SignalWait wake(&waiter, &HeadWaiter::ready);
        co_await wake;
    }
    QObject::disconnect(reply, nullptr, &waiter, nullptr);

    if (reply->isFinished()) {
        const QString failure = transportErrorText(*reply);
        const QNetworkReply::NetworkError error = reply->error();
        // Without a connection the request never left this device.
        if (!failure.isEmpty() && neverReached(error))
            throw NotReached(failure);
        if (!failure.isEmpty())
            throw NetworkFailure(failure);
        if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            throw NetworkFailure(QStringLiteral("No answer from %1").arg(reply->url().host()));
    }
    stretchDeadline(reply, deadline, request, startedMs);
    guard.reply = nullptr;
    co_return std::make_unique<HttpResponse>(reply);
}

#include "network_transport.moc"
