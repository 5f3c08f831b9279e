// Pages closed while their work still runs: a first load the backend answers late, a theme switch
// or a language switch under way, an expense being saved, a sale being written. Nothing may reach
// a page once it is going (the sanitizer build, scripts/test --sanitize, reports any such access),
// and the next page of the same kind opens and loads as usual.

#include "support/test_support.h"

#include "core/theme/app_theme.h"
#include "core/theme/app_theme_settings.h"
#include "core/theme/theme_animator.h"
#include "data/db.h"
#include "data/local_query.h"
#include "features/customers/credit_page.h"
#include "features/customers/customers_page.h"
#include "features/expense/expense_dialog.h"
#include "features/expense/expense_page.h"
#include "features/sale/stock_out_page.h"
#include "l10n/app_language.h"
#include "platform/backend/auth_client.h"
#include "platform/backend/auth_session.h"
#include "platform/secure/memory_secure_store.h"
#include "support/offline_writes_bed.h"
#include "support/page_driving.h"
#include "widgets/busy_button.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

struct TornPage {
    std::function<QWidget*()> make;
    const char* loaded;  // the signal that ends its first load
};

TornPage tornPage(const QString& kind)
{
    if (kind == u"expense")
        return {[] { return new ExpensePage; }, SIGNAL(loadFinished())};
    if (kind == u"sale")
        return {[] { return new StockOutPage; }, SIGNAL(initialLoadFinished())};
    if (kind == u"customers")
        return {[] { return new CustomersPage; }, SIGNAL(loadFinished())};
    return {[] { return new CreditPage; }, SIGNAL(loadFinished())};
}

}  // namespace

class TstPageTeardown : public QObject {
    Q_OBJECT
    OfflineWritesBed bed;
    QTemporaryDir m_prefs;
    MemorySecureStore m_sessions;
    std::unique_ptr<AuthClient> m_auth;
    ThemeAnimator* m_animator = nullptr;
    std::unique_ptr<QWidget> m_shell;

    // Every backend answer comes late from now on.
    void slowBackend(int delayMs)
    {
        DevBackend::Fault slow;
        slow.delayMs = delayMs;
        slow.count = 100000;
        bed.backend().injectFault(QStringLiteral("/rest/v1/"), slow);
    }

    // The page in the window of the app's shell (an active one, so that the focus moves as it
    // does for a person at the keyboard); its dialogs open over that window and outlive it.
    QWidget* shownInShell(QWidget* page)
    {
        m_shell = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_shell.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        m_shell = PageDriving::shown(std::move(m_shell), QSize(1366, 768));
        m_shell->activateWindow();
        if (!QTest::qWaitForWindowActive(m_shell.get()))
            qWarning("shell not active");
        return page;
    }

    QPointer<QWidget> loadedPage(const TornPage& kind)
    {
        QWidget* made = kind.make();
        QSignalSpy loaded(made, kind.loaded);
        QPointer<QWidget> page = shownInShell(made);
        [&] { QVERIFY(loaded.count() > 0 || loaded.wait(20000)); }();
        return page;
    }

