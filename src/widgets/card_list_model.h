#pragma once

#include "widgets/card_row.h"

#include <QAbstractListModel>
#include <QVector>

// A list model of CardRow values for CardListView. setRows replaces them all (one reset);
// setRow and setRowEditText change one card (one dataChanged). An editor's Qt::EditRole write
// stores the text in CardRow::editText and emits editTextChanged.
class CardListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setRows(QVector<CardRow> rows);
    const QVector<CardRow>& rows() const { return m_rows; }
    const CardRow& rowAt(int row) const { return m_rows.at(row); }
    void setRow(int row, CardRow value);
    void setRowEditText(int row, const QString& text);
    // The first row whose key equals key, or -1.
    int rowOfKey(const QVariant& key) const;

    // What a card answers for a role: models that build their cards on demand answer with it.
    static QVariant roleOf(const CardRow& row, int role);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void editTextChanged(int row, const QString& text);

private:
    QVector<CardRow> m_rows;
};
