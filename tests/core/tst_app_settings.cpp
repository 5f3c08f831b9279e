/*
 * Checks how device settings travel between the preferences store and the notifiers that carry
 * them. Each test starts from a new ini file and from notifiers put back to known values. Loading
 * is judged by printing the notifiers into one line with state() and comparing that with an
 * expected line; storing is judged by reading the file through a second QSettings. The notifiers
 * outlive a single test, so a test must leave neither values nor connections behind. The last test
 * covers a store that cannot be written.
 */
#include "core/services/app_settings_service.h"
#include "core/services/daily_alert_notifier.h"
#include "core/services/item_photo_service.h"
#include "core/theme/app_font_size.h"
#include "core/theme/app_theme_settings.h"
#include "ground/f.h"
#include "ground/failures.h"
#include "l10n/app_language.h"
#include "platform/preferences.h"
#include "support/test_support.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

namespace {
// Alpha comes first and the number is padded to eight digits, so a half-transparent 0x80FFCC99
// prints as #80FFCC99 and a colour with zero alpha keeps its leading zeros.
QString hex(const QColor& c) { return QStringLiteral("#%1").arg(c.rgba(), 8, 16, QLatin1Char('0')).toUpper(); }

// Everything the device settings feed, in one line.
QString state()
{
    const AppThemeSettings& t = appThemeNotifier().value();
    const auto photo = ItemPhotoService::locationNotifier().value();
    // The six strings fill %1 to %6 in one go, then each single arg() takes the lowest marker
    // left, so the order of the calls decides which value lands where; %10 is read as marker ten.
    // The digits appear twice, F's own flag and then the notifier, so that the two drifting apart
    // shows as 1/0 or 0/1.
    return QStringLiteral("lang=%1 font=%2 theme=%3/%4/%5/%6 digits=%7/%8 photo=%9 alerts=%10")
        .arg(AppLanguageX::name(appLanguageNotifier().value()), AppFontSizeX::name(fontSizeNotifier().value()),
             AppThemeSettings::brightnessName(t.brightness()), hex(t.bg()), hex(t.card()), hex(t.accent()))
        .arg(F::burmeseDigits() ? 1 : 0)
        .arg(burmeseDigitsNotifier().value() ? 1 : 0)
        .arg(photo ? PhotoStorageLocationX::name(*photo) : QStringLiteral("none"))
        .arg(DailyAlertNotifier::enabled().value() ? 1 : 0);
}

// Puts back the state that kFresh describes. It runs before and after each test, since a value
// left in a notifier would otherwise be the next test's starting point.
void resetNotifiers()
{
    appLanguageNotifier().set(AppLanguage::en);
    fontSizeNotifier().set(AppFontSize::medium);
    appThemeNotifier().set(AppThemeSettings::darkDefault());
    F::setBurmeseDigits(false);
    burmeseDigitsNotifier().set(false);
    ItemPhotoService::locationNotifier().set(std::nullopt);
    DailyAlertNotifier::enabled().set(true);
}

// Values other than the starting ones, to show that an absent key leaves a notifier alone.
void presetNotifiers()
{
    // Burmese digits and alerts are not touched here, so they keep what resetNotifiers() gave
    // them.
    appLanguageNotifier().set(AppLanguage::my);
    fontSizeNotifier().set(AppFontSize::large);
    appThemeNotifier().set(AppThemeSettings::lightDefault());
    ItemPhotoService::locationNotifier().set(PhotoStorageLocation::local);
}

// What state() prints right after resetNotifiers(). Expected lines are made from it by replacing
// one part, and a replace that finds no match changes nothing, so a new layout in state() has to
// be carried into this text and into the replaced pieces together.
const QString kFresh = QStringLiteral("lang=en font=medium theme=dark/#FF001F3F/#FF2D3D50/#FFD4AF37 digits=0/0 photo=none alerts=1");
}  // namespace

