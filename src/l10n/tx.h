#pragma once

#include <QString>

// A user-visible text in both languages, written side by side where it is used:
//   label->setText(Tx{"Save", "သိမ်းမည်"});
// The Myanmar form is picked while the app language is Myanmar. Pick anew at every re-text;
// never keep a picked string across a language change.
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
};
