#pragma once

#include <QList>
#include <QtGlobal>

// Spreads a whole-kyat sum over parts (a discount over cart lines, a payment over sold lines)
// by largest remainders: each part first gets the whole part of its exact share
// total × weight ÷ sum of weights, then the kyat left over go one each to the parts with the
// largest fractions, a tie to the earlier part. The shares add up to the total exactly, and
// no share is below 0 or above its own weight.
class MoneySpread {
public:
    // The shares of total over the weights, in their order. Negative weights count as 0. A total
    // below 0 gives only zeros; a total above the sum of the weights is held to that sum (every
    // part then gets its whole weight). With no weight above 0 every share is 0.
    static QList<qint64> shares(qint64 total, const QList<qint64>& weights);

    // Line totals after a discount spread over the line amounts: amount − its share. They add
    // up to the sum of the amounts − the discount (held within 0 and that sum) and none is
    // below 0.
    static QList<qint64> afterDiscount(const QList<qint64>& amounts, qint64 discount);
};
