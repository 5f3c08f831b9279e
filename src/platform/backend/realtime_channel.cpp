/*
 * Keeps one channel joined over the client's socket and passes on the row changes that match its
 * bindings. sendJoin() starts a join, handle() sorts the server's frames, and handleJoinReply()
 * accepts the join or leads to a retry or a wait for a new token. m_wanted records what the caller
 * asked for, while m_state follows what became of it, so a lost channel can be joined again until
 * unsubscribe() is called. m_joinRef ties frames to the current join. Bindings must be added
 * before the join is sent for the server to learn of them.
 */
#include "platform/backend/realtime_channel.h"

#include "platform/backend/realtime_client.h"

#include <QJsonArray>

namespace {

// Timer slots run straight from the event loop, and Qt does not support exceptions passing through
// it, so a failure ends here with a warning.
template <typename Fn>
void guardedTimer(Fn&& fn)
{
    try {
        fn();
    } catch (...) {
        qWarning("realtime: a channel timer failed");
    }
}

}  // namespace

RealtimeChannel::RealtimeChannel(RealtimeClient* client, QString name)
    : QObject(client), m_client(client), m_name(std::move(name))
{
    m_joinTimer.setSingleShot(true);
    connect(&m_joinTimer, &QTimer::timeout, this, [this] {
        guardedTimer([this] {
            // The reason is stored before the state changes, so it is in place when stateChanged
            // goes out.
            m_error = QStringLiteral("join timed out");
            setState(State::TimedOut);
            scheduleRejoin();
        });
    });
    m_rejoinTimer.setSingleShot(true);
    connect(&m_rejoinTimer, &QTimer::timeout, this, [this] {
        guardedTimer([this] {
            if (!m_wanted)
                return;
            // Without a socket only the connection is asked for; socketOpened() then sends the
            // join.
            if (m_client->isConnected())
                sendJoin();
            else
                m_client->ensureOpen();
        });
    });
}

void RealtimeChannel::addPostgresChanges(const QString& event, const QString& schema, const QString& table,
                                         const QString& filter)
{
    // The id stays -1 until a join reply assigns the server's own.
    m_bindings.append(Binding{event, schema, table, filter, -1});
}

void RealtimeChannel::subscribe()
{
    // A repeated call changes nothing while a join is running or done. From any other state it
    // starts afresh, with the retry count back at zero.
    if (m_wanted && (m_state == State::Joined || m_state == State::Joining))
        return;
    m_wanted = true;
    m_waitingForToken = false;
    m_rejoinAttempt = 0;
    if (m_client->isConnected()) {
        sendJoin();
    } else {
        setState(State::Joining);
        m_client->ensureOpen();
    }
}

void RealtimeChannel::unsubscribe()
{
    const bool sent = m_state == State::Joined || m_state == State::Joining;
    // Cleared before the leave is sent, so handle() ignores whatever still arrives for this
    // channel and no rejoin is scheduled.
    m_wanted = false;
    m_waitingForToken = false;
    m_joinTimer.stop();
    m_rejoinTimer.stop();
    if (sent && !m_joinRef.isEmpty())
        m_client->sendFrame(m_joinRef, m_client->nextRef(), topic(), QStringLiteral("phx_leave"), {});
    setState(State::Closed);
}

void RealtimeChannel::sendJoin()
{
    m_rejoinTimer.stop();
    m_waitingForToken = false;
    setState(State::Joining);
    if (!m_client->isConnected())
        return;  // joined when the socket opens
    QJsonArray changes;
    for (const Binding& b : m_bindings) {
        QJsonObject o{{"event", b.event}, {"schema", b.schema}, {"table", b.table}};
        // An empty filter is left out of the request rather than sent as an empty string.
        if (!b.filter.isEmpty())
            o.insert(QStringLiteral("filter"), b.filter);
        changes.append(o);
    }
    QJsonObject payload{{"config", QJsonObject{{"broadcast", QJsonObject{{"ack", false}, {"self", false}}},
                                               {"presence", QJsonObject{{"key", ""}, {"enabled", false}}},
                                               {"postgres_changes", changes},
                                               {"private", false}}}};
    const QString token = m_client->accessToken();
    if (!token.isEmpty())
        payload.insert(QStringLiteral("access_token"), token);
    // The join's own ref doubles as the join ref of later frames. If join "5" times out and "7"
    // follows, a late reply carrying "5" is dropped in handle().
    m_joinRef = m_client->nextRef();
    m_client->sendFrame(m_joinRef, m_joinRef, topic(), QStringLiteral("phx_join"), payload);
    m_joinTimer.start(m_client->timing().joinTimeoutMs);
}

void RealtimeChannel::socketOpened()
{
    // Every (re)connection joins every wanted channel, also one that waited for a new token or
    // was refused: a new socket is a new start, and waiting might otherwise last for ever.
    if (m_wanted)
        sendJoin();
}

void RealtimeChannel::socketLost()
{
    // No retry is scheduled here, because a join needs a socket and the next one to open brings
    // the channel back through socketOpened().
    m_joinTimer.stop();
    m_rejoinTimer.stop();
    if (m_wanted) {
        m_error = QStringLiteral("connection lost");
        setState(State::Errored);
    }
}

void RealtimeChannel::tokenChanged(const QString& token)
{
    if (!m_wanted || token.isEmpty())
        return;
    // A joined channel gets the new token in place and stays joined; one refused over its token
    // joins again at once. In other states the next sendJoin() picks up the client's current
    // token.
    if (m_state == State::Joined) {
        m_client->sendFrame(m_joinRef, m_client->nextRef(), topic(), QStringLiteral("access_token"),
                            QJsonObject{{"access_token", token}});
    } else if (m_waitingForToken) {
        m_rejoinAttempt = 0;
        sendJoin();
    }
}

