#pragma once

#include "platform/backend/http_transport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <chrono>

class QNetworkReply;

// The HTTP transport over one QNetworkAccessManager. Every request gets a transfer time-out
// (30 s by default): no progress for that long fails the request with NetworkFailure.
class NetworkTransport : public HttpTransport {
public:
    NetworkTransport();
    ~NetworkTransport() override;

    QCoro::Task<std::unique_ptr<HttpResponse>> send(HttpRequest request) override;

    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    std::chrono::milliseconds timeout() const { return m_timeout; }
    QNetworkAccessManager& manager() { return m_manager; }

    // The readable NetworkFailure text for a reply that failed below HTTP; empty when the reply
    // carries an HTTP answer (whatever its status) and no transport error.
    static QString transportErrorText(const QNetworkReply& reply);
    // Whether a reply that failed with this error surely never reached the server, so the server
    // did nothing with the request (NotReached): the connection was refused, the host is unknown,
    // or there was no network to send it on. Any other failure may come after the server took it.
    static bool neverReached(QNetworkReply::NetworkError error);

private:
    QNetworkAccessManager m_manager;
    std::chrono::milliseconds m_timeout{30000};
};
