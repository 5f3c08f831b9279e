#pragma once

#include "platform/backend/http_request.h"
#include "platform/backend/http_response.h"

#include <QCoroTask>

#include <memory>

// The HTTP client under the backend client. send() completes as soon as the answer's status
// and headers have arrived and hands back the response with its body still unread, so a
// wrapper sees every answer's status and headers first and may refuse it before the body is
// read (EdgeErrorClient turns edge-network pages into network failures this way):
//
//     class Wrapper : public HttpTransport {
//         std::shared_ptr<HttpTransport> m_inner;
//         QCoro::Task<std::unique_ptr<HttpResponse>> send(HttpRequest r) override {
//             auto response = co_await m_inner->send(std::move(r));
//             if (looksWrong(*response)) throw NetworkFailure(...);
//             co_return response;
//         }
//     };
//     client->setTransport(std::make_shared<Wrapper>(client->transport()));
//
// Failures: a request that never got an answer (refused, reset, DNS, TLS, time-out...) throws
// NetworkFailure. An answer with any HTTP status is a response, not a failure.
class HttpTransport {
public:
    virtual ~HttpTransport();
    virtual QCoro::Task<std::unique_ptr<HttpResponse>> send(HttpRequest request) = 0;
};
