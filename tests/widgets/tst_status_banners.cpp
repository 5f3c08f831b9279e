/*
 * Drives three status widgets, a connection and sync strip, a per-row "not synced" badge and an
 * update strip, and reads back their visibility, texts, tooltips and colours. Each test puts the
 * widget in a small shown page, then changes an observable, a row or a process-wide service and
 * expects the widget to have followed by the next statement; retrying checks stand only where a
 * value may take time to settle. Language, theme and the pending update are shared by the whole
 * process, so init() resets them before every test, and the English texts compared here rely on
 * that.
 */
#include "support/test_support.h"

#include "core/services/update_check_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "data/connectivity_service.h"
#include "l10n/app_language.h"
#include "platform/preferences.h"
#include "widgets/offline_banner.h"
#include "widgets/pending_sync_badge.h"
#include "widgets/percent_progress_bar.h"
#include "widgets/update_banner.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

// Makes the phase a metatype for the addColumn<Phase> and QFETCH(Phase, ...) uses below. The macro
// specialises a Qt template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(OfflineBanner::SyncPhase)

namespace {
using Phase = OfflineBanner::SyncPhase;

// The observables the data layer will feed, local to each test.
struct Feeds {
    // The start values describe a fully synchronised device. offlineBannerFollowsChangesAndTaps()
    // relies on them when it expects a hidden banner before the first set().
    Observable<bool> online{true};
    Observable<int> pending{0};
    Observable<int> failed{0};
    Observable<OfflineBanner::SyncState> sync;
    // The pointers lead to this object's own members, so setting a copy of Feeds would not move a
    // banner built from the original. Designated initialisers must keep the order in which Sources
    // declares its fields.
    OfflineBanner::Sources sources() { return {.online = &online, .pendingCount = &pending, .failedCount = &failed, .syncState = &sync}; }
};

// The layout installs itself on the page it is given, so its pointer is not kept and tests reach
// it through page->layout(). Adding a widget there makes the page its parent, which is why the
// tests create banners with a bare new and never delete them.
std::unique_ptr<QWidget> makePage()
{
    auto page = std::make_unique<QWidget>();
    page->setProperty("page", true);
    new QVBoxLayout(page.get());
    page->resize(420, 200);
    return page;
}

// Version, build and address all come from one number, so a test can check a title and a build
// against each other: update(10) has version "1.0.10" and build 10.
UpdateInfo update(int build)
{
    UpdateInfo info;
    info.version = QStringLiteral("1.0.%1").arg(build);
    info.build = build;
    info.url = QStringLiteral("https://example.com/tolvane-%1.exe").arg(build);
    return info;
}
} // namespace

