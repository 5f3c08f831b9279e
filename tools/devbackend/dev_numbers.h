#pragma once

#include <QJsonValue>
#include <QString>

// The numbers the stand-in takes, as a real backend's column types and checks take them.
//
// - No number of a request body (a function's arguments, a row written over REST) lies past
//   ±2^53: the app's doubles cannot hold such an integer exactly, and a backend that stored it
//   would hand back another number than the one sent. Refused with 400 / 22003.
// - Amounts and quantities (prices, totals, payments, debts, stock counts) lie within ±10^15 and
//   are finite, so a sum of them never overflows into a value the JSON writer turns into null.
//   Refused with 400 / P0001 "INVALID_AMOUNT: ...", as the functions refuse other bad amounts.
class DevNumbers {
public:
    static constexpr double kMaxExactInteger = 9007199254740992.0;  // 2^53
    static constexpr double kMaxAmount = 1e15;

    // Walks the value (objects and arrays included) and refuses the first number past ±2^53.
    static void refuseInexact(const QJsonValue& value);
    // The amount as it is, or the refusal when it is not finite or past ±10^15. what names it.
    static double amount(double value, const QString& what);
};
