/*
 * Lets a plain function from DevHttpRequest to DevHttpResponse serve HTTP on top of
 * QAbstractHttpServer. handleRequest copies the request into a DevHttpRequest, calls the handler
 * and passes its answer to send, at once or after the delay the answer asks for; send writes the
 * HTTP/1.1 text to the socket itself. WebSocket upgrades bypass the handler: the base class opens
 * them, and the constructor's connection hands them to m_onWebSocket.
 */
#include "dev_http.h"

#include <QHttpServerRequest>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

namespace {
// The longest request target (path and query) the gateway takes.
constexpr qsizetype kMaxRequestTarget = 16 * 1024;
}  // namespace

// Answers the first value when a name is repeated. An absent name and an empty value both give an
// empty string; hasParam tells them apart.
QString DevHttpRequest::param(const QString& name) const
{
    for (const auto& p : params) {
        if (p.first == name)
            return p.second;
    }
    return {};
}

bool DevHttpRequest::hasParam(const QString& name) const
{
    for (const auto& p : params) {
        if (p.first == name)
            return true;
    }
    return false;
}

DevHttpResponse DevHttpResponse::json(int status, const QJsonDocument& doc)
{
    DevHttpResponse r;
    r.status = status;
    r.body = doc.toJson(QJsonDocument::Compact);
    r.setHeader("content-type", "application/json; charset=utf-8");
    return r;
}

// For a body that is already JSON text in UTF-8: it is moved in as it is, without being parsed or
// checked.
DevHttpResponse DevHttpResponse::jsonText(int status, QByteArray body)
{
    DevHttpResponse r;
    r.status = status;
    r.body = std::move(body);
    r.setHeader("content-type", "application/json; charset=utf-8");
    return r;
}

DevHttpResponse DevHttpResponse::empty(int status)
{
    DevHttpResponse r;
    r.status = status;
    return r;
}

// Header names are compared without letter case and replaced in place, so a handler can change the
// content type that json() has set without sending it twice.
void DevHttpResponse::setHeader(const QByteArray& name, const QByteArray& value)
{
    for (auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            h.second = value;
            return;
        }
    }
    headers.append({name, value});
}

DevHttpServer::DevHttpServer(Handler handler, QObject* parent)
    : QAbstractHttpServer(parent), m_handler(std::move(handler))
{
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, [this] {
        // Takes all waiting connections, as several may have queued up by the time the signal is
        // handled. With no callback set, the unique_ptr destroys the socket at the end of the
        // turn.
        while (hasPendingWebSocketConnections()) {
            std::unique_ptr<QWebSocket> socket = nextPendingWebSocketConnection();
            if (m_onWebSocket)
                m_onWebSocket(std::move(socket));
        }
    });
}

// Keeps the order and repeats of the parameters, which is why the result is a list and not a map.
// Splitting comes before decoding, so an encoded %26 stays inside its value.
QList<QPair<QString, QString>> DevHttpServer::parseQuery(const QByteArray& raw)
{
    QList<QPair<QString, QString>> out;
    if (raw.isEmpty())
        return out;
    for (const QByteArray& part : raw.split('&')) {
        if (part.isEmpty())
            continue;
        // Only the first equals sign separates: "id=eq.a=b" gives the key "id" and the value
        // "eq.a=b". A part without one becomes a key with an empty value.
        const qsizetype eq = part.indexOf('=');
        QByteArray k = eq < 0 ? part : part.left(eq);
        QByteArray v = eq < 0 ? QByteArray() : part.mid(eq + 1);
        // Plus signs become spaces before percent-decoding; the other way round, an encoded %2B
        // would also end up as a space. "a+b%2Bc" gives "a b+c".
        k.replace('+', ' ');
        v.replace('+', ' ');
        out.append({QString::fromUtf8(QByteArray::fromPercentEncoding(k)),
                    QString::fromUtf8(QByteArray::fromPercentEncoding(v))});
    }
    return out;
}