// Qt Test runs each private slot as a test, once for each row where a slot of the same name ending
// in _data exists. initTestCase() runs once at the start, init() before every row.
class TestStatusBanners : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium); }
    // Several tests switch to Myanmar and do not switch back, so each row has to start from
    // English again.
    void init()
    {
        appLanguageNotifier().set(AppLanguage::en);
        appThemeNotifier().set(AppThemeSettings::lightDefault());
        // The update banner test ends with build 11 still pending and begins by expecting a hidden
        // banner, so it cannot run twice without this reset.
        UpdateBannerService::pending().set(std::nullopt);
    }

    void offlineBannerCases_data()
    {
        // Values streamed into a row are matched to the columns by position and type: a new column
        // needs a value at the same place in every row, and a double column needs -1.0, not -1.
        QTest::addColumn<bool>("online");
        QTest::addColumn<int>("pending");
        QTest::addColumn<int>("failed");
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<double>("progress"); // negative: absent
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<double>("bar"); // negative: no bar
        const QString saved = QStringLiteral("Showing saved data. New sales are stored on this device.");
        QTest::newRow("all synchronised") << true << 0 << 0 << Phase::idle << -1.0 << false << "" << "" << -1.0;
        QTest::newRow("sync running") << true << 0 << 0 << Phase::pushing << -1.0 << true << "Syncing..." << "" << -1.0;
        QTest::newRow("offline, nothing pending") << false << 0 << 0 << Phase::idle << -1.0 << true << "Offline mode" << saved << -1.0;
        // One and four pending changes cover the singular and plural wording. Offline, the count
        // stands in the subtitle; online, the same words move up to the title.
        QTest::newRow("offline, one pending") << false << 1 << 0 << Phase::idle << -1.0 << true << "Offline mode"
                                              << "1 change waiting to sync" << -1.0;
        QTest::newRow("offline, four pending") << false << 4 << 0 << Phase::idle << -1.0 << true << "Offline mode"
                                               << "4 changes waiting to sync" << -1.0;
        QTest::newRow("online, waiting") << true << 3 << 0 << Phase::idle << -1.0 << true << "3 changes waiting to sync" << ""
                                         << -1.0;
        // Every other condition is present as well: offline, 5 pending and a pull at 0.3. The
        // failure text still wins, and the pull's progress must not bring up a bar.
        QTest::newRow("failures win, no bar") << false << 5 << 2 << Phase::pulling << 0.3 << true
                                              << "2 changes could not sync" << "Needs your attention" << -1.0;
        QTest::newRow("one failure") << true << 0 << 1 << Phase::idle << -1.0 << true << "1 change could not sync"
                                     << "Needs your attention" << -1.0;
        QTest::newRow("pulling with progress") << true << 0 << 0 << Phase::pulling << 0.5 << true << "Syncing..." << "" << 0.5;
        QTest::newRow("pulling without progress") << true << 0 << 0 << Phase::pulling << -1.0 << true << "Syncing..." << ""
                                                  << -1.0;
        // Only a pull shows a bar; a push that carries 0.5 looks just like one without progress.
        QTest::newRow("pushing ignores progress") << true << 0 << 0 << Phase::pushing << 0.5 << true << "Syncing..." << ""
                                                  << -1.0;
    }
    void offlineBannerCases()
    {
        QFETCH(bool, online);
        QFETCH(int, pending);
        QFETCH(int, failed);
        QFETCH(Phase, phase);
        QFETCH(double, progress);
        QFETCH(bool, visible);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(double, bar);
        auto page = makePage();
        Feeds feeds;
        auto* banner = new OfflineBanner(feeds.sources());
        page->layout()->addWidget(banner);
        // Shown while the feeds still hold their start values, so the checks below test how the
        // banner reacts to changes and not how it was first built.
        page->show();
        // The banner follows its observables.
        feeds.online.set(online);
        feeds.pending.set(pending);
        feeds.failed.set(failed);
        // A negative column value becomes nullopt, so -1.0 means no progress and 0.5 means half
        // done. The explicit optional<double> gives both branches of the conditional a common
        // type.
        feeds.sync.set({phase, progress < 0 ? std::nullopt : std::optional<double>(progress)});
        QCOMPARE(banner->isVisible(), visible);
        // A hidden banner's texts are left unchecked; "all synchronised" is the one row that ends
        // here.
        if (!visible)
            return;
        QCOMPARE(banner->titleText(), title);
        QCOMPARE(banner->subtitleText(), subtitle);
        QCOMPARE(banner->progressBar()->isVisible(), bar >= 0);
        if (bar >= 0) {
            // The bar may take time to arrive at its value, hence the retrying comparison.
            QTRY_COMPARE(banner->progressBar()->shownValue(), bar);
            // The fixed text works because 0.5 is the only bar value in the table; a row with
            // another value needs its own label.
            QCOMPARE(banner->progressBar()->labelText(), QStringLiteral("50%"));
        }
        // Same precedence as the texts: failures first, then a running sync, and the warning
        // colour for being offline or merely waiting. In "failures win, no bar" the phase is
        // pulling, yet the danger colour is expected.
        const QColor expected = failed > 0 ? dangerColor()
                                : phase != Phase::idle ? tunedForCard(QColor::fromRgba(0xFF40C4FF))
                                                       : warningColor();
        QCOMPARE(banner->content().color, expected);
    }

    // Takes one banner through a series of states, where offlineBannerCases() builds a new one for
    // each state.
    void offlineBannerFollowsChangesAndTaps()
    {
        auto page = makePage();
        Feeds feeds;
        int taps = 0;
        auto* banner = new OfflineBanner(feeds.sources(), [&] { ++taps; });
        page->layout()->addWidget(banner);
        page->show();
        QVERIFY(!banner->isVisible());
        feeds.online.set(false);
        QVERIFY(banner->isVisible());
        QCOMPARE(banner->titleText(), QStringLiteral("Offline mode"));
        feeds.pending.set(2);
        QCOMPARE(banner->subtitleText(), QStringLiteral("2 changes waiting to sync"));
        // Pending stays at 2 while the connection returns, so the count has to move from the
        // subtitle to the title without a new count arriving.
        feeds.online.set(true);
        QCOMPARE(banner->titleText(), QStringLiteral("2 changes waiting to sync"));
        QSignalSpy tapped(banner, &OfflineBanner::tapped);
        QTest::mouseClick(banner, Qt::LeftButton);
        banner->setFocus();
        QTest::keyClick(banner, Qt::Key_Return);
        // One click and one Return make 2. The callback given to the constructor and the tapped
        // signal must each report both.
        QCOMPARE(taps, 2);
        QCOMPARE(tapped.count(), 2);
        (void)saveScreenshot(page.get(), QStringLiteral("offline_banner_waiting"));
        // The device is online again by now, so with the last pending change gone there is nothing
        // left to show.
        feeds.pending.set(0);
        QVERIFY(!banner->isVisible());
    }

    // The counts change with every write queued or sent (thousands in an import): the strip is
    // drawn again only when what it shows changes, and a pull's bar moves without a redraw.
    void offlineBannerRedrawsOnlyWhatChanged_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<int>("failed");
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<bool>("countShown");  // the pending count is in the text
        QTest::addColumn<QString>("title");
        // countShown is false where the text leaves the pending count out, which is while syncing
        // and when something failed. Those rows must get through the whole run of counts without a
        // redraw.
        QTest::newRow("syncing") << true << 0 << Phase::pushing << false << "Syncing...";
        QTest::newRow("pulling") << true << 0 << Phase::pulling << false << "Syncing...";
        QTest::newRow("failures") << true << 2 << Phase::idle << false << "2 changes could not sync";
        QTest::newRow("offline, failures") << false << 1 << Phase::idle << false << "1 change could not sync";
        QTest::newRow("online, waiting") << true << 0 << Phase::idle << true << "40 changes waiting to sync";
        // The count is in the subtitle here and the title does not change, so the test compares
        // the subtitle separately.
        QTest::newRow("offline, waiting") << false << 0 << Phase::idle << true << "Offline mode";
    }
    void offlineBannerRedrawsOnlyWhatChanged()
    {
        QFETCH(bool, online);
        QFETCH(int, failed);
        QFETCH(Phase, phase);
        QFETCH(bool, countShown);
        QFETCH(QString, title);
        auto page = makePage();
        Feeds feeds;
        auto* banner = new OfflineBanner(feeds.sources());
        page->layout()->addWidget(banner);
        page->show();
        feeds.online.set(online);
        feeds.failed.set(failed);
        // A pull starts with progress 0.2, so the later step to 0.5 only moves a bar that is
        // already there.
        feeds.sync.set({phase, phase == Phase::pulling ? std::optional<double>(0.2) : std::nullopt});
        // Has to come before the snapshot of redraws(): going from 0 to 1 can make the banner
        // appear, and that redraw is not one to be counted.
        feeds.pending.set(1);
        QVERIFY(banner->isVisible());
        const int before = banner->redraws();
        for (int n = 2; n <= 40; ++n)
            feeds.pending.set(n);
        // The loop sets 2 to 40, which is 39 different counts: one redraw for each where the count
        // is in the text, and none elsewhere.
        QCOMPARE(banner->redraws() - before, countShown ? 39 : 0);
        QCOMPARE(banner->titleText(), title);
        if (!online && !failed)
            QCOMPARE(banner->subtitleText(), QStringLiteral("40 changes waiting to sync"));
        // The remaining checks are about the bar, so they apply to the "pulling" row alone.
        if (phase != Phase::pulling)
            return;
        const int pulled = banner->redraws();
        feeds.sync.set({phase, 0.5});
        QCOMPARE(banner->redraws(), pulled);
        // target() is where the bar is heading, so it can be compared at once, while shownValue()
        // may still be on its way.
        QCOMPARE(banner->progressBar()->target(), 0.5);
        // A change of theme or language draws it again.
        appLanguageNotifier().set(AppLanguage::my);
        // Exactly one more redraw, however many texts the new language changes.
        QCOMPARE(banner->redraws(), pulled + 1);
        QCOMPARE(banner->titleText(), QString::fromUtf8("Sync လုပ်နေသည်..."));
    }

    void offlineBannerMyanmar_data()
    {
        QTest::addColumn<int>("failed");
        QTest::addColumn<QString>("title");
        // The singular text has the Myanmar digit ၁ in its wording, while a larger count is put in
        // with ASCII digits.
        QTest::newRow("one") << 1 << QString::fromUtf8("အပြောင်းအလဲ ၁ ခု sync မရပါ");
        QTest::newRow("three, ASCII digits") << 3 << QString::fromUtf8("အပြောင်းအလဲ 3 ခု sync မရပါ");
    }
    void offlineBannerMyanmar()
    {
        QFETCH(int, failed);
        QFETCH(QString, title);
        auto page = makePage();
        Feeds feeds;
        auto* banner = new OfflineBanner(feeds.sources());
        page->layout()->addWidget(banner);
        page->show();
        feeds.failed.set(failed);
        // The language changes after the failure text is already up, so this tests that a visible
        // banner translates itself again.
        appLanguageNotifier().set(AppLanguage::my);
        QCOMPARE(banner->titleText(), title);
        QCOMPARE(banner->subtitleText(), QString::fromUtf8("သင် စစ်ဆေးပေးရန် လိုပါသည်"));
    }

    // A banner built without sources takes its connection state from ConnectivityService.
    void offlineBannerDefaultsToConnectivity()
    {
        auto page = makePage();
        auto* banner = new OfflineBanner();
        page->layout()->addWidget(banner);
        page->show();
        // The setting is shared by the process, so its earlier value is kept and put back below.
        const bool wasOffline = ConnectivityService::workOffline();
        ConnectivityService::setWorkOffline(true);
        QVERIFY(banner->isVisible());
        QCOMPARE(banner->titleText(), QStringLiteral("Offline mode"));
        ConnectivityService::setWorkOffline(wasOffline);
        // The machine running the test may itself be offline, so the expectation is read from the
        // service and not fixed.
        QCOMPARE(banner->isVisible(), !ConnectivityService::isOnline());
    }

    // Only the JSON boolean true marks a row as pending. Values that other code might take as
    // true, such as the text "true" or the number 1, must not show the badge.
    void pendingBadge_data()
    {
        QTest::addColumn<QJsonValue>("pending");
        QTest::addColumn<bool>("shown");
        QTest::newRow("boolean true") << QJsonValue(true) << true;
        QTest::newRow("boolean false") << QJsonValue(false) << false;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << false;
        QTest::newRow("text true") << QJsonValue(QStringLiteral("true")) << false;
        QTest::newRow("number 1") << QJsonValue(1) << false;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << false;
    }
    void pendingBadge()
    {
        QFETCH(QJsonValue, pending);
        QFETCH(bool, shown);
        Row row{{QStringLiteral("id"), QStringLiteral("r1")}};
        // Undefined stands for a row without the key, so nothing is inserted for it.
        if (!pending.isUndefined())
            row.insert(QStringLiteral("_pending"), pending);
        QCOMPARE(PendingSyncBadge::isPending(row), shown);
        auto page = makePage();
        auto* badge = new PendingSyncBadge(row);
        page->layout()->addWidget(badge);
        page->show();
        QCOMPARE(badge->isVisible(), shown);
        QCOMPARE(badge->text(), shown ? QStringLiteral("Not synced") : QString());
        // The same badge follows a new row.
        badge->setRow(Row{{QStringLiteral("_pending"), !shown}});
        // The new row holds the opposite flag, so every data row also tests a change from shown to
        // hidden or back.
        QCOMPARE(badge->isVisible(), !shown);
    }

    void pendingBadgeTexts()
    {
        auto page = makePage();
        auto* badge = new PendingSyncBadge(Row{{QStringLiteral("_pending"), true}});
        page->layout()->addWidget(badge);
        page->show();
        QCOMPARE(badge->toolTip(), QStringLiteral("Saved on this device only. It reaches the server on the next sync."));
        // A lower bound and not an exact width, since the width of the text depends on the font.
        QVERIFY(badge->sizeHint().width() > 60);
        appLanguageNotifier().set(AppLanguage::my);
        QCOMPARE(badge->text(), QString::fromUtf8("မပို့ရသေး"));
        QCOMPARE(badge->toolTip(), QString::fromUtf8("ဤစက်ထဲတွင်သာ သိမ်းထားသည်။ နောက်တစ်ကြိမ် sync လုပ်သည့်အခါ ဆာဗာသို့ ရောက်ပါမည်။"));
        (void)saveScreenshot(page.get(), QStringLiteral("pending_sync_badge_my"));
    }

    void updateBannerDownloadsAndDismisses()
    {
        QTemporaryDir dir;
        // A dismissal is stored in the preferences; with a fresh store, one left from earlier
        // cannot hide build 10.
        useFreshPreferences(dir);
        auto page = makePage();
        // Stays empty until the callback runs, so the check below can tell "not called" from
        // "called with another build".
        std::optional<UpdateInfo> downloaded;
        auto* banner = new UpdateBanner([&](const UpdateInfo& info) { downloaded = info; });
        page->layout()->addWidget(banner);
        page->show();
        QVERIFY(!banner->isVisible());
        UpdateBannerService::pending().set(update(10));
        QVERIFY(banner->isVisible());
        QCOMPARE(banner->titleText(), QStringLiteral("Version 1.0.10 is available"));
        QCOMPARE(banner->noteText(), QStringLiteral("Large file - it may take several minutes. Please wait."));
        QCOMPARE(banner->closeButton()->toolTip(), QStringLiteral("Not now"));
        (void)saveScreenshot(page.get(), QStringLiteral("update_banner"));

        QSignalSpy requested(banner, &UpdateBanner::downloadRequested);
        // Clicks the strip itself, 40 pixels from its left edge at half height; the close button
        // gets its own click below.
        QTest::mouseClick(banner, Qt::LeftButton, {}, QPoint(40, banner->height() / 2));
        QCOMPARE(requested.count(), 1);
        QVERIFY(downloaded && downloaded->build == 10);

        QTest::mouseClick(banner->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(!banner->isVisible());
        // Closing does two things: it clears the shared pending update, and it stores build 10 as
        // dismissed.
        QVERIFY(!UpdateBannerService::pending().value());
        QCOMPARE(Preferences::store().value(QStringLiteral("update_banner_dismissed_build")).toInt(), 10);
        QCOMPARE(requested.count(), 1); // the close button does not download

        // A later build shows again.
        UpdateBannerService::pending().set(update(11));
        // The dismissal covers build 10 only, so build 11 has to appear although the preference is
        // still set.
        QVERIFY(banner->isVisible());
        appLanguageNotifier().set(AppLanguage::my);
        QCOMPARE(banner->titleText(), QString::fromUtf8("ဗားရှင်း 1.0.11 ထွက်ရှိပါပြီ"));
        QCOMPARE(banner->closeButton()->toolTip(), QString::fromUtf8("ယခုမလုပ်သေးပါ"));
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included here, after the
// full declaration.
TOLVANE_TEST_MAIN(TestStatusBanners)
#include "tst_status_banners.moc"
