// The query facade, the online state, the edge-page wrapper and the wording of backend errors.
// Pure parts run without a server; the rest talks to the stand-in backend over a real socket.

#include "support/test_support.h"

#include "data/connectivity_service.h"
#include "data/db.h"
#include "data/edge_error_client.h"
#include "data/offline_setup.h"
#include "data/offline_unavailable.h"
#include "data/remote_query.h"
#include "dev_backend.h"
#include "ground/failures.h"
#include "platform/backend/backend_client.h"
#include "platform/network_status.h"
#include "widgets/ui_guard.h"

#include <QJsonArray>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

// What a run gave: rows or a failure (QCoro::waitFor would never return on a failure).
struct Outcome {
    // Stays empty when the run failed, so a test looks at error before it trusts an empty result.
    Rows rows;
    // Null means the run succeeded.
    std::exception_ptr error;
    QString errorText() const { return failureText(error); }
    // Rethrows the stored exception and lets the catch clause do the matching, so a class derived
    // from F counts as F too. A success gives false, as does a failure of another class.
    template <typename F>
    bool failedWith() const
    {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const F&) {
            return true;
        } catch (...) {
        }
        return false;
    }
};

// Turns a failure into an ordinary result, so the task handed to runTask finishes either way. The
// task is taken by value and therefore lives in this coroutine's own frame while it is awaited.
QCoro::Task<Outcome> _capture(QCoro::Task<Rows> task)
{
    Outcome out;
    try {
        out.rows = co_await std::move(task);
    } catch (...) {
        out.error = std::current_exception();
    }
    co_return out;
}

// Runs the query to its end and returns rows or failure. Calling it again on the same query, or on
// a copy, gives the settled outcome without another request, which sharedRun and
// failedRunStaysFailed check.
Outcome outcomeOf(const DbQuery& query) { return runTask(_capture(query.rows())); }

// For calls that throw at once instead of failing inside a task. A null result means nothing was
// thrown, so the caller has to check it before looking at the text.
std::exception_ptr errorOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (...) {
        return std::current_exception();
    }
    return {};
}

// Joins names and values without any encoding, in the order they were recorded. A column used
// twice appears twice, for example "sale_price=gte.2.5&sale_price=lt.10".
QString joined(const RemoteQuery::Params& params)
{
    QStringList parts;
    for (const auto& [k, v] : params)
        parts << k + QLatin1Char('=') + v;
    return parts.join(QLatin1Char('&'));
}

class FakeNetworkStatus : public NetworkStatus {
public:
    // What interfaces() reports. A test that wants another starting state sets it before
    // ConnectivityService::init, which reads the list straight away.
    QStringList now{QStringLiteral("wifi")};
    // Makes interfaces() throw, to play a system whose network state cannot be read.
    bool broken = false;
    QStringList interfaces() const override
    {
        if (broken)
            throw std::runtime_error("no network facility");
        return now;
    }
    // The list is stored before the signal goes out, so a listener that asks interfaces() again
    // sees the same state as the one it was sent.
    void change(const QStringList& list)
    {
        now = list;
        emit changed(list);
    }
};

// The local copy as the facade sees it: every call is counted and answers one marked row.
struct FakeLocal {
    int calls = 0;
    QuerySpec lastSpec;
    Db::LocalRunner runner()
    {
        // The lambda is a coroutine, and its captured this lives in the lambda object, not in the
        // coroutine frame, so the runner handed to Db has to outlive the run. The body awaits
        // nothing, so spec is used up within the call.
        return [this](const QuerySpec& spec) -> QCoro::Task<Rows> {
            ++calls;
            lastSpec = spec;
            // The "source" field is the mark by which routing and serverComesBack tell local rows
            // from those of the backend.
            co_return Rows{QJsonObject{{QStringLiteral("source"), QStringLiteral("local")}}};
        };
    }
};

// One canned HTTP answer on 127.0.0.1, for edge-network pages the stand-in does not serve.
class CannedHttpServer : public QTcpServer {
public:
    QByteArray answer;
    explicit CannedHttpServer(QByteArray response) : answer(std::move(response))
    {
        // Answers whatever is asked with the same bytes, once the blank line that ends the request
        // headers has arrived. The path and the query are not looked at.
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    socket->write(answer);
                    // Bytes still waiting are written before the socket closes, so the answer is
                    // not cut off. This keeps the promise of "Connection: close" made by
                    // httpAnswer.
                    socket->disconnectFromHost();
                });
                // The socket is still emitting its own signal here, so it is deleted later from
                // the event loop.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // No port is given, so the system picks a free one and url() reads it back. A failure to
        // listen is not reported here; edgePages checks isListening().
        listen(QHostAddress::LocalHost);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
};

