#pragma once

#include "ground/observable.h"
#include "ground/row.h"

#include <QDate>
#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QVariant>

// The one formatting toolkit: amounts, plain numbers, quantities with units, dates, date-times and
// the name of the member who made a row; and the lenient reading of numbers from rows and from
// what a user typed (Myanmar digits, grouping separators, blanks).
//
// Amounts, plain numbers and quantities show Burmese digits while that device setting is on;
// dates, date-times and numbers put into edit fields always keep ASCII digits. Until the shop
// profile is first loaded, amounts carry "MMK" after the number.
class F {
public:
    // Any value F reads: a number, a text, a QVariant or a JSON value from a row.
    class Value {
    public:
        Value(int v) : m_v(qlonglong(v)) {}
        Value(qint64 v) : m_v(qlonglong(v)) {}
        Value(double v) : m_v(v) {}
        Value(bool v) : m_v(v) {}
        Value(const QString& v) : m_v(v) {}
        Value(const char* v) : m_v(QString::fromUtf8(v)) {}
        Value(const QVariant& v) : m_v(v) {}
        Value(const QJsonValue& v);
        Value(const QJsonValueRef& v) : Value(QJsonValue(v)) {}
        const QVariant& variant() const { return m_v; }

    private:
        QVariant m_v;  // invalid for null
    };

    // The shop's currency symbol and where it stands ("prefix", anything else is a suffix).
    struct Currency {
        QString symbol = QStringLiteral("MMK");
        QString position = QStringLiteral("suffix");
        bool operator==(const Currency&) const = default;
    };

    // Reading numbers. asNum gives a qlonglong (integer literals) or a double; null, unreadable
    // text, NaN and infinities give the integer 0. Text is tried as written (blanks around it
    // allowed), then with Myanmar digits made ASCII and spaces, commas, no-break spaces and "၊" dropped.
    static QVariant asNum(const Value& value);
    static double asDouble(const Value& value);

    // "#,##0" rounded with halves away from zero ("-1,235" for -1234.5), digits per the setting.
    static QString numOnly(const Value& value);
    // numOnly with the currency: "2,500 MMK", or "K2,500" when the position is "prefix".
    static QString mmk(const Value& value);
    // numOnly, a space and the trimmed unit; numOnly alone when the unit is empty.
    static QString qtyWithUnit(const Value& qty, const QString& unit);

    // "yyyy-MM-dd" of the value as it is (no time-zone conversion); "-" for an invalid date.
    static QString date(const QDate& d);
    static QString date(const QDateTime& d);
    // "yyyy-MM-dd HH:mm" in local time of a date-time or an ISO-8601 text; "-" when unreadable.
    static QString dateTime(const QDateTime& v);
    static QString dateTime(const Value& v);

    // The shortest text that reads back to asNum(value), without a trailing ".0"; ASCII digits.
    static QString editableNum(const Value& value);
    // The trimmed "created_by_name" of the row; a null QString when empty or missing.
    static QString actorName(const Row& row);
    // A member's name wherever a member is named (the seller on a receipt, the recorder of a
    // row): the trimmed full name, else the trimmed e-mail address; a null QString when both are
    // empty. The backend records created_by_name by the same rule.
    static QString staffName(const QString& fullName, const QString& email);
    // A name as a message quotes it: at most maxChars characters, else cut at a whole letter
    // (a Myanmar syllable keeps its marks) and ended with "…", so a long name never fills a bar.
    static QString shortName(const QString& name, int maxChars = 60);
    // True for the boolean true or a text that is "true" in any case; false otherwise (1 included).
    static bool isTrue(const Value& value);
    static bool isTrue(bool value) { return value; }

    // Currency: set by the shop-profile service whenever it loads or saves the profile.
    static void setCurrency(const QString& symbol, const QString& position);
    static const Currency& currency();
    static Observable<Currency>& currencyNotifier();

    // Burmese digits: set by the device settings (AppSettingsService), which then also update
    // burmeseDigitsNotifier.
    static void setBurmeseDigits(bool on);
    static bool burmeseDigits();

private:
    static QString normalizeTypedNumber(const QString& text);
    static QString shown(QString text);
};

// Whether digits are shown as Burmese digits; false until the device settings load it. Screens
// re-text on it (Retranslatable does so).
Observable<bool>& burmeseDigitsNotifier();
