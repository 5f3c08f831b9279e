// The realtime client against the stand-in backend over a loopback socket: row changes made
// through REST reach the joined channels of the same shop only, for the subscribed tables only;
// refused joins, dropped sockets and token updates.
#include "platform/backend/backend_client.h"
#include "platform/backend/realtime_client.h"
#include "support/test_support.h"

#include "dev_backend.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUuid>

#include <algorithm>
#include <memory>

namespace {

// The customers table is left out on purpose of the rows below that expect silence: adding it here
// would make "not subscribed" untrue for them.
const QStringList kSyncTables{"items", "stock_movements", "categories", "subcategories", "sales_returns"};

// A channel like the sync engine's, recording every change it hears.
struct Listener {
    // The channel below comes from this client, so the client has to live as long as the channel
    // is used.
    std::unique_ptr<RealtimeClient> client;
    RealtimeChannel* channel = nullptr;
    QList<RealtimeChange> changes;

    Listener(const DevBackend& backend, const QString& token)
        : client(std::make_unique<RealtimeClient>(backend.url(), backend.key()))
    {
        RealtimeClient::Timing t;
        t.heartbeatMs = 5000;
        t.joinTimeoutMs = 3000;
        // Short waits between tries, 350 ms for all three together, keep a reconnect well inside
        // the 5 second limits of the tests.
        t.backoffMs = {50, 100, 200};
        client->setTiming(t);
        client->setAccessToken(token);
        channel = client->channel(QStringLiteral("app-realtime-sync"));
        // The bindings are added before subscribe(), with "*" for inserts, updates and deletes
        // alike.
        for (const QString& table : kSyncTables)
            channel->addPostgresChanges(QStringLiteral("*"), QStringLiteral("public"), table);
        // Connected before subscribe(), so no change can arrive unrecorded. The handler holds the
        // address of this Listener, which therefore has to stay where it was built.
        QObject::connect(channel, &RealtimeChannel::changeReceived, channel,
                         [this](const RealtimeChange& c) { changes.append(c); });
        channel->subscribe();
    }

    // The change of that table whose new (or, for a delete, old) row has that id.
    const RealtimeChange* find(const QString& table, const QJsonValue& id) const
    {
        // The result points into `changes` and is good only until the list grows, so use it before
        // the event loop runs again. The first match in order of arrival wins, whatever its type.
        for (const RealtimeChange& c : changes) {
            // A delete carries its row in oldRecord, and its `record` is empty.
            const QJsonObject& row = c.type == u"DELETE" ? c.oldRecord : c.record;
            if (c.table == table && row.value(QStringLiteral("id")) == id)
                return &c;
        }
        return nullptr;
    }
};

}  // namespace

// All tests share one backend, started once in initTestCase, and each opens its own listener. The
// backend's channel count covers every socket, so the tests that compare it with 0 or 1 need the
// listeners of earlier tests to be gone.
class TestRealtimeClient : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<DevBackend> m_backend;
    QString m_shopA, m_shopB;
    // User ids, not tokens: accessTokenFor turns one into a token when needed. The admin and the
    // staff member of shop A see the same rows, while the admin of shop B is the outsider.
    QString m_adminA, m_staffA, m_adminB;

    std::unique_ptr<BackendClient> restAs(const QString& userId)
    {
        // A separate client for each call, so the writer never shares a connection or token with
        // the listener being tested.
        auto c = std::make_unique<BackendClient>(m_backend->url(), m_backend->key());
        c->setAccessToken(m_backend->accessTokenFor(userId));
        return c;
    }

    // Inserts a category in shop A through REST and waits until the listener hears it: every
    // change committed before it has then been delivered (one socket keeps the order).
    void fence(Listener& listener)
    {
        auto rest = restAs(m_adminA);
        // The random name keeps repeated fences apart. The listener must be subscribed to
        // categories and be a member of shop A, or the wait below runs out.
        const QJsonValue row = runTask(rest->restInsert(QStringLiteral("categories"),
                                                        QJsonObject{{"name", QUuid::createUuid().toString()}}));
        // The insert answers with an array of the written rows; the id given by the backend is in
        // the first one.
        const QJsonValue id = row.toArray().first().toObject().value(QStringLiteral("id"));
        QTRY_VERIFY_WITH_TIMEOUT(listener.find(QStringLiteral("categories"), id), 5000);
    }