// Each line in headers must bring its own \r\n, since Content-Length is appended directly behind
// it. The length is taken from the body, so "hi" gives 2 and an empty body 0.
QByteArray httpAnswer(const QByteArray& statusLine, const QByteArray& headers, const QByteArray& body)
{
    return "HTTP/1.1 " + statusLine + "\r\n" + headers + "Content-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// Compared letter for letter with what OfflineSetup words, so the list of scripts must change in
// both places together. wording() also uses it to decide whether a case counts as a missing
// schema.
const QString kSetupMessage = QStringLiteral(
    "Database setup is incomplete. Run sql/0035_offline_sync.sql and sql/0037_offline_creates.sql and "
    "sql/0040_customer_credit_txn.sql and sql/0041_restock_offline.sql and sql/0056_restock_unavailable.sql and "
    "sql/0058_sync_op_hardening.sql in the Supabase SQL Editor, then try again.");

// The name is the one the message carries, which differs from the C++ method in places: inFilter
// reports inOp, isFilter reports isOp and notFilter reports not.
QString stateErrorText(const QString& name, const QString& table)
{
    return QStringLiteral("DbQuery.") + name + QStringLiteral("() was called on a query for \"") + table +
           QStringLiteral("\" that has already been executed. A recorded query resolves once - build a new "
                          "Db.from(...) chain for each request (e.g. once per page in a paging loop) instead of "
                          "reusing one.");
}

// Readable fixed identifiers: id(1) is "00000000-0000-4000-8000-000000000001".
QString id(int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }

DevBackend::Fault dropped()
{
    // Qt sends a GET again on its own when the connection drops before the answer, so the
    // fault outlasts those attempts.
    DevBackend::Fault f;
    f.count = 10;
    f.dropConnection = true;
    return f;
}

// Unlike dropped(), this is an answer from the server, so the app must stay online and must not
// fall back to local rows.
DevBackend::Fault refused(int status, const QString& code, const QString& message)
{
    DevBackend::Fault f;
    f.status = status;
    f.code = code;
    f.message = message;
    return f;
}

// The online state is static and outlives a test. Both calls are needed: the first lifts the
// manual switch, which an answer does not do, and the second clears a server marked as down.
// QVERIFY leaves just this helper when it fails; the calling test is marked as failed but runs on.
void resetOnlineState()
{
    ConnectivityService::setWorkOffline(false);
    ConnectivityService::reportSuccess();
    QVERIFY(ConnectivityService::isOnline());
}

}  // namespace

using QueryEdit = std::function<void(DbQuery&)>;
// Lets a test table carry a function in a column and QFETCH take it out again. The macro
// specialises a Qt template, so it stands outside every namespace.
Q_DECLARE_METATYPE(QueryEdit)

class TestQueryFacade : public QObject {
    Q_OBJECT

    std::unique_ptr<DevBackend> backend;
    // Declared after backend, so it is destroyed before the server it talks to.
    // BackendClient::setShared gets a bare pointer to it, while this member stays the owner.
    std::unique_ptr<BackendClient> client;
    QString shopId;
    // The runner captures the address of this member, so init() assigns a fresh value in place
    // instead of making a new object.
    FakeLocal local;

private slots:
    // Runs once for the whole class: the tests share one server, one signed-in client and the four
    // items, and init() resets the rest. The server is started first because the client needs its
    // address.
    void initTestCase()
    {
        backend = std::make_unique<DevBackend>(DevBackend::Options{});
        QVERIFY2(backend->start(), qPrintable(backend->errorText()));
        const QString user = backend->createUser(QStringLiteral("owner@example.com"), QStringLiteral("secret-pass-1"));
        shopId = backend->createShop(QStringLiteral("Corner Shop"), user);
        // The rows differ on purpose. Salt is deleted, while Sugar has no is_deleted at all, so eq
        // false misses it and is.null finds it. The quotes in its name test the escaping in an
        // "in" list.
        backend->insertRows(shopId, QStringLiteral("items"),
                            QJsonArray{
                                QJsonObject{{"id", id(1)}, {"name_mm", "Rice"}, {"sale_price", 1200}, {"is_deleted", false}},
                                QJsonObject{{"id", id(2)}, {"name_mm", "Oil"}, {"sale_price", 5400}, {"is_deleted", false}},
                                QJsonObject{{"id", id(3)}, {"name_mm", "Salt"}, {"sale_price", 300}, {"is_deleted", true}},
                                QJsonObject{{"id", id(4)}, {"name_mm", "Sugar \"fine\""}, {"sale_price", 900}},
                            });
        client = std::make_unique<BackendClient>(backend->url(), backend->key());
        client->setAccessToken(backend->accessTokenFor(user));
        // Goes in before the client is shared, so no query made through Db runs without the check
        // for edge pages.
        EdgeErrorClient::install(*client);
        BackendClient::setShared(client.get());
    }

    // Runs before each test and each data row. Faults are cleared because dropped() allows for ten
    // hits and usually leaves some over, and requests because the tests compare absolute counts.
    void init()
    {
        backend->clearFaults();
        backend->clearRequests();
        local = FakeLocal{};
        // Set anew each time because noLocalStore takes the runner away.
        Db::setLocalRunner(local.runner());
        resetOnlineState();
    }

    // Both settings are static and refer to members of this object, so they are withdrawn before
    // those members go.
    void cleanupTestCase()
    {
        BackendClient::setShared(nullptr);
        Db::setLocalRunner({});
    }

    // ---- the REST parameters of a recorded query (pure) ----

