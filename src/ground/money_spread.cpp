#include "ground/money_spread.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

// a × b ÷ c for 0 ≤ a, b and 0 < c, with the remainder, exact over the whole 64-bit range: the
// product is kept in 128 bits as two halves and divided bit by bit.
struct Quotient {
    quint64 whole = 0;
    quint64 rest = 0;
};

Quotient _mulDiv(quint64 a, quint64 b, quint64 c)
{
    // 64 × 64 → 128 bits from 32-bit halves.
    const quint64 aLo = a & 0xffffffffULL, aHi = a >> 32;
    const quint64 bLo = b & 0xffffffffULL, bHi = b >> 32;
    const quint64 ll = aLo * bLo, lh = aLo * bHi, hl = aHi * bLo, hh = aHi * bHi;
    const quint64 mid = (ll >> 32) + (lh & 0xffffffffULL) + (hl & 0xffffffffULL);
    quint64 lo = (ll & 0xffffffffULL) | (mid << 32);
    quint64 hi = hh + (lh >> 32) + (hl >> 32) + (mid >> 32);
    // Long division of hi:lo by c.
    Quotient q;
    quint64 rem = 0;
    for (int bit = 127; bit >= 0; --bit) {
        const quint64 next = bit >= 64 ? (hi >> (bit - 64)) & 1ULL : (lo >> bit) & 1ULL;
        const bool carry = (rem >> 63) != 0;
        rem = (rem << 1) | next;
        if (carry || rem >= c) {
            rem -= c;
            if (bit < 64)
                q.whole |= (1ULL << bit);
        }
    }
    q.rest = rem;
    return q;
}

}  // namespace

QList<qint64> MoneySpread::shares(qint64 total, const QList<qint64>& weights)
{
    const qsizetype n = weights.size();
    QList<qint64> out(n, 0);
    quint64 sum = 0;
    for (const qint64 w : weights)
        sum += quint64(std::max<qint64>(0, w));
    if (total <= 0 || sum == 0)
        return out;
    const quint64 spread = std::min<quint64>(quint64(total), sum);

    std::vector<quint64> rests(size_t(n), 0);
    quint64 given = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const quint64 w = quint64(std::max<qint64>(0, weights[i]));
        const Quotient q = _mulDiv(spread, w, sum);
        out[i] = qint64(q.whole);
        rests[size_t(i)] = q.rest;
        given += q.whole;
    }
    // The kyat left over (fewer than the parts with a fraction) go to the largest fractions,
    // the earlier part first among equals. A part with no fraction is never chosen, so no
    // share passes its weight.
    quint64 left = spread - given;
    std::vector<qsizetype> order(static_cast<size_t>(n), 0);
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(),
                     [&rests](qsizetype a, qsizetype b) { return rests[size_t(a)] > rests[size_t(b)]; });
    for (const qsizetype i : order) {
        if (left == 0 || rests[size_t(i)] == 0)
            break;
        ++out[i];
        --left;
    }
    return out;
}

QList<qint64> MoneySpread::afterDiscount(const QList<qint64>& amounts, qint64 discount)
{
    QList<qint64> out;
    out.reserve(amounts.size());
    const QList<qint64> cut = shares(discount, amounts);
    for (qsizetype i = 0; i < amounts.size(); ++i)
        out.append(std::max<qint64>(0, amounts[i]) - cut[i]);
    return out;
}
