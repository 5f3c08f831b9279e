#pragma once

#include <QtGlobal>

// Whole-number rounding for money and counts, safe for any double.
class MoneyRound {
public:
    // Rounded to the nearest whole number, halves away from zero. Non-finite values give 0;
    // values beyond the 64-bit range are clamped to it.
    static qint64 halfAway(double value);
    // An already whole value as a 64-bit integer, clamped to the range; non-finite gives 0.
    static qint64 clampToInt64(double value);
};
