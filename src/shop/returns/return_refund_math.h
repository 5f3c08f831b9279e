#pragma once

#include "ground/row.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// The figures of one sale line in the return dialog, in whole kyat. The refund of q pieces is
// worked out in integers over the line total in hundredths (L) and the sold quantity in
// hundredths (S): the default is floor(q·L ÷ S), the largest accepted refund ceil(q·L ÷ S); a
// line sold as 0 pieces falls back to its unit price in hundredths (P): floor and ceil of q·P ÷ 100.
// No floating point touches the money, so a line of 15 for 11 pieces refunds exactly 15 for 11.
class ReturnRefundMath {
public:
    // sold = the line's qty, returned = what the returns already recorded hold.
    static ReturnRefundMath of(const Row& sale, double returned);

    double sold() const { return m_sold; }
    double returned() const { return m_returned; }
    double remaining() const { return m_sold - m_returned; }

    qint64 defaultRefund(qint64 qty) const;
    qint64 refundBound(qint64 qty) const;

    // A typed number: commas dropped, then read leniently (Myanmar digits too); not a number is 0.
    static double readTyped(const QString& text);
    // The typed quantity when it is a whole number from 1 to remaining; none otherwise.
    std::optional<qint64> wholeQuantity(const QString& text) const;

    // A refund on a credit sale comes off the customer's debt. What it gives beyond the debt
    // (all of it when the debt is 0 or below) leaves the customer owed money: cash the shop
    // hands back. The stored figures are not changed by this: the debt takes the whole refund.
    struct CreditRefund {
        double offDebt = 0;
        double cashBack = 0;
    };
    static CreditRefund creditRefund(double debt, double refund);

private:
    // floor (up = false) or ceil of qty·numerator ÷ denominator, all non-negative.
    static qint64 share(qint64 qty, qint64 numerator, qint64 denominator, bool up);

    double m_sold = 0;
    double m_returned = 0;
    qint64 m_lineTotalHundredths = 0;
    qint64 m_soldHundredths = 0;
    qint64 m_unitPriceHundredths = 0;
};
