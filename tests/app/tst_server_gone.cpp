// The stand-in backend stopped while a member is signed in: the next request marks the server
// unreachable at once (the offline banner shows), pages that could not load show the load error
// in our words instead of defaults ("No name set", "Disabled"), and the next answer, once the
// server is back, clears it all.

#include "dev_backend.h"

#include "core/theme/app_theme.h"
#include "data/connectivity_service.h"
#include "data/failure_words.h"
#include "features/account/account_profile_page.h"
#include "features/account/account_tile.h"
#include "features/account/two_factor_auth_page.h"
#include "support/auth_test_device.h"
#include "support/page_driving.h"
#include "support/test_support.h"
#include "widgets/offline_banner.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

using namespace PageDriving;

class TstServerGone : public QObject {
    Q_OBJECT
    QTemporaryDir m_data;  // kept across the restart: same users, same token secret
    std::unique_ptr<DevBackend> m_server;
    quint16 m_port = 0;

    void startServer()
    {
        DevBackend::Options o;
        o.dataDir = m_data.path();
        o.key = QStringLiteral("test-key");
        o.port = m_port;
        m_server = std::make_unique<DevBackend>(o);
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
        m_port = m_server->port();
    }

private slots:
    void initTestCase()
    {
        AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium);
        ConnectivityService::reportSuccess();
    }

    void cleanup() { setLanguage(QStringLiteral("en")); }

    void pagesAndBannerWhileTheServerIsGone_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("my") << "my";
    }
    void pagesAndBannerWhileTheServerIsGone()
    {
        QFETCH(QString, language);
        setLanguage(language);
        startServer();
        const QString email = QStringLiteral("gone-%1@example.com").arg(language);
        const QString user = m_server->createUser(email, QStringLiteral("secret-pass"), true);
        m_server->createShop(QStringLiteral("Shop"), user);
        AuthTestDevice device(m_server->url(), m_server->key());
        ConnectivityService::followBackend(*device.auth().backend());
        runTask(device.auth().signInWithPassword(email, QStringLiteral("secret-pass")));
        QVERIFY(ConnectivityService::isOnline());

        OfflineBanner banner;
        QVERIFY(!banner.content().visible);

        m_server.reset();  // the stand-in stops
        StaffAccess access;
        access.role = QStringLiteral("admin");
        auto page = shown(std::make_unique<AccountProfilePage>(access), QSize(440, 900));
        QTRY_VERIFY(!page->isLoading());

        // One refused request: offline at once, the banner says so.
        QVERIFY(!ConnectivityService::isOnline());
        QVERIFY(ConnectivityService::serverDown());
        QVERIFY(banner.content().visible);
        QCOMPARE(banner.titleText(), language == u"my" ? QStringLiteral("အင်တာနက် မရှိပါ") : QStringLiteral("Offline mode"));

        // The page shows its load error in our words, and no name or factor state as facts.
        const QString unreachable = FailureWords::serverUnreachable().text();
        QVERIFY(page->loadErrorLabel()->isVisible());
        QVERIFY2(page->loadErrorLabel()->text().endsWith(unreachable), qPrintable(page->loadErrorLabel()->text()));
        QVERIFY(!page->loadErrorLabel()->text().contains(QStringLiteral("127.0.0.1")));
        QVERIFY(page->retryButton()->isVisible());
        QVERIFY(!page->nameLabel()->isVisible());
        const auto* twoFactorTile = page->findChild<AccountTile*>(QStringLiteral("accountTile2"));
        QVERIFY(twoFactorTile);
        const QStringList tileTexts = [&] {
            QStringList texts;
            for (const QLabel* l : twoFactorTile->findChildren<QLabel*>())
                texts << l->text();
            return texts;
        }();
        QVERIFY2(!tileTexts.contains(QStringLiteral("Disabled")) && !tileTexts.contains(QStringLiteral("ပိတ်ထားသည်")),
                 qPrintable(tileTexts.join('|')));
        saveScreenshot(page.get(), QStringLiteral("account_server_gone_%1").arg(language));

        auto twoFactor = shown(std::make_unique<TwoFactorAuthPage>(), QSize(440, 900));
        QTRY_VERIFY(twoFactor->card() != TwoFactorAuthPage::Card::Loading);
        QCOMPARE(twoFactor->card(), TwoFactorAuthPage::Card::LoadFailed);
        QVERIFY(twoFactor->loadErrorLabel()->isVisible());
        QVERIFY(twoFactor->loadErrorLabel()->text().endsWith(unreachable));
        saveScreenshot(twoFactor.get(), QStringLiteral("two_factor_server_gone_%1").arg(language));

        // The server is back: the retry loads, and that answer clears the offline state.
        startServer();
        QTest::mouseClick(page->retryButton(), Qt::LeftButton);
        QTRY_VERIFY(!page->isLoading());
        QTRY_VERIFY(ConnectivityService::isOnline());
        QVERIFY(!banner.content().visible);
        QVERIFY(!page->loadErrorLabel()->isVisible());
        QVERIFY(page->nameLabel()->isVisible());
        QTest::mouseClick(twoFactor->retryButton(), Qt::LeftButton);
        QTRY_COMPARE(twoFactor->card(), TwoFactorAuthPage::Card::Disabled);
        m_server.reset();
        m_port = 0;
    }
};

TOLVANE_TEST_MAIN(TstServerGone)
#include "tst_server_gone.moc"
