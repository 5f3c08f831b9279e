/*
 * Serves a Phoenix-style change feed over WebSockets. A socket that passes the path and key check
 * becomes a client in m_clients, and its frames go through one dispatcher that joins, re-checks or
 * leaves channels held per client by topic. Committed changes take the other way: each is matched
 * against the joined channels and sent as one frame per channel that has a matching subscription.
 * The client list is the state both paths share, and a client leaves it before it is freed, so a
 * loop over the list does not meet a dead pointer.
 */
#include "dev_realtime.h"

#include "dev_auth.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <QWebSocket>

#include <utility>

// The auth object is kept by reference and used at joins and token updates, so it must outlive
// this one.
DevRealtime::DevRealtime(DevAuth& auth, QString key, std::function<QString(const QString&)> shopOf, QObject* parent)
    : QObject(parent), m_auth(auth), m_key(std::move(key)), m_shopOf(std::move(shopOf))
{
}

DevRealtime::~DevRealtime()
{
    // The signals are cut before the socket is deleted. A disconnected signal during the delete
    // would otherwise run the handler from accept, which changes m_clients under this loop and
    // frees the same client a second time.
    for (Client* c : std::as_const(m_clients)) {
        c->socket->disconnect(this);
        delete c->socket;
        delete c;
    }
}

// Takes the socket over from the smart pointer. From the release on it is freed by hand: here on a
// refusal, otherwise when it disconnects, in dropAllSockets or in the destructor.
void DevRealtime::accept(std::unique_ptr<QWebSocket> owned)
{
    QWebSocket* socket = owned.release();
    const QUrl url = socket->requestUrl();
    const QUrlQuery query(url);
    const bool pathOk = url.path() == u"/realtime/v1/websocket" || url.path() == u"/socket/websocket";
    if (!pathOk || query.queryItemValue(QStringLiteral("apikey")) != m_key) {
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated,
                      pathOk ? QStringLiteral("Invalid API key") : QStringLiteral("Not found"));
        socket->deleteLater();
        return;
    }
    auto* client = new Client;
    client->socket = socket;
    // The frame form is fixed per connection by the query and governs only what is sent. Incoming
    // frames are read in either form.
    client->arrays = query.queryItemValue(QStringLiteral("vsn")) == u"2.0.0";
    m_clients.append(client);
    connect(socket, &QWebSocket::textMessageReceived, this, [this, client](const QString& text) {
        // An exception must not leave a slot, since Qt does not support throwing through its event
        // loop.
        try {
            onMessage(client, text);
        } catch (const std::exception&) {
            // A malformed frame is ignored, as a hosted server would drop it.
        }
    });
    connect(socket, &QWebSocket::disconnected, this, [this, client] {
        // The client is taken off the list before it is freed. The socket gets deleteLater because
        // it is still emitting this signal.
        m_clients.removeOne(client);
        client->socket->deleteLater();
        delete client;
    });
}

void DevRealtime::send(Client* client, const QJsonValue& joinRef, const QJsonValue& ref, const QString& topic,
                       const QString& event, const QJsonObject& payload)
{
    QByteArray frame;
    // In the array form the position carries the meaning, so the order join_ref, ref, topic,
    // event, payload must stay as it is.
    if (client->arrays)
        frame = QJsonDocument(QJsonArray{joinRef, ref, topic, event, payload}).toJson(QJsonDocument::Compact);
    else
        frame = QJsonDocument(QJsonObject{{"join_ref", joinRef}, {"ref", ref}, {"topic", topic}, {"event", event},
                                          {"payload", payload}})
                    .toJson(QJsonDocument::Compact);
    client->socket->sendTextMessage(QString::fromUtf8(frame));
}

