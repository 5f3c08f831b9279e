// The app settings page driven as a member uses it: the device cards, the receipt preview's two
// places, the shop card saving against the stand-in backend (currency, blank name, alert
// quantities, a backend without the month start day), the logo (old file removed; a failed
// pointer leaves nothing behind), stored colours that are not colours, the colour picker and
// the PIN dialog. Screenshots go to build/test-output.

#include "core/rules/receipt_color.h"
#include "core/services/app_settings_service.h"
#include "core/services/pin_lock_service.h"
#include "core/services/shop_profile_service.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_theme_preset.h"
#include "data/connectivity_service.h"
#include "features/settings/app_lock_card.h"
#include "features/settings/app_settings_page.h"
#include "features/settings/color_picker_dialog.h"
#include "features/settings/pin_dialog.h"
#include "features/settings/receipt_preview.h"
#include "features/settings/shop_profile_card.h"
#include "features/settings/theme_preset_tile.h"
#include "ground/f.h"
#include "platform/preferences.h"
#include "platform/secure/memory_secure_store.h"
#include "support/page_driving.h"
#include "support/stand_in_session.h"
#include "support/test_support.h"
#include "support/page_shots.h"
#include "widgets/busy_button.h"
#include "widgets/choice_chip.h"
#include "widgets/modal_overlay.h"
#include "widgets/success_check_dialog.h"
#include "widgets/switch_row.h"
#include "widgets/transient_bar.h"

#include "dev_backend.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

using namespace PageDriving;

namespace {

// Looks through the overlays under the window and skips those already closing, so a dialog counts
// as gone as soon as its closing starts, even while it is still on screen. Returns null when no
// open overlay holds a Panel. The cases poll it both ways: until it finds a dialog and until it no
// longer does.
template <typename Panel>
Panel* openPanel(QWidget* window)
{
    for (ModalOverlay* overlay : window->findChildren<ModalOverlay*>())
        if (!overlay->isClosing())
            if (auto* panel = overlay->findChild<Panel*>())
                return panel;
    return nullptr;
}

}  // namespace

// The backend and its one shop are made once and shared by all cases, so a change to the shop row
// carries over into later cases. A case that writes values others depend on has to put them back
// itself; init resets just the process-wide state it names.
class TstAppSettingsPage : public QObject {
    Q_OBJECT

    QTemporaryDir prefsDir;
    QTemporaryDir files;
    // Owns the backend that the raw pointer below refers to, so that pointer is valid only between
    // initTestCase and the reset in cleanupTestCase.
    std::unique_ptr<StandInSession> standIn;
    DevBackend* backend = nullptr;
    QString admin;
    QString shopId;
    MemorySecureStore* secure = nullptr;

    // Reads the row straight from the backend and not through the page or the service, so a check
    // sees what was really stored. The row must exist, because first() may not be called on an
    // empty array.
    QJsonObject storedRow() { return backend->rows(QStringLiteral("shop_profile"), shopId).first().toObject(); }

    // Starts from the stored row and replaces just the given keys, so columns the case does not
    // name are written back with the values they had. Call it before openPage, since the page
    // reads the row while it loads.
    void setRow(const QJsonObject& values)
    {
        QJsonObject row = storedRow();
        for (auto it = values.begin(); it != values.end(); ++it)
            row.insert(it.key(), it.value());
        backend->insertRows(shopId, QStringLiteral("shop_profile"), QJsonArray{row});
    }

    // Waits up to ten seconds for three separate loads: shop card, lock card and reminder. A
    // timeout only warns, because QVERIFY returns without a value and cannot stand in a function
    // that returns one; the caller's own checks then fail. The default size is below the 1100
    // pixel line, so the receipt preview stands inside the shop card. The caller owns the page.
    std::unique_ptr<AppSettingsPage> openPage(QSize size = QSize(420, 860))
    {
        auto page = shown(std::make_unique<AppSettingsPage>(), size);
        const bool loaded = QTest::qWaitFor(
            [&] { return !page->shopCard()->isLoading() && !page->lockCard()->isLoading() && !page->reminderLoading(); }, 10000);
        if (!loaded)
            qWarning("the settings page did not finish loading");
        return page;
    }

    // Writes a plain 40x40 image into the temporary directory and returns its full path. The same
    // name would overwrite the earlier file, so the logo case uses a new name and colour for each
    // upload.
    QString pngFile(const QString& name, const QColor& color)
    {
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(color);
        const QString path = files.filePath(name);
        image.save(path, "PNG");
        return path;
    }

    // Asks the storage bucket itself which objects lie under this shop's folder, so leftovers show
    // up even when no row points at them. The cases match these names against the end of the
    // stored logo path.
    QStringList logoObjects()
    {
        const QJsonArray listed = runTask(standIn->client().list(ShopProfileService::kBucket, QStringLiteral("shop/") + shopId));
        QStringList names;
        for (const QJsonValue& v : listed)
            names << v.toObject().value(QStringLiteral("name")).toString();
        return names;
    }

    // The wait ends as soon as isSaving() is false, so it relies on the click having raised that
    // flag before it returns. A timeout leaves only this helper: the calling case runs on to its
    // next line, although the failure is recorded.
    void save(AppSettingsPage* page)
    {
        QTest::mouseClick(page->shopCard()->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!page->shopCard()->isSaving());
    }

private slots:
    // Runs once before all cases, in a fixed order: the backend must be up before it can create a
    // user, the shop needs that user as its admin, and the session signs in last.
    void initTestCase()
    {
        useFreshPreferences(prefsDir);
        standIn = std::make_unique<StandInSession>();
        backend = &standIn->backend();
        QVERIFY2(standIn->start(), qPrintable(backend->errorText()));
        admin = backend->createUser(QStringLiteral("owner@example.com"), QStringLiteral("secret-pass-1"));
        shopId = backend->createShop(QStringLiteral("Corner Shop"), admin);
        standIn->signIn(admin);
        useTheme(AppThemeSettings::lightDefault());
    }

