#include "core/services/diagnostics_service.h"
#include "core/services/error_reporting.h"
#include "ground/build_config.h"
#include "ground/failures.h"
#include "platform/sentry_client.h"
#include "support/test_support.h"
#include "widgets/ui_guard.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimeZone>

#include <stdexcept>

namespace {
// A tiny stand-in for the report service on 127.0.0.1: it records every HTTP request and
// answers each with the chosen status, or drops connections unanswered while told to.
class Receiver : public QObject {
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers;  // lower-case names
        QByteArray body;
    };

    Receiver()
    {
        QVERIFY(m_server.listen(QHostAddress::LocalHost, 0));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                ++connections;
                if (dropConnections) {
                    socket->abort();
                    socket->deleteLater();
                    continue;
                }
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            }
        });
    }

    QString dsn(const QString& key = QStringLiteral("pubkey"), const QString& project = QStringLiteral("42")) const
    {
        return QStringLiteral("http://%1@127.0.0.1:%2/%3").arg(key).arg(m_server.serverPort()).arg(project);
    }

    QList<Request> requests;
    int connections = 0;
    bool dropConnections = false;
    int status = 200;

private:
    void read(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        for (;;) {
            const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            Request r;
            const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
            const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
            r.method = start.value(0);
            r.path = start.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            const qsizetype length = r.headers.value("content-length").toLongLong();
            if (buffer.size() < headEnd + 4 + length)
                return;
            r.body = buffer.mid(headEnd + 4, length);
            buffer.remove(0, headEnd + 4 + length);
            requests << r;
            const QByteArray body = "{}";
            socket->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\n\r\n" + body);
        }
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

struct Envelope {
    QJsonObject header;
    QJsonObject itemHeader;
    QByteArray payloadBytes;
    QJsonObject event;
};

// Reads "header\nitem header\npayload\n" and checks that the parts agree.
Envelope readEnvelope(const QByteArray& body)
{
    Envelope e;
    const QList<QByteArray> parts = body.split('\n');
    if (parts.size() != 4 || !parts[3].isEmpty())
        return e;
    e.header = QJsonDocument::fromJson(parts[0]).object();
    e.itemHeader = QJsonDocument::fromJson(parts[1]).object();
    e.payloadBytes = parts[2];
    e.event = QJsonDocument::fromJson(parts[2]).object();
    return e;
}

std::exception_ptr errorOf(const std::function<void()>& thrower)
{
    try {
        thrower();
    } catch (...) {
        return std::current_exception();
    }
    return {};
}

QJsonArray breadcrumbsOf(const QJsonObject& event) { return event[QStringLiteral("breadcrumbs")][QStringLiteral("values")].toArray(); }
}  // namespace

class TstErrorReporting : public QObject {
    Q_OBJECT
private slots:
    // Runs first: nothing is started yet.
    void operationsDoNothingBeforeStart()
    {
        QVERIFY(!ErrorReporting::isEnabled());
        QVERIFY(!ErrorReporting::client());
        ErrorReporting::breadcrumb(QStringLiteral("sync completed"), QStringLiteral("sync"), {{QStringLiteral("count"), 1}});
        ErrorReporting::setShop(QStringLiteral("shop-1"));
        runTask(ErrorReporting::capture(errorOf([] { throw StateError(QStringLiteral("x")); }), {}, QStringLiteral("sync.cycle")));
        QVERIFY(!runTask(ErrorReporting::sendTestEvent()));
        QVERIFY(!ErrorReporting::client());
    }

    void scrubbing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<QJsonObject>("keptData");

        const QJsonObject checkout{{"kind", "checkout"}, {"user", "x"}, {"count", 3}};
        const QJsonObject checkoutKept{{"kind", "checkout"}, {"count", 3}};
        const QJsonObject allKeys{{"kind", "k"},      {"table", "items"}, {"status", 502}, {"count", 1},
                                  {"attempts", 2},    {"phase", "push"},  {"code", "23505"}, {"online", false},
                                  {"path", "/rest"}, {"content-type", "text/html"}, {"cf-mitigated", "challenge"}, {"email", "a@b.co"}};
        QJsonObject allKept = allKeys;
        for (const char* key : {"path", "content-type", "cf-mitigated", "email"})
            allKept.remove(QLatin1String(key));

