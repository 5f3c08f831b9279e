/*
 * Keeps a hash of counts and a list of ids in step; the list gives the order and the hash the
 * quantity.
 */
#include "shop/stock/stock_take_counts.h"

#include "ground/f.h"

bool StockTakeCounts::set(const QString& itemId, const QString& typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty()) {
        m_counts.remove(itemId);
        m_order.removeAll(itemId);
        return true;
    }
    if (text.size() > kMaxDigits)
        return false;
    // A range test, since QChar::isDigit would also accept digits of other scripts. Signs and
    // decimal points are refused too.
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    // Retyping a count keeps its place; a second append would give the item two lines.
    if (!m_counts.contains(itemId))
        m_order.append(itemId);
    m_counts.insert(itemId, text.toDouble());
    return true;
}

void StockTakeCounts::clear()
{
    m_order.clear();
    m_counts.clear();
}

double StockTakeCounts::systemQty(const Row& item)
{
    return F::asDouble(item.value(QStringLiteral("current_qty")));
}

QList<StockTakeLine> StockTakeCounts::lines(const QHash<QString, Row>& itemsById) const
{
    QList<StockTakeLine> out;
    // An id without a row reads as an empty Row, so its quantity on hand is 0.
    for (const QString& id : m_order)
        out.append(StockTakeLine{id, systemQty(itemsById.value(id)), m_counts.value(id)});
    return out;
}

QList<StockTakeLine> StockTakeCounts::changedLines(const QHash<QString, Row>& itemsById) const
{
    QList<StockTakeLine> out;
    for (const StockTakeLine& line : lines(itemsById))
        if (line.countedQty != line.systemQty)
            out.append(line);
    return out;
}

int StockTakeCounts::changedTotal(const QHash<QString, Row>& itemsById) const
{
    return int(changedLines(itemsById).size());
}
