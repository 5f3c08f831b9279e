#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoroTask>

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
    // Call it once.
    QCoro::Task<QByteArray> readAll();

private:
    QUrl m_url;
    int m_status = 0;
    QByteArray m_reason;
    Headers m_headers;
    QByteArray m_body;
    QPointer<QNetworkReply> m_reply;
};
