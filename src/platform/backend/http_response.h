#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include "ground/failures.h"

#include <functional>

class QIODevice;

// A streamed HTTP answer: the status line and the headers are there as soon as the transport
// hands the response over; the body is read on demand with readAll().
//
// A response either streams from a QNetworkReply (NetworkTransport) or carries a body given in
// advance (fakes and wrappers that answer by themselves).
class HttpResponse {
public:
    using Headers = QList<QNetworkReply::RawHeaderPair>;

    // Takes ownership of the reply; the reply's status and headers must have arrived.
    explicit HttpResponse(QNetworkReply* reply);
    HttpResponse(QUrl url, int status, QByteArray reasonPhrase, Headers headers, QByteArray body);
    ~HttpResponse();
    HttpResponse(const HttpResponse&) = delete;
    HttpResponse& operator=(const HttpResponse&) = delete;

    const QUrl& url() const { return m_url; }
    int status() const { return m_status; }
    const QByteArray& reasonPhrase() const { return m_reason; }
    const Headers& headers() const { return m_headers; }
    // The first header of that name (case-insensitive); empty when absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;

    // Reads the body to its end. A connection lost on the way throws NetworkFailure.
    // maxBytes >= 0 caps the body: a longer one (declared or as it streams in) is refused with
    // NetworkFailure naming the limit, and the transfer is stopped. Call it, or readTo, once.
    QCoro::Task<QByteArray> readAll(qint64 maxBytes = -1);
    // Streams the body into out as it arrives, without holding it in memory; answers the number
    // of bytes written. A device that refuses a write throws StateError.
    QCoro::Task<qint64> readTo(QIODevice* out);

    // The refusal of a body longer than maxBytes.
    static AnswerTooLarge tooLarge(const QUrl& url, qint64 maxBytes);

private:
    // Hands the body to sink chunk by chunk as it arrives.
    QCoro::Task<> pump(std::function<void(const QByteArray&)> sink, qint64 maxBytes);

    QUrl m_url;
    int m_status = 0;
    QByteArray m_reason;
    Headers m_headers;
    QByteArray m_body;
    QPointer<QNetworkReply> m_reply;
};
