#pragma once

#include <QJsonValue>
#include <QString>

// The numbers and texts the backend takes, as its column types and checks take them. A write
// holding anything else is refused by the server for good, and what the device kept of it would
// never reach the server; so the item import, the item form and the backup check hold their
// numbers to these rules before anything is written.
//
// - An amount (a price, a payment, a debt, a quantity kept as a plain number) is finite and lies
//   within ±10^15, so that sums of amounts stay finite too.
// - A whole number of a 4-byte integer column (quantities handed to the item functions,
//   alert_qty, pack_size, credit_term_days) lies within -2147483648..2147483647.
// - A whole number of an 8-byte integer column (identifiers) lies within ±2^53.
// - No number anywhere in a write lies past ±2^53: a double cannot hold such an integer exactly,
//   so the server would store another number than the one sent.
// - Text holds no NUL character.
class BackendNumbers {
public:
    static constexpr double kMaxExact = 9007199254740992.0;  // 2^53
    static constexpr double kMaxAmount = 1e15;
    static constexpr qint64 kIntMin = -2147483648LL;
    static constexpr qint64 kIntMax = 2147483647LL;

    enum class Kind { amount, int4, int8 };

    // Whether the backend takes value in a column of kind; whole kinds take whole values only.
    static bool takes(Kind kind, double value);
    // The same for a value as read from JSON: a number (an integer literal the parser kept whole
    // is judged by its own digits, not by the double nearest to it) or a number written as text.
    // A value that is no number at all is not judged here: true.
    static bool takes(Kind kind, const QJsonValue& value);
    // Whether every number within value, objects and arrays included, lies within ±2^53.
    static bool exact(const QJsonValue& value);
    // Whether value holds a NUL character in any text (member names included).
    static bool holdsNul(const QJsonValue& value);
    static bool holdsNul(const QString& text) { return text.contains(QChar(0)); }
    // The text without its NUL characters.
    static QString withoutNul(QString text);
    // The bounds of kind as the messages write them ("-2147483648", "2147483647").
    static QString lowest(Kind kind);
    static QString highest(Kind kind);
};
