/*
 * Narrows the return history to a search text and gives the refund total that fits it.
 * visibleRows() looks up each return's item and searches the texts of both; its result then goes
 * to visibleRefund() with the same search.
 */
#include "shop/returns/return_history_filter.h"

#include "ground/f.h"
#include "ground/row_value.h"

namespace {

QString returnHistoryText(const QJsonValue& v)
{
    return v.isNull() || v.isUndefined() ? QString() : RowValue::text(v);
}

}  // namespace

Row ReturnHistoryFilter::itemFor(const Row& ret, const QHash<QString, Row>& itemsById)
{
    // An unknown id gives an empty row, so the return can still match by its note or payment type.
    return itemsById.value(returnHistoryText(ret.value(QStringLiteral("item_id"))));
}

Rows ReturnHistoryFilter::visibleRows(const Rows& returns, const QHash<QString, Row>& itemsById, const QString& search)
{
    const QString query = search.trimmed().toLower();
    if (query.isEmpty())
        return returns;
    Rows out;
    for (const Row& ret : returns) {
        const Row item = itemFor(ret, itemsById);
        for (const QString& text : {returnHistoryText(item.value(QStringLiteral("name_mm"))),
                                    returnHistoryText(item.value(QStringLiteral("category"))),
                                    returnHistoryText(item.value(QStringLiteral("sub_category"))),
                                    returnHistoryText(ret.value(QStringLiteral("note"))),
                                    returnHistoryText(ret.value(QStringLiteral("payment_type")))}) {
            // Each text is tested alone, so a search cannot span two fields. The break keeps a
            // return from being added twice.
            if (text.toLower().contains(query)) {
                out.append(ret);
                break;
            }
        }
    }
    return out;
}

double ReturnHistoryFilter::visibleRefund(const Rows& visible, const QString& search, double totalRefund)
{
    // Uses the same blank test as visibleRows(), so an unfiltered list shows the total passed in,
    // without summing.
    if (search.trimmed().isEmpty())
        return totalRefund;
    double sum = 0;
    for (const Row& ret : visible)
        sum += F::asDouble(ret.value(QStringLiteral("refund_amount")));
    return sum;
}
