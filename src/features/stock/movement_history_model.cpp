/*
 * Feeds the movement cards from two lists: the loaded entries and the indexes of those to show. A
 * view row is looked up through the index list, so filtering swaps indexes and leaves the entries
 * alone. data() builds texts, icon and button from the entry at each request, using the running
 * reversals, receipt numbers and cost permission kept beside it. setShown() has to come before
 * setShownOnly(), as the indexes count into the entries already held.
 */
#include "features/stock/movement_history_model.h"

#include "core/theme/app_colors.h"
#include "ground/f.h"
#include "l10n/tx.h"
#include "shop/stock/movement_icons.h"
#include "shop/stock/movement_receipts.h"
#include "widgets/card_row.h"

void MovementHistoryModel::setShown(QVector<MovementEntry> entries, QVector<int> shown)
{
    // Both lists change inside one reset, so a view does not meet new indexes over old entries.
    beginResetModel();
    m_entries = std::move(entries);
    m_shown = std::move(shown);
    endResetModel();
}

void MovementHistoryModel::setShownOnly(QVector<int> shown)
{
    beginResetModel();
    m_shown = std::move(shown);
    endResetModel();
}

void MovementHistoryModel::setReversing(const QSet<QString>& ids)
{
    m_reversing = ids;
    // With no rows the last index would be row -1, so nothing is signalled. Otherwise the whole
    // shown range is, since ids may have left the set as well as joined it.
    if (!m_shown.isEmpty())
        emit dataChanged(index(0), index(int(m_shown.size()) - 1), {CardRoles::ButtonsRole, CardRoles::BusyRole});
}

void MovementHistoryModel::setReceipts(QHash<QString, QString> receiptBySale)
{
    m_receiptBySale = std::move(receiptBySale);
    if (!m_shown.isEmpty())
        emit dataChanged(index(0), index(int(m_shown.size()) - 1), {CardRoles::SubtitleRole});
}

// An id in reversing fails the test too, so the button goes while BusyRole turns on; if the
// reversal fails and the id leaves the set, the button returns.
bool MovementHistoryModel::canReverse(const MovementEntry& e, const QSet<QString>& reversing)
{
    // A sale line with returns is not reversed as a whole: its returns already put pieces and
    // money back, and the rest of it goes back through the return page. A return's own stock is
    // not reversed either: that would leave the return, its refund and the debt in place.
    return !e.reversed && !e.opposite && !(e.returnedQty > 0) && !MovementFilter::isReturn(e.reason) &&
           !reversing.contains(e.id);
}

int MovementHistoryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant MovementHistoryModel::data(const QModelIndex& index, int role) const
{
    // entryAt() indexes without a check, so a row past the shown list must stop here.
    if (!index.isValid() || index.row() >= m_shown.size())
        return {};
    const MovementEntry& e = entryAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return e.name.isEmpty() ? QStringLiteral("-") : e.name;
    case CardRoles::SubtitleRole: {
        const Row row = e.row();
        return QStringList{
            (e.category.isEmpty() ? QStringLiteral("-") : e.category) + QStringLiteral(" / ") +
                (e.subCategory.isEmpty() ? QStringLiteral("-") : e.subCategory),
            (e.direction.isEmpty() ? QStringLiteral("-") : e.direction) + QStringLiteral(" • ") +
                (e.reason.isEmpty() ? QStringLiteral("-") : MovementFilter::reasonLabel(e.reason)) +
                QStringLiteral(" • Qty ") + F::numOnly(e.qty),
            QStringLiteral("Amount: ") +
                (!m_seesCost && MovementFilter::carriesCost(row) ? QStringLiteral("-") : F::mmk(row.value(QStringLiteral("line_total")))) +
                QStringLiteral(" • ") +
                F::dateTime(row.value(QStringLiteral("moved_at"))),
            MovementReceipts::noteText(e.note, m_receiptBySale)};
    }
    case Qt::DecorationRole:
        // A reversed row keeps the icon of its direction and loses only the colour.
        return MovementIcons::circle(e.isIn() ? MovementIcons::Kind::In : MovementIcons::Kind::Out,
                                     e.reversed ? secondaryText() : tunedForCard(e.isIn() ? successColor() : warningColor()));
    case CardRoles::MutedRole:
        return e.reversed;
    case CardRoles::TrailingRole:
        return e.reversed ? Tx{"REVERSED", "ပြန်ပြင်ပြီး"}.text() : QString();
    case CardRoles::BusyRole:
        return !e.reversed && m_reversing.contains(e.id);
    case CardRoles::ButtonsRole:
        if (!canReverse(e, m_reversing))
            return {};
        return QVariant::fromValue(QList<CardRowButton>{
            CardRowButton{QStringLiteral("reverse"), Tx{"Reverse", "ပြန်ပြင်ရန်"}.text(), -1, true}});
    case CardRoles::KeyRole:
        return e.id;
    default:
        return {};
    }
}