void RealtimeChannel::handle(const QString& event, const QJsonObject& payload, const QString& ref, const QString& joinRef)
{
    if (!m_wanted)
        return;
    // Frames without a join ref pass this check and are judged by their event alone.
    if (!joinRef.isEmpty() && joinRef != m_joinRef)
        return;  // an answer to an earlier join
    if (event == u"phx_reply") {
        if (ref == m_joinRef && m_state == State::Joining)
            handleJoinReply(payload);
    } else if (event == u"postgres_changes") {
        if (m_state == State::Joined)
            handleChange(payload);
    } else if (event == u"system") {
        // Only the message is kept: if a close follows, its text decides between a retry and
        // waiting for a new token.
        if (payload.value(QStringLiteral("status")).toString() == u"error")
            m_error = payload.value(QStringLiteral("message")).toString();
    } else if (event == u"phx_close") {
        m_joinTimer.stop();
        setState(State::Closed);
        if (refusedForToken(m_error))
            m_waitingForToken = true;
        else
            scheduleRejoin();
    } else if (event == u"phx_error") {
        m_joinTimer.stop();
        m_error = QStringLiteral("channel crashed on the server");
        setState(State::Errored);
        scheduleRejoin();
    }
}

void RealtimeChannel::handleJoinReply(const QJsonObject& payload)
{
    m_joinTimer.stop();
    const QJsonObject response = payload.value(QStringLiteral("response")).toObject();
    if (payload.value(QStringLiteral("status")).toString() != u"ok") {
        m_error = response.value(QStringLiteral("reason")).toString();
        if (m_error.isEmpty())
            m_error = QStringLiteral("join refused");
        setState(State::Errored);
        if (refusedForToken(m_error))
            m_waitingForToken = true;
        else
            scheduleRejoin();
        return;
    }
    const QJsonArray answered = response.value(QStringLiteral("postgres_changes")).toArray();
    // Bindings are compared by position, so the server must answer them in the order they were
    // sent. A filter missing from the answer reads as empty and equals a binding without one.
    bool same = answered.size() == m_bindings.size();
    for (qsizetype i = 0; same && i < m_bindings.size(); ++i) {
        const QJsonObject o = answered.at(i).toObject();
        const Binding& b = m_bindings.at(i);
        same = o.value(QStringLiteral("event")).toString() == b.event && o.value(QStringLiteral("schema")).toString() == b.schema
               && o.value(QStringLiteral("table")).toString() == b.table
               && o.value(QStringLiteral("filter")).toString() == b.filter;
    }
    if (!same) {
        // The server would send changes this channel cannot match to its listeners.
        m_client->sendFrame(m_joinRef, m_client->nextRef(), topic(), QStringLiteral("phx_leave"), {});
        m_error = QStringLiteral("mismatch between server and client bindings for postgres changes");
        m_waitingForToken = true;  // no automatic retry: the same join would fail the same way
        setState(State::Errored);
        return;
    }
    // The sizes and order were proved equal above, so each position holds the id of its own
    // binding.
    for (qsizetype i = 0; i < m_bindings.size(); ++i)
        m_bindings[i].serverId = answered.at(i).toObject().value(QStringLiteral("id")).toInteger(-1);
    m_rejoinAttempt = 0;
    m_error.clear();
    setState(State::Joined);
}

void RealtimeChannel::handleChange(const QJsonObject& payload)
{
    const QJsonObject data = payload.value(QStringLiteral("data")).toObject();
    RealtimeChange change;
    change.schema = data.value(QStringLiteral("schema")).toString();
    change.table = data.value(QStringLiteral("table")).toString();
    change.type = data.value(QStringLiteral("type")).toString();
    change.commitTimestamp = data.value(QStringLiteral("commit_timestamp")).toString();
    change.record = data.value(QStringLiteral("record")).toObject();
    change.oldRecord = data.value(QStringLiteral("old_record")).toObject();
    const QJsonArray ids = payload.value(QStringLiteral("ids")).toArray();
    bool wanted = false;
    // One matching binding is enough, and the change is emitted once even if several match.
    for (const Binding& b : m_bindings) {
        if (b.event != u"*" && b.event != change.type)
            continue;
        // The differing defaults, -2 here and -1 for a binding without a server id, keep an
        // unreadable id from matching an unassigned binding.
        for (const QJsonValue& id : ids)
            wanted = wanted || id.toInteger(-2) == b.serverId;
        if (wanted)
            break;
    }
    if (wanted)
        emit changeReceived(change);
}

void RealtimeChannel::scheduleRejoin()
{
    if (!m_wanted)
        return;
    // The count rises after use: the first retry asks for backoff(0), the next for backoff(1),
    // until a successful join or a fresh start resets it.
    m_rejoinTimer.start(m_client->backoff(m_rejoinAttempt++));
}

bool RealtimeChannel::refusedForToken(const QString& reason)
{
    // Matches parts of words in any letter case, so "Token has expired" and "InvalidJWT" both
    // count. Such a refusal waits for tokenChanged() or a new socket, as repeating the join with
    // the same token would not help.
    for (const char* word : {"jwt", "token", "expired", "unauthorized"}) {
        if (reason.contains(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

void RealtimeChannel::setState(State state)
{
    if (m_state == state)
        return;
    // Stored before the signal, so a slot that calls back into the channel meets the new state.
    m_state = state;
    emit stateChanged(state);
}