class TstAppSettings : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_path = m_dir->filePath(QStringLiteral("prefs.ini"));
        Preferences::setStore(std::make_unique<QSettings>(m_path, QSettings::IniFormat));
        resetNotifiers();
    }
    void cleanup()
    {
        // The store is let go before its folder is deleted, because a QSettings writes its pending
        // changes when it is destroyed.
        Preferences::setStore(nullptr);
        m_dir.reset();
        resetNotifiers();
    }

    void freshDevice()
    {
        AppSettingsService::loadAll();
        QCOMPARE(state(), kFresh);
        // With nothing stored the notifier stays empty (photo=none above), yet location() still
        // answers with a usable place, the cloud.
        QCOMPARE(ItemPhotoService::location(), PhotoStorageLocation::cloud);
    }

    // Values as another run (or a damaged file) left them in the store.
    void load_data()
    {
        // Each row holds the stored keys, whether presetNotifiers() runs before the load, and the
        // whole state line expected after it, so a key that disturbs another setting fails too.
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<bool>("preset");
        QTest::addColumn<QString>("expected");
        // What state() prints after resetNotifiers() and then presetNotifiers().
        const QString lightPreset = QStringLiteral("lang=my font=large theme=light/#FFF4F5F7/#FFFFFFFF/#FF001F3F digits=0/0 photo=local alerts=1");

        QTest::newRow("absent keys leave notifiers alone") << QVariantMap{} << true << lightPreset;
        QTest::newRow("myanmar") << QVariantMap{{"app_language", "my"}} << false
                                 << QString(kFresh).replace(QStringLiteral("lang=en"), QStringLiteral("lang=my"));
        // The preset starts from Myanmar, so English in the result can only come from the load
        // falling back, not from a value left alone. The font and mode rows below use the preset
        // the same way.
        QTest::newRow("unknown language is english")
            << QVariantMap{{"app_language", "fr"}} << true << QString(lightPreset).replace(QStringLiteral("lang=my"), QStringLiteral("lang=en"));
        QTest::newRow("language names are exact")
            << QVariantMap{{"app_language", "MY"}} << true << QString(lightPreset).replace(QStringLiteral("lang=my"), QStringLiteral("lang=en"));
        QTest::newRow("small font") << QVariantMap{{"app_font_size", "small"}} << false
                                    << QString(kFresh).replace(QStringLiteral("font=medium"), QStringLiteral("font=small"));
        QTest::newRow("unknown font is medium")
            << QVariantMap{{"app_font_size", "huge"}} << true << QString(lightPreset).replace(QStringLiteral("font=large"), QStringLiteral("font=medium"));
        QTest::newRow("photos in the cloud") << QVariantMap{{"photo_storage_location", "cloud"}} << false
                                             << QString(kFresh).replace(QStringLiteral("photo=none"), QStringLiteral("photo=cloud"));
        // A stored but unknown place becomes local, while a missing key leaves the notifier empty.
        QTest::newRow("unknown photo place is local") << QVariantMap{{"photo_storage_location", "usb"}} << false
                                                      << QString(kFresh).replace(QStringLiteral("photo=none"), QStringLiteral("photo=local"));
        // The background and card have no keys and come from the light base; only the accent is
        // replaced.
        QTest::newRow("light with only an accent")
            << QVariantMap{{"app_theme_mode", "light"}, {"app_theme_accent", 0xFF123456LL}} << false
            << QString(kFresh).replace(QStringLiteral("theme=dark/#FF001F3F/#FF2D3D50/#FFD4AF37"),
                                       QStringLiteral("theme=light/#FFF4F5F7/#FFFFFFFF/#FF123456"));
        QTest::newRow("colours without a mode are ignored")
            << QVariantMap{{"app_theme_bg", 0xFF000000LL}, {"app_theme_card", 0xFF111111LL}, {"app_theme_accent", 0xFF222222LL}}
            << false << kFresh;
        QTest::newRow("dark with its colours")
            << QVariantMap{{"app_theme_mode", "dark"}, {"app_theme_bg", 0xFF4A0000LL}, {"app_theme_card", 0xFF990000LL},
                           {"app_theme_accent", 0xFFFFCC99LL}}
            << true
            << QString(lightPreset).replace(QStringLiteral("theme=light/#FFF4F5F7/#FFFFFFFF/#FF001F3F"),
                                            QStringLiteral("theme=dark/#FF4A0000/#FF990000/#FFFFCC99"));
        QTest::newRow("unknown mode is dark") << QVariantMap{{"app_theme_mode", "sepia"}} << true
                                              << QString(lightPreset).replace(QStringLiteral("theme=light/#FFF4F5F7/#FFFFFFFF/#FF001F3F"),
                                                                              QStringLiteral("theme=dark/#FF001F3F/#FF2D3D50/#FFD4AF37"));
        // The first two are refused: "red" is no number, and 99999999999 is above 4294967295, the
        // largest 32-bit value. The accent is taken: the low 32 bits of -16777216 are 0xFF000000,
        // opaque black, where the light base would give #FF001F3F.
        QTest::newRow("unreadable colours fall back to the base")
            << QVariantMap{{"app_theme_mode", "light"}, {"app_theme_bg", "red"}, {"app_theme_card", 99999999999LL},
                           {"app_theme_accent", -16777216LL}}
            << false
            << QString(kFresh).replace(QStringLiteral("theme=dark/#FF001F3F/#FF2D3D50/#FFD4AF37"),
                                       QStringLiteral("theme=light/#FFF4F5F7/#FFFFFFFF/#FF000000"));
        QTest::newRow("burmese digits") << QVariantMap{{"burmese_digits", true}} << false
                                        << QString(kFresh).replace(QStringLiteral("digits=0/0"), QStringLiteral("digits=1/1"));
        QTest::newRow("burmese digits junk is off") << QVariantMap{{"burmese_digits", "maybe"}} << false << kFresh;
        QTest::newRow("alerts off") << QVariantMap{{"daily_alerts_enabled", false}} << false
                                    << QString(kFresh).replace(QStringLiteral("alerts=1"), QStringLiteral("alerts=0"));
        // Unreadable text leaves alerts on but, in the row for digits above, leaves those off.
        QTest::newRow("alerts junk stays on") << QVariantMap{{"daily_alerts_enabled", "often"}} << false << kFresh;
    }
    void load()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(bool, preset);
        QFETCH(QString, expected);
        {
            // Written and read back through the file, as on a real device.
            QSettings writer(m_path, QSettings::IniFormat);
            for (auto it = stored.cbegin(); it != stored.cend(); ++it)
                writer.setValue(it.key(), it.value());
        }
        Preferences::setStore(std::make_unique<QSettings>(m_path, QSettings::IniFormat));
        // The preset has to come after the reset in init() and before the load, or it would be
        // overwritten or would hide the loaded values.
        if (preset)
            presetNotifiers();
        AppSettingsService::loadAll();
        QCOMPARE(state(), expected);
    }

    void settersNotifyThenStore()
    {
        QStringList seen;
        // The key is captured by value because watch() has returned by the time a notifier fires;
        // seen is captured by reference and lives as long as the test function.
        auto watch = [&](const ObservableBase& notifier, const QString& key) {
            connect(&notifier, &ObservableBase::changed, this, [&seen, key] {
                // The notifier changes before the value is written.
                seen << key + (Preferences::store().contains(key) ? QStringLiteral(":stored") : QStringLiteral(":new"));
            });
        };
        watch(appLanguageNotifier(), QStringLiteral("app_language"));
        watch(fontSizeNotifier(), QStringLiteral("app_font_size"));
        watch(appThemeNotifier(), QStringLiteral("app_theme_mode"));
        watch(burmeseDigitsNotifier(), QStringLiteral("burmese_digits"));
        watch(ItemPhotoService::locationNotifier(), QStringLiteral("photo_storage_location"));
        QList<bool> digitsSeenByF;
        connect(&burmeseDigitsNotifier(), &ObservableBase::changed, this, [&] { digitsSeenByF << F::burmeseDigits(); });

        // The accent is half transparent to show that alpha survives storing and loading.
        const AppThemeSettings ruby(AppBrightness::dark, QColor::fromRgba(0xFF4A0000u), QColor::fromRgba(0xFF990000u),
                                    QColor::fromRgba(0x80FFCC99u));
        // Each call sets a value other than the one in force, so each is a real change. The
        // language is set twice: its key is missing at the first change and present at the second,
        // which gives :new and then :stored.
        AppSettingsService::setLanguage(AppLanguage::my);
        AppSettingsService::setFontSize(AppFontSize::small);
        AppSettingsService::setAppTheme(ruby);
        AppSettingsService::setBurmeseDigits(true);
        AppSettingsService::setPhotoStorage(PhotoStorageLocation::local);
        AppSettingsService::setLanguage(AppLanguage::en);
        QCOMPARE(seen, (QStringList{"app_language:new", "app_font_size:new", "app_theme_mode:new", "burmese_digits:new",
                                    "photo_storage_location:new", "app_language:stored"}));
        QCOMPARE(digitsSeenByF, QList<bool>{true});  // F's flag is set before the notifier tells screens
        // These lambdas write to locals of this function, while the notifiers and this object live
        // on. Without the disconnects, the resets below and in cleanup() would still call them,
        // the latter after the locals are gone.
        disconnect(&appLanguageNotifier(), nullptr, this, nullptr);
        disconnect(&fontSizeNotifier(), nullptr, this, nullptr);
        disconnect(&appThemeNotifier(), nullptr, this, nullptr);
        disconnect(&burmeseDigitsNotifier(), nullptr, this, nullptr);
        disconnect(&ItemPhotoService::locationNotifier(), nullptr, this, nullptr);

        // The stored form, read straight from the file.
        QSettings file(m_path, QSettings::IniFormat);
        QCOMPARE(file.value("app_language").toString(), QStringLiteral("en"));
        QCOMPARE(file.value("app_font_size").toString(), QStringLiteral("small"));
        QCOMPARE(file.value("app_theme_mode").toString(), QStringLiteral("dark"));
        // Colours are stored as unsigned 32-bit numbers: 0xFF4A0000 is 4283039744, too large for a
        // signed int, hence toLongLong().
        QCOMPARE(file.value("app_theme_bg").toLongLong(), 0xFF4A0000LL);
        QCOMPARE(file.value("app_theme_card").toLongLong(), 0xFF990000LL);
        QCOMPARE(file.value("app_theme_accent").toLongLong(), 0x80FFCC99LL);
        QCOMPARE(file.value("burmese_digits").toString(), QStringLiteral("true"));
        QCOMPARE(file.value("photo_storage_location").toString(), QStringLiteral("local"));
        // No alert setter was called, so its key must be absent: a setter writes no settings but
        // its own.
        QVERIFY(!file.contains("daily_alerts_enabled"));

        // A later start loads the same settings back.
        resetNotifiers();
        AppSettingsService::loadAll();
        QCOMPARE(state(), QStringLiteral("lang=en font=small theme=dark/#FF4A0000/#FF990000/#80FFCC99 digits=1/1 photo=local alerts=1"));
        QCOMPARE(appThemeNotifier().value(), ruby);
    }

    void unwritableStoreFailsAfterNotifying()
    {
        // The store's folder would have to be inside a plain file: nothing can be written.
        const QString blocker = m_dir->filePath(QStringLiteral("blocker"));
        {
            // The inner scope closes the file, leaving an empty plain file where the store's path
            // needs a folder.
            QFile f(blocker);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        Preferences::setStore(std::make_unique<QSettings>(blocker + QStringLiteral("/prefs.ini"), QSettings::IniFormat));
        QSignalSpy spy(&appLanguageNotifier(), &ObservableBase::changed);
        QVERIFY_THROWS_EXCEPTION(AppFailure, AppSettingsService::setLanguage(AppLanguage::my));
        // One change and the new language still in force: the failure reaches the caller, but the
        // notifier is not rolled back.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(appLanguageNotifier().value(), AppLanguage::my);
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // Kept so that a test can open a second QSettings on the same file as the shared store.
    QString m_path;
};

TOLVANE_TEST_MAIN(TstAppSettings)
#include "tst_app_settings.moc"
