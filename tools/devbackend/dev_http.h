#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QWebSocket>

#include <functional>
#include <memory>

class QTcpSocket;

// One request as the stand-in's handlers see it.
struct DevHttpRequest {
    QString method;                                 // "GET", "POST", ...
    QString path;                                   // decoded path
    QByteArray rawQuery;                            // still percent-encoded
    QList<QPair<QString, QString>> params;          // decoded ("+" is a blank), in order
    QMap<QByteArray, QByteArray> headers;           // lower-case names
    QByteArray body;

    QByteArray header(const char* name) const { return headers.value(QByteArray(name)); }
    QString param(const QString& name) const;
    bool hasParam(const QString& name) const;
};

// One answer. dropConnection closes the socket after a piece of a status line.
struct DevHttpResponse {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool dropConnection = false;
    int delayMs = 0;

    static DevHttpResponse json(int status, const QJsonDocument& doc);
    static DevHttpResponse jsonText(int status, QByteArray body);  // body: JSON text already written
    static DevHttpResponse empty(int status);
    void setHeader(const QByteArray& name, const QByteArray& value);
};

// HTTP/1.1 on QAbstractHttpServer: hands each parsed request to the handler and writes the
// answer itself (delays and dropped connections included).
class DevHttpServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    using Handler = std::function<DevHttpResponse(const DevHttpRequest&)>;
    explicit DevHttpServer(Handler handler, QObject* parent = nullptr);

    static QList<QPair<QString, QString>> parseQuery(const QByteArray& raw);
    // Receives every opened WebSocket (the upgrade request's path and query are on requestUrl()).
    void setWebSocketHandler(std::function<void(std::unique_ptr<QWebSocket>)> handler) { m_onWebSocket = std::move(handler); }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    static void send(QTcpSocket* socket, const DevHttpResponse& response, bool head);
    Handler m_handler;
    std::function<void(std::unique_ptr<QWebSocket>)> m_onWebSocket;
};
