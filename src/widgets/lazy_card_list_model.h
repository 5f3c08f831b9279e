#pragma once

#include "widgets/card_row.h"

#include <QAbstractListModel>
#include <QHash>

#include <functional>

// A CardListView model for long lists whose cards are made only when the view asks for them:
// the page hands over the number of cards and a builder of card n (usually from its own row
// vector and a list of visible indexes). Cards once built are kept until the next reset or
// refresh, so a keystroke over 5,000 rows costs a reset and the few visible cards.
//
//   m_model->reset(int(m_visible.size()), [this](int n) { return cardOf(m_rows[m_visible[n]]); });
//   m_model->refresh();   // the same rows, cards built again (a busy mark, a language change)
class LazyCardListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using Builder = std::function<CardRow(int row)>;

    using QAbstractListModel::QAbstractListModel;

    void reset(int count, Builder builder);
    // Builds every card again on demand (one dataChanged over all rows).
    void refresh();
    CardRow cardAt(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const CardRow& cached(int row) const;

    int m_count = 0;
    Builder m_builder;
    mutable QHash<int, CardRow> m_cache;
};