        QTest::newRow("key detail, its digits never reach the number rule")
            << "duplicate key value violates unique constraint \"customers_phone_key\" Key (phone)=(09 777 123 456) already exists."
            << "duplicate key value violates unique constraint \"customers_phone_key\" Key (phone)=(…) already exists."
            << checkout << checkoutKept;
        QTest::newRow("key detail over two columns")
            << "Key (shop_id, barcode)=(a1, 8850123456789) is duplicated" << "Key (shop_id, barcode)=(…) is duplicated"
            << allKeys << allKept;
        QTest::newRow("e-mail") << "signed in as ko.aung+shop@mail.example.com today" << "signed in as [email] today"
                                << checkout << checkoutKept;
        QTest::newRow("plus, spaces and hyphens") << "call +95 9 123-456-789 now" << "call [number] now" << QJsonObject() << QJsonObject();
        QTest::newRow("six ascii digits") << "receipt 123456" << "receipt [number]" << QJsonObject() << QJsonObject();
        QTest::newRow("myanmar digits") << "ဖုန်း ၀၉၇၇၇၁၂၃၄၅" << "ဖုန်း [number]" << QJsonObject() << QJsonObject();
        QTest::newRow("myanmar digits, spaced and mixed") << "၀၉ ၇၇၇-123 ၄၅၆ ok" << "[number] ok" << QJsonObject() << QJsonObject();
        QTest::newRow("no-break space and tab split a run") << "09\u00A0777\t123" << "[number]" << QJsonObject() << QJsonObject();
        QTest::newRow("five digits stay") << "receipt 12345, +9512" << "receipt 12345, +9512" << QJsonObject() << QJsonObject();
        QTest::newRow("two separators break a run") << "123  456 and 12--3456" << "123  456 and 12--3456" << QJsonObject() << QJsonObject();
        QTest::newRow("short numbers untouched") << "3 items, 2 packs, 4500 kyat" << "3 items, 2 packs, 4500 kyat"
                                                 << QJsonObject() << QJsonObject();
        QTest::newRow("access token")
            << "JWT eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIiwiZXhwIjoxNzAwMDAwMDAwfQ.dBjftJeZ4CVPmB92K27uhbUJU1p1r_wW1gFWFOEjXk rejected"
            << "JWT [token] rejected" << QJsonObject() << QJsonObject();
        QTest::newRow("refresh token and key in base64")
            << "refresh_token=Xk9dQ2vLr7TmPz3WbYc8NfHs1JgKuA5e failed, key c2VjcmV0LWtleS1Gb3ItVGVzdGluZzEyMzQ1Ng=="
            << "refresh_token=[secret] failed, key [secret]" << QJsonObject() << QJsonObject();
        QTest::newRow("hex verifier")
            << "verifier 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08 lost"
            << "verifier [secret] lost" << QJsonObject() << QJsonObject();
        QTest::newRow("ids, names and hosts stay")
            << "shop 3f2a9c4e-1b7d-4e8a-9c0f-2d5b6a7e8f90 record_supplier_credit_txn_v3 at tolvane-backend.example.com"
            << "shop 3f2a9c4e-1b7d-4e8a-9c0f-2d5b6a7e8f90 record_supplier_credit_txn_v3 at tolvane-backend.example.com"
            << QJsonObject() << QJsonObject();
        QTest::newRow("all rules in one text") << "Key (email)=(a@b.co) for mg@x.org tel 0912345678"
                                               << "Key (email)=(…) for [email] tel [number]" << QJsonObject() << QJsonObject();
    }
    void scrubbing()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(QJsonObject, data);
        QFETCH(QJsonObject, keptData);

        QCOMPARE(ErrorReporting::redact(text), expected);

        QJsonObject crumb{{"message", text}, {"category", "sync"}};
        if (!data.isEmpty())
            crumb.insert("data", data);
        const QJsonObject event{
            {"exception", QJsonObject{{"values", QJsonArray{QJsonObject{{"type", "BackendRefusal"}, {"value", text}}}}}},
            {"message", QJsonObject{{"formatted", text}}},
            {"breadcrumbs", QJsonObject{{"values", QJsonArray{crumb}}}},
        };
        const QJsonObject scrubbed = ErrorReporting::scrub(event);
        QCOMPARE(scrubbed["exception"]["values"][0]["value"].toString(), expected);
        QCOMPARE(scrubbed["exception"]["values"][0]["type"].toString(), QStringLiteral("BackendRefusal"));
        QCOMPARE(scrubbed["message"]["formatted"].toString(), expected);
        const QJsonObject scrubbedCrumb = breadcrumbsOf(scrubbed).at(0).toObject();
        QCOMPARE(scrubbedCrumb["message"].toString(), expected);
        QCOMPARE(scrubbedCrumb["category"].toString(), QStringLiteral("sync"));
        QCOMPARE(scrubbedCrumb["data"].toObject(), keptData);
    }

    void dsnParsing_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<QString>("envelopeUrl");
        QTest::newRow("hosted") << "https://abc123@o1.ingest.sentry.io/4507" << "https://o1.ingest.sentry.io/api/4507/envelope/";
        QTest::newRow("path prefix and port") << "https://k@reports.example.com:8443/sub/9" << "https://reports.example.com:8443/sub/api/9/envelope/";
        QTest::newRow("plain http on loopback") << "http://k@127.0.0.1:9000/1" << "http://127.0.0.1:9000/api/1/envelope/";
        QTest::newRow("plain http elsewhere") << "http://k@reports.example.com/1" << "";
        QTest::newRow("no key") << "https://o1.ingest.sentry.io/4507" << "";
        QTest::newRow("no project") << "https://k@o1.ingest.sentry.io/" << "";
        QTest::newRow("empty") << "" << "";
    }
    void dsnParsing()
    {
        QFETCH(QString, dsn);
        QFETCH(QString, envelopeUrl);
        const SentryDsn parsed = SentryDsn::parse(dsn);
        QCOMPARE(parsed.isValid(), !envelopeUrl.isEmpty());
        if (parsed.isValid())
            QCOMPARE(parsed.envelopeUrl().toString(), envelopeUrl);
    }

    // What happens to a queued event after each kind of answer.
    void deliveryOutcome_data()
    {
        QTest::addColumn<int>("status");  // 0: the connection drops unanswered
        QTest::addColumn<bool>("keptForRetry");
        QTest::newRow("accepted") << 200 << false;
        QTest::newRow("network failure") << 0 << true;
        QTest::newRow("service unavailable") << 503 << true;
        QTest::newRow("rate limited") << 429 << true;
        QTest::newRow("refused for good") << 400 << false;
    }
    void deliveryOutcome()
    {
        QFETCH(int, status);
        QFETCH(bool, keptForRetry);
        Receiver receiver;
        receiver.status = status;
        receiver.dropConnections = status == 0;
        SentryClient client({receiver.dsn(), QStringLiteral("r"), QStringLiteral("e"), 100, 100, {}});
        client.setRetryDelays(std::chrono::milliseconds(20), std::chrono::milliseconds(40));
        QSignalSpy finished(&client, &SentryClient::deliveryFinished);

        const QString id = client.captureMessage(QStringLiteral("m"), QStringLiteral("info"), {});
        QTRY_VERIFY(finished.count() >= 1);
        QCOMPARE(finished.at(0).at(0).toString(), id);
        QCOMPARE(finished.at(0).at(1).toBool(), status == 200);
        QCOMPARE(client.pendingCount(), keptForRetry ? 1 : 0);

        if (keptForRetry) {
            // Sent again after the pause once the service takes it.
            receiver.dropConnections = false;
            receiver.status = 200;
            QTRY_COMPARE(client.pendingCount(), 0);
            QCOMPARE(finished.last().at(1).toBool(), true);
            QCOMPARE(readEnvelope(receiver.requests.last().body).event["event_id"].toString(), id);
        }
    }

    void queueKeepsAtMostOneHundred()
    {
        Receiver receiver;
        receiver.dropConnections = true;
        SentryClient client({receiver.dsn(), QStringLiteral("r"), QStringLiteral("e"), 100, 100, {}});
        client.setRetryDelays(std::chrono::milliseconds(10), std::chrono::milliseconds(20));
        QSignalSpy finished(&client, &SentryClient::deliveryFinished);

        QStringList taken;
        for (int i = 0; i < 150; ++i) {
            const QString id = client.captureMessage(QStringLiteral("event %1").arg(i), QStringLiteral("error"), {});
            if (id != SentryClient::kEmptyEventId)
                taken << id;
        }
        QCOMPARE(taken.size(), 100);
        QTRY_VERIFY(finished.count() >= 3);  // several failed attempts, nothing lost or added
        QCOMPARE(client.pendingCount(), 100);
        QCOMPARE(client.captureMessage(QStringLiteral("one more"), QStringLiteral("error"), {}), SentryClient::kEmptyEventId);

        receiver.dropConnections = false;
        // A real event loop (QTRY's polling sleeps between turns and would make this slow).
        while (client.pendingCount() > 0 && finished.wait(5000)) {
        }
        QCOMPARE(client.pendingCount(), 0);
        QStringList sent;
        for (const Receiver::Request& r : receiver.requests)
            sent << readEnvelope(r.body).event["event_id"].toString();
        QCOMPARE(sent, taken);  // in the order they were captured
    }

    void noEndpointSendsNothing()
    {
        Receiver receiver;
        ErrorReporting::start(QString());
        QVERIFY(ErrorReporting::isEnabled());
        QVERIFY(ErrorReporting::client());
        QVERIFY(!ErrorReporting::client()->hasEndpoint());
        ErrorReporting::breadcrumb(QStringLiteral("sync completed"), QStringLiteral("sync"), {{QStringLiteral("count"), 2}});
        runTask(ErrorReporting::capture(errorOf([] { throw NetworkFailure(QStringLiteral("down")); }), {}, QStringLiteral("sync.cycle")));
        UiGuard::report(QStringLiteral("ui.action"), errorOf([] { throw std::runtime_error("boom"); }));
        QVERIFY(!runTask(ErrorReporting::sendTestEvent()));
        QCOMPARE(ErrorReporting::client()->pendingCount(), 0);
        QTest::qWait(50);
        QCOMPARE(receiver.connections, 0);
    }

    void reportsReachTheServiceScrubbed()
    {
        Receiver receiver;
        ErrorReporting::start(receiver.dsn(QStringLiteral("pubkey"), QStringLiteral("42")));
        QVERIFY(ErrorReporting::client()->hasEndpoint());
        ErrorReporting::setShop(QStringLiteral("shop-7f1c"));
        ErrorReporting::breadcrumb(QStringLiteral("signed in as ko@example.com"), QStringLiteral("auth"),
                                   {{"kind", "checkout"}, {"user", "x"}, {"count", 3}});
        ErrorReporting::breadcrumb(QStringLiteral("edge answered in place of the server"), QStringLiteral("http"),
                                   {{"status", 403}, {"path", "/rest/v1/items"}, {"content-type", "text/html"}});
        runTask(ErrorReporting::capture(
            errorOf([] {
                throw BackendRefusal(409, QStringLiteral("23505"), QStringLiteral("duplicate key value violates unique constraint"),
                                     QStringLiteral("Key (phone)=(09 777 123 456) already exists."));
            }),
            QStringLiteral("#0 SyncEngine::push\n#1 SyncEngine::cycle"), QStringLiteral("sync.cycle")));
        QTRY_COMPARE(receiver.requests.size(), 1);

        const Receiver::Request& request = receiver.requests.at(0);
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/api/42/envelope/"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/x-sentry-envelope"));
        const QByteArray auth = request.headers.value("x-sentry-auth");
        QVERIFY2(auth.startsWith("Sentry sentry_version=7,") && auth.contains("sentry_key=pubkey"), auth.constData());

        const Envelope envelope = readEnvelope(request.body);
        const QJsonObject& event = envelope.event;
        QVERIFY2(!event.isEmpty(), request.body.constData());
        QCOMPARE(envelope.header["event_id"].toString(), event["event_id"].toString());
        QCOMPARE(event["event_id"].toString().size(), 32);
        QCOMPARE(envelope.itemHeader["type"].toString(), QStringLiteral("event"));
        QCOMPARE(envelope.itemHeader["length"].toInt(), envelope.payloadBytes.size());
        QCOMPARE(event["release"].toString(), QStringLiteral("tolvane_app@1.0.8+9"));
        QCOMPARE(event["environment"].toString(), QStringLiteral("windows"));
        QCOMPARE(event["user"].toObject(), (QJsonObject{{"id", "shop-7f1c"}}));
        QCOMPARE(event["tags"]["site"].toString(), QStringLiteral("sync.cycle"));
        QVERIFY(!event.contains("server_name"));

        const QJsonObject exception = event["exception"]["values"][0].toObject();
        QCOMPARE(exception["type"].toString(), QStringLiteral("BackendRefusal"));
        QCOMPARE(exception["value"].toString(),
                 QStringLiteral("duplicate key value violates unique constraint (status: 409, code: 23505, details: Key (phone)=(…) already exists.)"));
        QCOMPARE(exception["stacktrace"]["frames"].toArray().last()["function"].toString(), QStringLiteral("#0 SyncEngine::push"));

        // The last two breadcrumbs are this test's (the client keeps earlier ones too).
        const QJsonArray crumbs = breadcrumbsOf(event);
        QVERIFY(crumbs.size() >= 2);
        const QJsonObject signedIn = crumbs[crumbs.size() - 2].toObject();
        QCOMPARE(signedIn["message"].toString(), QStringLiteral("signed in as [email]"));
        QCOMPARE(signedIn["data"].toObject(), (QJsonObject{{"kind", "checkout"}, {"count", 3}}));
        QCOMPARE(signedIn["level"].toString(), QStringLiteral("info"));
        QCOMPARE(crumbs.last()["data"].toObject(), (QJsonObject{{"status", 403}}));

        // The screens' unexpected failures arrive through the guard.
        UiGuard::report(QStringLiteral("ui.action"), errorOf([] { throw std::runtime_error("boom"); }));
        QTRY_COMPARE(receiver.requests.size(), 2);
        const QJsonObject guarded = readEnvelope(receiver.requests.at(1).body).event;
        QCOMPARE(guarded["tags"]["site"].toString(), QStringLiteral("ui.action"));
        QCOMPARE(guarded["exception"]["values"][0]["value"].toString(), QStringLiteral("boom"));

        // The test report, after the shop is gone: no user at all.
        ErrorReporting::setShop(QString());
        QVERIFY(runTask(ErrorReporting::sendTestEvent()));
        const QJsonObject test = readEnvelope(receiver.requests.last().body).event;
        QCOMPARE(test["message"]["formatted"].toString(), QStringLiteral("Test report from Tolvane"));
        QCOMPARE(test["tags"]["site"].toString(), QStringLiteral("diagnostics.testEvent"));
        QVERIFY(!test.contains("user"));

        // A service that refuses the report: the test answers false.
        receiver.status = 401;
        QVERIFY(!runTask(ErrorReporting::sendTestEvent()));
    }

    void diagnosticsText_data()
    {
        QTest::addColumn<QString>("shopId");
        QTest::addColumn<int>("userMode");  // 0 none, 1 with e-mail, 2 without e-mail, 3 reading fails
        QTest::addColumn<QDateTime>("lastSync");
        QTest::addColumn<int>("backupMode");  // 0 none, 1 recorded, 2 reading fails
        QTest::addColumn<QStringList>("expected");  // lines 5, 6, 10, 11

        const QDateTime yangonSync(QDate(2026, 9, 27), QTime(14, 45, 30, 789), QTimeZone(6 * 3600 + 1800));
        QTest::newRow("signed in, synced, backed up")
            << "shop-1" << 1 << yangonSync << 1
            << QStringList{"Shop: Shwe Store [shop-1]", "User: ko@example.com [u-1]", "Last sync: 2026-09-27T08:15:30Z",
                           "Last backup: 2026-09-26T17:00:00Z"};
        QTest::newRow("no user, before any sync") << "" << 0 << QDateTime() << 0
                                                  << QStringList{"Shop: Shwe Store", "User: -", "Last sync: never", "Last backup: never"};
        QTest::newRow("user without e-mail") << "shop-1" << 2 << QDateTime() << 0
                                             << QStringList{"Shop: Shwe Store [shop-1]", "User: - [u-1]", "Last sync: never", "Last backup: never"};
        QTest::newRow("reading user and backup fails") << "shop-1" << 3 << yangonSync << 2
                                                       << QStringList{"Shop: Shwe Store [shop-1]", "User: -",
                                                                      "Last sync: 2026-09-27T08:15:30Z", "Last backup: never"};
    }
    void diagnosticsText()
    {
        QFETCH(QString, shopId);
        QFETCH(int, userMode);
        QFETCH(QDateTime, lastSync);
        QFETCH(int, backupMode);
        QFETCH(QStringList, expected);

        DiagnosticsService::Sources s;
        s.shopName = [] { return QStringLiteral("Shwe Store"); };
        s.shopId = [shopId] { return shopId; };
        s.currentUser = [userMode]() -> std::optional<DiagnosticsService::User> {
            switch (userMode) {
            case 1: return DiagnosticsService::User{QStringLiteral("u-1"), QStringLiteral("ko@example.com")};
            case 2: return DiagnosticsService::User{QStringLiteral("u-1"), QString()};
            case 3: throw AuthFailure(QStringLiteral("session lost"));
            default: return std::nullopt;
            }
        };
        s.online = [] { return false; };
        s.pendingWrites = [] { return 3; };
        s.failedWrites = [] { return 1; };
        s.lastSync = [lastSync] { return lastSync; };
        s.lastBackup = [backupMode]() -> QCoro::Task<QDateTime> {
            if (backupMode == 2)
                throw StateError(QStringLiteral("preferences unreadable"));
            co_return backupMode == 1 ? QDateTime(QDate(2026, 9, 26), QTime(17, 0), QTimeZone::utc()) : QDateTime();
        };
        s.osVersion = [] { return QStringLiteral("Windows 10 Version 22H2"); };
        s.localeName = [] { return QStringLiteral("my_MM"); };
        s.now = [] { return QDateTime(QDate(2026, 9, 27), QTime(8, 20, 0, 5), QTimeZone::utc()); };
        DiagnosticsService::setSources(s);

        const QString text = runTask(DiagnosticsService::build());
        QCOMPARE(text.split(QLatin1Char('\n')),
                 (QStringList{"App: Tolvane 1.0.8+9 (Windows)", "Package: " + BuildConfig::applicationId(),
                              "Device: windows Windows 10 Version 22H2", "Locale: my_MM", expected[0], expected[1], "Online: false",
                              "Pending writes: 3", "Failed writes: 1", expected[2], expected[3], "Generated: 2026-09-27T08:20:00Z"}));
        QVERIFY(!text.endsWith(QLatin1Char('\n')));
    }
};

TOLVANE_TEST_MAIN(TstErrorReporting)
#include "tst_error_reporting.moc"
