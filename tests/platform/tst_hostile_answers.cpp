// The app's own backend client against servers that answer badly on purpose: a redirect to
// another origin, rows that are not rows, a server that drips its answer, an answer larger than
// the cap, and a realtime join answered with other bindings followed by a dropped socket.
// Deadlines and caps are shortened so that nothing here waits long or sends much.
#include "data/connectivity_service.h"
#include "data/local_db.h"
#include "data/sqlite_db.h"
#include "data/sync_engine.h"
#include "data/sync_tables.h"
#include "ground/failures.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/realtime_channel.h"
#include "platform/backend/realtime_client.h"
#include "support/loopback_http_server.h"
#include "support/test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QWebSocketServer>

#include <functional>
#include <memory>

namespace {

// Which client path a row of hostileAnswer drives. The four named after client calls make one
// request directly, while Pull runs a whole sync cycle through pullAgainst.
enum class Call { RestGet, Rpc, Download, DownloadToFile, Pull };

// Kept as bytes so the apikey header recorded by the loopback server can be compared with it
// directly; the client takes text, so it is converted where a client is built.
const QByteArray kKey = "test-key";
const QByteArray kToken = "aaaa.bbbb.cccc";

// Turns a thrown AppFailure into its message, so a test can compare text instead of catching. An
// empty result means fn returned normally; an exception of another type passes through to the
// caller.
QString failureText(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const AppFailure& e) {
        return e.message();
    }
    return {};
}

// Builds a valid JSON list of rows at least the given number of bytes long, overshooting by less
// than one row. Each id is the body's length so far, so no two are alike: the first row is 11
// bytes with its comma, which makes the ids 1, 12 and so on. Needs bytes above 1, or no row is
// added and the chop takes the opening bracket.
QByteArray rowsOfSize(int bytes)
{
    QByteArray body = "[";
    while (body.size() < bytes)
        body += "{\"id\":\"" + QByteArray::number(body.size()) + "\"},";
    // Swaps the last row's comma for the closing bracket, so the length reached by the loop stays
    // the same.
    body.chop(1);
    return body + "]";
}

// The table name is pasted into the SQL, so pass only fixed names. The database has to be open,
// which is why pullAgainst counts before it closes it.
qint64 localCount(const QString& table)
{
    return std::get<qint64>(LocalDb::instance()._database().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table));
}

// A realtime server that answers the first join with bindings other than those asked for and
// then drops the socket; later joins are answered properly.
class MismatchingRealtime : public QObject {
public:
    QWebSocketServer server{QStringLiteral("fake"), QWebSocketServer::NonSecureMode};
    // Joins are counted over all connections, not per socket; the count decides which join gets
    // the wrong bindings and the drop.
    int joins = 0;
    int connections = 0;

    MismatchingRealtime()
    {
        // Port 0 lets the system pick a free port, which the test reads back through serverPort().
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QWebSocketServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QWebSocket* socket = server.nextPendingConnection()) {
                ++connections;
                // The caller owns a socket taken from the queue; giving it this parent keeps it
                // alive until the fake server goes.
                socket->setParent(this);
                connect(socket, &QWebSocket::textMessageReceived, socket, [this, socket](const QString& text) {
                    const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
                    const QString event = frame.value(QStringLiteral("event")).toString();
                    // The topic and both refs are echoed from the request, because the client
                    // matches a reply to its join or heartbeat by them.
                    QJsonObject reply{{"topic", frame.value(QStringLiteral("topic"))},
                                      {"event", "phx_reply"},
                                      {"ref", frame.value(QStringLiteral("ref"))},
                                      {"join_ref", frame.value(QStringLiteral("join_ref"))}};
                    if (event == u"heartbeat") {
                        reply.insert(QStringLiteral("payload"), QJsonObject{{"status", "ok"}, {"response", QJsonObject{}}});
                    } else if (event == u"phx_join") {
                        ++joins;
                        // The bindings the client asked for sit at payload.config.postgres_changes
                        // in the join frame.
                        QJsonArray asked = frame.value(QStringLiteral("payload")).toObject().value(QStringLiteral("config"))
                                               .toObject().value(QStringLiteral("postgres_changes")).toArray();
                        QJsonArray answered;
                        int id = 1;
                        // Echoes every binding with an id counted from 1, in the order asked. On
                        // the first join a request for table items comes back as someone_elses
                        // with id 1; on the second it comes back as items with id 1, which the
                        // client can accept.
                        for (const QJsonValue& b : asked) {
                            QJsonObject o = b.toObject();
                            if (joins == 1)
                                o.insert(QStringLiteral("table"), QStringLiteral("someone_elses"));
                            o.insert(QStringLiteral("id"), id++);
                            answered.append(o);
                        }
                        reply.insert(QStringLiteral("payload"),
                                     QJsonObject{{"status", "ok"}, {"response", QJsonObject{{"postgres_changes", answered}}}});
                    } else {
                        // Other events get no reply at all; only heartbeats and joins are
                        // answered.
                        return;
                    }
                    socket->sendTextMessage(QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact)));
                    // The 50 ms let the mismatched answer reach the client before the socket is
                    // aborted, so the client handles the mismatch first and the drop second. With
                    // the socket as context, the timer does nothing if the socket is already gone.
                    if (event == u"phx_join" && joins == 1)
                        QTimer::singleShot(50, socket, [socket] { socket->abort(); });
                });
            }
        });
    }
};

}  // namespace

