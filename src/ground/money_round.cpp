/*
 * Rounds doubles to 64-bit whole numbers: halfAway clamps what does not fit, while kyat throws
 * MoneyOutOfRange instead.
 */
#include "ground/money_round.h"

#include <cmath>
#include <limits>

qint64 MoneyRound::clampToInt64(double value)
{
    if (!std::isfinite(value))
        return 0;
    // 2^63 is exactly representable; anything at or above it does not fit.
    constexpr double limit = 9223372036854775808.0;
    // Casting a double outside the range is undefined, so both bounds are tested first. The lower
    // test is strict because -2^63 itself fits.
    if (value >= limit)
        return std::numeric_limits<qint64>::max();
    if (value < -limit)
        return std::numeric_limits<qint64>::min();
    return qint64(value);
}

qint64 MoneyRound::halfAway(double value) { return clampToInt64(std::round(value)); }

MoneyOutOfRange::MoneyOutOfRange(double value)
    : AppFailure(std::isfinite(value) ? QStringLiteral("The amount %1 is too large to count in kyat").arg(value, 0, 'g', 6)
                                      : QStringLiteral("An amount is too large to count in kyat")),
      m_value(value)
{
}

// The limit applies after rounding and includes kMaxKyat itself, which keeps the cast in kyat
// within range.
bool MoneyRound::fitsKyat(double value) { return std::isfinite(value) && std::fabs(std::round(value)) <= kMaxKyat; }

qint64 MoneyRound::kyat(double value)
{
    if (!fitsKyat(value))
        throw MoneyOutOfRange(value);
    return qint64(std::round(value));
}
