#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

// The numbers the stand-in takes, as a real backend's column types and checks take them.
//
// - No number of a request body (a function's arguments, a row written over REST) lies past
//   ±2^53: the app's doubles cannot hold such an integer exactly, and a backend that stored it
//   would hand back another number than the one sent. Refused with 400 / 22003.
// - Amounts and quantities (prices, totals, payments, debts, stock counts) lie within ±10^15 and
//   are finite, so a sum of them never overflows into a value the JSON writer turns into null.
//   Refused with 400 / P0001 "INVALID_AMOUNT: ...", as the functions refuse other bad amounts.
// - A number argument is a JSON number or text that reads as a finite number; text, true/false,
//   arrays and objects that do not are refused with 400 / 22P02, as the database's cast to
//   numeric refuses them (nothing reads as 0).
// - Whole-number columns hold their type's range: 4-byte integer columns -2^31 .. 2^31 - 1
//   (400 / 22003 "value ... is out of range for type integer").
// - Text holds no U+0000: the database takes none in text or jsonb (400 / 22P05).
class DevNumbers {
public:
    static constexpr double kMaxExactInteger = 9007199254740992.0;  // 2^53
    static constexpr double kMaxAmount = 1e15;

    // Walks the value (objects and arrays included) and refuses the first number past ±2^53.
    static void refuseInexact(const QJsonValue& value);
    // The amount as it is, or the refusal when it is not finite or past ±10^15. what names it.
    static double amount(double value, const QString& what);

    // A number argument as the database casts it to numeric: a JSON number as it is, text that
    // reads as a finite number (blanks around it allowed); nothing for null, missing or blank
    // text. Anything else is refused with 400 / 22P02.
    static std::optional<double> numeric(const QJsonValue& value);
    // Refuses a whole number outside a 4-byte integer column's range with 400 / 22003.
    static qint64 int4(qint64 value);
    // Walks the value (objects, their keys and arrays included) and refuses the first text that
    // holds U+0000 with 400 / 22P05 "unsupported Unicode escape sequence".
    static void refuseNul(const QJsonValue& value);
};
