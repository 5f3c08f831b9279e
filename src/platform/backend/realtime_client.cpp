/*
 * Runs one WebSocket for many channels and turns JSON frames into calls on them. ensureOpen()
 * opens the socket; onConnected() then lets the channels join, onText() hands each frame to the
 * channels with its topic, and onDisconnected() tells them of a drop and arms the reconnect timer.
 * m_socket names the current socket even while it is still connecting, m_connected says that
 * frames can go out, and m_wantOpen decides whether a drop leads to another attempt. Loops over
 * channels walk a copy of the list, because a slot reached from them may change m_channels.
 */
#include "platform/backend/realtime_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QWebSocket>

#include <exception>
#include <utility>

namespace {

// Runs fn inside a slot: nothing thrown may leave it.
template <typename Fn>
void guarded(const char* site, Fn&& fn)
{
    // An exception ends in the log only: whatever fn changed before it threw stays changed.
    try {
        fn();
    } catch (const std::exception& e) {
        qWarning("realtime: %s failed: %s", site, e.what());
    } catch (...) {
        qWarning("realtime: %s failed", site);
    }
}

// Refs may arrive as strings or numbers, so 7 and "7" both become "7"; null or a missing value
// becomes empty, the form sendFrame() writes as null.
QString refText(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toInteger());
    return {};
}

}  // namespace

RealtimeClient::RealtimeClient(const QString& baseUrl, const QString& publishableKey, QObject* parent)
    : QObject(parent), m_baseUrl(baseUrl), m_key(publishableKey)
{
    m_heartbeatTimer.setSingleShot(false);
    connect(&m_heartbeatTimer, &QTimer::timeout, this, [this] { guarded("heartbeat", [this] { heartbeat(); }); });
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, [this] {
        guarded("reconnect", [this] {
            // A slot run during onDisconnected() may have opened a socket before this timer was
            // armed; a second one must not replace it.
            if (m_wantOpen && !m_socket)
                openSocket();
        });
    });
}

RealtimeClient::~RealtimeClient()
{
    if (m_socket) {
        // abort() can emit disconnected at once, so the slots are cut first to keep
        // onDisconnected() from running during destruction.
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

QUrl RealtimeClient::socketUrl(const QString& baseUrl, const QString& publishableKey)
{
    QString base = baseUrl.trimmed();
    while (base.endsWith(u'/'))
        base.chop(1);
    if (base.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive))
        base = QStringLiteral("wss://") + base.mid(8);
    else if (base.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive))
        base = QStringLiteral("ws://") + base.mid(7);
    // The key is percent-encoded so that a character such as "&" cannot end the parameter;
    // fromEncoded() then takes the text as already encoded and does not escape the "%" again.
    const QByteArray encoded = base.toUtf8() + "/realtime/v1/websocket?apikey=" + QUrl::toPercentEncoding(publishableKey)
                               + "&vsn=1.0.0";
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

void RealtimeClient::setAccessToken(const QString& token)
{
    if (token == m_token)
        return;
    m_token = token;
    const auto channels = m_channels;
    for (const QPointer<RealtimeChannel>& ch : channels) {
        if (ch)
            ch->tokenChanged(token);
    }
}

RealtimeChannel* RealtimeClient::channel(const QString& name)
{
    auto* ch = new RealtimeChannel(this, name);
    m_channels.append(ch);
    return ch;
}

void RealtimeClient::removeChannel(RealtimeChannel* channel)
{
    if (!channel || !m_channels.contains(channel))
        return;
    channel->unsubscribe();
    m_channels.removeAll(channel);
    channel->deleteLater();
    // Entries whose channel was deleted elsewhere have turned null; left in, they would keep the
    // list from counting as empty.
    m_channels.removeAll(nullptr);
    if (m_channels.isEmpty())
        disconnectSocket();
}

QList<RealtimeChannel*> RealtimeClient::channels() const
{
    QList<RealtimeChannel*> out;
    for (const QPointer<RealtimeChannel>& ch : m_channels) {
        if (ch)
            out.append(ch.data());
    }
    return out;
}

void RealtimeClient::disconnectSocket()
{
    // Channels leave first, while sendFrame() can still reach the socket.
    const auto channels = m_channels;
    for (const QPointer<RealtimeChannel>& ch : channels) {
        if (ch)
            ch->unsubscribe();
    }
    m_wantOpen = false;
    m_reconnectTimer.stop();
    m_heartbeatTimer.stop();
    m_pendingHeartbeat.clear();
    if (m_socket) {
        QWebSocket* s = std::exchange(m_socket, nullptr);
        // With the slots cut, onDisconnected() does not run for this close, so the timers and the
        // connected state are reset here.
        s->disconnect(this);
        s->close();
        s->deleteLater();
    }
    setConnected(false);
}

QString RealtimeClient::nextRef()
{
    // Counts from "1" and is not reset on reconnection, so a ref is not reused on a later socket.
    return QString::number(++m_nextRef);
}

bool RealtimeClient::sendFrame(const QString& joinRef, const QString& ref, const QString& topic, const QString& event,
                               const QJsonObject& payload)
{
    if (!m_connected || !m_socket)
        return false;
    const QJsonObject frame{{"topic", topic},
                            {"event", event},
                            {"payload", payload},
                            {"ref", ref.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(ref)},
                            {"join_ref", joinRef.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(joinRef)}};
    m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
    return true;
}

void RealtimeClient::ensureOpen()
{
    m_wantOpen = true;
    // A pending reconnect keeps its delay: subscribing meanwhile does not cut the back-off short.
    if (!m_socket && !m_reconnectTimer.isActive())
        openSocket();
}

int RealtimeClient::backoff(int attempt) const
{
    if (m_timing.backoffMs.isEmpty())
        return 1000;
    // With the default list, attempt 0 gives 1000 and attempt 7 is clamped to index 3, giving
    // 10000. An empty list has no valid index, hence the early return.
    return m_timing.backoffMs.at(qBound(0, attempt, int(m_timing.backoffMs.size()) - 1));
}

void RealtimeClient::openSocket()
{
    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_socket = socket;
    connect(socket, &QWebSocket::connected, this, [this, socket] {
        guarded("connect", [this, socket] {
            if (socket == m_socket)
                onConnected();
        });
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        guarded("disconnect", [this, socket] { onDisconnected(socket); });
    });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, socket](QAbstractSocket::SocketError) {
        guarded("socket error", [this, socket] {
            // A failed connect ends here without "disconnected".
            if (socket->state() == QAbstractSocket::UnconnectedState)
                onDisconnected(socket);
        });
    });
    connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
        guarded("message", [this, &text] { onText(text); });
    });
    socket->open(socketUrl(m_baseUrl, m_key));
}