void DevRealtime::onMessage(Client* client, const QString& text)
{
    // Text that is not JSON gives an empty document, which takes the object branch with an empty
    // topic and event and ends in the unknown event reply.
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    QJsonValue joinRef, ref;
    QString topic, event;
    QJsonObject payload;
    if (doc.isArray()) {
        const QJsonArray a = doc.array();
        joinRef = a.at(0);
        ref = a.at(1);
        topic = a.at(2).toString();
        event = a.at(3).toString();
        payload = a.at(4).toObject();
    } else {
        const QJsonObject o = doc.object();
        joinRef = o.value(QStringLiteral("join_ref"));
        ref = o.value(QStringLiteral("ref"));
        topic = o.value(QStringLiteral("topic")).toString();
        event = o.value(QStringLiteral("event")).toString();
        payload = o.value(QStringLiteral("payload")).toObject();
    }
    // A missing member reads as undefined, and a QJsonObject drops a key given an undefined value.
    // Turning it into null keeps join_ref and ref present in object replies.
    if (joinRef.isUndefined())
        joinRef = QJsonValue::Null;
    if (ref.isUndefined())
        ref = QJsonValue::Null;
    // Answers under the refs and topic of the frame being handled, so the caller can pair the
    // reply with its request. The reason is used only when ok is false.
    auto reply = [&](const QJsonObject& response, bool ok = true, const QString& reason = {}) {
        send(client, joinRef, ref, topic, QStringLiteral("phx_reply"),
             ok ? QJsonObject{{"status", "ok"}, {"response", response}}
                : QJsonObject{{"status", "error"}, {"response", QJsonObject{{"reason", reason}}}});
    };

    if (topic == u"phoenix" && event == u"heartbeat") {
        reply({});
        return;
    }
    // The prefix is 9 characters long: "realtime:sales" gives "sales". The short name is only for
    // message texts, while channels stay keyed by the full topic.
    const QString name = topic.startsWith(QStringLiteral("realtime:")) ? topic.mid(9) : topic;
    if (event == u"phx_join") {
        const QString token = payload.value(QStringLiteral("access_token")).toString();
        const DevAuth::TokenCheck check = m_auth.verify(token.toUtf8());
        if (check.state == DevAuth::TokenState::Expired) {
            // exp is in seconds since the epoch, so an exp of 1000 read at 1060 reports 60 seconds
            // ago.
            const qint64 ago = QDateTime::currentSecsSinceEpoch() - qint64(check.claims.value(QStringLiteral("exp")).toDouble());
            reply({}, false, QStringLiteral("InvalidJWTToken: Token has expired %1 seconds ago").arg(ago));
            return;
        }
        if (check.state != DevAuth::TokenState::Valid) {
            reply({}, false, QStringLiteral("MalformedJWT: The token provided is not a valid JWT"));
            return;
        }
        // The shop comes from the token's user, not from anything the join frame asks for. It is
        // stored with the channel and is what publish compares changes with.
        const QString shop = m_shopOf(check.claims.value(QStringLiteral("sub")).toString());
        if (shop.isEmpty()) {
            reply({}, false, QStringLiteral("Unauthorized: You do not have permissions to read from this Channel topic: %1").arg(name));
            return;
        }
        Channel ch;
        ch.joinRef = joinRef.toString();
        ch.userId = check.claims.value(QStringLiteral("sub")).toString();
        ch.shopId = shop;
        QJsonArray confirmed;
        const QJsonArray wanted = payload.value(QStringLiteral("config")).toObject().value(QStringLiteral("postgres_changes")).toArray();
        for (const QJsonValue& v : wanted) {
            const QJsonObject w = v.toObject();
            Subscription s;
            // One counter serves all clients, so an id is not reused while this object lives, even
            // when a topic is joined again.
            s.id = m_nextId++;
            s.event = w.value(QStringLiteral("event")).toString(QStringLiteral("*"));
            s.schema = w.value(QStringLiteral("schema")).toString(QStringLiteral("public"));
            s.table = w.value(QStringLiteral("table")).toString(QStringLiteral("*"));
            s.filter = w.value(QStringLiteral("filter")).toString();
            ch.subs << s;
            QJsonObject echo{{"id", s.id}, {"event", s.event}, {"schema", s.schema}, {"table", s.table}};
            if (w.contains(QStringLiteral("filter")))
                echo.insert(QStringLiteral("filter"), s.filter);
            confirmed.append(echo);
        }
        // Joining a topic again replaces the earlier channel and its subscriptions. The reply with
        // the new ids goes out before the system message.
        client->channels.insert(topic, ch);
        reply(QJsonObject{{"postgres_changes", confirmed}});
        if (!ch.subs.isEmpty())
            send(client, QJsonValue::Null, QJsonValue::Null, topic, QStringLiteral("system"),
                 QJsonObject{{"extension", "postgres_changes"}, {"status", "ok"}, {"message", "Subscribed to PostgreSQL"},
                             {"channel", name}});
        return;
    }
    if (event == u"access_token") {
        auto it = client->channels.find(topic);
        if (it == client->channels.end())
            return;
        const QString token = payload.value(QStringLiteral("access_token")).toString();
        // Such a value is passed over before the check, because a token that fails it closes the
        // channel.
        if (token.startsWith(QStringLiteral("sb_")))
            return;
        const DevAuth::TokenCheck check = m_auth.verify(token.toUtf8());
        // A token that passes gets no answer. One that fails gets a system error, then phx_close,
        // and the channel is gone.
        if (check.state != DevAuth::TokenState::Valid) {
            send(client, joinRef, QJsonValue::Null, topic, QStringLiteral("system"),
                 QJsonObject{{"extension", "system"}, {"status", "error"},
                             {"message", check.state == DevAuth::TokenState::Expired ? QStringLiteral("Token has expired")
                                                                                      : QStringLiteral("The token provided is not a valid JWT")},
                             {"channel", name}});
            send(client, joinRef, QJsonValue::Null, topic, QStringLiteral("phx_close"), {});
            client->channels.erase(it);
        }
        return;
    }
    if (event == u"phx_leave") {
        // Removing a topic that was not joined does nothing, so a repeated leave is still answered
        // with ok.
        client->channels.remove(topic);
        reply({});
        send(client, joinRef, QJsonValue::Null, topic, QStringLiteral("phx_close"), {});
        return;
    }
    reply({}, false, QStringLiteral("unknown event %1").arg(event));
}

