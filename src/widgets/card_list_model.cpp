/*
 * Keeps the cards as plain values and turns each one into view roles through a single static
 * switch. Text written by an editor through setData and text set by a page meet in setRowEditText,
 * which stores it before any signal goes out, so listeners read the new value.
 */
#include "widgets/card_list_model.h"

// The reset invalidates every persistent index into the model, so a view loses track of its
// unfolded and edited cards even if equal rows come back.
void CardListModel::setRows(QVector<CardRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void CardListModel::setRow(int row, CardRow value)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row] = std::move(value);
    // No role list is given, which tells views that any role of the card may have changed.
    emit dataChanged(index(row), index(row));
}

void CardListModel::setRowEditText(int row, const QString& text)
{
    // Equal text returns without a signal, so a slot that writes the same text back does not start
    // a loop.
    if (row < 0 || row >= m_rows.size() || m_rows[row].editText == text)
        return;
    m_rows[row].editText = text;
    emit dataChanged(index(row), index(row), {CardRoles::EditTextRole, Qt::EditRole});
    emit editTextChanged(row, text);
}

int CardListModel::rowOfKey(const QVariant& key) const
{
    // With duplicate keys the lowest row wins.
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].key == key)
            return i;
    return -1;
}

int CardListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant CardListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    return roleOf(m_rows.at(index.row()), role);
}

QVariant CardListModel::roleOf(const CardRow& r, int role)
{
    // An unset colour becomes an invalid QVariant, which leaves the default to the painter.
    const auto color = [](const QColor& c) { return c.isValid() ? QVariant(c) : QVariant(); };
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return r.title;
    case Qt::DecorationRole:
        return r.picture.isNull() ? QVariant() : QVariant(r.picture);
    case Qt::EditRole:
    case CardRoles::EditTextRole:
        return r.editText;
    case CardRoles::SubtitleRole:
        return r.lines;
    case CardRoles::SubtitleColorsRole: {
        if (r.lineColors.isEmpty())
            return {};
        QVariantList list;
        // Invalid colours are kept as invalid entries, so entry i still belongs to line i.
        for (const QColor& c : r.lineColors)
            list << color(c);
        return list;
    }
    case CardRoles::IconRole:
        return r.icon >= 0 ? QVariant(r.icon) : QVariant();
    case CardRoles::IconColorRole:
        return color(r.iconColor);
    case CardRoles::IconTextRole:
        return r.iconText;
    case CardRoles::BadgeRole:
        return r.badge;
    case CardRoles::BadgeColorRole:
        return color(r.badgeColor);
    case CardRoles::TrailingRole:
        return r.trailing;
    case CardRoles::TagRole:
        return r.tag;
    case CardRoles::TagColorRole:
        return color(r.tagColor);
    case CardRoles::ButtonsRole:
        return r.buttons.isEmpty() ? QVariant() : QVariant::fromValue(r.buttons);
    case CardRoles::BusyRole:
        return r.busy;
    case CardRoles::ProgressRole:
        // 0 is a valid value (an empty ring), while the default -1 gives an invalid one;
        // CardListView::buildContextMenu treats any valid value as a running ring.
        return r.progress >= 0 ? QVariant(r.progress) : QVariant();
    case CardRoles::MutedRole:
        return r.muted;
    case CardRoles::EditPlaceholderRole:
        return r.editPlaceholder;
    case CardRoles::EditPatternRole:
        return r.editPattern;
    case CardRoles::EditLabelRole:
        return r.editLabel;
    case CardRoles::KeyRole:
        return r.key;
    default:
        return {};
    }
}

bool CardListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= m_rows.size() || (role != Qt::EditRole && role != CardRoles::EditTextRole))
        return false;
    setRowEditText(index.row(), value.toString());
    // True means the write was accepted, also when the text was already the same.
    return true;
}

Qt::ItemFlags CardListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractListModel::flags(index);
    if (index.isValid() && index.row() < m_rows.size() && m_rows.at(index.row()).editable)
        f |= Qt::ItemIsEditable;
    return f;
}