    // Starts a write the page awaits: an expense saved from its dialog, or a sale of one item.
    static void startWrite(QWidget* page)
    {
        if (auto* expenses = qobject_cast<ExpensePage*>(page)) {
            ExpenseDialog* dialog = expenses->openExpenseDialog();
            QVERIFY(dialog);
            PageDriving::typeText(dialog->titleEdit(), QStringLiteral("Diesel"));
            PageDriving::typeText(dialog->amountEdit(), QStringLiteral("1500"));
            QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
            QVERIFY(dialog->isSaving());
        } else if (auto* sale = qobject_cast<StockOutPage*>(page)) {
            sale->searchBox()->setFocus();
            QTest::keyClicks(sale->searchBox(), QStringLiteral("8850001"));
            QTest::keyClick(sale->searchBox(), Qt::Key_Return);
            auto* checkout = sale->findChild<QPushButton*>(QStringLiteral("checkout"));
            QVERIFY(checkout);
            QTRY_VERIFY(checkout->isEnabled());
            checkout->click();
        }
    }

private slots:
    void initTestCase()
    {
        useFreshPreferences(m_prefs);
        QVERIFY(bed.start());
        Db::setLocalRunner(localQueryRunner());
        m_auth = std::make_unique<AuthClient>(BackendClient::shared(), &m_sessions, QStringLiteral("sb-test-auth-token"));
        m_auth->setAutoRefresh(false);
        AuthClient::setShared(m_auth.get());
        bed.freshShop();
        runTask(m_auth->adoptSession(*AuthSession::fromJson(bed.backend().sessionFor(bed.userId())), AuthEvent::SignedIn));
        bed.backend().insertRows(bed.shopId(), QStringLiteral("items"),
                                 QJsonArray{QJsonObject{{"id", bed.itemId(1)}, {"name_mm", "Tea"}, {"barcode", "8850001"},
                                                        {"sale_price", 500}, {"category", "Drinks"}}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("stock_movements"),
                                 QJsonArray{QJsonObject{{"item_id", bed.itemId(1)}, {"direction", "IN"}, {"qty", 50},
                                                        {"reason", "PURCHASE"}}});
        appThemeNotifier().set(AppThemeSettings::lightDefault());
        m_animator = new ThemeAnimator(*qApp, this);
        m_animator->start();
    }
    void init()
    {
        PageDriving::setLanguage(QStringLiteral("en"));
        appThemeNotifier().set(AppThemeSettings::lightDefault());
        QTRY_VERIFY(!m_animator->isRunning());
        OfflineWritesBed::goOnline();
        bed.backend().clearFaults();
    }
    void cleanup() { m_shell.reset(); }
    void cleanupTestCase() { AuthClient::setShared(nullptr); }

    void closedMidWay_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("moment");
        for (const char* kind : {"expense", "sale", "customers", "credit"}) {
            for (const char* moment : {"loading", "theme switch", "language switch"})
                QTest::addRow("%s, %s", kind, moment) << QString::fromLatin1(kind) << QString::fromLatin1(moment);
        }
        QTest::newRow("expense, saving") << QStringLiteral("expense") << QStringLiteral("writing");
        QTest::newRow("sale, writing") << QStringLiteral("sale") << QStringLiteral("writing");
    }
    void closedMidWay()
    {
        QFETCH(QString, kind);
        QFETCH(QString, moment);
        const TornPage torn = tornPage(kind);
        QPointer<QWidget> page;
        QObject closer;
        if (moment == u"writing") {
            page = loadedPage(torn);
            QVERIFY(page);
            slowBackend(400);
            startWrite(page.get());
            if (QTest::currentTestFailed())
                return;
            QTest::qWait(50);
            delete page.data();
        } else {
            // The page goes from inside the switch, before its own listeners have heard of it.
            if (moment == u"theme switch")
                connect(&appThemeNotifier(), &ObservableBase::changed, &closer, [&page] { delete page.data(); });
            else if (moment == u"language switch")
                connect(&appLanguageNotifier(), &ObservableBase::changed, &closer, [&page] { delete page.data(); });
            slowBackend(300);
            page = shownInShell(torn.make());
            QTest::qWait(50);
            if (moment == u"theme switch")
                appThemeNotifier().set(AppThemeSettings::darkDefault());
            else if (moment == u"language switch")
                PageDriving::setLanguage(QStringLiteral("my"));
            else
                delete page.data();
            QVERIFY(!page);
        }
        // The late answers arrive after the page has gone.
        QTest::qWait(1200);
        bed.backend().clearFaults();
        QTRY_VERIFY(!m_animator->isRunning());

        // Whatever the page left open over the window has closed.
        QTRY_VERIFY(!PageDriving::openOverlay(m_shell.get()));
        QPointer<QWidget> next = loadedPage(torn);
        QVERIFY(next);
        QVERIFY(next->isVisible());
    }
};

QTEST_MAIN(TstPageTeardown)
#include "tst_page_teardown.moc"
