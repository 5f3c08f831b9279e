// The checkout write of OfflineWrites: one sale, sent as one payload or queued with its
// optimistic rows.

#include "data/offline_writes.h"

#include "data/local_db.h"
#include "data/local_id.h"
#include "data/outbox.h"
#include "data/sqlite_db.h"
#include "ground/iso_time.h"
#include "ground/money_round.h"
#include "ground/money_spread.h"

#include <QJsonArray>
#include <QUuid>

#include <utility>
#include <variant>

namespace {

// Builds one sale as a JSON payload and hands _dispatch two closures over it: a remote call of
// checkout_v1, and a local step that writes stock movements, credit payments and a receipt before
// enqueuing the operation. Both carry the same operation id, which checkoutHeld later looks for in
// the outbox and then in the receipts. The local step reads its time, tender and due date back
// from the payload, so the local rows and the request agree. A customer reference that is still
// local, or a pending item, sends the sale to the queue.
QJsonValue textOrNull(const QString& text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// Tests presence, not content: a set but empty string goes out as an empty string, whereas
// textOrNull turns it into null.
QJsonValue orNull(const std::optional<QString>& text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// _queueCheckout takes the movement and receipt ids from here, while its credit payments get
// theirs from LocalId.
QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The receipt's copy of a line: what the printed receipt shows.
QJsonObject receiptLine(const CheckoutLine& line)
{
    QJsonObject out{{QStringLiteral("item_id"), line.itemId}, {QStringLiteral("name"), line.name}};
    // Brand and pack fields are left out rather than set to null when the line has none, so a
    // reader of the stored receipt must allow for missing keys.
    if (line.brand && !line.brand->isEmpty())
        out.insert(QStringLiteral("brand"), *line.brand);
    out.insert(QStringLiteral("qty"), line.qty);
    out.insert(QStringLiteral("price"), line.salePrice);
    if (line.packSize)
        out.insert(QStringLiteral("pack_size"), *line.packSize);
    if (line.packLabel)
        out.insert(QStringLiteral("pack_label"), *line.packLabel);
    return out;
}

// The signed-in member's display name (see setSellerNameSource); null while unknown.
QJsonValue sellerDisplayName()
{
    const std::optional<QString> name = OfflineWrites::_sellerName();
    // A name made only of spaces counts as unknown too, so a receipt does not carry a blank
    // seller.
    if (!name || name->trimmed().isEmpty())
        return QJsonValue(QJsonValue::Null);
    return name->trimmed();
}

}  // namespace

// Takes the customer id separately because checkout has already resolved the reference;
// sale.customerId itself is not read here.
QJsonObject OfflineWrites::_checkoutPayload(const CheckoutInput& sale, const std::optional<QString>& customerId)
{
    QJsonArray lines;
    for (const CheckoutLine& line : sale.lines)
        lines.append(line.toPayload());
    // The match is exact and case-sensitive. For other payment types a due date that was filled in
    // is dropped and null is sent.
    const bool credit = sale.paymentType == u"CREDIT";
    // Tender is trimmed and upper-cased, so " cash " becomes "CASH" and a blank one becomes null;
    // the reference is trimmed but keeps its case. _queueCheckout reads both from this object, so
    // the local rows hold the normalized values.
    return QJsonObject{
        {QStringLiteral("receipt_no"), sale.receiptNo},
        {QStringLiteral("payment_type"), sale.paymentType},
        {QStringLiteral("tender"), textOrNull(sale.tender.trimmed().toUpper())},
        {QStringLiteral("tender_ref"), textOrNull(sale.tenderRef.trimmed())},
        {QStringLiteral("due_date"), credit && sale.dueDate ? QJsonValue(sale.dueDate->toString(QStringLiteral("yyyy-MM-dd")))
                                                            : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("customer_id"), orNull(customerId)},
        {QStringLiteral("customer_name"), orNull(sale.customerName)},
        {QStringLiteral("subtotal"), sale.subtotal},
        {QStringLiteral("discount"), sale.discount},
        {QStringLiteral("total"), sale.total},
        {QStringLiteral("amount_paid"), sale.amountPaid},
        {QStringLiteral("created_at"), IsoTime::format(sale.createdAt)},
        {QStringLiteral("lines"), lines},
    };
}

QCoro::Task<WriteResult> OfflineWrites::checkout(CheckoutInput sale)
{
    // A caller that sets opId knows the id to pass to checkoutHeld afterwards; an empty one is
    // replaced by a fresh id.
    const QString opId = sale.opId.isEmpty() ? Outbox::newOpId() : sale.opId;
    const ResolvedRef customer = _resolveRef(sale.customerId);
    // An item saved on this device sells at once: a line naming one whose own write still waits
    // to be sent (the server does not know it yet) queues the sale behind that write.
    bool itemWaits = false;
    for (const CheckoutLine& line : sale.lines) {
        // An item with no local row does not hold the sale back, and a missing _pending reads as
        // false. Once one line has set the flag, later lines cannot clear it.
        const std::optional<Row> item = LocalDb::instance().readRow(QStringLiteral("items"), line.itemId);
        itemWaits = itemWaits || (item && item->value(QStringLiteral("_pending")).toBool(false));
    }
    const QJsonObject payload = _checkoutPayload(sale, customer.id);
    // Captures by value, so the step does not depend on this coroutine's locals whenever _dispatch
    // runs it.
    LocalStep local = [opId, payload, sale, customer](bool applied) {
        _queueCheckout(opId, payload, sale, customer.id, applied);
    };
    RemoteCall remote = [opId, payload] {
        return _call(QStringLiteral("checkout_v1"), opId, QJsonObject{{QStringLiteral("p_payload"), payload}});
    };
    // Either condition is enough: with stillLocal false and one pending item among three lines,
    // the whole sale is queued, since it travels as one payload.
    co_return co_await _dispatch(std::move(local), std::move(remote), customer.stillLocal || itemWaits);
}

// The first match decides, so a sale found in both places counts as queued; mirrored therefore
// means that the outbox holds no checkout with this id.
OfflineWrites::CheckoutHeld OfflineWrites::checkoutHeld(const QString& opId)
{
    SqliteDb& db = LocalDb::instance()._database();
    const SqlValue queued =
        db.scalar(QStringLiteral("SELECT count(*) FROM _outbox WHERE id = ? AND kind = 'checkout'"), {opId});
    // std::get throws on a variant that holds another type, so the type is tested first; anything
    // but a qint64 counts as no match.
    if (std::holds_alternative<qint64>(queued) && std::get<qint64>(queued) > 0)
        return CheckoutHeld::queued;
    // The receipt's own id is a fresh UUID unrelated to opId, so the match has to go through
    // _op_id inside the stored JSON document.
    const SqlValue mirrored =
        db.scalar(QStringLiteral("SELECT count(*) FROM sales_receipts WHERE json_extract(doc, '$._op_id') = ?"), {opId});
    if (std::holds_alternative<qint64>(mirrored) && std::get<qint64>(mirrored) > 0)
        return CheckoutHeld::mirrored;
    return CheckoutHeld::nothing;
}

// Works for both values of applied, which is inverted for _stamp and passed unchanged to the
// outbox. The order matters: movements come first because the payments refer to their ids, and the
// enqueue comes last because it needs the references of the inserted rows. The customer row whose
// debt changes is not among those references.
void OfflineWrites::_queueCheckout(const QString& opId, const QJsonObject& payload, const CheckoutInput& sale,
                                   const std::optional<QString>& customerId, bool applied)
{
    LocalDb& db = LocalDb::instance();
    // Read from the payload instead of formatted again, so movements, payments and receipt hold
    // the very string that is sent.
    const QString at = payload.value(QStringLiteral("created_at")).toString();
    const QJsonValue tender = payload.value(QStringLiteral("tender"));
    const QJsonValue tenderRef = payload.value(QStringLiteral("tender_ref"));
    const QJsonValue customer = orNull(customerId);
    QList<LocalRowRef> written;

    // Filled in the order of sale.lines, so movementIds[j] belongs to line j; the payment loop
    // below relies on that.
    QStringList movementIds;
    for (const CheckoutLine& line : sale.lines) {
        const QString id = newUuid();
        // Profit is the line total less the cost: 3 units costing 400 each with a line total of
        // 1500 give 1500 - 1200 = 300. It follows lineTotal, not qty times salePrice, so a line
        // total that differs from that product changes the profit.
        const Row movement{{QStringLiteral("id"), id},
                           {QStringLiteral("item_id"), line.itemId},
                           {QStringLiteral("direction"), QStringLiteral("OUT")},
                           {QStringLiteral("reason"), QStringLiteral("SALE")},
                           {QStringLiteral("qty"), line.qty},
                           {QStringLiteral("unit_price"), line.salePrice},
                           {QStringLiteral("cost_price"), line.unitCost},
                           {QStringLiteral("line_total"), line.lineTotal},
                           {QStringLiteral("profit_amount"), line.lineTotal - line.qty * line.unitCost},
                           {QStringLiteral("payment_type"), sale.paymentType},
                           {QStringLiteral("tender"), tender},
                           {QStringLiteral("tender_ref"), tenderRef},
                           {QStringLiteral("due_date"), payload.value(QStringLiteral("due_date"))},
                           {QStringLiteral("customer_id"), customer},
                           {QStringLiteral("note"), orNull(line.note)},
                           {QStringLiteral("moved_at"), at},
                           {QStringLiteral("created_at"), at},
                           {QStringLiteral("is_reversed"), false}};
        db.upsertRows(QStringLiteral("stock_movements"), {_stamp(movement, opId, !applied)});
        movementIds << id;
        written << LocalRowRef{QStringLiteral("stock_movements"), id};
    }

    // The debt grows by the unpaid part only: a total of 10000 with 4000 paid adds 6000. A CREDIT
    // sale without a customer id changes no debt and writes no payment rows.
    if (sale.paymentType == u"CREDIT" && customerId) {
        _bumpLocalDebt(QStringLiteral("customers"), *customerId, sale.total - sale.amountPaid);
        if (sale.amountPaid > 0) {
            // The money taken now, spread over the sold lines in whole kyat by their totals:
            // the shares add up to the amount paid and none passes its line's total.
            QList<qint64> lineTotals;
            lineTotals.reserve(sale.lines.size());
            for (const CheckoutLine& line : sale.lines)
                lineTotals.append(MoneyRound::halfAway(line.lineTotal));
            // Lines of 3000 and 1000 with 2000 paid split into 1500 and 500. Both inputs are
            // rounded to whole amounts first, and the shares come back in line order.
            const QList<qint64> shares = MoneySpread::shares(MoneyRound::halfAway(sale.amountPaid), lineTotals);
            for (qsizetype j = 0; j < sale.lines.size(); ++j) {
                const qint64 share = shares[j];
                // A line with no share gets no payment row, so there can be fewer PAY rows than
                // lines.
                if (share <= 0)
                    continue;
                const QString id = LocalId::generate();
                // Each payment points at the movement of its own line, so the money taken can be
                // traced to what it paid for.
                const Row paid{{QStringLiteral("id"), id},
                               {QStringLiteral("customer_id"), customer},
                               {QStringLiteral("amount"), double(share)},
                               {QStringLiteral("kind"), QStringLiteral("PAY")},
                               {QStringLiteral("type"), QStringLiteral("PAY")},
                               {QStringLiteral("stock_movement_id"), movementIds[j]},
                               {QStringLiteral("note"), QStringLiteral("Paid at time of sale")},
                               {QStringLiteral("paid_at"), at},
                               {QStringLiteral("created_at"), at},
                               {QStringLiteral("tender"), tender},
                               {QStringLiteral("tender_ref"), tenderRef}};
                db.upsertRows(QStringLiteral("credit_payments"), {_stamp(paid, opId, !applied)});
                written << LocalRowRef{QStringLiteral("credit_payments"), id};
            }
        }
    }

    QJsonArray lines;
    for (const CheckoutLine& line : sale.lines)
        lines.append(receiptLine(line));
    const QString receiptId = newUuid();
    // Differs from the payload in two places: amount_paid is null when nothing was paid, where the
    // payload sends the number itself, and the discount is stored as discount_amount.
    const Row receipt{{QStringLiteral("id"), receiptId},
                      {QStringLiteral("receipt_no"), sale.receiptNo},
                      {QStringLiteral("customer_id"), customer},
                      {QStringLiteral("customer_name"), orNull(sale.customerName)},
                      {QStringLiteral("payment_type"), sale.paymentType},
                      {QStringLiteral("tender"), tender},
                      {QStringLiteral("tender_ref"), tenderRef},
                      {QStringLiteral("subtotal"), sale.subtotal},
                      {QStringLiteral("discount_amount"), sale.discount},
                      {QStringLiteral("total"), sale.total},
                      {QStringLiteral("amount_paid"), sale.amountPaid > 0 ? QJsonValue(sale.amountPaid) : QJsonValue(QJsonValue::Null)},
                      {QStringLiteral("lines"), lines},
                      {QStringLiteral("created_at"), at},
                      // The seller as the backend records it, so a receipt reprinted before the
                      // next pull still names who sold.
                      {QStringLiteral("created_by_name"), sellerDisplayName()}};
    db.insertLocalRow(QStringLiteral("sales_receipts"), _stamp(receipt, opId, !applied));
    written << LocalRowRef{QStringLiteral("sales_receipts"), receiptId};

    Outbox::enqueue(OutboxKind::checkout, written, applied, opId, payload, _shopId());
}
