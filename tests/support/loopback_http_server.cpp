/*
 * Answers HTTP requests on a loopback port from a table of canned responses. Each connection
 * gathers bytes in its own buffer until a whole request is there; the request is then recorded,
 * its path left on the socket as a property, and serve() picks the response by that path. It all
 * runs on signals and timers, so the event loop must turn before a request is answered.
 */
#include "support/loopback_http_server.h"

#include <QTcpSocket>
#include <QTimer>

#include <memory>

LoopbackHttpServer::LoopbackHttpServer(QObject* parent) : QObject(parent)
{
    // Port 0 lets the system pick a free port, which port() and url() then report.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (auto* socket = m_server.nextPendingConnection()) {
            // A request may arrive in several pieces, so the bytes must outlive one readyRead; the
            // buffer is freed with its socket.
            auto* buffer = new QByteArray;
            connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                buffer->append(socket->readAll());
                const int headerEnd = buffer->indexOf("\r\n\r\n");
                if (headerEnd < 0)
                    return;
                Request request;
                const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
                const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                request.method = first.value(0);
                request.path = first.value(1);
                for (int i = 1; i < lines.size(); ++i) {
                    const int colon = lines[i].indexOf(':');
                    if (colon > 0)
                        request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
                }
                // A request without the header counts as having no body.
                const int length = request.headers.value("content-length", "0").toInt();
                // The 4 is the blank line's "\r\n\r\n": with headerEnd 50 and length 10, 64 bytes
                // must be there.
                if (buffer->size() < headerEnd + 4 + length)
                    return;
                request.body = buffer->mid(headerEnd + 4, length);
                buffer->clear();
                m_requests << request;
                socket->setProperty("path", request.path);
                serve(socket);
            });
        }
    });
}

QString LoopbackHttpServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

void LoopbackHttpServer::serve(QTcpSocket* socket)
{
    const QByteArray path = socket->property("path").toByteArray();
    const QByteArray pathOnly = path.left(path.indexOf('?') < 0 ? path.size() : path.indexOf('?'));
    Response notFound;
    notFound.status = 404;
    notFound.contentType = "text/plain";
    notFound.body = "not found";
    // The full path wins over the one without its query: "/a?x=1" is looked up first, then "/a",
    // then the 404 is used.
    Response response = m_responses.value(path, m_responses.value(pathOnly, notFound));
    // Holds its own copy of the response, so a later respond() does not change a delayed answer.
    auto send = [socket, response] {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " X\r\n";
        head += "Content-Type: " + response.contentType + "\r\n";
        for (const auto& h : response.headers)
            head += h.first + ": " + h.second + "\r\n";
        if (!response.omitLength)
            head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        if (response.dripMs <= 0) {
            socket->write(head + response.body);
            socket->disconnectFromHost();
            return;
        }
        // A slow server: one byte at a time, never idle long enough for an inactivity time-out.
        socket->write(head);
        auto* timer = new QTimer(socket);
        // Shared because the count must outlive this call and be changed from inside a const
        // lambda.
        auto sent = std::make_shared<qsizetype>(0);
        QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, sent, body = response.body] {
            if (*sent >= body.size()) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write(body.mid(*sent, 1));
            ++*sent;
        });
        timer->start(response.dripMs);
    };
    // With the socket as context, the delayed send is dropped if the socket is destroyed first.
    if (response.delayMs > 0)
        QTimer::singleShot(response.delayMs, socket, send);
    else
        send();
}