void RealtimeClient::onConnected()
{
    // The next drop starts again from the shortest delay.
    m_reconnectAttempt = 0;
    m_pendingHeartbeat.clear();
    // Must come before socketOpened(), as sendFrame() refuses frames until m_connected is set.
    setConnected(true);
    m_heartbeatTimer.start(m_timing.heartbeatMs);
    const auto channels = m_channels;
    for (const QPointer<RealtimeChannel>& ch : channels) {
        if (ch)
            ch->socketOpened();
    }
}

void RealtimeClient::onDisconnected(QWebSocket* socket)
{
    // One failure can be reported by both the error and the disconnected signal; the first report
    // clears m_socket and later ones stop here.
    if (socket != m_socket)
        return;
    m_socket = nullptr;
    socket->disconnect(this);
    socket->deleteLater();
    m_heartbeatTimer.stop();
    m_pendingHeartbeat.clear();
    setConnected(false);
    const auto channels = m_channels;
    for (const QPointer<RealtimeChannel>& ch : channels) {
        if (ch)
            ch->socketLost();
    }
    // The attempt is raised after use: the first drop waits backoff(0), a failed retry backoff(1).
    if (m_wantOpen)
        m_reconnectTimer.start(backoff(m_reconnectAttempt++));
}

void RealtimeClient::heartbeat()
{
    if (!m_connected || !m_socket)
        return;
    if (!m_pendingHeartbeat.isEmpty()) {
        // The last heartbeat is still unanswered: the socket is dead.
        QWebSocket* s = m_socket;
        // Cutting the slots before abort() leaves the explicit onDisconnected() call as the one
        // that handles this drop.
        s->disconnect(this);
        s->abort();
        onDisconnected(s);
        return;
    }
    m_pendingHeartbeat = nextRef();
    sendFrame(QString(), m_pendingHeartbeat, QStringLiteral("phoenix"), QStringLiteral("heartbeat"), {});
}

void RealtimeClient::setConnected(bool connected)
{
    if (m_connected == connected)
        return;
    m_connected = connected;
    emit connectedChanged(connected);
}

void RealtimeClient::onText(const QString& text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    QString joinRef, ref, topic, event;
    QJsonObject payload;
    // Accepts an object with named fields or a five-element array in the order join_ref, ref,
    // topic, event, payload. Anything else, including text that is not JSON, is dropped.
    if (doc.isObject()) {
        const QJsonObject o = doc.object();
        joinRef = refText(o.value(QStringLiteral("join_ref")));
        ref = refText(o.value(QStringLiteral("ref")));
        topic = o.value(QStringLiteral("topic")).toString();
        event = o.value(QStringLiteral("event")).toString();
        payload = o.value(QStringLiteral("payload")).toObject();
    } else if (doc.isArray() && doc.array().size() == 5) {
        const QJsonArray a = doc.array();
        joinRef = refText(a.at(0));
        ref = refText(a.at(1));
        topic = a.at(2).toString();
        event = a.at(3).toString();
        payload = a.at(4).toObject();
    } else {
        return;
    }
    if (topic == u"phoenix") {
        // Only the reply to the outstanding heartbeat counts; a reply with another ref leaves it
        // pending.
        if (event == u"phx_reply" && ref == m_pendingHeartbeat)
            m_pendingHeartbeat.clear();
        return;
    }
    const auto channels = m_channels;
    for (const QPointer<RealtimeChannel>& ch : channels) {
        // channel() does not refuse a name already in use, so several channels can share a topic
        // and each gets the frame.
        if (ch && ch->topic() == topic)
            ch->handle(event, payload, ref, joinRef);
    }
}
