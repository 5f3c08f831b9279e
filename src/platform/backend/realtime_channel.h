#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class RealtimeClient;

// One change of a table row as the realtime service reports it.
struct RealtimeChange {
    QString schema;
    QString table;
    QString type;              // "INSERT", "UPDATE" or "DELETE"
    QString commitTimestamp;   // kept as sent
    QJsonObject record;        // the new row (INSERT, UPDATE); empty for DELETE
    QJsonObject oldRecord;     // UPDATE, DELETE: often only the key
};

// A channel of the realtime service ("realtime:<name>"), made by RealtimeClient::channel().
// Add its Postgres-change listeners, then subscribe(). The client joins it whenever the socket
// is (re)connected, rejoins it after an error or a time-out with back-off, and sends it each new
// access token. A join refused for its token (bad, expired, not allowed) or answered with
// bindings that do not match waits for the next token or the next connection instead of
// retrying on its own; every reconnection rejoins every subscribed channel.
class RealtimeChannel : public QObject {
    Q_OBJECT
public:
    enum class State { Closed, Joining, Joined, Errored, TimedOut };
    Q_ENUM(State)

    QString name() const { return m_name; }
    QString topic() const { return QStringLiteral("realtime:") + m_name; }
    State state() const { return m_state; }
    // The server's last refusal or system error for this channel ("InvalidJWTToken: ..."); empty
    // when none.
    QString errorText() const { return m_error; }

    // event: "INSERT", "UPDATE", "DELETE" or "*"; filter like "id=eq.7" (optional). Listeners
    // added while joined take effect at the next join.
    void addPostgresChanges(const QString& event, const QString& schema, const QString& table,
                            const QString& filter = {});

    void subscribe();
    // Leaves the channel (phx_leave) and stops rejoining it. State becomes Closed.
    void unsubscribe();

signals:
    void stateChanged(RealtimeChannel::State state);
    void changeReceived(const RealtimeChange& change);

private:
    friend class RealtimeClient;
    struct Binding {
        QString event;
        QString schema;
        QString table;
        QString filter;
        qint64 serverId = -1;
    };

    RealtimeChannel(RealtimeClient* client, QString name);

    // Called by the client.
    void sendJoin();
    void socketOpened();
    void socketLost();
    void tokenChanged(const QString& token);
    void handle(const QString& event, const QJsonObject& payload, const QString& ref, const QString& joinRef);

    void setState(State state);
    void handleJoinReply(const QJsonObject& payload);
    void handleChange(const QJsonObject& payload);
    void scheduleRejoin();
    static bool refusedForToken(const QString& reason);

    RealtimeClient* m_client;
    QString m_name;
    QList<Binding> m_bindings;
    State m_state = State::Closed;
    QString m_error;
    QString m_joinRef;
    bool m_wanted = false;          // subscribe() was called and unsubscribe() was not
    bool m_waitingForToken = false;
    int m_rejoinAttempt = 0;
    QTimer m_joinTimer;
    QTimer m_rejoinTimer;
};
