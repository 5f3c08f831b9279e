#pragma once

#include "ground/row.h"
#include "shop/stock/stock_item_index.h"

#include <QList>
#include <QString>

#include <optional>

// The Stock tab's shown lists, kept until one of the seven values they depend on changes: the
// version of the loaded rows, the trimmed lower-cased search, the category, the sub-category,
// the status key, the sort key and the default alert quantity. The rows' index is rebuilt only
// when their version changes, so a keystroke costs one scan and one sort of positions.
class StockListMemo {
public:
    struct Inputs {
        quint64 itemsVersion = 0;
        QString search;
        QString category = QStringLiteral("ALL");
        std::optional<QString> subCategory;
        QString status = QStringLiteral("ALL");
        QString sort = QStringLiteral("NAME_ASC");
        int defaultAlertQty = 5;
    };

    // Brings the lists up to date for rows (which must be the rows of inputs.itemsVersion);
    // true when they were computed again.
    bool ensure(const Rows& rows, const Inputs& inputs);
    // Takes an index built elsewhere (off the UI thread) for the rows of itemsVersion, so the
    // next ensure for them does not build it again.
    void adoptIndex(quint64 itemsVersion, StockItemIndex index);

    // Positions into the rows last given.
    const QList<int>& scoped() const { return m_scoped; }
    const QList<int>& filtered() const { return m_filtered; }
    const StockSummary& summary() const { return m_summary; }
    const StockItemIndex& index() const { return m_index; }
    // How many times the lists were computed (tests watch the memo with it).
    int computations() const { return m_computations; }

    static QString keyOf(const Inputs& inputs);

private:
    std::optional<quint64> m_indexVersion;
    std::optional<QString> m_key;
    StockItemIndex m_index;
    QList<int> m_scoped;
    QList<int> m_filtered;
    StockSummary m_summary;
    int m_computations = 0;
};
