#include "platform/backend/http_response.h"

#include "core/ground/failures.h"
#include "platform/backend/network_transport.h"

#include <QCoroNetworkReply>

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
    for (const auto& pair : m_headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QCoro::Task<QByteArray> HttpResponse::readAll()
{
    if (!m_reply)
        co_return std::exchange(m_body, {});
    QPointer<QNetworkReply> reply = m_reply;
    if (!reply->isFinished())
        co_await qCoro(reply.data()).waitForFinished();
    if (!reply)
        throw NetworkFailure(QStringLiteral("The request was cancelled"));
    const QString failure = NetworkTransport::transportErrorText(*reply);
    if (!failure.isEmpty())
        throw NetworkFailure(failure);
    co_return reply->readAll();
}
