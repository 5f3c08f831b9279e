/*
 * Filters a fixed list of values by rewriting m_shown, a list of entry numbers, while the values,
 * labels and keys stay in their original order. A row is a position in m_shown and an entry is a
 * position in the other lists, so each lookup by row goes through m_shown first. setQuery() and
 * relabel() both work out the new list with matching() and swap it in within a model reset.
 */
#include "widgets/choice_sheet_model.h"

#include "widgets/choice_entry_delegate.h"
#include "widgets/searchable_choice_sheet.h"

#include <numeric>

ChoiceSheetModel::ChoiceSheetModel(const QVariant& current, const QVariantList& options, const LabelOf& labelOf,
                                   QObject* parent)
    : QAbstractListModel(parent), m_labelOf(labelOf), m_values(options)
{
    m_labels.reserve(options.size());
    m_keys.reserve(options.size());
    for (qsizetype i = 0; i < options.size(); ++i) {
        const QVariant& option = options.at(i);
        const QString label = labelOf ? labelOf(option) : option.toString();
        m_labels.append(label);
        m_keys.append(label.toLower());
        // The first option equal to current wins when there are duplicates, and an invalid current
        // selects nothing.
        if (m_currentEntry < 0 && current.isValid() && option == current)
            m_currentEntry = int(i);
    }
    m_shown.resize(options.size());
    std::iota(m_shown.begin(), m_shown.end(), 0);
}

// A flat list: entries have no children.
int ChoiceSheetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_shown.size()); }

QVariant ChoiceSheetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_shown.size())
        return {};
    const int entry = m_shown.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return m_labels.at(entry);
    case ChoiceEntryDelegate::TitleRole:
        return SearchableChoiceSheet::splitLabel(m_labels.at(entry)).first;
    case ChoiceEntryDelegate::SubtitleRole:
        return SearchableChoiceSheet::splitLabel(m_labels.at(entry)).second;
    case ChoiceEntryDelegate::SelectedRole:
        return entry == m_currentEntry;
    case ChoiceEntryDelegate::EntryIndexRole:
        return entry;
    default:
        return {};
    }
}

void ChoiceSheetModel::setQuery(const QString& query)
{
    const QString q = query.trimmed().toLower();
    // Returning here spares the views a needless reset, which would drop their selection, when
    // only spaces or letter case changed.
    if (q == m_query)
        return;
    QList<int> from;
    // A key that contains "abc" also contains "ab", so going from "ab" to "abc" need only search
    // the rows already shown. Going back to "ab", or to an empty query, starts from every entry
    // again.
    if (!m_query.isEmpty() && q.contains(m_query)) {
        from = m_shown;  // the new query keeps a subset of what the last one kept
    } else {
        from.resize(m_values.size());
        std::iota(from.begin(), from.end(), 0);
    }
    QList<int> shown = matching(from, q);
    beginResetModel();
    m_shown = std::move(shown);
    m_query = q;
    endResetModel();
}

QList<int> ChoiceSheetModel::matching(const QList<int>& from, const QString& query) const
{
    if (query.isEmpty())
        return from;
    QList<int> shown;
    for (const int entry : from) {
        if (m_keys.at(entry).contains(query))
            shown.append(entry);
    }
    return shown;
}

void ChoiceSheetModel::relabel()
{
    for (qsizetype i = 0; i < m_values.size(); ++i) {
        const QString label = m_labelOf ? m_labelOf(m_values.at(i)) : m_values.at(i).toString();
        m_labels[i] = label;
        m_keys[i] = label.toLower();
    }
    // New labels can match where the old ones did not, so the search covers every entry and not
    // just those in m_shown. m_currentEntry stays right because the values have not moved.
    QList<int> all(m_values.size());
    std::iota(all.begin(), all.end(), 0);
    QList<int> shown = matching(all, m_query);
    beginResetModel();
    m_shown = std::move(shown);
    endResetModel();
}

QVariant ChoiceSheetModel::valueAt(int row) const
{
    return row >= 0 && row < m_shown.size() ? m_values.at(m_shown.at(row)) : QVariant();
}

QString ChoiceSheetModel::labelAt(int row) const
{
    return row >= 0 && row < m_shown.size() ? m_labels.at(m_shown.at(row)) : QString();
}

int ChoiceSheetModel::currentRow() const
{
    if (m_currentEntry < 0)
        return -1;
    // indexOf() gives -1 too when the query has filtered the current entry out.
    return int(m_shown.indexOf(m_currentEntry));
}