bool DevHttpServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    // A WebSocket upgrade is accepted without an answer: the base class then opens the
    // WebSocket and announces it with newWebSocketConnection.
    if (request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0)
        return true;
    DevHttpRequest r;
    switch (request.method()) {
    case QHttpServerRequest::Method::Get: r.method = QStringLiteral("GET"); break;
    case QHttpServerRequest::Method::Put: r.method = QStringLiteral("PUT"); break;
    case QHttpServerRequest::Method::Delete: r.method = QStringLiteral("DELETE"); break;
    case QHttpServerRequest::Method::Post: r.method = QStringLiteral("POST"); break;
    case QHttpServerRequest::Method::Head: r.method = QStringLiteral("HEAD"); break;
    case QHttpServerRequest::Method::Options: r.method = QStringLiteral("OPTIONS"); break;
    case QHttpServerRequest::Method::Patch: r.method = QStringLiteral("PATCH"); break;
    default: r.method = QStringLiteral("OTHER"); break;
    }
    const QUrl url = request.url();
    r.path = url.path(QUrl::FullyDecoded);
    // The query stays encoded here because parseQuery splits it first and then decodes each part
    // itself.
    r.rawQuery = url.query(QUrl::FullyEncoded).toUtf8();
    r.params = parseQuery(r.rawQuery);
    // Names are stored in lower case, so lookups have to use lower case too.
    for (const auto& h : request.headers())
        r.headers.insert(h.first.toLower(), h.second);
    r.body = request.body();

    DevHttpResponse answer;
    // Like the hosted gateway, a request line longer than 16 KB is refused before any handler
    // sees it (long id lists in "in.(...)" filters reach this).
    const qsizetype target = url.path(QUrl::FullyEncoded).size() + 1 + r.rawQuery.size();
    if (target > kMaxRequestTarget) {
        answer = DevHttpResponse::json(414, QJsonDocument(QJsonObject{{"code", "414"}, {"message", "URI Too Long"},
                                                                      {"details", QJsonValue::Null}, {"hint", QJsonValue::Null}}));
        send(socket, answer, false);
        return true;
    }
    // A standard exception from the handler becomes a 500 answer with its text, so the client
    // still gets a reply. XX000 is PostgreSQL's code for an internal error.
    try {
        answer = m_handler(r);
    } catch (const std::exception& e) {
        answer = DevHttpResponse::json(500, QJsonDocument(QJsonObject{{"code", "XX000"}, {"message", QString::fromUtf8(e.what())},
                                                                      {"details", QJsonValue::Null}, {"hint", QJsonValue::Null}}));
    }
    const bool head = r.method == QLatin1String("HEAD");
    if (answer.delayMs > 0) {
        // The client may be gone before the timer fires. The QPointer turns null when the socket
        // is deleted, and answer and head are captured by value because this call has long
        // returned by then.
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(answer.delayMs, this, [guard, answer, head] {
            if (guard)
                send(guard, answer, head);
        });
    } else {
        send(socket, answer, head);
    }
    // True tells the base class that the request was dealt with; on false it would call
    // missingHandler.
    return true;
}

void DevHttpServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    // An upgrade's socket is left alone here, as in handleRequest, so no 404 is written into a
    // WebSocket handshake.
    if (request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0)
        return;
    send(socket, DevHttpResponse::empty(404), false);
}

void DevHttpServer::send(QTcpSocket* socket, const DevHttpResponse& response, bool head)
{
    if (response.dropConnection) {
        // A lost answer: its head promises a body that never comes, and the connection closes.
        // Having seen part of the answer, Qt's network stack reports the failure instead of
        // quietly sending the request a second time.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 64\r\n\r\n{");
        // disconnectFromHost first lets the pending bytes go out, so the client does see the head
        // and the single byte of the promised 64.
        socket->disconnectFromHost();
        return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ';
    switch (response.status) {
    case 200: out += "OK"; break;
    case 201: out += "Created"; break;
    case 204: out += "No Content"; break;
    case 206: out += "Partial Content"; break;
    case 300: out += "Multiple Choices"; break;
    case 400: out += "Bad Request"; break;
    case 401: out += "Unauthorized"; break;
    case 403: out += "Forbidden"; break;
    case 404: out += "Not Found"; break;
    case 405: out += "Method Not Allowed"; break;
    case 406: out += "Not Acceptable"; break;
    case 409: out += "Conflict"; break;
    case 416: out += "Range Not Satisfiable"; break;
    case 422: out += "Unprocessable Entity"; break;
    case 429: out += "Too Many Requests"; break;
    case 500: out += "Internal Server Error"; break;
    case 503: out += "Service Unavailable"; break;
    // Clients go by the number, so a code not listed above just gets a neutral phrase.
    default: out += "Status"; break;
    }
    out += "\r\n";
    for (const auto& h : response.headers)
        out += h.first + ": " + h.second + "\r\n";
    // HTTP allows no body with these two codes, so the length header is left out as well.
    const bool noBody = response.status == 204 || response.status == 304;
    // Written for a HEAD request too: it announces the size a GET would have, while the body
    // itself is held back below.
    if (!noBody)
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "\r\n";
    socket->write(out);
    // The body on its own: a page of rows is large, and the socket keeps its own copy anyway.
    if (!noBody && !head && !response.body.isEmpty())
        socket->write(response.body);
}
