#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>

// A tiny HTTP/1.1 server on 127.0.0.1 for tests: answers each path with a canned response
// and records the requests it saw.
class LoopbackHttpServer : public QObject {
    Q_OBJECT
public:
    struct Response {
        int status = 200;
        QByteArray contentType = "application/json";
        QByteArray body;
        int delayMs = 0;
        QList<QPair<QByteArray, QByteArray>> headers;
        int dripMs = 0;          // > 0: the body goes out one byte every dripMs
        bool omitLength = false; // no Content-Length: the body ends when the connection closes
    };
    struct Request {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers;  // names lower-cased
        QByteArray body;
    };

    explicit LoopbackHttpServer(QObject* parent = nullptr);
    quint16 port() const { return m_server.serverPort(); }
    QString url(const QString& path = {}) const;
    void respond(const QByteArray& path, Response response) { m_responses.insert(path, std::move(response)); }
    const QList<Request>& requests() const { return m_requests; }

private:
    void serve(QTcpSocket* socket);
    QTcpServer m_server;
    QHash<QByteArray, Response> m_responses;
    QList<Request> m_requests;
};