    // Qt Test runs this before every case and every data row. It does not touch the theme or the
    // shop row, so cases that change those restore them at their end.
    void init()
    {
        useFreshPreferences(prefsDir);
        auto s = std::make_unique<MemorySecureStore>();
        // The raw pointer has to be taken before the move, since s is null afterwards.
        secure = s.get();
        SecureStore::setShared(std::move(s));
        // A case that stopped early may leave an injected fault unused; without this the next
        // case's first request to that path could meet it.
        backend->clearFaults();
        ConnectivityService::setWorkOffline(false);
        ConnectivityService::reportSuccess();
        setLanguage(QStringLiteral("en"));
        ShopProfileCard::setLogoPicker({});
        // Drops the store set by pinDialog. That lambda holds a reference to a local counter,
        // which is gone once the case has returned.
        PinDialog::setStore({});
        F::setBurmeseDigits(false);
        burmeseDigitsNotifier().set(false);
    }

    // From the reset on, the backend pointer dangles, so nothing that talks to the backend may be
    // added after it.
    void cleanupTestCase()
    {
        useTheme(AppThemeSettings::lightDefault());
        standIn.reset();
    }

    // ---- device cards ----

    void themeTileStoresItsColours()
    {
        // Starts from a theme that matches no preset. Otherwise a tile could be selected already,
        // and the later check on the clicked tile would prove nothing.
        appThemeNotifier().set(AppThemeSettings::darkDefault());
        auto page = openPage();
        for (ThemePresetTile* tile : page->themeTiles())
            QVERIFY2(!tile->isSelected(), qPrintable(tile->preset().name));  // the built-in theme is no preset
        // The position depends on the order of the preset list. The name check on the next line
        // catches a reordering, which would also change the dark theme that other cases take from
        // index 13.
        ThemePresetTile* ocean = page->themeTiles().at(13);
        QCOMPARE(ocean->preset().name, QStringLiteral("Ocean teal"));
        QTest::mouseClick(ocean, Qt::LeftButton);
        QCOMPARE(Preferences::store().value(AppSettingsService::kThemeModeKey).toString(), QStringLiteral("dark"));
        // Colours are stored as alpha, red, green, blue with a full alpha byte in front.
        // 0xFF0F2226 is 4279181862, more than a 32-bit int can hold, so the value is read as a
        // 64-bit number.
        QCOMPARE(Preferences::store().value(AppSettingsService::kThemeBgKey).toLongLong(), 0xFF0F2226LL);
        QCOMPARE(Preferences::store().value(AppSettingsService::kThemeCardKey).toLongLong(), 0xFF163136LL);
        QCOMPARE(Preferences::store().value(AppSettingsService::kThemeAccentKey).toLongLong(), 0xFF5FB8C4LL);
        QVERIFY(ocean->isSelected());
        QCOMPARE(std::count_if(page->themeTiles().begin(), page->themeTiles().end(), [](auto* t) { return t->isSelected(); }), 1);
        useTheme(AppThemeSettings::lightDefault());
    }

