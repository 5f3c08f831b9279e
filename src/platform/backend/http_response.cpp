/*
 * Delivers an HTTP answer's body, either from a live network reply or from bytes given at
 * construction. Status and headers are copied out of the reply at once, while the body stays there
 * until it is asked for. readAll() and readTo() both run through pump(), which feeds a sink chunk
 * by chunk, applies the size limit and turns a transport error into an exception once the reply
 * has finished. The body is consumed as it is read, so a second read finds nothing left.
 */
#include "platform/backend/http_response.h"

#include "ground/failures.h"
#include "ground/signal_wait.h"
#include "platform/backend/network_transport.h"

#include <QIODevice>
#include <QNetworkRequest>
#include <QObject>

#include <utility>

HttpResponse::HttpResponse(QNetworkReply* reply)
    : m_url(reply->url()),
      m_status(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()),
      m_reason(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray()),
      m_headers(reply->rawHeaderPairs()),
      m_reply(reply)
{
}

HttpResponse::HttpResponse(QUrl url, int status, QByteArray reasonPhrase, Headers headers, QByteArray body)
    : m_url(std::move(url)),
      m_status(status),
      m_reason(std::move(reasonPhrase)),
      m_headers(std::move(headers)),
      m_body(std::move(body))
{
}

HttpResponse::~HttpResponse()
{
    if (m_reply) {
        // Signals are cut first because abort() emits finished() synchronously, and nobody should
        // be woken by a response that is going away.
        m_reply->disconnect();
        if (!m_reply->isFinished())
            m_reply->abort();
        m_reply->deleteLater();
    }
}

QByteArray HttpResponse::header(const QByteArray& name) const
{
    for (const auto& [key, value] : m_headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool HttpResponse::hasHeader(const QByteArray& name) const
{
    // Tells a header sent with an empty value from an absent one, which header() answers alike.
    for (const auto& pair : m_headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

namespace {

// Wakes the reading coroutine when more of the body arrived or the reply finished.
class BodyWaiter : public QObject {
    Q_OBJECT
signals:
    void ready();
};

QString sizeText(qint64 bytes)
{
    // Only whole megabytes are shortened, so the limit is never rounded: 10485760 gives "10 MB",
    // while 1500000 stays "1500000 bytes".
    constexpr qint64 kMb = 1024 * 1024;
    if (bytes >= kMb && bytes % kMb == 0)
        return QStringLiteral("%1 MB").arg(bytes / kMb);
    return QStringLiteral("%1 bytes").arg(bytes);
}

}  // namespace

AnswerTooLarge HttpResponse::tooLarge(const QUrl& url, qint64 maxBytes)
{
    return AnswerTooLarge(QStringLiteral("The answer to %1 from %2 was refused: it is larger than %3, the limit for one answer")
                              .arg(url.path(), url.host(), sizeText(maxBytes)));
}

QCoro::Task<> HttpResponse::pump(std::function<void(const QByteArray&)> sink, qint64 maxBytes)
{
    if (!m_reply) {
        const QByteArray body = std::exchange(m_body, {});
        if (maxBytes >= 0 && body.size() > maxBytes)
            throw tooLarge(m_url, maxBytes);
        sink(body);
        co_return;
    }
    // The QPointer turns null if the reply is deleted while the coroutine is suspended, which is
    // checked after each wait.
    QPointer<QNetworkReply> reply = m_reply;
    bool declaredOk = false;
    const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&declaredOk);
    // A declared length over the limit is refused before any byte reaches the sink; the running
    // count below covers answers that declare none.
    if (maxBytes >= 0 && declaredOk && declared > maxBytes) {
        reply->abort();
        throw tooLarge(m_url, maxBytes);
    }
    BodyWaiter waiter;
    QObject::connect(reply, &QNetworkReply::readyRead, &waiter, &BodyWaiter::ready);
    QObject::connect(reply, &QNetworkReply::finished, &waiter, &BodyWaiter::ready);
    qint64 received = 0;
    // Reads before it waits, since bytes that came in before the signals were connected may not be
    // announced again.
    for (;;) {
        // An aborted reply (its deadline passed) is closed: what it still counts as available can
        // no longer be read, and waiting for it would never end.
        const bool readable = reply->isOpen() && reply->bytesAvailable() > 0;
        if (readable) {
            const QByteArray chunk = reply->readAll();
            received += chunk.size();
            if (maxBytes >= 0 && received > maxBytes) {
                reply->disconnect(&waiter);
                reply->abort();
                throw tooLarge(m_url, maxBytes);
            }
            sink(chunk);
        }
        if (reply->isFinished() && !(reply->isOpen() && reply->bytesAvailable() > 0))
            break;
        // Named, not a temporary inside the co_await: GCC 12 mishandles those in a task that throws.
        SignalWait wake(&waiter, &BodyWaiter::ready);
        co_await wake;
        if (!reply)
            throw NetworkFailure(QStringLiteral("The request was cancelled"));
    }
    // The transport error is looked at only after the received bytes were handed on, so the sink
    // may already hold part of a body when this throws.
    reply->disconnect(&waiter);
    const QString failure = NetworkTransport::transportErrorText(*reply);
    if (!failure.isEmpty())
        throw NetworkFailure(failure);
}

QCoro::Task<QByteArray> HttpResponse::readAll(qint64 maxBytes)
{
    QByteArray body;
    std::function<void(const QByteArray&)> sink = [&body](const QByteArray& chunk) { body += chunk; };
    co_await pump(std::move(sink), maxBytes);
    co_return body;
}

QCoro::Task<qint64> HttpResponse::readTo(QIODevice* out)
{
    qint64 written = 0;
    std::function<void(const QByteArray&)> sink = [out, &written](const QByteArray& chunk) {
        if (chunk.isEmpty())
            return;
        // A short write counts as a failure too; the exception leaves through pump() and ends the
        // reading.
        if (out->write(chunk) != chunk.size())
            throw StateError(QStringLiteral("The download could not be written: %1").arg(out->errorString()));
        written += chunk.size();
    };
    co_await pump(std::move(sink), -1);
    co_return written;
}

#include "http_response.moc"
