/*
 * Fixes a sale's identity once, then writes the sale under it. The Sending that begin returns is
 * handed back to send on each attempt, and send copies it into the checkout input just before the
 * write. digestOf stands apart from that path and reduces a checkout input to a hash for
 * comparison.
 */
#include "shop/sales/sale_sending.h"

#include "data/outbox.h"
#include "shop/sales/receipt_number.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <utility>

QCoro::Task<CartSnapshot::Sending> SaleSending::begin(QDateTime createdAt)
{
    QCoro::Task<QString> numbering = ReceiptNumber::next(createdAt);
    const QString receiptNo = co_await std::move(numbering);
    co_return CartSnapshot::Sending{Outbox::newOpId(), receiptNo, createdAt};
}

QCoro::Task<WriteResult> SaleSending::send(OfflineWrites::CheckoutInput sale, CartSnapshot::Sending sending, bool again)
{
    if (again) {
        // Written here already (queued, or accepted and mirrored): writing it again would put its
        // rows in the copy twice.
        const OfflineWrites::CheckoutHeld held = OfflineWrites::checkoutHeld(sending.opId);
        if (held == OfflineWrites::CheckoutHeld::queued)
            co_return WriteResult::queuedResult();
        if (held == OfflineWrites::CheckoutHeld::mirrored)
            co_return WriteResult{};
    }
    // Replaces whatever identity the input came with, so a repeat goes out under the number and
    // time of the first attempt, not new ones.
    sale.opId = sending.opId;
    sale.receiptNo = sending.receiptNo;
    sale.createdAt = sending.createdAt;
    QCoro::Task<WriteResult> write = OfflineWrites::checkout(std::move(sale));
    co_return co_await std::move(write);
}

QString SaleSending::digestOf(const OfflineWrites::CheckoutInput& sale)
{
    // Clears the operation id on a copy, so two inputs that differ only in that id give the same
    // digest.
    OfflineWrites::CheckoutInput same = sale;
    same.opId.clear();
    // The customer id stands beside the payload as its own element, so a change of customer
    // changes the hash whatever the payload holds.
    const QJsonArray both{OfflineWrites::_checkoutPayload(same, std::nullopt), sale.customerId};
    const QByteArray payload = QJsonDocument(both).toJson(QJsonDocument::Compact);
    return QString::fromLatin1(QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex());
}
