#pragma once

#include "l10n/tx.h"

#include <QList>
#include <QLocale>
#include <QString>

#include <memory>

// The localisation object of one language. Screens ask AppLocalizations::of() for the one in
// force and pick each text's form through it (Tx::text() does the same). The objects are
// immutable; a language change makes of() answer with the other one.
class AppLocalizations {
public:
    virtual ~AppLocalizations() = default;

    // "en" or "my": the canonical name of the locale served, used when choosing a counted form.
    const QString& localeName() const { return m_localeName; }

    // The form of `text` for this language.
    virtual QString pick(const Tx& text) const = 0;
    // Tx::counted, picked for this language.
    QString counted(qint64 n, const Tx& one, const Tx& other) const;

    // Messages shared by several screens (the sync banners and the sync status page).
    QString changesWaitingToSync(qint64 n) const;
    QString changesCouldNotSync(qint64 n) const;

    // The object of the current app language (appLanguageNotifier).
    static const AppLocalizations& of();

    // The loader the root application registers for its locale.
    class Delegate {
    public:
        // True when the locale's language is English or Myanmar; country and script are ignored.
        static bool isSupported(const QLocale& locale);
        static std::unique_ptr<AppLocalizations> load(const QLocale& locale);
        // The texts are fixed: a language change loads the other object through the new locale.
        static bool shouldReload(const Delegate&) { return false; }
    };
    static const Delegate delegate;

    static const QList<QLocale>& supportedLocales();  // "en", "my" in this order

protected:
    explicit AppLocalizations(QString localeName) : m_localeName(std::move(localeName)) {}

private:
    QString m_localeName;
};

// A new localisation object for the locale's language code ("en" or "my"); any other language
// throws ArgumentError('AppLocalizations.delegate failed to load unsupported locale "<locale>". ...').
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QLocale& locale);
// The same by locale name: "en", "en_GB", "my-MM"... (the language code is the part before "_" or "-").
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QString& localeName);
