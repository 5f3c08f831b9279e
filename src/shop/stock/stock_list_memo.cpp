/*
 * Compares a key made from the inputs with the last one, and on a difference recomputes scope,
 * filtered list and summary in turn from the row index.
 */
#include "shop/stock/stock_list_memo.h"

#include "platform/freed_memory.h"

#include <QChar>
#include <QStringList>

#include <utility>

QString StockListMemo::keyOf(const Inputs& inputs)
{
    const QChar sep(QChar::Null);
    return QStringList{QString::number(inputs.itemsVersion), inputs.search.trimmed().toLower(), inputs.category,
                       inputs.subCategory.value_or(QString()), inputs.status, inputs.sort,
                       QString::number(inputs.defaultAlertQty)}
        .join(sep);
}

void StockListMemo::adoptIndex(quint64 itemsVersion, StockItemIndex index)
{
    // The key is left alone, so adopting an index does not by itself make the next ensure
    // recompute.
    FreedMemory::release(std::exchange(m_index, std::move(index)));
    m_indexVersion = itemsVersion;
}

bool StockListMemo::ensure(const Rows& rows, const Inputs& inputs)
{
    const QString key = keyOf(inputs);
    if (m_key && *m_key == key)
        return false;
    // The size check also turns down an adopted index whose row count differs.
    if (!m_indexVersion || *m_indexVersion != inputs.itemsVersion || m_index.size() != rows.size()) {
        m_index = StockItemIndex(rows);
        m_indexVersion = inputs.itemsVersion;
    }
    m_scoped = m_index.scope(inputs.category, inputs.search, inputs.subCategory);
    m_filtered = m_index.filterAndSort(m_scoped, inputs.defaultAlertQty, inputs.sort, inputs.status);
    // Counts the scope before the status filter, so choosing a status leaves the totals unchanged.
    m_summary = m_index.summary(m_scoped, inputs.defaultAlertQty);
    m_key = key;
    ++m_computations;
    return true;
}
