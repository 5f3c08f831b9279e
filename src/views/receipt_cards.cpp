/*
 * Sets up a list view to show receipts as cards and turns a receipt row into the model item behind
 * one card. The item carries finished strings and flags under the roles of ReceiptCardDelegate, so
 * text and detail do their formatting once, when the item is built. A new role has to be filled in
 * item before the delegate can show it.
 */
#include "views/receipt_cards.h"

#include "ground/f.h"
#include "ground/row_value.h"
#include "views/receipt_card_delegate.h"
#include "widgets/pending_sync_badge.h"

#include <QListView>
#include <QStandardItemModel>

ReceiptCardDelegate* ReceiptCards::setUpList(QListView* list, QStandardItemModel* model)
{
    list->setFrameShape(QFrame::NoFrame);
    // Each card takes its own height (a card of Latin text is shorter than one of Myanmar text),
    // laid out a batch at a time: the first screen paints before the last card has been measured.
    list->setLayoutMode(QListView::Batched);
    list->setBatchSize(300);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // the cards take the width they are given
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setMouseTracking(true);
    list->setModel(model);
    // Parented to list because setItemDelegate takes no ownership; the model stays the caller's
    // too.
    auto* delegate = new ReceiptCardDelegate(list);
    list->setItemDelegate(delegate);
    return delegate;
}

QString ReceiptCards::text(const Row& row, const char* column)
{
    const QJsonValue v = row.value(QLatin1String(column));
    return v.isNull() || v.isUndefined() ? QString() : RowValue::text(v);
}

QString ReceiptCards::detail(const Row& row)
{
    QString detail = F::dateTime(row.value(QLatin1String("created_at")));
    const double discount = RowValue::number(row.value(QLatin1String("discount_amount")));
    if (discount > 0)
        detail += QStringLiteral(" • Discount ") + F::mmk(discount);
    const QJsonValue paid = row.value(QLatin1String("amount_paid"));
    // A null, missing or zero payment adds nothing, so a row with discount 500 and no payment
    // reads as time, then discount.
    if (!paid.isNull() && !paid.isUndefined() && RowValue::number(paid) > 0)
        detail += QStringLiteral(" • Paid ") + F::mmk(paid);
    return detail;
}

// The caller owns the returned item until it is put into a model.
QStandardItem* ReceiptCards::item(const Row& row, const QString& subtitle, int rowIndex, bool busy)
{
    auto* item = new QStandardItem;
    const QString no = text(row, "receipt_no");
    item->setData(no.isEmpty() ? QStringLiteral("-") : no, ReceiptCardDelegate::TitleRole);
    item->setData(subtitle, ReceiptCardDelegate::SubtitleRole);
    item->setData(detail(row), ReceiptCardDelegate::DetailRole);
    item->setData(F::mmk(row.value(QLatin1String("total"))), ReceiptCardDelegate::AmountRole);
    item->setData(PendingSyncBadge::isPending(row), ReceiptCardDelegate::PendingRole);
    item->setData(busy, ReceiptCardDelegate::BusyRole);
    // Kept in the item so that a click on the card can be led back to its row.
    item->setData(rowIndex, ReceiptCardDelegate::RowIndexRole);
    item->setEditable(false);
    return item;
}