    // Every theme tile shows its whole name and caption at every text size: the wrapped name
    // fits the room above the caption, and no line is wider than the tile.
    void themeNamesFitTheirTiles_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("dark");
        QTest::newRow("small light") << int(AppFontSize::small) << false;
        QTest::newRow("medium light") << int(AppFontSize::medium) << false;
        QTest::newRow("large light") << int(AppFontSize::large) << false;
        QTest::newRow("large dark") << int(AppFontSize::large) << true;
    }
    void themeNamesFitTheirTiles()
    {
        QFETCH(int, size);
        QFETCH(bool, dark);
        const AppThemeSettings theme = dark ? appThemePresets().at(13).settings : AppThemeSettings::lightDefault();
        useTheme(theme);
        auto page = openPage(QSize(1366, 768));
        AppTheme::from(theme).applyTo(*qApp, AppFontSize(size));  // the text size changes while the page is open
        QApplication::processEvents();
        // Misfits are collected instead of checked one by one, so a failure names every tile
        // concerned, and the screenshot and the theme reset still happen before the final check
        // can leave the case.
        QStringList cut;
        for (ThemePresetTile* tile : page->themeTiles()) {
            // The font is read from the tile after the size change, so the measurement uses the
            // new text size and not the one the page was opened with.
            QFont bold = tile->font();
            bold.setBold(true);
            const QFontMetrics names(bold);
            const QRect nameBox = tile->nameRect();
            // Wraps the name at the tile's own width, with 1000 pixels of height so that extra
            // lines have room. A single word wider than the box cannot wrap, so it shows as a
            // needed width above the box width.
            const QRect need = names.boundingRect(QRect(nameBox.topLeft(), QSize(nameBox.width(), 1000)),
                                                  Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, tile->preset().name);
            const QFontMetrics captions(tile->captionFont());
            const QRect captionBox = tile->captionRect();
            // QRect::bottom() is the last row inside the rectangle, so boxes that merely touch
            // pass: a name box covering rows 10 to 29 and a caption starting at row 30 give 29 >=
            // 30, which is false.
            if (need.width() > nameBox.width() || need.height() > nameBox.height() || nameBox.bottom() >= captionBox.top() ||
                captions.height() > captionBox.height() || !tile->rect().contains(captionBox) ||
                captions.horizontalAdvance(QStringLiteral("Light")) > captionBox.width())
                cut << QStringLiteral("%1: name needs %2x%3 in %4x%5")
                           .arg(tile->preset().name)
                           .arg(need.width())
                           .arg(need.height())
                           .arg(nameBox.width())
                           .arg(nameBox.height());
        }
        // Brings the last tile into view so the screenshot includes the lower end of the tile
        // list.
        page->scrollArea()->ensureWidgetVisible(page->themeTiles().last(), 0, 20);
        QApplication::processEvents();
        saveScreenshot(page.get(), QStringLiteral("theme_tiles_%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_')));
        useTheme(AppThemeSettings::lightDefault());
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    }

    void reminderAndLanguageAndDigits()
    {
        // 14 is none of the three values checked below (0, 7 and 30). The page has to keep a
        // stored value it has no chip for, and select none of those chips instead of the nearest
        // one.
        Preferences::store().setValue(QStringLiteral("backup_reminder_frequency_days"), 14);
        auto page = openPage();
        QCOMPARE(page->reminderDays(), 14);
        for (int days : {0, 7, 30})
            QVERIFY(!page->reminderChip(days)->isSelected());
        QTest::mouseClick(page->reminderChip(7), Qt::LeftButton);
        QVERIFY(page->reminderChip(7)->isSelected());
        // The chip is selected at once, but the stored value is polled, so the write may finish a
        // little later.
        QTRY_COMPARE(Preferences::store().value(QStringLiteral("backup_reminder_frequency_days")).toInt(), 7);

        // The digits example follows the setting at once.
        QCOMPARE(page->digitsSwitch()->subtitleLabel()->text(), QStringLiteral("Show amounts like 12,500 MMK"));
        QTest::mouseClick(page->digitsSwitch(), Qt::LeftButton);
        QVERIFY(burmeseDigitsNotifier().value());
        QCOMPARE(page->digitsSwitch()->subtitleLabel()->text(), QString::fromUtf8("Show amounts like ၁၂,၅၀၀ MMK"));
        QTest::mouseClick(page->digitsSwitch(), Qt::LeftButton);
        QCOMPARE(page->digitsSwitch()->subtitleLabel()->text(), QStringLiteral("Show amounts like 12,500 MMK"));

        // Language: the chip applies at once; the selected chip stores its value again.
        QTest::mouseClick(page->languageChip(QStringLiteral("my")), Qt::LeftButton);
        QCOMPARE(appLanguageNotifier().value(), AppLanguage::my);
        QCOMPARE(Preferences::store().value(AppSettingsService::kLanguageKey).toString(), QStringLiteral("my"));
        QVERIFY(page->languageChip(QStringLiteral("my"))->isSelected());
        QTest::mouseClick(page->languageChip(QStringLiteral("en")), Qt::LeftButton);
        // English is already selected here. With the key removed, the comparison after the next
        // click passes only if clicking the selected chip writes the value again.
        Preferences::store().remove(AppSettingsService::kLanguageKey);
        QTest::mouseClick(page->languageChip(QStringLiteral("en")), Qt::LeftButton);
        QCOMPARE(Preferences::store().value(AppSettingsService::kLanguageKey).toString(), QStringLiteral("en"));

        QTest::mouseClick(page->fontChip(QStringLiteral("large")), Qt::LeftButton);
        QCOMPARE(fontSizeNotifier().value(), AppFontSize::large);
        QCOMPARE(Preferences::store().value(AppSettingsService::kFontSizeKey).toString(), QStringLiteral("large"));
        // The text size applies to the whole application, so it goes back to medium before the
        // next case lays out its pages.
        QTest::mouseClick(page->fontChip(QStringLiteral("medium")), Qt::LeftButton);
    }

    void previewPlaceByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        // The two rows are the last narrow width and the first wide one, so shifting the limit by
        // a single pixel in either direction fails one of them.
        QTest::newRow("1099") << 1099 << false;
        QTest::newRow("1100") << 1100 << true;
    }
    void previewPlaceByWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        auto page = openPage(QSize(width, 768));
        QCOMPARE(page->isWide(), wide);
        QCOMPARE(page->sideColumn()->isVisible(), wide);
        // Exactly one of the two previews is visible at a time: the one in the side column when
        // wide, the one inside the shop card when narrow.
        QCOMPARE(page->shopCard()->inlinePreview()->isVisible(), !wide);
        if (wide) {
            QCOMPARE(page->sideColumn()->width(), AppSettingsPage::kSideWidth);
            QVERIFY(page->list()->width() <= AppSettingsPage::kListMaxWidth);
            QVERIFY(page->sideColumn()->geometry().left() > page->scrollArea()->geometry().right());
        }
        // The preview follows typing, wherever it stands.
        typeInto(page->shopCard()->input(QStringLiteral("shopName")), QStringLiteral("Ma Ma Store"));
        // Checks the preview that is on screen at this width. The text must appear without a save,
        // since nothing here presses the save button.
        ReceiptPreview* preview = wide ? page->sidePreview() : page->shopCard()->inlinePreview();
        QVERIFY(preview->drawnTexts().contains(QStringLiteral("Ma Ma Store")));
        // Resizing across the line moves it.
        page->resize(wide ? 1099 : 1100, 768);
        QTRY_COMPARE(page->isWide(), !wide);
        QCOMPARE(page->sideColumn()->isVisible(), !wide);
    }

    // ---- shop card against the stand-in ----

    void shopCardSaves()
    {
        // One page goes through several saves in a row, so each step starts from the fields and
        // the row the step before it left behind.
        auto page = openPage();
        ShopProfileCard* card = page->shopCard();
        typeInto(card->input(QStringLiteral("currency")), QStringLiteral("Ks"));
        QTest::mouseClick(card->positionChip(QStringLiteral("prefix")), Qt::LeftButton);
        // A name of spaces only is accepted: the row gets \"My Shop\" while the field keeps the
        // three spaces, as the checks after the save show.
        typeInto(card->input(QStringLiteral("shopName")), QStringLiteral("   "));
        // Percentages above 100 are valid here and must reach the row as 150, not cut down to 100.
        typeInto(card->input(QStringLiteral("wholesale")), QStringLiteral("150"));
        // Alert quantities are whole numbers in the row, so 2.5 is rounded to 3.
        typeInto(card->input(QStringLiteral("alertQty")), QStringLiteral("2.5"));
        save(page.get());
        // Saving also switches the currency used by F::mmk for the whole application. A prefix
        // stands directly before the amount (Ks1,000), a suffix after a space (1,000 MMK).
        QCOMPARE(F::mmk(1000), QStringLiteral("Ks1,000"));
        QCOMPARE(storedRow().value("shop_name").toString(), QStringLiteral("My Shop"));
        QCOMPARE(card->input(QStringLiteral("shopName"))->text(), QStringLiteral("   "));  // not refilled
        QCOMPARE(storedRow().value("default_wholesale_percent").toDouble(), 150.0);
        QCOMPARE(storedRow().value("default_alert_qty").toInt(), 3);
        // Nothing here dismisses the success dialog; it has to close by itself, and the case waits
        // for that.
        QTRY_VERIFY(!openPanel<SuccessCheckDialog>(page->window()));

        typeInto(card->input(QStringLiteral("alertQty")), QStringLiteral("-3"));
        save(page.get());
        QCOMPARE(storedRow().value("default_alert_qty").toInt(), 3);  // below 0 keeps the default
        // Text that is no number takes another path than a negative number: abc is stored as 0,
        // while -3 left the 3 in the row.
        typeInto(card->input(QStringLiteral("alertQty")), QStringLiteral("abc"));
        save(page.get());
        QCOMPARE(storedRow().value("default_alert_qty").toInt(), 0);
        QTRY_VERIFY(!openPanel<SuccessCheckDialog>(page->window()));

        // Back to the defaults for the other cases.
        typeInto(card->input(QStringLiteral("currency")), QStringLiteral("MMK"));
        QTest::mouseClick(card->positionChip(QStringLiteral("suffix")), Qt::LeftButton);
        typeInto(card->input(QStringLiteral("shopName")), QStringLiteral("Corner Shop"));
        save(page.get());
        QCOMPARE(F::mmk(1000), QStringLiteral("1,000 MMK"));
    }

    void monthStartDayTheBackendLacks()
    {
        // Gives the row a month start day before the page loads, so the case can tell a return to
        // the stored 5 from the clicked 15.
        setRow({{"month_start_day", 5}});
        auto page = openPage();
        ShopProfileCard* card = page->shopCard();
        QVERIFY(card->monthChip(5)->isSelected());
        QTest::mouseClick(card->monthChip(15), Qt::LeftButton);
        QVERIFY(card->monthCycleLabel()->text().startsWith(QStringLiteral("This cycle: ")));
        typeInto(card->input(QStringLiteral("tagline")), QStringLiteral("Fresh every day"));
        // Injected after the page has loaded, so that the save meets the refusal and not the load.
        // PGRST204 is PostgREST's code for a column it does not know. The tagline must still reach
        // the row, so the card has to send the other values again without the month start day.
        backend->injectFault(QStringLiteral("/rest/v1/shop_profile"), StandInSession::refused(400, QStringLiteral("PGRST204"),
                                                                                            QStringLiteral("no month_start_day column")));
        QTest::mouseClick(card->saveButton(), Qt::LeftButton);
        QTRY_COMPARE(barText(page.get()), QStringLiteral("Shop info saved, except the month start day (the backend needs an update)"));
        QTRY_VERIFY(!card->isSaving());
        QVERIFY(!openPanel<SuccessCheckDialog>(page->window()));
        // The refused choice must not stay on screen: the card goes back from the clicked 15 to 5,
        // the value the row still holds.
        QCOMPARE(card->monthStartDay(), 5);
        QVERIFY(card->monthChip(5)->isSelected());
        QVERIFY(!card->monthChip(15)->isSelected());
        QCOMPARE(storedRow().value("tagline").toString(), QStringLiteral("Fresh every day"));
        QCOMPARE(storedRow().value("month_start_day").toInt(), 5);
        saveScreenshot(page.get(), QStringLiteral("app_settings_partial_save_en"));
    }

    void monthCycleLine()
    {
        // A fixed date makes the results independent of the clock. The 13th lies before day 15, so
        // that cycle began in the month before: 15 November to 14 December. It lies after day 10,
        // so that cycle began on 10 December and ends on 9 January of the next year.
        const QDate today(2026, 12, 13);
        QCOMPARE(ShopProfileCard::monthCycleText(1, today), QStringLiteral("Day 1 - the plain calendar month (1st to month end)"));
        QCOMPARE(ShopProfileCard::monthCycleText(15, today), QStringLiteral("This cycle: 2026-11-15 ~ 2026-12-14"));
        QCOMPARE(ShopProfileCard::monthCycleText(10, today), QStringLiteral("This cycle: 2026-12-10 ~ 2027-01-09"));
    }

    void logoChangesAndFailedPointerLeavesNothing()
    {
        auto page = openPage();
        ShopProfileCard* card = page->shopCard();
        // The callback stands in for the file dialog, which would wait for a person, and returns
        // the path as if it had been chosen.
        ShopProfileCard::setLogoPicker([this](QWidget*) { return pngFile(QStringLiteral("first.png"), Qt::red); });
        QTest::mouseClick(card->logoButton(), Qt::LeftButton);
        QTRY_COMPARE(barText(page.get()), QStringLiteral("Logo updated"));
        QTRY_VERIFY(!card->isUploadingLogo());
        const QString first = ShopProfileService::notifier().value().logoPath.value_or(QString());
        QVERIFY(!first.isEmpty());

        QTest::qWait(3);
        ShopProfileCard::setLogoPicker([this](QWidget*) { return pngFile(QStringLiteral("second.png"), Qt::blue); });
        QTest::mouseClick(card->logoButton(), Qt::LeftButton);
        // Waits for the upload flag alone. The \"Logo updated\" bar from the first upload may
        // still be showing, so its text would not prove that the second one has finished.
        QTRY_VERIFY(!card->isUploadingLogo());
        const QString second = ShopProfileService::notifier().value().logoPath.value_or(QString());
        QVERIFY(second != first);
        QStringList objects = logoObjects();
        QCOMPARE(objects.size(), 1);  // the old logo was removed
        QVERIFY(second.endsWith(objects.first()));

        // The upload succeeds, the pointer update fails: the new object goes again.
        QTest::qWait(3);
        ShopProfileCard::setLogoPicker([this](QWidget*) { return pngFile(QStringLiteral("third.png"), Qt::green); });
        // The fault sits on the table's path and not on the storage path, so the file is uploaded
        // first and only the update of the row is refused.
        backend->injectFault(QStringLiteral("/rest/v1/shop_profile"), StandInSession::refused(500, QStringLiteral("XX000"), QStringLiteral("boom")));
        QTest::mouseClick(card->logoButton(), Qt::LeftButton);
        QTRY_VERIFY(barText(page.get()).startsWith(QStringLiteral("Logo error: ")));
        QTRY_VERIFY(!card->isUploadingLogo());
        objects = logoObjects();
        // One object alone would not be enough, since it could be the new one. The checks that
        // follow also require it to be the second logo, and the notifier and the row to still
        // point at it.
        QCOMPARE(objects.size(), 1);
        QVERIFY(second.endsWith(objects.first()));
        QCOMPARE(ShopProfileService::notifier().value().logoPath, std::optional<QString>(second));
        QCOMPARE(storedRow().value("logo_path").toString(), second);

        // Closing the picker without a file: nothing happens, no message.
        ShopProfileCard::setLogoPicker([](QWidget*) { return QString(); });
        // Puts a known text in the bar first. Any message caused by the click would replace it, so
        // finding it unchanged shows that nothing was announced.
        TransientBar::show(page.get(), QStringLiteral("marker"));
        QTest::mouseClick(card->logoButton(), Qt::LeftButton);
        QCOMPARE(barText(page.get()), QStringLiteral("marker"));
        QVERIFY(!card->isUploadingLogo());
    }

    // ---- colours ----

    void storedColoursThatAreNotColours_data()
    {
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QString>("accent");
        // Length alone cannot sort these values out: #12345, GGGGGG and the accent with spaces in
        // it are all six characters long, yet none consists of six hex digits.
        QTest::newRow("zz and #12345") << "zz" << "#12345";
        QTest::newRow("both empty") << "" << "";
        QTest::newRow("letters beyond F") << "GGGGGG" << "12 45 ";
    }
    void storedColoursThatAreNotColours()
    {
        QFETCH(QString, primary);
        QFETCH(QString, accent);
        setRow({{"receipt_primary_color", primary}, {"receipt_accent_color", accent}});
        auto page = openPage();
        ShopProfileCard* card = page->shopCard();
        QCOMPARE(card->primaryHex(), ReceiptColor::kDefaultPrimary);
        QCOMPARE(card->accentHex(), ReceiptColor::kDefaultAccent);
        QVERIFY(card->colorTile(true)->text().endsWith(QStringLiteral("#001F3F")));
        QVERIFY(card->colorTile(false)->text().endsWith(QStringLiteral("#D4AF37")));
        QCOMPARE(card->inlinePreview()->look().primary(), QColor(0x00, 0x1F, 0x3F));
        QCOMPARE(card->inlinePreview()->look().accent(), QColor(0xD4, 0xAF, 0x37));
        QTest::mouseClick(card->colorTile(true), Qt::LeftButton);
        ColorPickerDialog* picker = nullptr;
        // The assignment inside the macro is intended, hence the second pair of parentheses. The
        // search is repeated until it finds the dialog, and picker then points at it.
        QTRY_VERIFY((picker = openPanel<ColorPickerDialog>(page->window())));
        // The dialog's field holds the six digits without the leading #, while the tile shows them
        // with it.
        QCOMPARE(picker->hexInput()->text(), QStringLiteral("001F3F"));
        QCOMPARE(picker->current(), QColor(0x00, 0x1F, 0x3F));
        QTest::mouseClick(picker->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!openPanel<ColorPickerDialog>(page->window()));
        // Even a preview made from such values draws in the defaults.
        ReceiptLook look;
        look.primaryHex = primary;
        look.accentHex = accent;
        QCOMPARE(look.primary(), QColor(0x00, 0x1F, 0x3F));
        QCOMPARE(look.accent(), QColor(0xD4, 0xAF, 0x37));
        // Puts valid colours back into the shared row. The picker case that follows loads this row
        // and expects D4AF37 as its starting accent.
        setRow({{"receipt_primary_color", "001F3F"}, {"receipt_accent_color", "D4AF37"}});
    }

    void colourPicker_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("picked");  // empty: refused
        QTest::newRow("lower case") << "8d0801" << "8D0801";
        QTest::newRow("digits only") << "123456" << "123456";
        QTest::newRow("five digits") << "12345" << "";
        QTest::newRow("letter beyond F") << "12345G" << "";
        QTest::newRow("empty") << "" << "";
    }
    void colourPicker()
    {
        QFETCH(QString, typed);
        QFETCH(QString, picked);
        auto page = openPage();
        ShopProfileCard* card = page->shopCard();
        // colorTile(false) is the accent and colorTile(true) the primary colour, so the dialog
        // must open with the accent D4AF37 marked among the ready colours.
        QTest::mouseClick(card->colorTile(false), Qt::LeftButton);
        ColorPickerDialog* picker = nullptr;
        QTRY_VERIFY((picker = openPanel<ColorPickerDialog>(page->window())));
        QCOMPARE(picker->chosenReady(), QStringLiteral("D4AF37"));
        typeInto(picker->hexInput(), typed);
        QTest::mouseClick(picker->okButton(), Qt::LeftButton);
        if (picked.isEmpty()) {
            QCOMPARE(picker->errorLabel()->text(), QStringLiteral("Enter a valid 6-digit hex color"));
            QVERIFY(openPanel<ColorPickerDialog>(page->window()));
            // typing clears the message
            QTest::keyClick(picker->hexInput(), typed.size() < 6 ? Qt::Key_A : Qt::Key_Backspace);
            QVERIFY(picker->errorLabel()->text().isEmpty());
            QTest::mouseClick(picker->cancelButton(), Qt::LeftButton);
            QTRY_VERIFY(!openPanel<ColorPickerDialog>(page->window()));
            QCOMPARE(card->accentHex(), QStringLiteral("D4AF37"));
        } else {
            QTRY_VERIFY(!openPanel<ColorPickerDialog>(page->window()));
            // The colour changes only in the card and its preview, since nothing is saved here.
            // That is why the next data row, with a new page, finds D4AF37 again.
            QTRY_COMPARE(card->accentHex(), picked);
            QCOMPARE(card->inlinePreview()->look().accentHex, picked);
        }
    }

    void colourPickerSlidersAndReadyColours()
    {
        auto page = openPage();
        QTest::mouseClick(page->shopCard()->colorTile(true), Qt::LeftButton);
        ColorPickerDialog* picker = nullptr;
        QTRY_VERIFY((picker = openPanel<ColorPickerDialog>(page->window())));
        // readyButton gives null for a colour that is not on offer, and black is not one of the
        // ready colours.
        QVERIFY(!picker->readyButton(QStringLiteral("000000")));
        QTest::mouseClick(picker->readyButton(QStringLiteral("333333")), Qt::LeftButton);
        QCOMPARE(picker->hexInput()->text(), QStringLiteral("333333"));
        QCOMPARE(picker->chosenReady(), QStringLiteral("333333"));
        // Sliders 0, 1 and 2 are red, green and blue. They start at 51 each, from 333333, and end
        // at 255, 0 and 0, which the field shows as FF0000. The ready colour loses its mark on the
        // way.
        picker->slider(0)->setValue(255);
        picker->slider(1)->setValue(0);
        picker->slider(2)->setValue(0);
        QCOMPARE(picker->hexInput()->text(), QStringLiteral("FF0000"));
        QCOMPARE(picker->current(), QColor(255, 0, 0));
        QVERIFY(picker->chosenReady().isEmpty());
        // Typing a valid value moves the sliders; an invalid one leaves them.
        typeInto(picker->hexInput(), QStringLiteral("0a0B0c"));
        // Mixed case is accepted, and the middle pair 0B is 11 for green. The text zz afterwards
        // is no colour, so the slider has to stay at 11.
        QCOMPARE(picker->slider(1)->value(), 11);
        typeInto(picker->hexInput(), QStringLiteral("zz"));
        QCOMPARE(picker->slider(1)->value(), 11);
        // Each part is padded to two digits: 1 becomes 01, 171 becomes AB and 255 becomes FF.
        // Without the padding the result would have five digits.
        QCOMPARE(ColorPickerDialog::rgbToHex(1, 171, 255), QStringLiteral("01ABFF"));
        typeInto(picker->hexInput(), QStringLiteral("8D0801"));
        QTest::qWait(400);
        saveScreenshot(page->window(), QStringLiteral("color_picker_en"));
        QTest::mouseClick(picker->okButton(), Qt::LeftButton);
        QTRY_COMPARE(page->shopCard()->primaryHex(), QStringLiteral("8D0801"));
    }

    void receiptPreview()
    {
        ReceiptPreview preview;
        ReceiptLook look;
        preview.setLook(look);
        QCOMPARE(look.widthPx(), 240);
        QCOMPARE(look.scale(), 1.0);
        QVERIFY(preview.drawnTexts().contains(QStringLiteral("3,500 MMK")));
        QVERIFY(preview.drawnTexts().contains(QStringLiteral("Shop Name")));
        QVERIFY(preview.drawnTexts().contains(QStringLiteral("Thank you for shopping with us!")));
        QCOMPARE(preview.drawnTexts().last(), QStringLiteral("Please come again"));
        const int normalHeight = preview.sizeHint().height();
        // The look is handed over by setLook, so changes to this local object reach the preview
        // only with the next setLook call.
        look.paperWidth = 58;
        look.fontScale = QStringLiteral("compact");
        preview.setLook(look);
        QCOMPARE(look.widthPx(), 190);
        QCOMPARE(look.scale(), 0.85);
        QVERIFY(preview.sizeHint().width() < 240);
        // Narrower paper can wrap text onto more lines while the compact font makes each line
        // lower, so the height is only required to stay less than 40 pixels above the normal one.
        QVERIFY(preview.sizeHint().height() < normalHeight + 40);
        look.fontScale = QStringLiteral("large");
        QCOMPARE(look.scale(), 1.15);
        // The spaces around the symbol must be dropped: the amounts come out as $1,000 and $3,500
        // with nothing between symbol and number.
        look.currencySymbol = QStringLiteral(" $ ");
        look.currencyPosition = QStringLiteral("prefix");
        look.footer = QStringLiteral("See you soon");
        look.socialLine = QStringLiteral("fb.com/corner");
        preview.setLook(look);
        QVERIFY(preview.drawnTexts().contains(QStringLiteral("2 x $1,000")));
        QVERIFY(preview.drawnTexts().contains(QStringLiteral("$3,500")));
        // A footer of the shop's own replaces the default closing line, and the social line comes
        // after it as the last text drawn.
        QVERIFY(!preview.drawnTexts().contains(QStringLiteral("Please come again")));
        QCOMPARE(preview.drawnTexts().last(), QStringLiteral("fb.com/corner"));
    }

    // A preview laid out in English and then shown in Myanmar asks for the Myanmar height once
    // it is painted, so its foot is not cut off.
    void receiptPreviewFollowsTheLanguage()
    {
        ReceiptPreview preview;
        preview.setLook(ReceiptLook());
        const int english = preview.sizeHint().height();
        setLanguage(QStringLiteral("my"));
        // Built after the language change, this one gives the height the older preview has to
        // reach.
        ReceiptPreview fresh;
        fresh.setLook(ReceiptLook());
        QVERIFY2(fresh.sizeHint().height() > english, "the Myanmar receipt is taller");
        preview.resize(preview.sizeHint());
        // grab() paints the widget without showing it. That paint is the moment when the preview
        // has to notice the new language and update its size hint.
        preview.grab();
        QCOMPARE(preview.sizeHint().height(), fresh.sizeHint().height());
    }

    // ---- app lock ----

    void pinDialog()
    {
        auto page = openPage();
        AppLockCard* lock = page->lockCard();
        QVERIFY(lock->chip(30)->isSelected());  // nothing stored: 30 minutes
        QVERIFY(!lock->changePinRow()->isVisible());
        QVERIFY(!lock->biometricSwitch()->isVisible());
        // The auto-lock time can be set without a PIN and is stored at once. The last check of the
        // case reads this 0 again, to show that turning the lock on and off leaves it alone.
        QTest::mouseClick(lock->chip(0), Qt::LeftButton);
        QCOMPARE(PinLockService::autoLockMinutes().value(), 0);
        QCOMPARE(Preferences::store().value(QStringLiteral("app_lock_auto_lock_minutes")).toInt(), 0);

        // Cancelled: the switch stays off and nothing is stored.
        QTest::mouseClick(lock->enableSwitch(), Qt::LeftButton);
        PinDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = openPanel<PinDialog>(page->window())));
        // Pressing the switch only opens the dialog. The switch may not show as on until a PIN has
        // been stored.
        QVERIFY(!lock->enableSwitch()->isChecked());
        // Dropping the letter leaves three digits, one short of the minimum, which brings up the
        // length message. The 4 typed next makes the PIN 1234 and clears it, and 1235 as
        // confirmation then brings up the other message.
        typeInto(dialog->pinInput(), QStringLiteral("12a3"));
        QCOMPARE(dialog->pinInput()->text(), QStringLiteral("123"));  // digits only
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
        QCOMPARE(dialog->errorLabel()->text(), QStringLiteral("PIN must be 4-6 digits."));
        QTest::keyClick(dialog->pinInput(), Qt::Key_4);
        QVERIFY(dialog->errorLabel()->text().isEmpty());
        typeInto(dialog->confirmInput(), QStringLiteral("1235"));
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
        QCOMPARE(dialog->errorLabel()->text(), QStringLiteral("PINs don't match. Try again."));
        QTest::qWait(400);  // the dialog's entrance
        saveScreenshot(page->window(), QStringLiteral("pin_dialog_error_en"));
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!openPanel<PinDialog>(page->window()));
        QVERIFY(!lock->enableSwitch()->isChecked());
        QVERIFY(!runTask(PinLockService::isEnabled()));

        // A double press on OK stores once.
        int stores = 0;
        // Counts the calls and then passes the PIN on to the real service, so the checks after the
        // dialog has closed see a PIN that was actually stored.
        PinDialog::setStore([&stores](const QString& pin) -> QCoro::Task<> {
            ++stores;
            co_await PinLockService::setPin(pin);
        });
        QTest::mouseClick(lock->enableSwitch(), Qt::LeftButton);
        QTRY_VERIFY((dialog = openPanel<PinDialog>(page->window())));
        typeInto(dialog->pinInput(), QStringLiteral("2468"));
        typeInto(dialog->confirmInput(), QStringLiteral("2468"));
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
        QVERIFY(dialog->okButton()->isBusy());
        QVERIFY(!dialog->okButton()->isEnabled());
        // Two more presses by different routes, a mouse event and a direct call of the click slot.
        // Neither may start a second store while the first is still running.
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
        QMetaObject::invokeMethod(dialog->okButton(), "click");
        QTRY_VERIFY(!openPanel<PinDialog>(page->window()));
        QCOMPARE(stores, 1);
        QTRY_VERIFY(lock->enableSwitch()->isChecked());
        QVERIFY(lock->changePinRow()->isVisible());
        QVERIFY(!lock->biometricSwitch()->isVisible());  // no biometric hardware here
        QVERIFY(runTask(PinLockService::verifyPin(QStringLiteral("2468"))));

        // Off acts at once, with no question.
        QTest::mouseClick(lock->enableSwitch(), Qt::LeftButton);
        QTRY_VERIFY(!lock->pinSet());
        QVERIFY(!runTask(PinLockService::isEnabled()));
        QCOMPARE(PinLockService::autoLockMinutes().value(), 0);
    }

    // The error line shown under the fields of a settled dialog makes the dialog taller: no field
    // is squeezed over another, and all of it stays inside the dialog.
    void pinDialogErrorKeepsFieldsApart_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("confirm");
        // The rows cover both messages, in both languages and both themes. In \"my dark short\"
        // the two entries agree, so only the length can be at fault.
        QTest::newRow("en light short") << "en" << false << "123" << "";
        QTest::newRow("my light mismatch") << "my" << false << "1234" << "1235";
        QTest::newRow("my dark short") << "my" << true << "12" << "12";
        QTest::newRow("en dark mismatch") << "en" << true << "1234" << "4321";
    }
    void pinDialogErrorKeepsFieldsApart()
    {
        QFETCH(QString, language);
        QFETCH(bool, dark);
        QFETCH(QString, pin);
        QFETCH(QString, confirm);
        useTheme(dark ? appThemePresets().at(13).settings : AppThemeSettings::lightDefault());
        setLanguage(language);
        auto page = openPage(QSize(1366, 768));
        QTest::mouseClick(page->lockCard()->enableSwitch(), Qt::LeftButton);
        PinDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = openPanel<PinDialog>(page->window())));
        // The overlay must be the dialog's direct parent: its progress tells when the entrance has
        // ended, and the centring check below compares the dialog's position with the overlay's
        // height.
        auto* overlay = qobject_cast<ModalOverlay*>(dialog->parentWidget());
        QVERIFY(overlay);
        QTRY_COMPARE(overlay->progress(), 1.0);  // settled before the error shows
        typeInto(dialog->pinInput(), pin);
        typeInto(dialog->confirmInput(), confirm);
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
        QVERIFY(dialog->errorLabel()->isVisible());
        // Layout changes run from posted events. Without this the rectangles below could still be
        // those from before the error line appeared.
        QApplication::processEvents();
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_');
        saveScreenshot(page->window(), QStringLiteral("pin_dialog_error_settled_") + tag);
        const QList<QWidget*> parts{dialog->pinInput(), dialog->confirmInput(), dialog->errorLabel(), dialog->okButton()};
        for (int i = 0; i < parts.size(); ++i) {
            // geometry() is relative to the parent widget, so comparing these rectangles with each
            // other and with dialog->rect() relies on all four parts being direct children of the
            // dialog.
            const QRect rect = parts[i]->geometry();
            QVERIFY2(dialog->rect().contains(rect), qPrintable(parts[i]->objectName()));
            QVERIFY2(rect.height() >= parts[i]->minimumSizeHint().height() && rect.height() >= parts[i]->minimumHeight(),
                     qPrintable(parts[i]->objectName()));
            // Starting at i + 1 compares each pair once, six pairs for the four parts, and never a
            // part with itself.
            for (int j = i + 1; j < parts.size(); ++j)
                QVERIFY2(!rect.intersects(parts[j]->geometry()),
                         qPrintable(parts[i]->objectName() + QStringLiteral(" meets ") + parts[j]->objectName()));
        }
        // The dialog still stands in the middle of the window.
        const QRect placed = dialog->geometry();
        // bottom() is the last row inside, hence the - 1. In an overlay 768 high, a dialog 300
        // high at top 234 has its bottom at 533, and 768 - 533 - 1 is 234, the same gap as above.
        // An odd remainder cannot be split evenly, so a difference of 1 is allowed.
        QVERIFY(qAbs(placed.top() - (overlay->height() - placed.bottom() - 1)) <= 1);
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!openPanel<PinDialog>(page->window()));
        useTheme(AppThemeSettings::lightDefault());
    }

    // ---- screenshots ----

    void screenshots_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::newRow("en light phone") << "en" << false << QSize(420, 860);
        QTest::newRow("my dark phone") << "my" << true << QSize(420, 860);
        QTest::newRow("en dark wide") << "en" << true << QSize(1366, 768);
        QTest::newRow("my light wide") << "my" << false << QSize(1366, 768);
    }
    void screenshots()
    {
        QFETCH(QString, language);
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        useTheme(dark ? appThemePresets().at(13).settings : AppThemeSettings::lightDefault());
        setLanguage(language);
        auto page = openPage(size);
        QTest::qWait(100);
        // The 1000 only picks a word for the file name. The page has its own limit at 1100, and
        // the two widths used here, 420 and 1366, fall on the same side of both.
        const QString name = QStringLiteral("app_settings_%1_%2_%3").arg(size.width() > 1000 ? "wide" : "phone", dark ? "dark" : "light", language);
        saveScreenshot(page.get(), name);
        page->scrollArea()->verticalScrollBar()->setValue(page->scrollArea()->verticalScrollBar()->maximum() / 2);
        QApplication::processEvents();
        saveScreenshot(page.get(), name + QStringLiteral("_mid"));
        page->scrollArea()->verticalScrollBar()->setValue(page->scrollArea()->verticalScrollBar()->maximum());
        QApplication::processEvents();
        saveScreenshot(page.get(), name + QStringLiteral("_end"));
        // On a wide page the preview stands in the side column, so the extra picture is taken only
        // where the preview has to be scrolled to inside the list.
        if (!page->isWide()) {
            page->scrollArea()->ensureWidgetVisible(page->shopCard()->inlinePreview(), 0, 40);
            QApplication::processEvents();
            saveScreenshot(page.get(), name + QStringLiteral("_receipt"));
        }
        useTheme(AppThemeSettings::lightDefault());
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the code moc generates for it has to be included
// here, after the full class definition; without it the program does not link.
TOLVANE_TEST_MAIN(TstAppSettingsPage)
#include "tst_app_settings_page.moc"
