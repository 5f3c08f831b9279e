/*
 * Chooses the localisation object for a language, by two routes. Screens go through of(), which
 * follows the app language and answers with one of two lasting objects. The delegate and the
 * lookup functions go by a locale or its name, reduce it to a language code and create a new
 * object that the caller owns.
 */
#include "l10n/gen/app_localizations.h"

#include "ground/failures.h"
#include "l10n/app_language.h"
#include "l10n/gen/app_localizations_en.h"
#include "l10n/gen/app_localizations_my.h"

#include <QRegularExpression>

const AppLocalizations::Delegate AppLocalizations::delegate{};

namespace {
QString languageCodeOf(const QString& localeName)
{
    // "en_GB" is cut at 2 and gives "en"; "my" has no separator and is used whole.
    const qsizetype cut = localeName.indexOf(QRegularExpression(QStringLiteral("[_-]")));
    return cut < 0 ? localeName : localeName.left(cut);
}

// The locale as "language_COUNTRY" ("fr", "de_CH"), for the failure text.
QString displayName(const QLocale& locale)
{
    // The same name codeOf gives this locale, so the C locale is reported as unsupported and not
    // taken for English.
    if (locale.language() == QLocale::C)
        return QStringLiteral("C");
    return locale.bcp47Name().replace(QLatin1Char('-'), QLatin1Char('_'));
}

std::unique_ptr<AppLocalizations> lookupByCode(const QString& code, const QString& shownName)
{
    // The comparison is case-sensitive, so "EN" is not accepted.
    if (code == QLatin1String("en"))
        return std::make_unique<AppLocalizationsEn>();
    if (code == QLatin1String("my"))
        return std::make_unique<AppLocalizationsMy>();
    // An unknown code throws, so callers never get a null pointer; shownName serves only this
    // message.
    throw ArgumentError(QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"%1\". "
                                       "This is likely an issue with the localizations generation tool. "
                                       "Please file an issue on GitHub with a reproducible sample app and "
                                       "the gen-l10n configuration that was used.")
                            .arg(shownName));
}

QString codeOf(const QLocale& locale)
{
    return locale.language() == QLocale::C ? QStringLiteral("C") : QLocale::languageToCode(locale.language());
}
}  // namespace

QString AppLocalizations::counted(qint64 n, const Tx& one, const Tx& other) const
{
    // The count chooses the form first, then the language picks its text.
    return pick(Tx::counted(n, one, other));
}

QString AppLocalizations::changesWaitingToSync(qint64 n) const
{
    // The singular has no %1, because Tx::counted returns it unfilled.
    return counted(n, Tx{"1 change waiting to sync", "sync လုပ်ရန် အပြောင်းအလဲ ၁ ခု ကျန်ရှိသည်"},
                   Tx{"%1 changes waiting to sync", "sync လုပ်ရန် အပြောင်းအလဲ %1 ခု ကျန်ရှိသည်"});
}

QString AppLocalizations::changesCouldNotSync(qint64 n) const
{
    return counted(n, Tx{"1 change could not sync", "အပြောင်းအလဲ ၁ ခု sync မရပါ"},
                   Tx{"%1 changes could not sync", "အပြောင်းအလဲ %1 ခု sync မရပါ"});
}

const AppLocalizations& AppLocalizations::of()
{
    // Both objects last until the program ends, so the reference stays valid, but it stays with
    // its language: ask again after a change.
    static const AppLocalizationsEn en;
    static const AppLocalizationsMy my;
    if (appLanguageNotifier().value() == AppLanguage::my)
        return my;
    return en;
}

bool AppLocalizations::Delegate::isSupported(const QLocale& locale)
{
    // Uses the same code as the lookup, so a locale accepted here does not make load() throw.
    const QString code = codeOf(locale);
    return code == QLatin1String("en") || code == QLatin1String("my");
}

std::unique_ptr<AppLocalizations> AppLocalizations::Delegate::load(const QLocale& locale)
{
    return lookupAppLocalizations(locale);
}

const QList<QLocale>& AppLocalizations::supportedLocales()
{
    static const QList<QLocale> locales{AppLanguageX::locale(AppLanguage::en), AppLanguageX::locale(AppLanguage::my)};
    return locales;
}

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QLocale& locale)
{
    return lookupByCode(codeOf(locale), displayName(locale));
}

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QString& localeName)
{
    // The name is passed on as written, so the failure text shows what the caller gave.
    return lookupByCode(languageCodeOf(localeName), localeName);
}
