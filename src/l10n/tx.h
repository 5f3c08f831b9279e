#pragma once

#include <QString>

// A user-visible text in both languages, written side by side where it is used. There are no
// translation files: each screen writes the English and the Myanmar form together.
//
//   m_title->setText(Tx{"Save", "သိမ်းမည်"});                        // plain text
//   m_hello->setText(Tx{"Hello, %1", "မင်္ဂလာပါ %1"}.arg(name));        // placeholders
//   m_amount->setText(Tx{"Total %1", "စုစုပေါင်း %1"}.arg(F::mmk(total)));  // amounts go through F first
//   m_pending->setText(Tx::counted(n,
//       Tx{"1 change waiting to sync", "sync လုပ်ရန် အပြောင်းအလဲ ၁ ခု ကျန်ရှိသည်"},
//       Tx{"%1 changes waiting to sync", "sync လုပ်ရန် အပြောင်းအလဲ %1 ခု ကျန်ရှိသည်"}));
//
// The Myanmar form is picked while the app language is Myanmar (AppLocalizations::of() tells
// which language is in force). Pick anew at every re-text and never keep a picked QString across
// a language change: a page sets its texts in one retranslate() function and hands it to
// Retranslatable::bind (l10n/retranslatable.h), which calls it again whenever the language, the
// digit setting or the currency changes, so open pages re-text in place and keep their state.
//
// Texts that exist in one form only (the same in both languages) use Tx::same("OK").
struct Tx {
    QString en;
    QString my;

    Tx() = default;
    Tx(const char* english, const char* myanmar) : en(QString::fromUtf8(english)), my(QString::fromUtf8(myanmar)) {}
    Tx(QString english, QString myanmar) : en(std::move(english)), my(std::move(myanmar)) {}
    // A text that has one form in both languages.
    static Tx same(const char* text) { return Tx(text, text); }

    QString text() const;
    operator QString() const { return text(); }

    // Fills %1, %2... of both forms.
    template <typename... Args>
    Tx arg(const Args&... args) const
    {
        return Tx(en.arg(args...), my.arg(args...));
    }

    // A counted text: `one` exactly when n is 1 (in both languages; its Myanmar form spells the
    // count itself, "... ၁ ခု ..."), otherwise `other` with %1 replaced by n in ASCII digits,
    // 0 included. The Burmese-digits setting does not apply to counts.
    static Tx counted(qint64 n, const Tx& one, const Tx& other);
};
