#include "data/offline_unavailable.h"
#include "ground/build_config.h"
#include "ground/failures.h"
#include "ground/observable.h"
#include "support/test_support.h"
#include "widgets/transient_bar.h"
#include "widgets/ui_guard.h"

#include <QCoroTimer>
#include <QSignalSpy>
#include <QTimer>

class TstCoreHelpers : public QObject {
    Q_OBJECT
private slots:
    void observableNotifiesOnlyOnChange()
    {
        Observable<int> counter(0);
        QSignalSpy spy(&counter, &ObservableBase::changed);
        QList<int> seen;
        counter.listen(this, [&](const int& v) { seen << v; });
        QVERIFY(!counter.set(0));
        QVERIFY(counter.set(3));
        QVERIFY(!counter.set(3));
        QVERIFY(counter.set(4));
        QCOMPARE(spy.count(), 2);
        QCOMPARE(seen, (QList<int>{3, 4}));
        QCOMPARE(counter.value(), 4);
    }

    void failureTexts_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("text");
        QTest::newRow("network") << 0 << "Connection refused";
        QTest::newRow("refusal") << 1 << "duplicate key";
        QTest::newRow("offline") << 2 << "Table \"profiles\" is not available offline";
        QTest::newRow("category") << 3 << "CategoryNeedsInternet";
        QTest::newRow("std") << 4 << "plain";
    }
    void failureTexts()
    {
        QFETCH(int, which);
        QFETCH(QString, text);
        std::exception_ptr error;
        try {
            switch (which) {
            case 0: throw NetworkFailure(QStringLiteral("Connection refused"));
            case 1: throw BackendRefusal(409, QStringLiteral("23505"), QStringLiteral("duplicate key"), QStringLiteral("Key (barcode)=(1)"));
            case 2: throw OfflineUnavailable(QStringLiteral("profiles"));
            case 3: throw CategoryNeedsInternet();
            default: throw std::runtime_error("plain");
            }
        } catch (...) {
            error = std::current_exception();
        }
        QCOMPARE(failureText(error), text);
    }

    void refusalKeepsItsParts()
    {
        const BackendRefusal r(400, QStringLiteral("P0001"), QStringLiteral("DEBT_EXCEEDED"), QStringLiteral("d"), QStringLiteral("h"));
        QCOMPARE(r.status(), 400);
        QCOMPARE(r.code(), QStringLiteral("P0001"));
        QCOMPARE(r.details(), QStringLiteral("d"));
        QCOMPARE(r.hint(), QStringLiteral("h"));
        QCOMPARE(QString::fromUtf8(r.what()), QStringLiteral("DEBT_EXCEEDED"));
    }

    void guardShowsFailureBar()
    {
        QWidget page;
        page.resize(400, 300);
        page.show();
        UiGuard::run(&page, QStringLiteral("Load error: "), [] { throw StateError(QStringLiteral("already ran")); });
        auto* bar = page.findChild<TransientBar*>();
        QVERIFY(bar);
        QCOMPARE(bar->text(), QStringLiteral("Load error: already ran"));
        QCOMPARE(bar->kind(), TransientBar::Kind::Failure);
    }

    void guardCatchesAsyncFailureAndSurvivesClosedPage()
    {
        auto* page = new QWidget;
        page->show();
        bool reached = false;
        UiGuard::launch(page, QStringLiteral("Save error: "), [&]() -> QCoro::Task<> {
            QTimer timer;
            timer.start(10);
            co_await timer;
            reached = true;
            throw NetworkFailure(QStringLiteral("offline"));
        });
        QTRY_VERIFY(reached);
        QTRY_VERIFY(page->findChild<TransientBar*>() != nullptr);
        QCOMPARE(page->findChild<TransientBar*>()->text(), QStringLiteral("Save error: offline"));

        // The page closes while the action is still running: nothing is touched, nothing crashes.
        bool finished = false;
        UiGuard::launch(page, QStringLiteral("x"), [&]() -> QCoro::Task<> {
            QTimer timer;
            timer.start(20);
            co_await timer;
            finished = true;
            throw NetworkFailure(QStringLiteral("late"));
        });
        delete page;
        QTRY_VERIFY(finished);
    }

    void backendAddressFromEnvironment()
    {
        qputenv("TOLVANE_BACKEND_URL", "http://127.0.0.1:5555/");
        qputenv("TOLVANE_BACKEND_KEY", "k1");
        QCOMPARE(BuildConfig::backendUrl(), QStringLiteral("http://127.0.0.1:5555"));
        QCOMPARE(BuildConfig::backendKey(), QStringLiteral("k1"));
        QCOMPARE(BuildConfig::authSessionKey(), QStringLiteral("sb-local-auth-token"));
        qputenv("TOLVANE_BACKEND_URL", "https://abcxyz.supabase.co");
        QCOMPARE(BuildConfig::authSessionKey(), QStringLiteral("sb-abcxyz-auth-token"));
        qunsetenv("TOLVANE_BACKEND_URL");
        qunsetenv("TOLVANE_BACKEND_KEY");
        QCOMPARE(BuildConfig::kReleaseTag, QStringLiteral("tolvane_app@1.0.8+9"));
    }
};

TOLVANE_TEST_MAIN(TstCoreHelpers)
#include "tst_core_helpers.moc"
