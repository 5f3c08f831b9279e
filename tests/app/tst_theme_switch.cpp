// A theme switch on an open page changes nothing but its colours: every page of the signed-in app,
// switched from light to dark and back while it is shown, looks as it did before the switch; in
// between it looks as the same page opened in the dark theme does.

#include "dev_backend.h"

#include "app/app_wiring.h"
#include "core/services/role_service.h"
#include "core/theme/app_theme.h"
#include "core/theme/page_transition.h"
#include "core/theme/style_sheet_repolisher.h"
#include "core/theme/theme_animator.h"
#include "data/connectivity_service.h"
#include "data/local_db.h"
#include "features/home/home_page.h"
#include "features/settings/settings_page.h"
#include "features/settings/shop_profile_card.h"
#include "platform/backend/auth_client.h"
#include "platform/backend/backend_client.h"
#include "platform/secure/memory_secure_store.h"
#include "platform/secure/secure_store.h"
#include "support/image_difference.h"
#include "support/page_driving.h"
#include "support/stand_in_session.h"
#include "support/test_support.h"
#include "widgets/page_stack.h"
#include "widgets/progress_circle.h"
#include "widgets/skeleton_box.h"
#include "widgets/skeleton_card.h"

#include <QAbstractAnimation>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <memory>

using namespace PageDriving;

namespace {

// A map of where two shots differ (white), for the reviewer.
QImage differences(const QImage& a, const QImage& b)
{
    QImage map(a.size(), QImage::Format_RGB32);
    map.fill(Qt::black);
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < x.height() && row < y.height(); ++row)
        for (int col = 0; col < x.width() && col < y.width(); ++col)
            if (x.pixel(col, row) != y.pixel(col, row))
                map.setPixel(col, row, 0xFFFFFFFF);
    return map;
}

// The widget's picture once loads and entrances have settled: two shots 150 ms apart that do not
// differ (a busy machine can stretch an entrance well past its nominal length).
QImage settledShot(QWidget& widget)
{
    // A page transition that a busy machine holds still between two shots is not settled yet.
    const auto transitionsRun = [&widget] {
        const QList<QStackedWidget*> stacks = widget.findChildren<QStackedWidget*>();
        return std::any_of(stacks.begin(), stacks.end(),
                           [](const QStackedWidget* stack) { return PageTransition::isRunning(stack); });
    };
    if (!QTest::qWaitFor([&] { return !transitionsRun(); }, 10000))
        qWarning("a page transition did not end");
    // A loading placeholder a busy machine holds still between two shots is not settled either.
    const auto loading = [&widget] {
        const QList<QWidget*> children = widget.findChildren<QWidget*>();
        return std::any_of(children.begin(), children.end(), [](const QWidget* w) {
            return (dynamic_cast<const SkeletonBox*>(w) || dynamic_cast<const SkeletonCard*>(w)) && w->isVisible();
        });
    };
    if (!QTest::qWaitFor([&] { return !loading(); }, 30000))
        qWarning("a page was still loading");
    // Nor is an entrance (a fade, a slide) that a busy machine holds still: no animation of the
    // window that ends runs any more. Looping ones (spinners) never end and are not waited for.
    const auto entering = [&widget] {
        const QList<QAbstractAnimation*> animations = widget.findChildren<QAbstractAnimation*>();
        return std::any_of(animations.begin(), animations.end(), [](const QAbstractAnimation* a) {
            return a->state() == QAbstractAnimation::Running && a->loopCount() >= 0;
        });
    };
    if (!QTest::qWaitFor([&] { return !entering(); }, 10000))
        qWarning("an animation did not end");
    QImage last = widget.grab().toImage();
    for (int i = 0; i < 40; ++i) {
        QTest::qWait(150);
        QImage now = widget.grab().toImage();
        if (changedShare(last, now) == 0.0)
            return now;
        last = std::move(now);
    }
    return last;
}