// The comma-separated parts must all hold: "total=gte.100,status=eq.open" accepts a row with total
// 150 and status open. An empty filter accepts every row, and a part without "=" or a following
// "." accepts none.
bool DevRealtime::filterMatches(const QString& filter, const QJsonObject& row)
{
    if (filter.trimmed().isEmpty())
        return true;
    for (const QString& part : filter.split(u',')) {
        const qsizetype eq = part.indexOf(u'=');
        // Only the first dot after "=" separates operator from value. In "total=gte.10.5" they
        // stand at 5 and 9, which gives "gte" and "10.5".
        const qsizetype dot = part.indexOf(u'.', eq + 1);
        if (eq < 0 || dot < 0)
            return false;
        const QString column = part.left(eq).trimmed();
        const QString op = part.mid(eq + 1, dot - eq - 1);
        const QString value = part.mid(dot + 1);
        const QJsonValue field = row.value(column);
        // 17 significant digits carry a double through text without loss, so the conversion back
        // below yields the same number.
        const QString fieldText = field.isDouble() ? QString::number(field.toDouble(), 'g', 17)
                                  : field.isBool() ? (field.toBool() ? QStringLiteral("true") : QStringLiteral("false"))
                                                   : field.toString();
        if (op == u"in") {
            QString list = value;
            if (list.startsWith(u'('))
                list = list.mid(1, list.size() - 2);
            if (!list.split(u',').contains(fieldText))
                return false;
            continue;
        }
        bool numeric = false;
        const double a = fieldText.toDouble(&numeric);
        bool numericB = false;
        const double b = value.toDouble(&numericB);
        // Numbers are compared as numbers only if both sides parse: 10 is then above 9, though as
        // text "10" sorts before "9". Otherwise the order is that of the text.
        const int cmp = (numeric && numericB) ? (a < b ? -1 : a > b ? 1 : 0) : QString::compare(fieldText, value);
        const bool ok = op == u"eq" ? cmp == 0 : op == u"neq" ? cmp != 0 : op == u"lt" ? cmp < 0 : op == u"lte" ? cmp <= 0
                        : op == u"gt" ? cmp > 0 : op == u"gte" ? cmp >= 0 : false;
        // As in SQL, a null or missing column fails these comparisons, neq included. An unknown
        // operator fails too.
        if (!ok || field.isNull() || field.isUndefined())
            return false;
    }
    return true;
}

