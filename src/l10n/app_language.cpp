/*
 * Maps a language to its short name and its Qt locale, and holds the shared notifier of the
 * language in force.
 */
#include "l10n/app_language.h"

QString AppLanguageX::name(AppLanguage language)
{
    // Any value but my counts as English.
    return language == AppLanguage::my ? QStringLiteral("my") : QStringLiteral("en");
}

QLocale AppLanguageX::locale(AppLanguage language)
{
    return language == AppLanguage::my ? QLocale(QLocale::Burmese, QLocale::AnyTerritory)
                                       : QLocale(QLocale::English, QLocale::AnyTerritory);
}

Observable<AppLanguage>& appLanguageNotifier()
{
    static Observable<AppLanguage> notifier(AppLanguage::en);
    return notifier;
}
