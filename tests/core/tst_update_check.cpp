/*
 * Runs the update check against a loopback HTTP server and compares what it reports for good, odd
 * and broken manifests. init() gives each test a new server, points the check at it, and clears
 * the preferences and the pending banner, because that state is reached through static calls and
 * would carry over. The check() table looks at UpdateCheckService alone. The banner test goes on
 * through UpdateBannerService, where a refresh fills the pending value and a dismissal is
 * remembered in the preferences.
 */
#include "core/services/update_check_service.h"
#include "platform/preferences.h"
#include "support/loopback_http_server.h"
#include "support/test_support.h"

#include <QJsonDocument>
#include <QTemporaryDir>

class TstUpdateCheck : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    LoopbackHttpServer* server = nullptr;

    // The path must equal the one init() passes to setManifestUrl(). A test may call this again to
    // change what the next check receives.
    void serveManifest(const QByteArray& body, int status = 200, const QByteArray& type = "application/json")
    {
        server->respond("/tolvane/latest.json", {status, type, body, 0, {}});
    }

private slots:
    void initTestCase()
    {
        UpdateInfo::setTrustedHosts({QStringLiteral("example.com"), QStringLiteral("dl.example.com")});
    }
    void init()
    {
        // The server comes first because the manifest URL is built from its address.
        server = new LoopbackHttpServer(this);
        UpdateCheckService::setManifestUrl(server->url(QStringLiteral("/tolvane/latest.json")));
        useFreshPreferences(dir);
        UpdateBannerService::pending().set(std::nullopt);
    }
    // Deleting a QObject also takes it out of its parent's child list, so the test object does not
    // delete it a second time.
    void cleanup() { delete server; }

    void check_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("build");
        QTest::addColumn<QString>("url");
        const int upToDate = int(UpdateCheckStatus::upToDate), available = int(UpdateCheckStatus::available),
                  unavailable = int(UpdateCheckStatus::unavailable);
        // The table rests on build 10 being newer than the running one and build 9 being current.
        QTest::newRow("newer, trusted") << QByteArray("{\"windows_version\":\"1.0.9\",\"windows_build\":10,\"windows_url\":\"https://dl.example.com/t.exe\"}")
                                       << 200 << available << 10 << "https://dl.example.com/t.exe";
        // A refused URL empties the url field but does not hide the update: status and build stay
        // as in the first row.
        QTest::newRow("untrusted host") << QByteArray("{\"windows_version\":\"1.0.9\",\"windows_build\":10,\"windows_url\":\"https://evil.example.net/t.exe\"}")
                                        << 200 << available << 10 << "";
        QTest::newRow("explicit port") << QByteArray("{\"windows_version\":\"1.0.9\",\"windows_build\":10,\"windows_url\":\"https://dl.example.com:8443/t.exe\"}")
                                       << 200 << available << 10 << "";
        QTest::newRow("plain http") << QByteArray("{\"windows_version\":\"1.0.9\",\"windows_build\":10,\"windows_url\":\"http://dl.example.com/t.exe\"}")
                                    << 200 << available << 10 << "";
        // Without windows_ keys the plain ones are read. 12.7 is cut to 12, not rounded to 13.
        QTest::newRow("fallback keys") << QByteArray("{\"version\":\" 1.1.0 \",\"build\":12.7}") << 200 << available << 12 << "";
        QTest::newRow("same build") << QByteArray("{\"windows_version\":\"1.0.8\",\"windows_build\":9}") << 200 << upToDate << 0 << "";
        QTest::newRow("build 0") << QByteArray("{\"windows_version\":\"1.0.9\",\"windows_build\":0}") << 200 << unavailable << 0 << "";
        QTest::newRow("blank version") << QByteArray("{\"windows_version\":\"  \",\"windows_build\":10}") << 200 << unavailable << 0 << "";
        QTest::newRow("build as text") << QByteArray("{\"windows_version\":\"1.0.9\",\"windows_build\":\"10\"}") << 200 << unavailable << 0 << "";
        // A windows_ key of the wrong type spoils the manifest, although a valid plain key stands
        // beside it.
        QTest::newRow("version as number") << QByteArray("{\"windows_version\":109,\"version\":\"1.0.9\",\"windows_build\":10}") << 200 << unavailable << 0 << "";
        QTest::newRow("notes as list") << QByteArray("{\"windows_version\":\"1.0.9\",\"windows_build\":10,\"notes_en\":[\"x\"]}") << 200 << unavailable << 0 << "";
        // A null key counts as absent, unlike one of the wrong type, so build 11 is taken from the
        // plain key.
        QTest::newRow("null windows build") << QByteArray("{\"version\":\"1.1.0\",\"windows_build\":null,\"build\":11}") << 200 << available << 11 << "";
        QTest::newRow("null url") << QByteArray("{\"windows_version\":\"1.0.9\",\"windows_build\":10,\"windows_url\":null}") << 200 << available << 10 << "";
        // The body alone would be an available update, so the status code decides here.
        QTest::newRow("not found") << QByteArray("{\"windows_version\":\"1.0.9\",\"windows_build\":10}") << 404 << unavailable << 0 << "";
        QTest::newRow("html page") << QByteArray("<html>hi</html>") << 200 << unavailable << 0 << "";
        // The byte FF cannot occur in UTF-8.
        QTest::newRow("bad utf-8") << QByteArray("{\"windows_version\":\"1.0.9\xff\",\"windows_build\":10}") << 200 << unavailable << 0 << "";
    }
    void check()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(int, expected);
        QFETCH(int, build);
        QFETCH(QString, url);
        serveManifest(body, status);
        const UpdateCheck result = runTask(UpdateCheckService::check());
        QCOMPARE(int(result.status), expected);
        // Info is present exactly when an update is available. The 0 and empty URL in the other
        // rows are therefore not compared.
        QCOMPARE(result.info.has_value(), expected == int(UpdateCheckStatus::available));
        if (result.info) {
            QCOMPARE(result.info->build, build);
            QCOMPARE(result.info->url, url);
        }
    }

    void unreachableServerIsUnavailable()
    {
        // Replaces the URL from init(), which sets it anew before the next test.
        UpdateCheckService::setManifestUrl(QStringLiteral("http://127.0.0.1:1/latest.json"));
        QCOMPARE(int(runTask(UpdateCheckService::check()).status), int(UpdateCheckStatus::unavailable));
    }

    void notes()
    {
        // Blank Burmese notes count as missing, so the English ones are used, trimmed from " Fixes
        // " to "Fixes".
        const UpdateInfo onlyEnglish = UpdateInfo::fromManifest(QJsonDocument::fromJson("{\"notes_en\":\" Fixes \",\"notes_my\":\" \"}").object());
        QCOMPARE(onlyEnglish.notesFor(QStringLiteral("my")).value_or(QString()), QStringLiteral("Fixes"));
        const UpdateInfo both = UpdateInfo::fromManifest(QJsonDocument::fromJson("{\"notes_en\":\"Fixes\",\"notes_my\":\"ပြင်ဆင်မှုများ\"}").object());
        QCOMPARE(both.notesFor(QStringLiteral("my")).value_or(QString()), QStringLiteral("ပြင်ဆင်မှုများ"));
        QCOMPARE(both.notesFor(QStringLiteral("en")).value_or(QString()), QStringLiteral("Fixes"));
    }

    void dismissedBuildIsNotOfferedAgain()
    {
        serveManifest("{\"windows_version\":\"1.0.9\",\"windows_build\":10}");
        runTask(UpdateBannerService::refresh());
        QVERIFY(UpdateBannerService::pending().value().has_value());
        runTask(UpdateBannerService::dismiss(*UpdateBannerService::pending().value()));
        QVERIFY(!UpdateBannerService::pending().value().has_value());
        QCOMPARE(Preferences::store().value(QStringLiteral("update_banner_dismissed_build")).toInt(), 10);

        // The manifest still offers build 10, which equals the stored dismissed build, so nothing
        // becomes pending.
        runTask(UpdateBannerService::refresh());
        QVERIFY(!UpdateBannerService::pending().value().has_value());

        // A dismissal covers one build: 11 is offered although 10 was turned down.
        serveManifest("{\"windows_version\":\"1.0.10\",\"windows_build\":11}");
        runTask(UpdateBannerService::refresh());
        QVERIFY(UpdateBannerService::pending().value().has_value());
        QCOMPARE(UpdateBannerService::pending().value()->build, 11);
    }
};

TOLVANE_TEST_MAIN(TstUpdateCheck)
#include "tst_update_check.moc"
