#pragma once

#include "ground/failures.h"

#include <QtGlobal>

// An amount that cannot be held in whole kyat: not a number, infinite, or so large that a double
// no longer tells one kyat from the next. It is a failure to show as such, never a figure.
class MoneyOutOfRange : public AppFailure {
public:
    explicit MoneyOutOfRange(double value);
    double value() const { return m_value; }

private:
    double m_value;
};

// Whole-number rounding for money and counts, safe for any double.
class MoneyRound {
public:
    // The largest amount held in whole kyat: 2^53, past which doubles skip whole numbers.
    static constexpr double kMaxKyat = 9007199254740992.0;

    // Money in whole kyat, halves away from zero. Throws MoneyOutOfRange for a value that is not
    // finite or lies beyond ±kMaxKyat, so no caller ever gets a clamped or wrapped figure.
    static qint64 kyat(double value);
    // True when kyat(value) gives a figure.
    static bool fitsKyat(double value);

    // Rounded to the nearest whole number, halves away from zero. Non-finite values give 0;
    // values beyond the 64-bit range are clamped to it.
    static qint64 halfAway(double value);
    // An already whole value as a 64-bit integer, clamped to the range; non-finite gives 0.
    static qint64 clampToInt64(double value);
};
