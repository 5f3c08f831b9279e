/*
 * Wraps another transport and passes its answers through, except those whose headers mark them as
 * an edge page. Such an answer is read to its end, recorded as a breadcrumb and thrown as a
 * NetworkFailure, so callers never get its HTML as data.
 */
#include "data/edge_error_client.h"

#include "ground/failure_hook.h"
#include "ground/failures.h"
#include "platform/backend/backend_client.h"

#include <utility>

namespace {

// Gives the first match, ignoring case, or null; the pointer is good only as long as the headers
// are.
const QByteArray* _find(const HttpResponse::Headers& headers, const char* name)
{
    for (const auto& pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return &pair.second;
    }
    return nullptr;
}

}  // namespace

EdgeErrorClient::EdgeErrorClient(std::shared_ptr<HttpTransport> inner) : m_inner(std::move(inner)) {}

// Drops only this object's hold on the transport: a send under way keeps its own, and later ones
// throw.
void EdgeErrorClient::close() { m_inner.reset(); }

bool EdgeErrorClient::isEdgeErrorPage(const HttpResponse::Headers& headers)
{
    if (_find(headers, "cf-mitigated"))
        return true;
    // Matching the start lets parameters follow, so "Text/HTML; charset=utf-8" counts too; without
    // a content type the answer passes as the server's.
    const QByteArray* type = _find(headers, "content-type");
    return type && type->trimmed().toLower().startsWith("text/html");
}

QCoro::Task<std::unique_ptr<HttpResponse>> EdgeErrorClient::send(HttpRequest request)
{
    const std::shared_ptr<HttpTransport> inner = m_inner;  // the frame keeps it while it runs
    if (!inner)
        throw NetworkFailure(QStringLiteral("The connection to the server was closed"));
    // Copied first, since the request is moved away on the next line.
    const QUrl url = request.url;
    std::unique_ptr<HttpResponse> response = co_await inner->send(std::move(request));
    if (!isEdgeErrorPage(response->headers()))
        co_return response;

    // A failure while draining is ignored because the NetworkFailure below is thrown either way.
    try {
        co_await response->readAll();  // read to its end and dropped
    } catch (...) {
    }

    const int status = response->status();
    // Only the path is passed on, which keeps the query string out of the breadcrumb.
    const QJsonObject data = breadcrumbData(status, url.path(), response->headers());
    FailureHook::breadcrumb(QStringLiteral("edge answered in place of the server"), QStringLiteral("http"), data);
    const QString contentType = data.value(QStringLiteral("contentType")).toString();

    throw NetworkFailure(QStringLiteral("Cloudflare answered in place of the server (HTTP %1, %2)")
                             .arg(QString::number(status), contentType));
}

QJsonObject EdgeErrorClient::breadcrumbData(int status, const QString& path, const HttpResponse::Headers& headers)
{
    const QByteArray* type = _find(headers, "content-type");
    QJsonObject data{
        {QStringLiteral("status"), status},
        {QStringLiteral("path"), path},
        {QStringLiteral("contentType"), type ? QString::fromUtf8(*type) : QStringLiteral("no content-type")},
    };
    if (const QByteArray* mitigated = _find(headers, "cf-mitigated"))
        data.insert(QStringLiteral("cfMitigated"), QString::fromUtf8(*mitigated));
    return data;
}

// The client's current transport becomes the inner one, so requests still go out through it.
void EdgeErrorClient::install(BackendClient& client)
{
    client.setTransport(std::make_shared<EdgeErrorClient>(client.transport()));
}