void saveImage(const QImage& image, const QString& name)
{
    image.save(testOutputDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Where a widget stands below page: its class, name and place among its siblings, step by step.
QString widgetPath(const QWidget* page, const QWidget* widget)
{
    QStringList steps;
    for (const QWidget* w = widget; w && w != page; w = w->parentWidget()) {
        const QWidget* parent = w->parentWidget();
        const qsizetype place = parent ? parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).indexOf(w) : 0;
        steps.prepend(QStringLiteral("%1#%2[%3]").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName()).arg(place));
    }
    return steps.join(QLatin1Char('/'));
}

// Shows every row the page keeps hidden (all but windows and loading signs, which come and go
// on their own) and answers the picture of each, by its place on the page.
QHash<QString, QImage> shownHiddenRows(QWidget& page)
{
    QList<QWidget*> hidden;
    for (QWidget* w : page.findChildren<QWidget*>()) {
        if (!w->isHidden() || w->isWindow() || dynamic_cast<SkeletonBox*>(w) || dynamic_cast<SkeletonCard*>(w)
            || dynamic_cast<ProgressCircle*>(w))
            continue;
        hidden << w;
    }
    for (QWidget* w : hidden)
        w->show();
    // Entrances of what was shown (an empty state grows in) end first.
    const auto entering = [&page] {
        const QList<QAbstractAnimation*> animations = page.findChildren<QAbstractAnimation*>();
        return std::any_of(animations.begin(), animations.end(), [](const QAbstractAnimation* a) {
            return a->state() == QAbstractAnimation::Running && a->loopCount() >= 0;
        });
    };
    QTest::qWait(50);
    if (!QTest::qWaitFor([&] { return !entering(); }, 10000))
        qWarning("an animation did not end");
    QTest::qWait(100);
    QHash<QString, QImage> pictures;
    for (QWidget* w : hidden)
        if (w->isVisible() && !w->size().isEmpty())
            pictures.insert(widgetPath(&page, w), w->grab().toImage());
    return pictures;
}

}  // namespace

class TstThemeSwitch : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    StandInSession m_standIn;
    std::unique_ptr<ThemeAnimator> m_theme;
    QString m_admin, m_shop;

    std::unique_ptr<HomePage> shell()
    {
        HomeServices services = AppWiring::homeServices();
        services.refreshUpdate = {};
        services.loadShopProfile = {};
        services.termsNoticeDue = []() -> QCoro::Task<bool> { co_return false; };
        auto home = std::make_unique<HomePage>(std::nullopt, services);
        home->resize(1366, 768);
        home->show();
        if (!QTest::qWaitForWindowExposed(home.get()))
            qWarning("shell not exposed");
        QTest::qWait(300);
        return home;
    }

    // Switches the theme the way the settings do and waits until the switch has settled; the
    // time it took in milliseconds.
    qint64 switchTo(const AppThemeSettings& theme)
    {
        QElapsedTimer clock;
        clock.start();
        appThemeNotifier().set(theme);
        if (!QTest::qWaitFor([this] { return !m_theme->isRunning(); }, 5000))
            qWarning("the theme animation did not end");
        QCoreApplication::processEvents();
        const qint64 took = clock.elapsed();
        QTest::qWait(120);
        return took;
    }

    // Shows every page of the signed-in app in turn and calls check on each while it is shown.
    void visitEveryPage(HomePage& home, const std::function<void(const QString&)>& check)
    {
        const QList<HomeTab> tabs = home.tabs();
        for (int i = 0; i < tabs.size(); ++i) {
            home.selectTab(i);
            check(QStringLiteral("tab%1").arg(i));
        }
        auto* menu = qobject_cast<SettingsPage*>(home.tabPage(HomeTab::more));
        QVERIFY(menu);
        for (const SettingsEntry& entry : menu->entries()) {
            if (entry.action != SettingsEntry::Action::openPage)
                continue;
            menu->activate(entry.id);
            QTRY_COMPARE(home.pages()->depth(), 2);
            check(entry.id);
            home.pages()->pop();
            QTRY_COMPARE(home.pages()->depth(), 1);
        }
        home.openLowStock();
        QTRY_COMPARE(home.pages()->depth(), 2);
        check(QStringLiteral("lowStock"));
        home.pages()->pop();
        QTRY_COMPARE(home.pages()->depth(), 1);
        home.openSyncPage();
        QTRY_COMPARE(home.pages()->depth(), 2);
        check(QStringLiteral("sync"));
        home.pages()->pop();
    }

