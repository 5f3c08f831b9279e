/*
 * Fills the counter's line of today's sales in English and Burmese, naming beside the amount what
 * the figures count.
 */
#include "shop/sales/counter_takings.h"

#include "shop/reports/figure_basis.h"

Tx CounterTakings::todayLine(int receipts, const QString& takings)
{
    const Tx basis = FigureBasis::receipts();
    return Tx(QStringLiteral("Today: %1 sale(s) • %2 (%3)").arg(receipts).arg(takings, basis.en),
              QStringLiteral("ယနေ့: အရောင်း %1 ကြိမ် • %2 (%3)").arg(receipts).arg(takings, basis.my));
}
