#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

// The entries of the choice sheet as a list model, so that a sheet over the whole catalogue
// paints only the rows in view. Labels and their lower-cased search keys are made once; a query
// keeps the entries whose key contains it (trimmed, lower-cased), and a query that extends the
// last one only looks again at what the last one kept.
class ChoiceSheetModel : public QAbstractListModel {
    Q_OBJECT
public:
    using LabelOf = std::function<QString(const QVariant&)>;

    ChoiceSheetModel(const QVariant& current, const QVariantList& options, const LabelOf& labelOf,
                     QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Qt::DisplayRole and Qt::ToolTipRole: the label; ChoiceEntryDelegate's title, subtitle,
    // selected and entry-index roles.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void setQuery(const QString& query);
    // Makes every label again through labelOf (the figures it shows may have changed), keeping
    // the query.
    void relabel();
    QVariant valueAt(int row) const;
    QString labelAt(int row) const;
    // The shown row of the current value, or -1.
    int currentRow() const;
    qsizetype entryCount() const { return m_values.size(); }

private:
    QList<int> matching(const QList<int>& from, const QString& query) const;

    LabelOf m_labelOf;
    QVariantList m_values;
    QStringList m_labels;
    QStringList m_keys;
    QList<int> m_shown;
    QString m_query;
    int m_currentEntry = -1;
};