    void remoteParams_data()
    {
        QTest::addColumn<QueryEdit>("edit");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char* name, QueryEdit edit, const char* expected) {
            QTest::newRow(name) << edit << QString::fromUtf8(expected);
        };
        row("bare select", [](DbQuery&) {}, "select=*");
        // The two bounds on sale_price must both survive, so parameters cannot be kept in a map by
        // column. 1e3 is written as 1000, without an exponent.
        row("comparisons keep call order and repeat a column",
            [](DbQuery& q) { q.eq("name", "Rice").neq("qty", 0).gte("sale_price", 2.5).lt("sale_price", 10).gt("a", true).lte("b", 1e3); },
            "select=*&name=eq.Rice&qty=neq.0&sale_price=gte.2.5&sale_price=lt.10&a=gt.true&b=lte.1000");
        row("times keep their offset and plus sign for the client to encode",
            [](DbQuery& q) { q.gte("moved_at", "2024-05-01T10:00:00+06:30"); },
            "select=*&moved_at=gte.2024-05-01T10:00:00+06:30");
        row("is null, true, false",
            [](DbQuery& q) { q.isFilter("a").isFilter("b", true).isFilter("c", false); },
            "select=*&a=is.null&b=is.true&c=is.false");
        row("in with numbers is plain", [](DbQuery& q) { q.inFilter("id", {1, 2, 3}); }, "select=*&id=in.(1,2,3)");
        // Quotes keep the comma in "a,b" from splitting the item in two. Inside them a quote
        // becomes \" and a backslash becomes \\.
        row("in with texts is quoted and escaped",
            [](DbQuery& q) { q.inFilter("name", {"a,b", "say \"hi\"", "back\\slash"}); },
            "select=*&name=in.(\"a,b\",\"say \\\"hi\\\"\",\"back\\\\slash\")");
        // One text among the items is enough to quote the number as well.
        row("in with a mix quotes every item", [](DbQuery& q) { q.inFilter("id", {1, "x"}); },
            "select=*&id=in.(\"1\",\"x\")");
        // An empty list must stay in the query as a filter. If it were dropped, the query would
        // return every row instead of none.
        row("in with an empty list", [](DbQuery& q) { q.inFilter("id", {}); }, "select=*&id=in.()");
        row("not in keeps parentheses", [](DbQuery& q) { q.notFilter("id", "in", QJsonArray{1, 2}); },
            "select=*&id=not.in.(1,2)");
        row("not in with texts", [](DbQuery& q) { q.notFilter("status", "in", QJsonArray{"void", "held"}); },
            "select=*&status=not.in.(\"void\",\"held\")");
        // The value here is an array, not a list of choices, hence braces where "in" has
        // parentheses.
        row("not on an array operator takes braces", [](DbQuery& q) { q.notFilter("tags", "cs", QJsonArray{"a", "b"}); },
            "select=*&tags=not.cs.{\"a\",\"b\"}");
        // A null QJsonValue stands for SQL null and gives not.is.null.
        row("not eq and not is", [](DbQuery& q) { q.notFilter("status", "eq", "void").notFilter("deleted_at", "is", QJsonValue()); },
            "select=*&status=not.eq.void&deleted_at=not.is.null");
        row("or", [](DbQuery& q) { q.orFilter("is_deleted.is.null,is_deleted.eq.false"); },
            "select=*&or=(is_deleted.is.null,is_deleted.eq.false)");
        // Several orders go into one parameter, first call first. The second argument true means
        // ascending.
        row("orders, descending by default, nulls last",
            [](DbQuery& q) { q.order("moved_at").order("name", true); },
            "select=*&order=moved_at.desc.nullslast,name.asc.nullslast");
        // Both ends of a range count, so 0 to 999 is 1000 rows, and the 5 from limit() is dropped.
        // The "window" case of rowsFromBackend_data calls the two in the reverse order with the
        // same winner.
        row("window wins over limit", [](DbQuery& q) { q.limit(5).range(0, 999); }, "select=*&offset=0&limit=1000");
        row("a later limit overwrites", [](DbQuery& q) { q.limit(5).limit(7); }, "select=*&limit=7");
        // 2999 - 2000 + 1 gives the limit of 1000.
        row("window in the middle", [](DbQuery& q) { q.range(2000, 2999); }, "select=*&offset=2000&limit=1000");
    }

    // Reads the recorded spec without running the query, so nothing is sent. An edit that changes
    // nothing shows the base every case starts from, "select=*".
    void remoteParams()
    {
        QFETCH(QueryEdit, edit);
        QFETCH(QString, expected);
        DbQuery q = Db::from(QStringLiteral("items")).select();
        edit(q);
        QCOMPARE(joined(RemoteQuery::params(q.spec())), expected);
    }

    void selectAndResource()
    {
        // The second argument asks for the local copy first. It is recorded on the query; whether
        // it takes effect also depends on the table being mirrored, as routing_data shows.
        const DbQuery q = Db::from(QStringLiteral("subcategories"), true).select(QStringLiteral("name,categories(name)"));
        QCOMPARE(q.spec().table, QStringLiteral("subcategories"));
        QCOMPARE(q.spec().select, QStringLiteral("name,categories(name)"));
        QVERIFY(q.preferLocal());
        // Some tables are read on the server under another name, while customers keeps its own.
        // The caller and the local copy go on using the plain table name.
        QCOMPARE(Db::serverReadName(QStringLiteral("items")), QStringLiteral("items_readable"));
        QCOMPARE(Db::serverReadName(QStringLiteral("stock_movements")), QStringLiteral("stock_movements_readable"));
        QCOMPARE(Db::serverReadName(QStringLiteral("customers")), QStringLiteral("customers"));
        QVERIFY(Db::isMirrored(QStringLiteral("items")));
        QVERIFY(!Db::isMirrored(QStringLiteral("profiles")));
        // An embedded table counts as one column under its own name in the projection. Its inner
        // columns are listed apart, so "categories(name)" gives "categories" here and "name" in
        // embeds().
        QCOMPARE(q.spec().projection(), std::optional<QStringList>({"name", "categories"}));
        QCOMPARE(q.spec().embeds().size(), 1);
        QCOMPARE(q.spec().embeds().first().columns, QStringList{"name"});
    }

    // The client encodes once: "+" reaches the server as %2B, quotes as %22, nothing twice.
    void paramsEncodeOnce()
    {
        DbQuery q = Db::from(QStringLiteral("stock_movements")).select();
        q.gte("moved_at", "2024-05-01T10:00:00+06:30").inFilter("note", {"50% off"});
        const QByteArray query = BackendClient::encodeQuery(RemoteQuery::params(q.spec()));
        // A colon may be sent encoded or bare, so both spellings pass. The plus sign has to be
        // encoded in either.
        QVERIFY2(query.contains("gte.2024-05-01T10%3A00%3A00%2B06%3A30") || query.contains("gte.2024-05-01T10:00:00%2B06:30"),
                 query.constData());
        // The list holds a text, so it is quoted first and encoded afterwards: "50% off" with its
        // quotes becomes %2250%25%20off%22.
        QVERIFY2(query.contains("%2250%25%20off%22"), query.constData());
        // %252B would be a plus sign encoded twice, its percent sign having been encoded again.
        QVERIFY2(!query.contains("%252B") && !query.contains('+'), query.constData());
    }

    // ---- against the stand-in backend ----

    void rowsFromBackend_data()
    {
        QTest::addColumn<QueryEdit>("edit");
        QTest::addColumn<QStringList>("ids");
        // Salt drops out as deleted and Sugar for having no value. The order is descending by
        // default, so 5400 comes before 1200.
        QTest::newRow("eq and order") << QueryEdit([](DbQuery& q) { q.eq("is_deleted", false).order("sale_price"); })
                                      << QStringList{id(2), id(1)};
        // The is.null branch brings Sugar back in. By name the order is Oil, Rice, Sugar, which
        // gives ids 2, 1, 4.
        QTest::newRow("or and ascending order")
            << QueryEdit([](DbQuery& q) { q.orFilter("is_deleted.is.null,is_deleted.eq.false").order("name_mm", true); })
            << QStringList{id(2), id(1), id(4)};
        QTest::newRow("in with a quoted name")
            << QueryEdit([](DbQuery& q) { q.inFilter("name_mm", {"Salt", "Sugar \"fine\""}).order("id", true); })
            << QStringList{id(3), id(4)};
        QTest::newRow("not in") << QueryEdit([](DbQuery& q) { q.notFilter("id", "in", QJsonArray{id(1), id(2)}).order("id", true); })
                                << QStringList{id(3), id(4)};
        // Positions count from 0 and both ends are included, so 1 to 2 means the second and third
        // row. The later limit(1) does not shrink the window.
        QTest::newRow("window") << QueryEdit([](DbQuery& q) { q.order("id", true).range(1, 2).limit(1); })
                                << QStringList{id(2), id(3)};
        // No match is a success with an empty list, not a failure.
        QTest::newRow("nothing found") << QueryEdit([](DbQuery& q) { q.eq("id", id(99)); }) << QStringList{};
    }

    void rowsFromBackend()
    {
        QFETCH(QueryEdit, edit);
        QFETCH(QStringList, ids);
        DbQuery q = Db::from(QStringLiteral("items")).select(QStringLiteral("id,name_mm"));
        edit(q);
        const Outcome out = outcomeOf(q);
        QVERIFY2(!out.error, qPrintable(out.errorText()));
        QStringList got;
        for (const Row& r : out.rows)
            got << r.value(QStringLiteral("id")).toString();
        QCOMPARE(got, ids);
        // The request must go to the readable name and not to "items" itself. One request and no
        // local call show that the rows came straight from the server.
        QCOMPARE(backend->requestCount(QStringLiteral("/rest/v1/items_readable")), 1);
        QCOMPARE(local.calls, 0);
    }

    // "+" in a time offset must reach the server as %2B (a bare "+" reads as a space there).
    void timeOffsetReachesServer()
    {
        DbQuery q = Db::from(QStringLiteral("items")).select(QStringLiteral("id")).gte("updated_at", "2000-01-01T06:30:00+06:30");
        const Outcome out = outcomeOf(q);
        QVERIFY2(!out.error, qPrintable(out.errorText()));
        // Nothing filters on is_deleted, so the deleted row is counted too.
        QCOMPARE(out.rows.size(), 4);
        // value(0) gives an empty request if none was sent, so the check below fails in an orderly
        // way.
        const QByteArray query = backend->requests().value(0).query;
        QVERIFY2(query.contains("%2B06%3A30") && !query.contains("%252B"), query.constData());
    }

    void sharedRun()
    {
        DbQuery q = Db::from(QStringLiteral("items")).select().order("id", true);
        int continuations = 0;
        // Adds 1 if all four rows arrive and 0 otherwise, and whenComplete adds 1 more. The total
        // of 2 thus shows that both continuations ran, and ran once although two callers waited
        // for the query.
        q.then([&](const Rows& rows) { continuations += rows.size() == 4; });
        q.whenComplete([&] { ++continuations; });
        // Copied before the first run, yet it must share that run: the request count below stays
        // at 1.
        const DbQuery copy = q;
        const Outcome first = outcomeOf(q);
        const Outcome second = outcomeOf(copy);
        QVERIFY(!first.error && !second.error);
        QCOMPARE(first.rows, second.rows);
        QCOMPARE(first.rows.size(), 4);
        QCOMPARE(continuations, 2);
        QCOMPARE(backend->requestCount(QStringLiteral("/rest/v1/")), 1);

        // maybeSingle: the first row, or nothing without an error.
        DbQuery one = Db::from(QStringLiteral("items")).select().eq("id", id(2));
        QCOMPARE(runTask(one.maybeSingle())->value(QStringLiteral("name_mm")).toString(), QStringLiteral("Oil"));
        // maybeSingle records its limit of 1 on the query itself, which is why calling it on a
        // finished query is reported as "limit" in stateErrors_data.
        QCOMPARE(one.spec().limit, std::optional<int>(1));
        DbQuery none = Db::from(QStringLiteral("items")).select().eq("id", id(99));
        QVERIFY(!runTask(none.maybeSingle()).has_value());
    }

    void failedRunStaysFailed()
    {
        backend->injectFault(QStringLiteral("/rest/v1/items_readable"),
                             refused(400, "PGRST100", "bad filter"));
        DbQuery q = Db::from(QStringLiteral("items")).select();
        std::exception_ptr caught;
        // Registered before the run, so it has to receive the very failure that the waiting
        // callers get.
        q.catchError([&](const std::exception_ptr& e) { caught = e; });
        const Outcome first = outcomeOf(q);
        const Outcome second = outcomeOf(q);
        QVERIFY2(first.failedWith<BackendRefusal>(), qPrintable(first.errorText()));
        // Two exception pointers are equal when they refer to the same exception object, so this
        // shows a stored failure and not a second one with the same text.
        QCOMPARE(first.error, second.error);
        QCOMPARE(caught, first.error);
        QCOMPARE(first.errorText(), QStringLiteral("bad filter"));
        QCOMPARE(backend->requestCount(QStringLiteral("/rest/v1/")), 1);
        // A refusal with status 400 is still an answer, so the server counts as reachable.
        QVERIFY(ConnectivityService::isOnline());
    }

    void stateErrors_data()
    {
        QTest::addColumn<QueryEdit>("call");
        QTest::addColumn<QString>("name");
        QTest::newRow("eq") << QueryEdit([](DbQuery& q) { q.eq("id", 1); }) << "eq";
        QTest::newRow("lte") << QueryEdit([](DbQuery& q) { q.lte("id", 1); }) << "lte";
        QTest::newRow("inFilter") << QueryEdit([](DbQuery& q) { q.inFilter("id", {1}); }) << "inOp";
        QTest::newRow("isFilter") << QueryEdit([](DbQuery& q) { q.isFilter("id"); }) << "isOp";
        QTest::newRow("not") << QueryEdit([](DbQuery& q) { q.notFilter("id", "eq", 1); }) << "not";
        QTest::newRow("or") << QueryEdit([](DbQuery& q) { q.orFilter("a.eq.1"); }) << "or";
        QTest::newRow("order") << QueryEdit([](DbQuery& q) { q.order("id"); }) << "order";
        QTest::newRow("limit") << QueryEdit([](DbQuery& q) { q.limit(3); }) << "limit";
        QTest::newRow("range") << QueryEdit([](DbQuery& q) { q.range(0, 9); }) << "range";
        QTest::newRow("maybeSingle") << QueryEdit([](DbQuery& q) { (void)q.maybeSingle(); }) << "limit";
    }

    void stateErrors()
    {
        QFETCH(QueryEdit, call);
        QFETCH(QString, name);
        DbQuery q = Db::from(QStringLiteral("customers")).select();
        // Settles the query first. The recording call after it must then throw at once, not
        // through a task, and errorOf can catch that.
        const Outcome before = outcomeOf(q);
        QVERIFY(!before.error);
        const std::exception_ptr error = errorOf([&] { call(q); });
        QVERIFY(error);
        QCOMPARE(failureText(error), stateErrorText(name, QStringLiteral("customers")));
        // Wraps the bare exception so that failedWith can test its class.
        const Outcome failed{{}, error};
        QVERIFY(failed.failedWith<StateError>());
        // The refused call must leave no trace in the spec, or the query would no longer describe
        // the rows it holds.
        QCOMPARE(q.spec().filters.size(), 0);
        QCOMPARE(outcomeOf(q).rows, before.rows);  // the settled result stands
        QCOMPARE(backend->requestCount(QStringLiteral("/rest/v1/")), 1);
    }

    void absentComparisonValue()
    {
        // Starts from a server marked as down, so that a success reported by mistake would show as
        // a change.
        ConnectivityService::reportFailure(std::make_exception_ptr(NetworkFailure("Connection refused")));
        QVERIFY(!ConnectivityService::isOnline());
        // Not mirrored, so it goes to the backend even offline; it fails before anything is sent.
        const Outcome out = outcomeOf(Db::from(QStringLiteral("profiles")).select().eq("id", QJsonValue()));
        QVERIFY(out.failedWith<ArgumentError>());
        QCOMPARE(backend->requestCount(QStringLiteral("/rest/")), 0);
        QVERIFY(!ConnectivityService::isOnline());  // nothing was answered, so nothing changed
    }

    void routing_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("preferLocal");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<int>("fault");  // 0 none, 1 dropped connection, 2 refusal 401
        QTest::addColumn<QString>("answer");  // "local", "remote", or the failure's class
        QTest::addColumn<int>("requests");  // 0: nothing sent; 1: sent (retries of a dropped GET aside)
        QTest::addColumn<bool>("onlineAfter");

        QTest::newRow("prefer local, mirrored") << "items" << true << false << 0 << "local" << 0 << true;
        // Preferring local has no effect for a table that is not mirrored: there is nothing to
        // read, so the query goes to the server.
        QTest::newRow("prefer local, no local copy") << "profiles" << true << false << 0 << "remote" << 1 << true;
        QTest::newRow("offline, mirrored") << "customers" << false << true << 0 << "local" << 0 << false;
        // The server answers, yet the app stays offline, because an answer does not lift the
        // manual switch.
        QTest::newRow("offline, no local copy: still sent") << "profiles" << false << true << 0 << "remote" << 1 << false;
        QTest::newRow("offline, no local copy, dropped") << "profiles" << false << true << 1 << "NetworkFailure" << 1 << false;
        // The server is tried first. The dropped connection marks the app offline, and the caller
        // gets local rows instead of the failure.
        QTest::newRow("online, mirrored, dropped: local rows") << "items" << false << false << 1 << "local" << 1 << false;
        QTest::newRow("online, no local copy, dropped") << "shop_roles" << false << false << 1 << "NetworkFailure" << 1 << false;
        // Local rows must not hide a refusal: the caller has to learn that access was denied. The
        // app stays online, since the server did answer.
        QTest::newRow("online, mirrored, refused: no fallback") << "items" << false << false << 2 << "BackendRefusal" << 1 << true;
    }

    void routing()
    {
        QFETCH(QString, table);
        QFETCH(bool, preferLocal);
        QFETCH(bool, offline);
        QFETCH(int, fault);
        QFETCH(QString, answer);
        QFETCH(int, requests);
        QFETCH(bool, onlineAfter);

        // Comes before the listener is attached, so the switch itself is not counted among the
        // changes.
        ConnectivityService::setWorkOffline(offline);
        if (fault == 1)
            backend->injectFault(QStringLiteral("/rest/v1/"), dropped());
        if (fault == 2)
            backend->injectFault(QStringLiteral("/rest/v1/"), refused(401, "42501", "permission denied"));
        int onlineChanges = 0;
        // Declared after the counter and so destroyed before it, which lets the listener bound to
        // it go before the number it adds to.
        QObject context;
        ConnectivityService::online().listen(&context, [&](const bool&) { ++onlineChanges; });

        DbQuery q = Db::from(table, preferLocal).select(QStringLiteral("id")).eq("id", id(1)).order("id", true);
        const Outcome out = outcomeOf(q);

        if (answer == QLatin1String("local")) {
            QVERIFY2(!out.error, qPrintable(out.errorText()));
            QCOMPARE(out.rows.value(0).value(QStringLiteral("source")).toString(), QStringLiteral("local"));
            QCOMPARE(local.calls, 1);
            QCOMPARE(local.lastSpec, q.spec());  // the same recorded query
        } else if (answer == QLatin1String("remote")) {
            QVERIFY2(!out.error, qPrintable(out.errorText()));
            // Most of these tables hold no row with this id, so an empty list is fine. If there is
            // a row, it must lack the mark of the local copy.
            QVERIFY(out.rows.isEmpty() || !out.rows.first().contains(QStringLiteral("source")));
            QCOMPARE(local.calls, 0);
        } else {
            QCOMPARE(local.calls, 0);
            if (answer == QLatin1String("NetworkFailure"))
                QVERIFY2(out.failedWith<NetworkFailure>(), qPrintable(out.errorText()));
            else
                QVERIFY2(out.failedWith<BackendRefusal>(), qPrintable(out.errorText()));
        }
        // The exact count is checked just for zero. A dropped GET may be repeated by Qt, so beyond
        // that the test asks for at least one.
        if (requests == 0)
            QCOMPARE(backend->requestCount(QStringLiteral("/rest/v1/")), 0);
        else
            QVERIFY(backend->requestCount(QStringLiteral("/rest/v1/")) >= 1);
        QCOMPARE(ConnectivityService::isOnline(), onlineAfter);
        if (requests == 0)
            QCOMPARE(onlineChanges, 0);  // a local run tells the online state nothing
    }

    void serverComesBack()
    {
        backend->injectFault(QStringLiteral("/rest/v1/"), dropped());
        // The query succeeds although the connection drops: its rows are the marked ones from the
        // local copy.
        QVERIFY(outcomeOf(Db::from(QStringLiteral("items")).select()).rows.value(0).contains(QStringLiteral("source")));
        QVERIFY(ConnectivityService::serverDown());
        QVERIFY(!ConnectivityService::isOnline());
        backend->clearFaults();
        // Offline now, so mirrored reads stay local; a read of a table without a local copy
        // reaches the server and its answer brings the app back online.
        QVERIFY(!outcomeOf(Db::from(QStringLiteral("profiles")).select()).error);
        QVERIFY(ConnectivityService::isOnline());
        // The one call belongs to the first query. The read of profiles went past the local copy.
        QCOMPARE(local.calls, 1);
    }

    void noLocalStore()
    {
        Db::setLocalRunner({});
        ConnectivityService::setWorkOffline(true);
        const Outcome out = outcomeOf(Db::from(QStringLiteral("items")).select());
        QVERIFY(out.failedWith<OfflineUnavailable>());
        QCOMPARE(out.errorText(), QStringLiteral("Table \"items\" is not available offline"));
        QCOMPARE(backend->requestCount(QStringLiteral("/rest/")), 0);
    }

    // ---- edge-network pages ----

    void edgePages_data()
    {
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<QString>("failure");  // empty: passed on
        QTest::newRow("challenge: cf-mitigated and html")
            << httpAnswer("403 Forbidden", "cf-mitigated: challenge\r\nContent-Type: text/html; charset=UTF-8\r\n", "<html></html>")
            << "Cloudflare answered in place of the server (HTTP 403, text/html; charset=UTF-8)";
        // Neither status 200 nor the capitals hide the page: the type is compared without regard
        // to case, while the message repeats it as it was sent.
        QTest::newRow("html in upper case with status 200")
            << httpAnswer("200 OK", "Content-Type: TEXT/HTML\r\n", "hi")
            << "Cloudflare answered in place of the server (HTTP 200, TEXT/HTML)";
        // The cf-mitigated header is enough by itself. With no content type to quote, the message
        // says so.
        QTest::newRow("cf-mitigated alone")
            << httpAnswer("503 Service Unavailable", "cf-mitigated: block\r\n", "")
            << "Cloudflare answered in place of the server (HTTP 503, no content-type)";
        // A gateway status in JSON is a real answer: it arrives as a refusal with the message from
        // the body, and the app stays online.
        QTest::newRow("json 502 passes")
            << httpAnswer("502 Bad Gateway", "Content-Type: application/json\r\n", "{\"code\":\"PGRST000\",\"message\":\"gateway x\"}")
            << QString();
    }

    void edgePages()
    {
        QFETCH(QByteArray, response);
        QFETCH(QString, failure);
        CannedHttpServer server(response);
        QVERIFY(server.isListening());
        BackendClient edgeClient(server.url(), QStringLiteral("key"));
        EdgeErrorClient::install(edgeClient);
        BackendClient::setShared(&edgeClient);

        // A table without a local copy: the failure reaches the caller.
        const Outcome out = outcomeOf(Db::from(QStringLiteral("profiles")).select());
        if (failure.isEmpty()) {
            QVERIFY2(out.failedWith<BackendRefusal>(), qPrintable(out.errorText()));
            QCOMPARE(out.errorText(), QStringLiteral("gateway x"));
            QVERIFY(ConnectivityService::isOnline());
        } else {
            QVERIFY2(out.failedWith<NetworkFailure>(), qPrintable(out.errorText()));
            QCOMPARE(out.errorText(), failure);
            QVERIFY(ConnectivityService::isNetworkError(out.error));
            QVERIFY(!ConnectivityService::isOnline());
        }

        // A mirrored table: an edge page counts as a dropped connection and the local copy answers.
        resetOnlineState();
        const Outcome items = outcomeOf(Db::from(QStringLiteral("items")).select());
        // An edge page ends in success through the local copy, while the JSON refusal must still
        // fail. The expected number of local calls follows the same split.
        QCOMPARE(items.error == nullptr, !failure.isEmpty());
        QCOMPARE(local.calls, failure.isEmpty() ? 0 : 1);

        // edgeClient ends with this method, so the shared pointer goes back to the client that
        // lives as long as the class.
        BackendClient::setShared(client.get());
    }

    void edgeBreadcrumb()
    {
        // The header is spelt in capitals here and in small letters in edgePages_data; both must
        // be found.
        const HttpResponse::Headers challenge{{"Content-Type", "text/html"}, {"CF-Mitigated", "challenge"}};
        QCOMPARE(EdgeErrorClient::breadcrumbData(403, "/rest/v1/items_readable", challenge),
                 (QJsonObject{{"status", 403}, {"path", "/rest/v1/items_readable"}, {"contentType", "text/html"},
                              {"cfMitigated", "challenge"}}));
        // An absent content type is put into words, whereas an absent cf-mitigated header leaves
        // its key out altogether.
        QCOMPARE(EdgeErrorClient::breadcrumbData(200, "/x", {}),
                 (QJsonObject{{"status", 200}, {"path", "/x"}, {"contentType", "no content-type"}}));
    }

    void edgeErrorPageTest_data()
    {
        QTest::addColumn<QList<QByteArray>>("headers");  // name, value, name, value...
        QTest::addColumn<bool>("edge");
        QTest::newRow("no content type") << QList<QByteArray>{} << false;
        QTest::newRow("json") << QList<QByteArray>{"Content-Type", "application/json"} << false;
        QTest::newRow("html") << QList<QByteArray>{"content-type", "text/html"} << true;
        QTest::newRow("xhtml is not html") << QList<QByteArray>{"content-type", "application/xhtml+xml"} << false;
        // The presence of the header decides, not its value.
        QTest::newRow("empty cf-mitigated") << QList<QByteArray>{"CF-Mitigated", ""} << true;
    }

    void edgeErrorPageTest()
    {
        QFETCH(QList<QByteArray>, headers);
        QFETCH(bool, edge);
        HttpResponse::Headers list;
        // Takes the flat list in pairs. The bound i + 1 keeps a name without a value from reading
        // past the end.
        for (int i = 0; i + 1 < headers.size(); i += 2)
            list.append({headers[i], headers[i + 1]});
        QCOMPARE(EdgeErrorClient::isEdgeErrorPage(list), edge);
    }

    // ---- online state ----

    void onlineState()
    {
        // Three things make up the online state here: the manual switch, the network and the
        // server. The app is online when the switch is off, the network is up and the server is
        // not marked down, and the steps below change them one at a time or in turn.
        auto net = std::make_shared<FakeNetworkStatus>();
        ConnectivityService::init(net);
        QVERIFY(ConnectivityService::isOnline());
        const auto socketError = std::make_exception_ptr(NetworkFailure("Connection refused"));
        const auto refusal = std::make_exception_ptr(BackendRefusal(400, "PGRST100", "bad"));

        ConnectivityService::reportFailure(socketError);
        QVERIFY(!ConnectivityService::isOnline());
        ConnectivityService::reportFailure(refusal);  // an answer: the server is back
        QVERIFY(ConnectivityService::isOnline());

        ConnectivityService::reportFailure(socketError);
        net->change({"wifi", "ethernet"});  // up to up leaves the server down
        QVERIFY(!ConnectivityService::isOnline());
        net->change({"none"});
        QVERIFY(!ConnectivityService::networkUp());
        net->change({"wifi"});  // the network comes back: the server gets another chance
        QVERIFY(!ConnectivityService::serverDown());
        QVERIFY(ConnectivityService::isOnline());

        // The network drops and returns while the switch is on. The switch hides this, but the
        // changes are still followed, so the app is online as soon as it is released.
        ConnectivityService::setWorkOffline(true);
        net->change({"none"});
        net->change({"ethernet"});
        QVERIFY(!ConnectivityService::isOnline());
        ConnectivityService::setWorkOffline(false);
        QVERIFY(ConnectivityService::isOnline());

        net->change({});  // an empty list is no connection
        QVERIFY(!ConnectivityService::isOnline());
        ConnectivityService::reportSuccess();  // an answer marks the network up
        QVERIFY(ConnectivityService::isOnline());

        // init again: reads the interfaces anew and replaces the subscription.
        auto second = std::make_shared<FakeNetworkStatus>();
        // Set before init(), which reads the interfaces once at the start and does not wait for a
        // signal.
        second->now = {"none"};
        ConnectivityService::init(second);
        QVERIFY(!ConnectivityService::isOnline());
        net->change({"wifi"});  // the old facility is no longer heard
        QVERIFY(!ConnectivityService::isOnline());
        second->broken = true;
        ConnectivityService::init(second);  // unreadable: counts as connected
        QVERIFY(ConnectivityService::isOnline());
    }

    void isNetworkError_data()
    {
        QTest::addColumn<int>("kind");  // 0 NetworkFailure, 1 BackendRefusal, 2 std::runtime_error, 3 AuthFailure, 4 none
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("network");
        QTest::newRow("network failure") << 0 << "Host unreachable" << true;
        QTest::newRow("refusal") << 1 << "permission denied for table items" << false;
        // The class does not settle it alone: a refusal whose text tells of a refused connection
        // counts as a network error.
        QTest::newRow("refusal naming a refused connection") << 1 << "Could not connect: connection refused" << true;
        // A plain runtime_error says nothing by its class, so these cases rest on the text. Letter
        // case must not matter: "Failed" is capital here, and "connection refused" is small above.
        QTest::newRow("text: failed host lookup") << 2 << "Failed host lookup: 'x.supabase.co'" << true;
        QTest::newRow("text: ClientException") << 2 << "ClientException: Connection closed while receiving data" << true;
        QTest::newRow("text: software caused connection abort") << 2 << "Software caused connection abort" << true;
        QTest::newRow("text: operation not permitted") << 2 << "OS Error: Operation not permitted" << true;
        QTest::newRow("plain text") << 2 << "Something else" << false;
        QTest::newRow("auth") << 3 << "Invalid login credentials" << false;
        // A null exception pointer must be accepted and is not a network error.
        QTest::newRow("absent") << 4 << "" << false;
    }

    void isNetworkError()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(bool, network);
        // Stays null for kind 4, which falls to the default branch.
        std::exception_ptr e;
        switch (kind) {
        case 0: e = std::make_exception_ptr(NetworkFailure(text)); break;
        // The status is 503 for both refusals in the table, one expected as a network error and
        // one not, so the status cannot be what decides.
        case 1: e = std::make_exception_ptr(BackendRefusal(503, "PGRST001", text)); break;
        case 2: e = std::make_exception_ptr(std::runtime_error(text.toStdString())); break;
        case 3: e = std::make_exception_ptr(AuthFailure(text, 400, "invalid_credentials")); break;
        default: break;
        }
        QCOMPARE(ConnectivityService::isNetworkError(e), network);
    }

    // ---- wording of backend and sync errors ----

    void wording_data()
    {
        QTest::addColumn<int>("kind");  // 1 BackendRefusal, 2 std::runtime_error, 3 AuthFailure, 5 AppFailure
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("wording");
        // The code alone is enough; the text gives no hint of a missing table.
        QTest::newRow("missing table code") << 1 << "42P01" << "whatever it says" << kSetupMessage;
        QTest::newRow("missing function code") << 1 << "PGRST202" << "Could not find the function" << kSetupMessage;
        QTest::newRow("missing column code") << 1 << "PGRST204" << "Could not find the 'x' column" << kSetupMessage;
        // There is no code here, so the text must show two things: that something does not exist,
        // and that it is one of the app's own names.
        QTest::newRow("our function does not exist") << 5 << "" << "function public.checkout_v1(jsonb) does not exist" << kSetupMessage;
        QTest::newRow("schema cache names our column")
            << 2 << "" << "Could not find the 'client_uuid' column of 'items' in the schema cache" << kSetupMessage;
        // Something is missing, but the name is not the app's own, so the setup message would
        // mislead and the text is kept.
        QTest::newRow("other relation does not exist")
            << 1 << "XX000" << "relation \"public.foo\" does not exist" << "relation \"public.foo\" does not exist";
        // The opposite half: an own name without anything missing must not lead to the setup
        // message either.
        QTest::newRow("our name, but nothing missing") << 5 << "" << "checkout_v1 failed: stock too low" << "checkout_v1 failed: stock too low";
        QTest::newRow("refusal words itself by its message") << 1 << "P0001" << "DEBT_EXCEEDED" << "DEBT_EXCEEDED";
        QTest::newRow("auth message") << 3 << "" << "Invalid login credentials" << "Invalid login credentials";
        QTest::newRow("any other text") << 2 << "" << "disk full" << "disk full";
    }

    void wording()
    {
        QFETCH(int, kind);
        QFETCH(QString, code);
        QFETCH(QString, text);
        QFETCH(QString, wording);
        std::exception_ptr e;
        switch (kind) {
        case 1: e = std::make_exception_ptr(BackendRefusal(400, code, text)); break;
        case 2: e = std::make_exception_ptr(std::runtime_error(text.toStdString())); break;
        case 3: e = std::make_exception_ptr(AuthFailure(text, 400, "invalid_credentials")); break;
        default: e = std::make_exception_ptr(AppFailure(text)); break;
        }
        QCOMPARE(OfflineSetup::readableError(e), wording);
        // The expected answer is derived from the wording: a case counts as a missing schema
        // exactly when the table expects the setup message.
        QCOMPARE(OfflineSetup::isMissingSchema(e), wording == kSetupMessage);
        // Makes UiGuard word errors through OfflineSetup, so the same text must come out by that
        // way too. The hook is static and is emptied again at the end.
        OfflineSetup::install();
        QCOMPARE(UiGuard::word(e), wording);
        UiGuard::setWording({});
    }
};

TOLVANE_TEST_MAIN(TestQueryFacade)
#include "tst_query_facade.moc"