void DevRealtime::publish(const QList<DevStore::Change>& changes)
{
    QHash<QString, QString> memberShops;  // user id -> active shop, read once per batch
    // A table's column list, made once per batch and only for a change someone hears: a batch of
    // thousands of rows that no channel listens to costs nothing here.
    QHash<const DevTable*, QJsonArray> columnsOf;
    const auto columns = [&columnsOf](const DevTable* table) {
        auto it = columnsOf.constFind(table);
        if (it == columnsOf.cend()) {
            QJsonArray list;
            for (const DevColumn& c : table->columns)
                list.append(QJsonObject{{"name", c.name}, {"type", DevCatalogue::typeName(c.type)}});
            it = columnsOf.insert(table, list);
        }
        return *it;
    };
    for (const DevStore::Change& change : changes) {
        const DevTable* table = DevCatalogue::find(change.table);
        if (!table)
            continue;
        // A deleted row is filtered by its old values, an inserted or updated one by its new
        // values.
        const QJsonObject& probe = change.type == u"DELETE" ? change.oldRecord : change.record;
        // Collected here and closed after the loops, since erasing a channel now would break the
        // iterator walking the same hash.
        QList<QPair<Client*, QString>> lost;  // channels whose member left the shop
        for (Client* client : std::as_const(m_clients)) {
            for (auto it = client->channels.cbegin(); it != client->channels.cend(); ++it) {
                if (it->shopId != change.shopId)
                    continue;
                // Membership is checked at every change sent, not only at the join: a member
                // removed or deactivated since then gets nothing more.
                auto known = memberShops.constFind(it->userId);
                if (known == memberShops.cend())
                    known = memberShops.insert(it->userId, m_shopOf(it->userId));
                // Catches both a member who is no longer active, whose shop reads as empty, and
                // one who now belongs to another shop.
                if (*known != it->shopId) {
                    lost.append({client, it.key()});
                    continue;
                }
                // A channel gets one frame per change however many subscriptions match: if 1000
                // and 1001 both do, ids holds both.
                QJsonArray ids;
                for (const Subscription& s : it->subs) {
                    if ((s.schema != u"public" && s.schema != u"*") || (s.table != change.table && s.table != u"*"))
                        continue;
                    if (s.event != u"*" && s.event != change.type)
                        continue;
                    if (!filterMatches(s.filter, probe))
                        continue;
                    ids.append(s.id);
                }
                if (ids.isEmpty())
                    continue;
                QJsonObject data{{"schema", "public"},
                                 {"table", change.table},
                                 {"commit_timestamp", DevTime::format(change.stamp)},
                                 {"type", change.type},
                                 {"columns", columns(table)},
                                 {"errors", QJsonValue::Null}};
                // An INSERT thus carries only record, a DELETE only old_record, and an UPDATE
                // both.
                if (change.type != u"DELETE")
                    data.insert(QStringLiteral("record"), change.record);
                if (change.type != u"INSERT")
                    data.insert(QStringLiteral("old_record"), change.oldRecord);
                send(client, QJsonValue::Null, QJsonValue::Null, it.key(), QStringLiteral("postgres_changes"),
                     QJsonObject{{"ids", ids}, {"data", data}});
            }
        }
        for (const auto& [client, topic] : lost) {
            const auto it = client->channels.find(topic);
            if (it == client->channels.end())
                continue;
            // Copied out first, because the erase ends the iterator's life and both messages below
            // need the ref.
            const QString joinRef = it->joinRef;
            client->channels.erase(it);
            send(client, joinRef, QJsonValue::Null, topic, QStringLiteral("system"),
                 QJsonObject{{"extension", "system"}, {"status", "error"},
                             {"message", QStringLiteral("Unauthorized: You do not have permissions to read from this Channel topic: %1")
                                             .arg(topic.mid(9))},
                             {"channel", topic.mid(9)}});
            send(client, joinRef, QJsonValue::Null, topic, QStringLiteral("phx_close"), {});
        }
    }
}

void DevRealtime::dropAllSockets()
{
    // The list is emptied first, and each socket's signals are cut before abort. The disconnected
    // handler would otherwise free the client that this loop goes on to use and delete.
    const QList<Client*> clients = std::exchange(m_clients, {});
    for (Client* c : clients) {
        c->socket->disconnect(this);
        c->socket->abort();
        c->socket->deleteLater();
        delete c;
    }
}

int DevRealtime::joinedChannelCount() const
{
    // Counts channels, not sockets: a client joined to two topics adds 2, and one that has joined
    // none adds 0.
    int n = 0;
    for (const Client* c : m_clients)
        n += int(c->channels.size());
    return n;
}