// The data rows carry both types through QVariant, so they have to be declared as meta-types, and
// the macro must stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Call)
Q_DECLARE_METATYPE(LoopbackHttpServer::Response)

class TestHostileAnswers : public QObject {
    Q_OBJECT

private slots:
    void hostileAnswer_data()
    {
        QTest::addColumn<Call>("call");
        QTest::addColumn<LoopbackHttpServer::Response>("answer");
        QTest::addColumn<QString>("expected");  // a part of the failure's text

        LoopbackHttpServer::Response redirect;
        redirect.status = 302;
        redirect.body = "[]";
        // The other origin's port is filled in by the test.
        QTest::newRow("redirect to another port") << Call::RestGet << redirect << QStringLiteral("not followed");

        // Valid JSON of the wrong shape. Together with the null and empty rows it checks that such
        // an answer is reported as a failure and not read as a table without rows.
        LoopbackHttpServer::Response object;
        object.body = R"({"message":"rows moved elsewhere"})";
        QTest::newRow("object instead of rows") << Call::Pull << object << QStringLiteral("not a list of rows (an object)");
        LoopbackHttpServer::Response null;
        null.body = "null";
        QTest::newRow("null instead of rows") << Call::Pull << null << QStringLiteral("not a list of rows (empty or null)");
        LoopbackHttpServer::Response empty;
        QTest::newRow("empty instead of rows") << Call::Pull << empty << QStringLiteral("not a list of rows (empty or null)");
        // This one is a list, so a check of the outer shape alone lets it through; its elements
        // have to be looked at as well.
        LoopbackHttpServer::Response scalars;
        scalars.body = "[1,2]";
        QTest::newRow("list of numbers") << Call::Pull << scalars << QStringLiteral("something other than rows");

        // A byte every 20 ms keeps the connection busy, so only a limit on the whole request ends
        // it. The 4 s outlast both the 1 s limit for REST and RPC and the 3 s that storage is
        // given.
        LoopbackHttpServer::Response drip;
        drip.body = QByteArray(200, ' ');  // 4 s at one byte every 20 ms
        drip.dripMs = 20;
        QTest::newRow("slow drip, REST") << Call::RestGet << drip << QStringLiteral("within 1 second, the limit for one request");
        QTest::newRow("slow drip, RPC") << Call::Rpc << drip << QStringLiteral("within 1 second, the limit for one request");
        // Storage: 1 s plus the declared 200 bytes at 100 bytes a second.
        QTest::newRow("slow drip, storage") << Call::Download << drip << QStringLiteral("within 3 seconds, the limit for one request");

        // At least 8192 bytes, twice the cap of 4096 that the test sets.
        LoopbackHttpServer::Response big;
        big.body = rowsOfSize(8192);
        QTest::newRow("oversized body") << Call::RestGet << big << QStringLiteral("larger than 4096 bytes, the limit for one answer");
        // Without a declared length the cap can only be enforced by counting bytes as they arrive.
        // The row above already holds its own copy of the answer, so this changes only the rows
        // that follow.
        big.omitLength = true;
        QTest::newRow("oversized body, no length") << Call::Rpc << big << QStringLiteral("larger than 4096 bytes");
        QTest::newRow("oversized object, read into memory") << Call::Download << big << QStringLiteral("larger than 4096 bytes");
        // To a file the same object is no burden: it streams through.
        QTest::newRow("oversized object, streamed to a file") << Call::DownloadToFile << big << QString();
    }
    // Serves the row's answer on the one route its call asks for, runs the call and compares the
    // failure's text with the expected part. Each row gets new servers, a new client and a new
    // directory, so nothing carries over between them.
    void hostileAnswer()
    {
        QFETCH(Call, call);
        QFETCH(LoopbackHttpServer::Response, answer);
        QFETCH(QString, expected);

        LoopbackHttpServer server;
        LoopbackHttpServer elsewhere;  // another origin: the same host on another port
        // The other origin would answer with a good empty list, so a client that followed the
        // redirect would report no failure and the row would fail.
        LoopbackHttpServer::Response caught;
        caught.body = "[]";
        elsewhere.respond("/steal", caught);
        // Only the redirect row has status 302; its target can be written only now that the second
        // server has its port.
        if (answer.status == 302)
            answer.headers.append({"Location", elsewhere.url(QStringLiteral("/steal")).toUtf8()});

        BackendClient client(server.url(), QString::fromUtf8(kKey));
        client.setAccessToken(QString::fromUtf8(kToken));
        BackendClient::Limits limits;
        limits.requestDeadline = std::chrono::milliseconds(1000);
        limits.storageDeadline = std::chrono::milliseconds(1000);
        limits.storageBytesPerSecond = 100;
        limits.maxAnswerBytes = 4096;
        client.setLimits(limits);

        QString failure;
        QTemporaryDir dir;
        switch (call) {
        case Call::RestGet:
            server.respond("/rest/v1/items", answer);
            failure = failureText([&] { runTask(client.restGet(QStringLiteral("items"), {})); });
            break;
        case Call::Rpc:
            server.respond("/rest/v1/rpc/get_my_access", answer);
            failure = failureText([&] { runTask(client.rpc(QStringLiteral("get_my_access"))); });
            break;
        case Call::Download:
            server.respond("/storage/v1/object/authenticated/item-photos/items/a.jpg", answer);
            failure = failureText([&] { runTask(client.download(QStringLiteral("item-photos"), QStringLiteral("items/a.jpg"))); });
            break;
        case Call::DownloadToFile: {
            server.respond("/storage/v1/object/authenticated/item-photos/items/a.jpg", answer);
            const QString file = dir.filePath(QStringLiteral("a.jpg"));
            qint64 size = 0;
            failure = failureText([&] {
                size = runTask(client.downloadToFile(QStringLiteral("item-photos"), QStringLiteral("items/a.jpg"), file));
            });
            // Both the count returned and the file on disk must match the full body. If the
            // download throws, size stays 0 and this comparison fails first.
            QCOMPARE(size, qint64(answer.body.size()));
            QCOMPARE(QFileInfo(file).size(), qint64(answer.body.size()));
            break;
        }
        case Call::Pull:
            failure = pullAgainst(server, client, answer, dir);
            break;
        }
        // An empty expectation means the call must succeed; contains() would accept any failure
        // there, since every string contains the empty one.
        if (expected.isEmpty())
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
        else
            QVERIFY2(failure.contains(expected), qPrintable(failure));

        // The key and the token never left for the other origin.
        QCOMPARE(elsewhere.requests().size(), 0);
        for (const auto& request : server.requests())
            QCOMPARE(request.headers.value("apikey"), kKey);
    }

