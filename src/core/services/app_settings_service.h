#pragma once

#include "core/services/item_photo_service.h"
#include "core/theme/app_font_size.h"
#include "core/theme/app_theme_settings.h"
#include "l10n/app_language.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

// The device settings: theme, font size, photo storage place, language and Burmese digits.
// A loader per setting reads the preferences store into its app-wide notifier at start-up; a
// setter changes the notifier first, so screens react at once, then stores the value. Screens
// listen to the notifiers, never to the store. The store is the device's Preferences store
// (tests install one on a temporary file with Preferences::setStore).
class AppSettingsService {
public:
    static inline const QString kThemeModeKey = QStringLiteral("app_theme_mode");
    static inline const QString kThemeBgKey = QStringLiteral("app_theme_bg");
    static inline const QString kThemeCardKey = QStringLiteral("app_theme_card");
    static inline const QString kThemeAccentKey = QStringLiteral("app_theme_accent");
    static inline const QString kFontSizeKey = QStringLiteral("app_font_size");
    static inline const QString kLanguageKey = QStringLiteral("app_language");
    static inline const QString kBurmeseDigitsKey = QStringLiteral("burmese_digits");
    static inline const QString kPhotoStorageKey = QStringLiteral("photo_storage_location");
    static inline const QString kDailyAlertsKey = QStringLiteral("daily_alerts_enabled");

    // Loads every device setting in start-up order (daily alerts included).
    static void loadAll();

    // Absent: notifier unchanged. Unknown text: medium.
    static void loadFontSize();
    // Absent mode: notifier unchanged and the colours are not read. "light" reads over the light
    // default, anything else over the dark default; each colour absent or unreadable is the base's.
    static void loadAppTheme();
    // Absent: notifier unchanged. Unknown text: English.
    static void loadLanguage();
    // Absent: Latin digits. Sets the digit flag of F, then burmeseDigitsNotifier.
    static void loadBurmeseDigits();
    // Absent: notifier unchanged (the photo service's own default applies). Unknown text: local.
    static void loadPhotoStorage();

    // Each setter changes its notifier, then writes; a store that cannot be written throws AppFailure.
    static void setLanguage(AppLanguage language);
    // Stores the mode, then the page, card and accent colours as 32-bit ARGB integers.
    static void setAppTheme(const AppThemeSettings& theme);
    static void setFontSize(AppFontSize size);
    static void setBurmeseDigits(bool on);
    static void setPhotoStorage(PhotoStorageLocation location);

    // A stored bool: true/false (any case), 1/0; the fallback when absent or anything else.
    static bool readBool(const QString& key, bool fallback);

private:
    static void write(const QList<QPair<QString, QVariant>>& values);
};
