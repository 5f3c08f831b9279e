/*
 * Moves device settings between the preferences store and the app-wide notifiers. The loaders turn
 * stored values into typed ones and set the notifiers; the setters set the notifier and then pass
 * their keys to write(), which saves once per call. Colours travel as integers through argbOf and
 * readColor, which must stay inverse to each other. Burmese digits have a second copy in F that is
 * kept in step with the notifier.
 */
#include "core/services/app_settings_service.h"

#include "core/services/daily_alert_notifier.h"
#include "ground/f.h"
#include "ground/failures.h"
#include "platform/preferences.h"

#include <QSettings>

#include <QColor>

#include <limits>
#include <optional>

namespace {
QSettings& store() { return Preferences::store(); }

std::optional<QString> readText(const QString& key)
{
    const QVariant v = store().value(key);
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

// A stored 32-bit ARGB colour, or nothing when absent or not such an integer.
std::optional<QColor> readColor(const QString& key)
{
    const QVariant v = store().value(key);
    if (!v.isValid())
        return std::nullopt;
    bool ok = false;
    const qlonglong n = v.toString().trimmed().toLongLong(&ok);
    // Both the signed and the unsigned 32-bit forms are accepted: -1 and 4294967295 each give
    // opaque white. Anything outside the two ranges would lose bits in the cast below, so it
    // counts as unreadable.
    if (!ok || n < std::numeric_limits<qint32>::min() || n > qlonglong(std::numeric_limits<quint32>::max()))
        return std::nullopt;
    return QColor::fromRgba(QRgb(quint32(n)));  // a signed 32-bit value is read as its bit pattern
}

// Goes through quint32 so the stored number is never negative: opaque black is stored as
// 4278190080, which readColor accepts.
qlonglong argbOf(const QColor& color) { return qlonglong(quint32(color.rgba())); }
}  // namespace

void AppSettingsService::loadAll()
{
    loadFontSize();
    loadAppTheme();
    loadPhotoStorage();
    loadLanguage();
    loadBurmeseDigits();
    DailyAlertNotifier::loadSetting();
}

void AppSettingsService::loadFontSize()
{
    const auto stored = readText(kFontSizeKey);
    if (!stored)
        return;
    fontSizeNotifier().set(AppFontSizeX::fromName(*stored, AppFontSize::medium));
}

void AppSettingsService::loadAppTheme()
{
    const auto mode = readText(kThemeModeKey);
    if (!mode)
        return;
    const AppBrightness brightness = AppThemeSettings::brightnessFromName(*mode);
    // The base supplies each colour that cannot be read, so a damaged accent leaves the stored
    // page and card colours in use.
    const AppThemeSettings base =
        brightness == AppBrightness::light ? AppThemeSettings::lightDefault() : AppThemeSettings::darkDefault();
    appThemeNotifier().set(AppThemeSettings(brightness, readColor(kThemeBgKey).value_or(base.bg()),
                                            readColor(kThemeCardKey).value_or(base.card()),
                                            readColor(kThemeAccentKey).value_or(base.accent())));
}

void AppSettingsService::loadLanguage()
{
    const auto stored = readText(kLanguageKey);
    if (!stored)
        return;
    appLanguageNotifier().set(*stored == AppLanguageX::name(AppLanguage::my) ? AppLanguage::my : AppLanguage::en);
}

void AppSettingsService::loadBurmeseDigits()
{
    const bool on = readBool(kBurmeseDigitsKey, false);
    // F is set before the notifier, so a listener that formats numbers when notified already finds
    // the new flag. setBurmeseDigits keeps the same order.
    F::setBurmeseDigits(on);
    burmeseDigitsNotifier().set(on);
}

void AppSettingsService::loadPhotoStorage()
{
    const auto stored = readText(kPhotoStorageKey);
    if (!stored)
        return;
    ItemPhotoService::locationNotifier().set(PhotoStorageLocationX::fromName(*stored).value_or(PhotoStorageLocation::local));
}

void AppSettingsService::setLanguage(AppLanguage language)
{
    appLanguageNotifier().set(language);
    write({{kLanguageKey, AppLanguageX::name(language)}});
}

void AppSettingsService::setAppTheme(const AppThemeSettings& theme)
{
    appThemeNotifier().set(theme);
    // The mode is stored with the colours because loadAppTheme ignores the colours when no mode is
    // present.
    write({{kThemeModeKey, AppThemeSettings::brightnessName(theme.brightness())},
           {kThemeBgKey, argbOf(theme.bg())},
           {kThemeCardKey, argbOf(theme.card())},
           {kThemeAccentKey, argbOf(theme.accent())}});
}

void AppSettingsService::setFontSize(AppFontSize size)
{
    fontSizeNotifier().set(size);
    write({{kFontSizeKey, AppFontSizeX::name(size)}});
}

void AppSettingsService::setBurmeseDigits(bool on)
{
    F::setBurmeseDigits(on);
    burmeseDigitsNotifier().set(on);
    write({{kBurmeseDigitsKey, on}});
}

void AppSettingsService::setPhotoStorage(PhotoStorageLocation location)
{
    ItemPhotoService::locationNotifier().set(location);
    write({{kPhotoStorageKey, PhotoStorageLocationX::name(location)}});
}

bool AppSettingsService::readBool(const QString& key, bool fallback)
{
    const QVariant v = store().value(key);
    if (!v.isValid())
        return fallback;
    // A store kept as a text file can hand a bool back as a string, so the typed case is tried
    // first and the spelled forms after it.
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    const QString text = v.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return fallback;
}

void AppSettingsService::write(const QList<QPair<QString, QVariant>>& values)
{
    QSettings& s = store();
    for (const auto& [key, value] : values)
        s.setValue(key, value);
    // Saving once after the loop covers all the values of a setting together. On failure the
    // exception reaches the setter's caller, while the notifier keeps the new value for the
    // running app.
    if (!Preferences::save())
        throw AppFailure(QStringLiteral("The device settings could not be saved"));
}
