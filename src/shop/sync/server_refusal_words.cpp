/*
 * Turns a refused database write into a sentence for a shop owner, in English and Myanmar. forCode
 * picks the sentence from a code, and ofServerText works out that code, with the table where it
 * can, from a message when only the text was kept. A caller holding just the text chains the two:
 * the Known it gets back supplies the code and table for forCode. Each code that ofServerText can
 * give has a branch in forCode, so a pattern added to the one needs a branch in the other.
 */
#include "shop/sync/server_refusal_words.h"

#include <QRegularExpression>

std::optional<Tx> ServerRefusalWords::forCode(const QString& code, int status, const QString& table)
{
    // The table may be unknown, so each refusal has two forms, and only the named one carries a
    // %1.
    const bool named = !table.isEmpty();
    Tx words;
    // Tested first, and a status of 403 is enough whatever the code: 23505 with status 403 gets
    // these words, not those for a clash.
    if (code == QLatin1String("42501") || status == 403)
        words = named ? Tx{"The server does not let this account change the %1 rows.",
                           "ဤအကောင့်ဖြင့် %1 အတန်းများကို ပြင်ခွင့် ဆာဗာက မပေးပါ။"}
                      : Tx{"The server does not let this account make this change.",
                           "ဤအကောင့်ဖြင့် ဤပြင်ဆင်မှုကို ပြုလုပ်ခွင့် ဆာဗာက မပေးပါ။"};
    else if (code == QLatin1String("23505"))
        words = named ? Tx{"Two rows of %1 share a value that must be unique, so the server refused them.",
                           "%1 ၏ အတန်းနှစ်ခုတွင် မတူရမည့် တန်ဖိုး တူနေသဖြင့် ဆာဗာက လက်မခံပါ။"}
                      : Tx{"Two rows share a value that must be unique, so the server refused them.",
                           "အတန်းနှစ်ခုတွင် မတူရမည့် တန်ဖိုး တူနေသဖြင့် ဆာဗာက လက်မခံပါ။"};
    else if (code == QLatin1String("23503"))
        words = named ? Tx{"A row of %1 refers to a row that is not on the server, so the server refused it.",
                           "%1 ၏ အတန်းတစ်ခုသည် ဆာဗာတွင် မရှိသော အတန်းကို ညွှန်းနေသဖြင့် ဆာဗာက လက်မခံပါ။"}
                      : Tx{"A row refers to a row that is not on the server, so the server refused it.",
                           "အတန်းတစ်ခုသည် ဆာဗာတွင် မရှိသော အတန်းကို ညွှန်းနေသဖြင့် ဆာဗာက လက်မခံပါ။"};
    else if (code == QLatin1String("23502"))
        words = named ? Tx{"A row of %1 lacks a value the server requires, so the server refused it.",
                           "%1 ၏ အတန်းတစ်ခုတွင် ဆာဗာက လိုအပ်သော တန်ဖိုး မပါသဖြင့် ဆာဗာက လက်မခံပါ။"}
                      : Tx{"A row lacks a value the server requires, so the server refused it.",
                           "အတန်းတစ်ခုတွင် ဆာဗာက လိုအပ်သော တန်ဖိုး မပါသဖြင့် ဆာဗာက လက်မခံပါ။"};
    else if (code.startsWith(QLatin1String("22")) || code == QLatin1String("23514") || code == QLatin1String("P0001"))
        words = named ? Tx{"A row of %1 holds a value the server does not take, so the server refused it.",
                           "%1 ၏ အတန်းတစ်ခုတွင် ဆာဗာက လက်မခံသော တန်ဖိုး ပါနေသဖြင့် ဆာဗာက လက်မခံပါ။"}
                      : Tx{"A row holds a value the server does not take, so the server refused it.",
                           "အတန်းတစ်ခုတွင် ဆာဗာက လက်မခံသော တန်ဖိုး ပါနေသဖြင့် ဆာဗာက လက်မခံပါ။"};
    else
        return std::nullopt;
    // The unnamed form has no place to fill, so it goes back as it is.
    return named ? words.arg(table) : words;
}

// The first pattern that matches decides the code. Matching is case-sensitive, and the patterns
// with ^ must match at the very start of the text.
std::optional<ServerRefusalWords::Known> ServerRefusalWords::ofServerText(const QString& text)
{
    // The database's own wording of each refusal, and its code.
    static const QList<std::pair<QRegularExpression, QString>> kinds{
        {QRegularExpression(QStringLiteral("violates row-level security policy")), QStringLiteral("42501")},
        {QRegularExpression(QStringLiteral("^permission denied for")), QStringLiteral("42501")},
        {QRegularExpression(QStringLiteral("^duplicate key value violates unique constraint")), QStringLiteral("23505")},
        {QRegularExpression(QStringLiteral("violates foreign key constraint")), QStringLiteral("23503")},
        {QRegularExpression(QStringLiteral("violates not-null constraint")), QStringLiteral("23502")},
        {QRegularExpression(QStringLiteral("violates check constraint")), QStringLiteral("23514")},
    };
    // The name must stand in double quotes: on table "sales" captures sales, while an unquoted
    // name does not match and leaves the table empty. Where a text names two tables, the earlier
    // one is taken.
    static const QRegularExpression table(QStringLiteral("(?:for |on )?(?:table|relation) \"([^\"]+)\""));
    for (const auto& [pattern, code] : kinds) {
        if (!pattern.match(text).hasMatch())
            continue;
        const QRegularExpressionMatch named = table.match(text);
        return Known{code, named.hasMatch() ? named.captured(1) : QString()};
    }
    return std::nullopt;
}
