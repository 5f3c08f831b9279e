#include "data/edge_error_client.h"

#include "core/failures.h"
#include "platform/backend/backend_client.h"

#include <utility>

namespace {

EdgeErrorClient::BreadcrumbSink& _sink()
{
    static EdgeErrorClient::BreadcrumbSink sink;
    return sink;
}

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

void EdgeErrorClient::close() { m_inner.reset(); }

bool EdgeErrorClient::isEdgeErrorPage(const HttpResponse::Headers& headers)
{
    if (_find(headers, "cf-mitigated"))
        return true;
    const QByteArray* type = _find(headers, "content-type");
    return type && type->trimmed().toLower().startsWith("text/html");
}

QCoro::Task<std::unique_ptr<HttpResponse>> EdgeErrorClient::send(HttpRequest request)
{
    const std::shared_ptr<HttpTransport> inner = m_inner;  // the frame keeps it while it runs
    if (!inner)
        throw NetworkFailure(QStringLiteral("The connection to the server was closed"));
    const QUrl url = request.url;
    std::unique_ptr<HttpResponse> response = co_await inner->send(std::move(request));
    if (!isEdgeErrorPage(response->headers()))
        co_return response;

    try {
        co_await response->readAll();  // read to its end and dropped
    } catch (...) {
    }

    const QByteArray* typeHeader = _find(response->headers(), "content-type");
    const QString contentType = typeHeader ? QString::fromUtf8(*typeHeader) : QStringLiteral("no content-type");
    const int status = response->status();

    if (const auto& sink = _sink()) {
        QJsonObject data{
            {QStringLiteral("status"), status},
            {QStringLiteral("path"), url.path()},
            {QStringLiteral("contentType"), contentType},
        };
        if (const QByteArray* mitigated = _find(response->headers(), "cf-mitigated"))
            data.insert(QStringLiteral("cfMitigated"), QString::fromUtf8(*mitigated));
        try {
            sink(QStringLiteral("edge answered in place of the server"), QStringLiteral("http"), data);
        } catch (...) {
        }
    }

    throw NetworkFailure(QStringLiteral("Cloudflare answered in place of the server (HTTP %1, %2)")
                             .arg(QString::number(status), contentType));
}

void EdgeErrorClient::install(BackendClient& client)
{
    client.setTransport(std::make_shared<EdgeErrorClient>(client.transport()));
}

void EdgeErrorClient::setBreadcrumbSink(BreadcrumbSink sink) { _sink() = std::move(sink); }
