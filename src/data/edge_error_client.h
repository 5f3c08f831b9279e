#pragma once

#include "platform/backend/http_response.h"
#include "platform/backend/http_transport.h"

#include <QJsonObject>
#include <QString>

#include <memory>

class BackendClient;

// Wraps the backend client's HTTP transport: a page served by the edge network in place of
// the backend's answer (a challenge or error page: a "cf-mitigated" header, or an HTML content
// type) becomes a NetworkFailure, so the rest of the app treats it like a dropped connection.
// Failures of the inner transport pass through unchanged.
class EdgeErrorClient : public HttpTransport {
public:
    explicit EdgeErrorClient(std::shared_ptr<HttpTransport> inner);

    QCoro::Task<std::unique_ptr<HttpResponse>> send(HttpRequest request) override;
    // Releases the inner transport; later requests fail with NetworkFailure.
    void close();

    const std::shared_ptr<HttpTransport>& inner() const { return m_inner; }

    // True for a "cf-mitigated" header (any value), or a content type starting with "text/html"
    // in any case; false without a content type.
    static bool isEdgeErrorPage(const HttpResponse::Headers& headers);

    // The data of the breadcrumb left for an edge page ("edge answered in place of the
    // server", category "http"): status, path, contentType, and cfMitigated when present.
    static QJsonObject breadcrumbData(int status, const QString& path, const HttpResponse::Headers& headers);

    // Wraps the client's current transport.
    static void install(BackendClient& client);

private:
    std::shared_ptr<HttpTransport> m_inner;
};
