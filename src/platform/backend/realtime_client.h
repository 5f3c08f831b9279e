#pragma once

#include "platform/backend/realtime_channel.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

class QWebSocket;

// The client of the backend's realtime service: one WebSocket to
// <base>/realtime/v1/websocket?apikey=<publishable key>&vsn=1.0.0 (JSON-object frames), carrying
// the channels made by channel().
//
// The socket opens when a channel subscribes, sends a heartbeat every 25 s, and counts a
// heartbeat still unanswered at the next tick as a dead socket. After a drop it reconnects with
// back-off (1, 2, 5, then every 10 s) and rejoins every subscribed channel. A new access token
// is sent to every joined channel. Nothing thrown inside leaves a Qt slot.
class RealtimeClient : public QObject {
    Q_OBJECT
public:
    struct Timing {
        int heartbeatMs = 25000;
        int joinTimeoutMs = 10000;
        QList<int> backoffMs{1000, 2000, 5000, 10000};  // the last one repeats
    };

    RealtimeClient(const QString& baseUrl, const QString& publishableKey, QObject* parent = nullptr);
    ~RealtimeClient() override;

    // "https://x.supabase.co" -> "wss://x.supabase.co/realtime/v1/websocket?apikey=...&vsn=1.0.0".
    static QUrl socketUrl(const QString& baseUrl, const QString& publishableKey);

    void setTiming(const Timing& timing) { m_timing = timing; }
    const Timing& timing() const { return m_timing; }

    // The signed-in member's access token (empty: none); sent to every joined channel.
    void setAccessToken(const QString& token);
    QString accessToken() const { return m_token; }

    // A new channel owned by this client; nothing is sent until it subscribes.
    RealtimeChannel* channel(const QString& name);
    // Leaves the channel and deletes it; closes the socket when no channel is left.
    void removeChannel(RealtimeChannel* channel);
    QList<RealtimeChannel*> channels() const;

    bool isConnected() const { return m_connected; }
    // Closes the socket for good (until a channel subscribes again); channels become Closed.
    void disconnectSocket();

signals:
    void connectedChanged(bool connected);

private:
    friend class RealtimeChannel;
    QString nextRef();
    // Sends one frame (empty refs go as null); false when the socket is not open.
    bool sendFrame(const QString& joinRef, const QString& ref, const QString& topic, const QString& event,
                   const QJsonObject& payload);
    void ensureOpen();
    int backoff(int attempt) const;

    void openSocket();
    void onConnected();
    void onDisconnected(QWebSocket* socket);
    void onText(const QString& text);
    void heartbeat();
    void setConnected(bool connected);

    QString m_baseUrl;
    QString m_key;
    QString m_token;
    Timing m_timing;
    QList<QPointer<RealtimeChannel>> m_channels;
    QWebSocket* m_socket = nullptr;
    bool m_connected = false;
    bool m_wantOpen = false;
    int m_reconnectAttempt = 0;
    quint64 m_nextRef = 0;
    QString m_pendingHeartbeat;
    QTimer m_heartbeatTimer;
    QTimer m_reconnectTimer;
};