private slots:
    void initTestCase()
    {
        m_backend = std::make_unique<DevBackend>(DevBackend::Options{});
        QVERIFY2(m_backend->start(), qPrintable(m_backend->errorText()));
        // The order matters: a shop needs the id of its admin, and addMember needs the ids of both
        // shop and user.
        m_adminA = m_backend->createUser(QStringLiteral("a@example.com"), QStringLiteral("pw-a-123456"));
        m_staffA = m_backend->createUser(QStringLiteral("s@example.com"), QStringLiteral("pw-s-123456"));
        m_adminB = m_backend->createUser(QStringLiteral("b@example.com"), QStringLiteral("pw-b-123456"));
        m_shopA = m_backend->createShop(QStringLiteral("Shop A"), m_adminA);
        m_shopB = m_backend->createShop(QStringLiteral("Shop B"), m_adminB);
        m_backend->addMember(m_shopA, m_staffA, QStringLiteral("staff"));
    }

    void socketUrl_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("url");
        // https becomes wss, and the slash at the end of the base does not double up in the path.
        QTest::newRow("https") << "https://abc.supabase.co/" << "sb_publishable_x"
                               << "wss://abc.supabase.co/realtime/v1/websocket?apikey=sb_publishable_x&vsn=1.0.0";
        // http becomes ws and the port stays. In the key, "+" turns into %2B, "/" into %2F and "="
        // into %3D; a bare "+" in a query may be read as a space.
        QTest::newRow("http, key needing escapes") << "http://127.0.0.1:5000" << "a+b/c="
                                                   << "ws://127.0.0.1:5000/realtime/v1/websocket?apikey=a%2Bb%2Fc%3D&vsn=1.0.0";
    }
    void socketUrl()
    {
        QFETCH(QString, base);
        QFETCH(QString, key);
        QFETCH(QString, url);
        // The encoded form is compared because it is what goes over the wire; a display form could
        // hide a missing escape.
        QCOMPARE(QString::fromUtf8(RealtimeClient::socketUrl(base, key).toEncoded()), url);
    }

    // A REST write by one member reaches another member's channel as (table, type, row) when
    // the row is of their shop and of a subscribed table, and never otherwise.
    void writeReachesOnlyItsShopAndTables_data()
    {
        QTest::addColumn<bool>("otherShop");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("op");
        QTest::addColumn<bool>("arrives");
        QTest::newRow("item inserted in own shop") << false << "items" << "INSERT" << true;
        QTest::newRow("item updated in own shop") << false << "items" << "UPDATE" << true;
        QTest::newRow("item deleted in own shop") << false << "items" << "DELETE" << true;
        QTest::newRow("category inserted in own shop") << false << "categories" << "INSERT" << true;
        // The rows expecting silence come in two kinds: a subscribed table in the wrong shop, then
        // the right shop with a table outside kSyncTables.
        QTest::newRow("item inserted in another shop") << true << "items" << "INSERT" << false;
        QTest::newRow("item updated in another shop") << true << "items" << "UPDATE" << false;
        QTest::newRow("customer inserted (not subscribed)") << false << "customers" << "INSERT" << false;
        QTest::newRow("customer updated (not subscribed)") << false << "customers" << "UPDATE" << false;
    }
    void writeReachesOnlyItsShopAndTables()
    {
        QFETCH(bool, otherShop);
        QFETCH(QString, table);
        QFETCH(QString, op);
        QFETCH(bool, arrives);

        Listener staff(*m_backend, m_backend->accessTokenFor(m_staffA));
        // The write must wait for the join, since a change made earlier might never be sent to
        // this channel.
        QTRY_COMPARE_WITH_TIMEOUT(staff.channel->state(), RealtimeChannel::State::Joined, 5000);

        // The writer is always another user than the listening staff member, so an arriving change
        // has crossed from one member to another.
        auto rest = restAs(otherShop ? m_adminB : m_adminA);
        const bool isItem = table == u"items";
        QJsonObject row = isItem ? QJsonObject{{"name_mm", "ဆပ်ပြာ"}, {"sale_price", 1500}}
                                 : QJsonObject{{"name", QStringLiteral("Row %1").arg(QUuid::createUuid().toString())}};
        QJsonValue id;
        if (op == u"INSERT") {
            const QJsonValue written = runTask(rest->restInsert(table, row));
            id = written.toArray().first().toObject().value(QStringLiteral("id"));
        } else {
            // The row exists first (its own insert event is told apart by type).
            const QJsonValue written = runTask(rest->restInsert(table, row));
            id = written.toArray().first().toObject().value(QStringLiteral("id"));
            // Ids may be text or numbers depending on the table, while the REST filter is text: a
            // numeric id 42 becomes "eq.42".
            const QString idText = id.isString() ? id.toString() : QString::number(id.toInteger());
            if (op == u"UPDATE") {
                runTask(rest->restUpdate(table, QJsonObject{{"note", "changed"}}, {{"id", "eq." + idText}}));
            } else {
                runTask(rest->restDelete(table, {{"id", "eq." + idText}}));
            }
        }

        // Unlike Listener::find, this also compares the type. In the update and delete rows the
        // insert of the same id is heard too, and find would stop at that one.
        auto matching = [&] {
            for (const RealtimeChange& c : staff.changes) {
                const QJsonObject& r = c.type == u"DELETE" ? c.oldRecord : c.record;
                if (c.table == table && c.type == op && r.value(QStringLiteral("id")) == id)
                    return &c;
            }
            // The cast gives both returns the same type; a bare nullptr would break the deduction
            // of the lambda's return type.
            return static_cast<const RealtimeChange*>(nullptr);
        };
        if (arrives) {
            QTRY_VERIFY_WITH_TIMEOUT(matching(), 5000);
            // Looked up again after the wait, so the pointer is fresh, and nothing below runs the
            // event loop while it is in use.
            const RealtimeChange* c = matching();
            QCOMPARE(c->schema, QStringLiteral("public"));
            QVERIFY(!c->commitTimestamp.isEmpty());
            if (op == u"DELETE") {
                QVERIFY(c->record.isEmpty());
            } else {
                QCOMPARE(c->record.value(QStringLiteral("shop_id")).toString(), m_shopA);
                if (isItem)
                    QCOMPARE(c->record.value(QStringLiteral("name_mm")).toString(), QStringLiteral("ဆပ်ပြာ"));
            }
            if (op == u"UPDATE")
                QCOMPARE(c->record.value(QStringLiteral("note")).toString(), QStringLiteral("changed"));
        } else {
            // Silence is shown without a fixed sleep: once the later category has arrived, a
            // change to the earlier row would have been heard as well.
            fence(staff);
            // find ignores the type, so the insert that prepares an update row must stay unheard
            // too.
            QVERIFY(!staff.find(table, id));
            // This looks at every recorded change, not just the written row, so a stray row of
            // shop B with another id is caught as well.
            for (const RealtimeChange& c : staff.changes)
                QVERIFY2(c.record.value(QStringLiteral("shop_id")).toString() != m_shopB, "another shop's row arrived");
        }
    }

    // A listener only for inserts of items hears no update of them.
    void eventKindIsFiltered()
    {
        Listener staff(*m_backend, m_backend->accessTokenFor(m_staffA));
        // A second channel on the same client as the "*" channel, so the two differ in what they
        // asked for and not in user or token.
        RealtimeChannel* inserts = staff.client->channel(QStringLiteral("inserts-only"));
        inserts->addPostgresChanges(QStringLiteral("INSERT"), QStringLiteral("public"), QStringLiteral("items"));
        QList<RealtimeChange> heard;
        connect(inserts, &RealtimeChannel::changeReceived, inserts, [&heard](const RealtimeChange& c) { heard.append(c); });
        inserts->subscribe();
        QTRY_COMPARE_WITH_TIMEOUT(inserts->state(), RealtimeChannel::State::Joined, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(staff.channel->state(), RealtimeChannel::State::Joined, 5000);

        auto rest = restAs(m_adminA);
        const QJsonValue written = runTask(rest->restInsert(QStringLiteral("items"), QJsonObject{{"name_mm", "x"}}));
        const QString id = written.toArray().first().toObject().value(QStringLiteral("id")).toString();
        runTask(rest->restUpdate(QStringLiteral("items"), QJsonObject{{"note", "n"}}, {{"id", "eq." + id}}));
        // The "*" channel is the witness: its hearing the update shows that the event was sent
        // out, which makes the silence of the other channel mean something.
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(staff.changes.cbegin(), staff.changes.cend(),
                                             [](const RealtimeChange& c) { return c.type == u"UPDATE"; }),
                                 5000);
        // Exactly one: the update was filtered out, and the insert was not delivered twice
        // although two channels of this client cover it.
        QCOMPARE(heard.size(), 1);
        QCOMPARE(heard.first().type, QStringLiteral("INSERT"));
    }

    void badTokenIsRefused_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("reasonPart");
        // EXPIRED and FORGED are markers that the test body replaces with tokens made by the
        // backend; the other two values are sent as they stand.
        QTest::newRow("garbage") << "not-a-token" << "JWT";
        QTest::newRow("expired") << "EXPIRED" << "expired";
        QTest::newRow("none") << "" << "JWT";
        QTest::newRow("forged signature") << "FORGED" << "JWT";
    }
    void badTokenIsRefused()
    {
        QFETCH(QString, token);
        QFETCH(QString, reasonPart);
        if (token == u"EXPIRED") {
            // A negative lifetime gives a correctly signed token that has already run out, so the
            // refusal is about its age alone.
            token = m_backend->accessTokenFor(m_staffA, QStringLiteral("aal1"), -30);
        } else if (token == u"FORGED") {
            // A JWT is header, payload and signature joined by dots. Only the first four
            // characters of the signature are overwritten, so the claims stay valid and the length
            // stays the same.
            QStringList parts = m_backend->accessTokenFor(m_staffA).split(u'.');
            parts[2] = QStringLiteral("AAAA") + parts[2].mid(4);
            token = parts.join(u'.');
        }
        Listener listener(*m_backend, token);
        QTRY_COMPARE_WITH_TIMEOUT(listener.channel->state(), RealtimeChannel::State::Errored, 5000);
        QVERIFY2(listener.channel->errorText().contains(reasonPart, Qt::CaseInsensitive),
                 qPrintable(listener.channel->errorText()));
        // A refused join must leave nothing behind on the server, even though the client keeps its
        // channel for a later token.
        QTRY_COMPARE_WITH_TIMEOUT(m_backend->realtimeChannelCount(), 0, 5000);

        // A good token later joins the waiting channel, and changes flow.
        listener.client->setAccessToken(m_backend->accessTokenFor(m_staffA));
        QTRY_COMPARE_WITH_TIMEOUT(listener.channel->state(), RealtimeChannel::State::Joined, 5000);
        fence(listener);
    }

    // After the stand-in drops every socket, the client reconnects, rejoins and hears changes.
    void reconnectsAfterDrop()
    {
        Listener staff(*m_backend, m_backend->accessTokenFor(m_staffA));
        QTRY_COMPARE_WITH_TIMEOUT(staff.channel->state(), RealtimeChannel::State::Joined, 5000);
        // The handler remembers that Errored was passed. With a first retry after 50 ms, polling
        // state() could miss it and see only the Joined that follows.
        bool errored = false;
        connect(staff.channel, &RealtimeChannel::stateChanged, staff.channel,
                [&errored](RealtimeChannel::State s) { errored = errored || s == RealtimeChannel::State::Errored; });

        m_backend->dropRealtimeConnections();
        // Waiting for the error first matters: right after the drop the channel may still say
        // Joined, and the next check would pass before anything had happened.
        QTRY_VERIFY_WITH_TIMEOUT(errored, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(staff.channel->state(), RealtimeChannel::State::Joined, 5000);
        // Exactly one channel: the dropped one is gone from the server and the rejoin did not
        // register twice.
        QTRY_COMPARE_WITH_TIMEOUT(m_backend->realtimeChannelCount(), 1, 5000);
        fence(staff);

        // A second drop works the same way.
        errored = false;
        // The flag was cleared before this drop; left set from the first round, it would let the
        // wait below pass at once.
        m_backend->dropRealtimeConnections();
        QTRY_VERIFY_WITH_TIMEOUT(errored, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(staff.channel->state(), RealtimeChannel::State::Joined, 5000);
        fence(staff);
    }

    // A refreshed token goes to the joined channel, which stays joined and keeps hearing changes.
    void newTokenKeepsTheChannel()
    {
        Listener staff(*m_backend, m_backend->accessTokenFor(m_staffA));
        QTRY_COMPARE_WITH_TIMEOUT(staff.channel->state(), RealtimeChannel::State::Joined, 5000);
        // No new subscribe() follows: the client itself has to hand the token to the channel that
        // is already joined.
        staff.client->setAccessToken(m_backend->accessTokenFor(m_staffA, QStringLiteral("aal1"), 7200));
        fence(staff);
        // Read once, without a wait: the channel must already be Joined when the change of the
        // fence has come in.
        QCOMPARE(staff.channel->state(), RealtimeChannel::State::Joined);

        // A bad token pushed later makes the server close the channel; it then waits for a good one.
        staff.client->setAccessToken(QStringLiteral("broken"));
        // Closed, where a refused first join ends in Errored as in badTokenIsRefused: here the
        // channel had been joined before the server ended it.
        QTRY_COMPARE_WITH_TIMEOUT(staff.channel->state(), RealtimeChannel::State::Closed, 5000);
        staff.client->setAccessToken(m_backend->accessTokenFor(m_staffA));
        QTRY_COMPARE_WITH_TIMEOUT(staff.channel->state(), RealtimeChannel::State::Joined, 5000);
        fence(staff);
    }

    // Leaving the channel removes it on the server and closes the socket.
    void removeChannelLeavesAndCloses()
    {
        Listener staff(*m_backend, m_backend->accessTokenFor(m_staffA));
        // This waits for the server's count, so there is a registered channel to remove and the 0
        // below is a real change.
        QTRY_COMPARE_WITH_TIMEOUT(m_backend->realtimeChannelCount(), 1, 5000);
        // staff.channel is not touched after this call, as the client has been told to drop it.
        staff.client->removeChannel(staff.channel);
        // The client is disconnected as soon as removeChannel returns, while the server learns of
        // it over the socket, so only its count is waited for.
        QCOMPARE(staff.client->isConnected(), false);
        QTRY_COMPARE_WITH_TIMEOUT(m_backend->realtimeChannelCount(), 0, 5000);
    }

    void wrongApiKeyNeverJoins()
    {
        RealtimeClient client(m_backend->url(), QStringLiteral("wrong-key"));
        RealtimeClient::Timing t;
        // Only the backoff is changed. At 100 ms, the wait of 300 ms below leaves room for retries
        // after the first refusal.
        t.backoffMs = {100};
        client.setTiming(t);
        client.setAccessToken(m_backend->accessTokenFor(m_staffA));
        RealtimeChannel* ch = client.channel(QStringLiteral("x"));
        ch->addPostgresChanges(QStringLiteral("*"), QStringLiteral("public"), QStringLiteral("items"));
        ch->subscribe();
        // There is no event to wait for when nothing should happen, so a fixed time is given. The
        // token is good and the table is one staff may hear, which leaves the key as the only
        // reason not to join.
        QTest::qWait(300);
        QVERIFY(ch->state() != RealtimeChannel::State::Joined);
        QCOMPARE(m_backend->realtimeChannelCount(), 0);
    }
};

TOLVANE_TEST_MAIN(TestRealtimeClient)
#include "tst_realtime_client.moc"