    // What a hostile answer tells the online state: an answer that stalls past its deadline means
    // the server cannot be reached; one refused for its size came from a server that answered.
    void reachAfterHostileAnswer_data()
    {
        QTest::addColumn<LoopbackHttpServer::Response>("answer");
        QTest::addColumn<bool>("serverDown");
        LoopbackHttpServer::Response rows;
        rows.body = "[]";
        QTest::newRow("rows") << rows << false;
        LoopbackHttpServer::Response drip;
        drip.body = QByteArray(200, ' ');
        drip.dripMs = 20;
        QTest::newRow("stalled answer") << drip << true;
        LoopbackHttpServer::Response big;
        big.body = rowsOfSize(8192);
        QTest::newRow("oversized answer") << big << false;
    }
    // The online state is shared by the whole process, so it is set to online and reachable before
    // the request and put back afterwards. followBackend has to come before the request, so that
    // the service hears how it ended.
    void reachAfterHostileAnswer()
    {
        QFETCH(LoopbackHttpServer::Response, answer);
        QFETCH(bool, serverDown);
        ConnectivityService::setWorkOffline(false);
        ConnectivityService::reportSuccess();
        LoopbackHttpServer server;
        server.respond("/rest/v1/items", answer);
        BackendClient client(server.url(), QString::fromUtf8(kKey));
        client.setAccessToken(QString::fromUtf8(kToken));
        BackendClient::Limits limits;
        limits.requestDeadline = std::chrono::milliseconds(1000);
        limits.maxAnswerBytes = 4096;
        client.setLimits(limits);
        ConnectivityService::followBackend(client);
        // The text is dropped on purpose: the call is wrapped only so that the expected failure
        // does not end the test before the state is checked.
        failureText([&] { runTask(client.restGet(QStringLiteral("items"), {})); });
        QCOMPARE(ConnectivityService::serverDown(), serverDown);
        ConnectivityService::reportSuccess();
    }