private slots:
    void initTestCase()
    {
        appThemeNotifier().set(AppThemeSettings::lightDefault());
        m_theme = std::make_unique<ThemeAnimator>(*qApp);
        m_theme->start();
        useFreshPreferences(m_dir);
        SecureStore::setShared(std::make_unique<MemorySecureStore>());
        QVERIFY2(m_standIn.start(), qPrintable(m_standIn.backend().errorText()));
        m_admin = m_standIn.backend().createUser(QStringLiteral("owner@example.com"), QStringLiteral("secret-pass"));
        m_shop = m_standIn.backend().createShop(QStringLiteral("Corner Shop"), m_admin);
        LocalDb::instance().setPath(m_dir.filePath(QStringLiteral("local.db")));
        LocalDb::instance().init();
        ConnectivityService::reportSuccess();
        runTask(m_standIn.auth().signInWithPassword(QStringLiteral("owner@example.com"), QStringLiteral("secret-pass")));
        runTask(RoleService::fetchAccess());
    }

    void cleanupTestCase()
    {
        AuthClient::setShared(nullptr);
        BackendClient::setShared(nullptr);
    }

    void switchKeepsEveryPage()
    {
        const QString language = QStringLiteral("en");
        auto home = shell();
        QStringList failures, unlike;
        qint64 slowest = 0;
        QHash<QString, QImage> switchedDark;
        visitEveryPage(*home, [&](const QString& name) {
            const QImage light = settledShot(*home);
            slowest = std::max(slowest, switchTo(AppThemeSettings::darkDefault()));
            const QImage dark = settledShot(*home);
            switchedDark.insert(name, dark);
            slowest = std::max(slowest, switchTo(AppThemeSettings::lightDefault()));
            const QImage back = settledShot(*home);
            const double share = changedShare(light, back);
            const QString shot = QStringLiteral("theme_switch_%1_%2").arg(name, language);
            saveImage(dark, shot + QStringLiteral("_dark"));
            if (share > 0.002) {
                saveImage(light, shot + QStringLiteral("_before"));
                saveImage(back, shot + QStringLiteral("_after"));
                saveImage(differences(light, back), shot + QStringLiteral("_diff"));
                failures << QStringLiteral("%1 (%2 %)").arg(name).arg(share * 100, 0, 'f', 2);
            }
        });
        if (QTest::currentTestFailed())
            return;
        qInfo("slowest switch: %lld ms", slowest);

        // The same pages in a shell opened in the dark theme look as they did switched to it.
        home.reset();
        switchTo(AppThemeSettings::darkDefault());
        auto dark = shell();
        visitEveryPage(*dark, [&](const QString& name) {
            const QImage opened = settledShot(*dark);
            const QImage switched = switchedDark.value(name);
            const double share = changedShare(switched, opened);
            if (share > 0.005) {  // live content (the chart's entrance, times) may differ a little
                const QString shot = QStringLiteral("theme_switch_%1_%2").arg(name, language);
                saveImage(opened, shot + QStringLiteral("_opened_dark"));
                saveImage(differences(switched, opened), shot + QStringLiteral("_dark_diff"));
                unlike << QStringLiteral("%1 (%2 %)").arg(name).arg(share * 100, 0, 'f', 2);
            }
        });
        dark.reset();
        switchTo(AppThemeSettings::lightDefault());
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("changed by a switch there and back: ") + failures.join(QStringLiteral(", "))));
        QVERIFY2(unlike.isEmpty(), qPrintable(QStringLiteral("switched to dark, unlike the page opened dark: ") + unlike.join(QStringLiteral(", "))));
    }

    // Rows a settings page shows only later (the app lock's Change PIN once a PIN is set, a card
    // once its load ends) take the theme in force when they appear: each page of the settings
    // menu, opened in the light theme and switched to dark, then its hidden rows shown, shows
    // them row for row as the same page opened in the dark theme does.
    void rowsShownAfterASwitchTakeTheTheme_data()
    {
        QTest::addColumn<QString>("page");
        switchTo(AppThemeSettings::lightDefault());
        auto home = shell();
        auto* menu = qobject_cast<SettingsPage*>(home->tabPage(HomeTab::more));
        QVERIFY(menu);
        for (const SettingsEntry& entry : menu->entries())
            if (entry.action == SettingsEntry::Action::openPage)
                QTest::newRow(qPrintable(entry.id)) << entry.id;
    }
    void rowsShownAfterASwitchTakeTheTheme()
    {
        QFETCH(QString, page);
        // The page opened from the settings menu of a shell in the current theme, once loaded.
        const auto opened = [this, &page](HomePage& shown) -> QWidget* {
            qobject_cast<SettingsPage*>(shown.tabPage(HomeTab::more))->activate(page);
            if (!QTest::qWaitFor([&shown] { return shown.pages()->depth() == 2; }, 10000))
                return nullptr;
            // The shop's card shows its form only once the shop is read: a busy machine may still be
            // reading it when the picture has settled, and its hidden rows are then shown half filled.
            QWidget* top = shown.pages()->topPage();
            const auto cardsLoading = [top] {
                const QList<ShopProfileCard*> cards = top->findChildren<ShopProfileCard*>();
                return std::any_of(cards.begin(), cards.end(), [](const ShopProfileCard* c) { return c->isLoading(); });
            };
            if (!QTest::qWaitFor([&] { return !cardsLoading(); }, 30000))
                return nullptr;
            settledShot(shown);
            return shown.pages()->topPage();
        };
        switchTo(AppThemeSettings::lightDefault());
        auto home = shell();
        QWidget* light = opened(*home);
        QVERIFY(light);
        switchTo(AppThemeSettings::darkDefault());
        const QHash<QString, QImage> switched = shownHiddenRows(*light);
        home.reset();

        auto dark = shell();
        QWidget* fresh = opened(*dark);
        QVERIFY(fresh);
        const QHash<QString, QImage> rows = shownHiddenRows(*fresh);
        dark.reset();
        switchTo(AppThemeSettings::lightDefault());
        QStringList stale;
        for (auto row = switched.begin(); row != switched.end(); ++row) {
            if (!rows.contains(row.key()) || changedShare(row.value(), rows.value(row.key())) <= 0.01)
                continue;
            const QString shot = QStringLiteral("theme_switch_row_%1_%2").arg(page).arg(stale.size());
            saveImage(row.value(), shot + QStringLiteral("_switched"));
            saveImage(rows.value(row.key()), shot + QStringLiteral("_opened"));
            stale << row.key();
        }
        QVERIFY2(stale.isEmpty(), qPrintable(QStringLiteral("rows shown after a switch to dark, unlike the page opened dark:\n")
                                             + stale.join(QLatin1Char('\n'))));
    }

    // A switch restyles the widgets on screen at once and the others when they are shown: every tab
    // page, made in the light theme and hidden behind App Settings while the theme switches to
    // dark there, looks when shown as the same page of a shell opened dark and walked the same
    // way. The hidden widgets' catch-up between turns of the event loop is held off, so that each
    // page takes the theme through its showing alone.
    void pagesShownAfterASwitchTakeTheTheme()
    {
        // A shell whose tab pages are each made and shown, then hidden behind App Settings, where
        // between (the switch) runs; the tab pages' pictures when shown again after it.
        const auto tabsAfter = [this](const std::function<void()>& between) {
            auto home = shell();
            const QList<HomeTab> tabs = home->tabs();
            QHash<QString, QImage> shots;
            for (int i = 0; i < tabs.size(); ++i) {
                home->selectTab(i);
                settledShot(*home);
            }
            home->selectTab(tabs.indexOf(HomeTab::more));
            auto* menu = qobject_cast<SettingsPage*>(home->tabPage(HomeTab::more));
            if (!menu)
                return shots;
            menu->activate(QStringLiteral("appSettings"));
            if (!QTest::qWaitFor([&home] { return home->pages()->depth() == 2; }, 10000))
                return shots;
            settledShot(*home);
            between();
            home->pages()->pop();
            if (!QTest::qWaitFor([&home] { return home->pages()->depth() == 1; }, 10000))
                return shots;
            for (int i = 0; i < tabs.size(); ++i) {
                home->selectTab(i);
                // The dashboard's sync pill says how far the shell's first sync has come, which
                // differs from shell to shell: it is left out.
                for (QWidget* pill : home->findChildren<QWidget*>(QStringLiteral("syncPill")))
                    pill->hide();
                shots.insert(QStringLiteral("tab%1").arg(i), settledShot(*home));
            }
            return shots;
        };
        StyleSheetRepolisher& repolisher = StyleSheetRepolisher::of(*qApp);
        int waiting = 0;
        switchTo(AppThemeSettings::lightDefault());
        repolisher.setIdleCatchUp(false);
        const QHash<QString, QImage> switched = tabsAfter([&] {
            switchTo(AppThemeSettings::darkDefault());
            waiting = repolisher.staleCount();
        });
        repolisher.setIdleCatchUp(true);
        // The pages were behind App Settings at the switch: they took it when shown.
        QVERIFY2(waiting > 0, "no widget was left to restyle when shown");
        const QHash<QString, QImage> opened = tabsAfter([] {});
        switchTo(AppThemeSettings::lightDefault());
        QVERIFY(!switched.isEmpty());
        QCOMPARE(opened.size(), switched.size());
        QStringList unlike;
        for (auto tab = switched.begin(); tab != switched.end(); ++tab) {
            const double share = changedShare(tab.value(), opened.value(tab.key()));
            const QString shot = QStringLiteral("theme_shown_after_switch_%1").arg(tab.key());
            saveImage(tab.value(), shot + QStringLiteral("_switched"));
            if (share > 0.005) {  // live content (the chart's entrance, times) may differ a little
                saveImage(opened.value(tab.key()), shot + QStringLiteral("_opened_dark"));
                saveImage(differences(tab.value(), opened.value(tab.key())), shot + QStringLiteral("_diff"));
                unlike << QStringLiteral("%1 (%2 %)").arg(tab.key()).arg(share * 100, 0, 'f', 2);
            }
        }
        QVERIFY2(unlike.isEmpty(), qPrintable(QStringLiteral("shown after a switch to dark, unlike the page opened dark: ") + unlike.join(QStringLiteral(", "))));
    }

    // A page whose least height is more than a 1366x768 screen's grows the window past the
    // screen's bottom edge. Myanmar words stand taller than English ones.
    void everyPageFitsTheScreen_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << QStringLiteral("en");
        QTest::newRow("my") << QStringLiteral("my");
    }

    void everyPageFitsTheScreen()
    {
        QFETCH(QString, language);
        PageDriving::setLanguage(language);
        auto home = shell();
        QStringList tooTall;
        visitEveryPage(*home, [&](const QString& name) {
            settledShot(*home);
            const int least = home->minimumSizeHint().height();
            if (least > 768)
                tooTall << QStringLiteral("%1 (%2 px)").arg(name).arg(least);
            home->resize(1366, 768);  // a grown window keeps its size after the page has gone
        });
        home.reset();
        PageDriving::setLanguage(QStringLiteral("en"));
        QVERIFY2(tooTall.isEmpty(), qPrintable(QStringLiteral("taller than the screen: ") + tooTall.join(QStringLiteral(", "))));
    }
};

TOLVANE_TEST_MAIN(TstThemeSwitch)
#include "tst_theme_switch.moc"