    // A join answered with bindings of its own, then a dropped socket: the reconnection joins
    // the channel again instead of leaving it closed until the next token.
    void mismatchedJoinThenDrop()
    {
        MismatchingRealtime fake;
        RealtimeClient client(QStringLiteral("http://127.0.0.1:%1").arg(fake.server.serverPort()), QStringLiteral("key"));
        client.setTiming({25000, 2000, {50, 50}});
        client.setAccessToken(QString::fromUtf8(kToken));
        RealtimeChannel* channel = client.channel(SyncEngine::kChannelName);
        channel->addPostgresChanges(QStringLiteral("*"), QStringLiteral("public"), QStringLiteral("items"));
        channel->subscribe();
        // The first join is the mismatched one; a second can reach the server only if the client
        // joins again by itself, as the test calls subscribe() once.
        QTRY_COMPARE_WITH_TIMEOUT(fake.joins, 2, 5000);
        // Two connections for two joins show that the second join came over a new socket and was
        // not a retry on the first.
        QCOMPARE(fake.connections, 2);
        // The server counts a join before its reply is sent, so the channel's state needs a wait
        // of its own.
        QTRY_COMPARE_WITH_TIMEOUT(channel->state(), RealtimeChannel::State::Joined, 5000);
    }

private:
    // Runs one sync cycle whose pull meets the answer on the fully refreshed table; answers the
    // cycle's error. The table's local rows must survive it.
    QString pullAgainst(LoopbackHttpServer& server, BackendClient& client, const LoopbackHttpServer::Response& answer,
                        QTemporaryDir& dir)
    {
        LoopbackHttpServer::Response none;
        none.body = "[]";
        // Every table gets an answer, and only restock_items gets the hostile one, so an error in
        // the cycle points to that table. Items and stock movements are served under the names of
        // their readable sources, not their local table names.
        for (const SyncTable& table : kSyncTables) {
            const QByteArray source = table.name == u"items"             ? QByteArray("items_readable")
                                      : table.name == u"stock_movements" ? QByteArray("stock_movements_readable")
                                                                         : table.name.toUtf8();
            server.respond("/rest/v1/" + source, table.name == u"restock_items" ? answer : none);
        }
        LocalDb::instance().setPath(dir.filePath(QStringLiteral("local.db")));
        LocalDb::instance().init();
        LocalDb::instance().setMeta(QStringLiteral("shop_id"), QStringLiteral("shop-1"));
        // The one local row whose survival is checked after the cycle.
        LocalDb::instance().upsertRows(QStringLiteral("restock_items"),
                                       {QJsonObject{{"id", "r1"}, {"shop_id", "shop-1"}, {"updated_at", "2026-01-01T00:00:00Z"}}});
        // The engine is given no client directly, so the test's own is made the shared one for the
        // length of the cycle.
        BackendClient::setShared(&client);
        SyncEngine::_reset();
        SyncEngine::_setMemberShop(QStringLiteral("shop-1"));
        ConnectivityService::setWorkOffline(false);
        ConnectivityService::reportSuccess();
        runTask(SyncEngine::syncNow());
        // The error and the row count are both taken before the teardown below, which resets the
        // engine and closes the database.
        const QString error = SyncEngine::status().value().lastError.value_or(QString());
        const qint64 kept = localCount(QStringLiteral("restock_items"));
        SyncEngine::_reset();
        // The client is a local of the calling test, so the shared pointer must be cleared before
        // that test returns.
        BackendClient::setShared(nullptr);
        LocalDb::instance().close();
        // Lost rows outrank the cycle's error: this text contains none of the expected parts, so
        // the caller's check fails and prints it.
        if (kept != 1)
            return QStringLiteral("the pull deleted the local rows");
        return error;
    }
};

// The application object made here gives the sockets and timers above their event loop. The moc
// include after it is needed because a class with Q_OBJECT is declared in a source file.
QTEST_MAIN(TestHostileAnswers)
#include "tst_hostile_answers.moc"
