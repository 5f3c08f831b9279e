/*
 * Handles the app's write calls for sales, parties, credit entries, expenses and cash shifts. Each
 * handler checks membership first, then its arguments, writes rows through the RpcContext and
 * answers with JSON. Customers and suppliers share one set of functions, steered by a PartyKind.
 * The handlers meet in the stored rows: a shift's expected cash is summed from the receipts,
 * movements, credit rows and expenses the others wrote. For that reason a handler that records
 * money refreshes the closed shifts last, after its own rows are in.
 */
#include "dev_offline_writes.h"

#include "dev_rpc_args.h"

#include "dev_backend.h"
#include "dev_numbers.h"
#include "dev_stock_counts.h"
#include "dev_store.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace {

// Money in whole kyat, halves away from zero.
qint64 wholeKyat(double value)
{
    // llround has no defined result for NaN or infinity, so those count as 0.
    return std::isfinite(value) ? qint64(std::llround(value)) : 0;
}

// A whole-kyat total spread over weights (line totals) by largest remainders: the whole part of
// each exact share first, then one kyat each to the largest fractions, a tie to the earlier
// line. The shares add up to the total (held to the sum of the weights) and none passes its
// weight. Stand-in sizes keep the products inside 64 bits.
QList<qint64> spreadWhole(qint64 total, const QList<double>& weightsIn)
{
    // Example: total 100 over weights 50, 30 and 70 (sum 150). The whole parts are 33, 20 and 46
    // with rests 50, 0 and 100, which gives 99. The one kyat left goes to the third line, so the
    // shares are 33, 20 and 47.
    QList<qint64> weights;
    qint64 sum = 0;
    for (const double w : weightsIn) {
        // A negative weight counts as 0, so its line gets no share and does not shrink the sum the
        // others are divided by.
        weights << std::max<qint64>(0, wholeKyat(w));
        sum += weights.last();
    }
    QList<qint64> out(weights.size(), 0);
    // Guards the divisions below against a sum of 0; the caller still gets one 0 per weight, so
    // indexes stay aligned.
    if (total <= 0 || sum <= 0)
        return out;
    // With the total held to the sum, total * weight / sum cannot pass the weight. A share that is
    // rounded up had a fraction, so it was below its weight and reaches it at most.
    total = std::min(total, sum);
    QList<qint64> rests(weights.size(), 0);
    qint64 given = 0;
    for (qsizetype i = 0; i < weights.size(); ++i) {
        out[i] = total * weights[i] / sum;
        rests[i] = total * weights[i] % sum;
        given += out[i];
    }
    QList<qsizetype> order;
    for (qsizetype i = 0; i < weights.size(); ++i)
        order << i;
    // The sort has to be stable: equal rests keep line order, which gives a tie to the earlier
    // line and makes the same sale split the same way each time.
    std::stable_sort(order.begin(), order.end(), [&rests](qsizetype a, qsizetype b) { return rests[a] > rests[b]; });
    for (const qsizetype i : order) {
        // Rests are in falling order, so the first 0 means the remaining shares are exact as well.
        if (given >= total || rests[i] == 0)
            break;
        ++out[i];
        ++given;
    }
    return out;
}

// Slack for comparing sums of doubles, so a rounding error in the last digits does not make a full
// payment look larger than the debt.
constexpr double kEpsilon = 1e-9;

// A missing key reads as Undefined, and a QJsonObject drops a member set to Undefined. Turning it
// into null keeps the column present in the stored row.
QJsonValue orNull(const QJsonValue& v)
{
    return v.isUndefined() ? QJsonValue(QJsonValue::Null) : v;
}

// A number as the database casts it: a JSON number, or text read as one; 0 otherwise.
double num(const QJsonValue& v)
{
    // This is the lenient reader, meant for stored rows and for values already checked. It does
    // not refuse, unlike DevNumbers::numeric, which judges arguments.
    if (v.isDouble())
        return v.toDouble();
    if (v.isString()) {
        bool ok = false;
        // Group separators are taken out first, so "1,250" reads as 1250.
        const double d = v.toString().trimmed().remove(QLatin1Char(',')).toDouble(&ok);
        return ok ? d : 0.0;
    }
    return 0.0;
}

// A key given as a number or as text, in the form the key column stores.
QString keyOf(const QJsonValue& v)
{
    // The number 42 and the text " 42 " both become "42", so either form finds the same row. The
    // cast drops a fraction.
    if (v.isDouble())
        return QString::number(qint64(v.toDouble()));
    if (v.isString())
        return v.toString().trimmed();
    // Null, missing and other kinds give an empty key, which callers test before they look up a
    // row.
    return {};
}

// Blank text counts as missing, and so does a value that is not text, such as a number. What comes
// back is trimmed.
QString textOr(const QJsonValue& v, const QString& fallback)
{
    const QString s = v.isString() ? v.toString().trimmed() : QString();
    return s.isEmpty() ? fallback : s;
}

QString nowText()
{
    return DevTime::format(DevTime::nowMicros());
}

// Puts the marker in front of the message, as in "INVALID_KIND: the kind must be ADD or PAY".
// Being noreturn, it lets callers use an optional right after the check that refused an empty one.
[[noreturn]] void refuse(const RpcContext& ctx, const char* marker, const QString& message)
{
    ctx.refuse(400, QStringLiteral("P0001"), QLatin1String(marker) + QStringLiteral(": ") + message);
}

// Cash is the tender of a row whose tender is missing, blank or "CASH".
bool isCash(const QJsonValue& tender)
{
    if (tender.isNull() || tender.isUndefined())
        return true;
    // A number or boolean as tender is neither missing nor "CASH", so it does not count towards
    // the drawer.
    if (!tender.isString())
        return false;
    const QString code = tender.toString().trimmed().toUpper();
    return code.isEmpty() || code == u"CASH";
}

// The two kinds of party and where their credit books live.
struct PartyKind {
    const char* table;           // "customers"
    const char* idParam;         // the credit function's party parameter
    const char* column;          // the party column of a credit row
    const char* creditTable;     // the credit rows
    const char* notFound;        // refusal marker
    // Switches what differs beyond names: which optional columns a new party gets, the extra
    // columns of a credit row, and whether a growing debt undoes a deletion.
    bool customer;
    QStringList editable;        // the columns an update may change
};

// What the app's party forms edit, and the soft delete. The debt moves only through sales,
// credit entries, returns and reversals.
const PartyKind kCustomer{"customers", "p_customer_id_text", "customer_id", "credit_payments", "CUSTOMER_NOT_FOUND", true,
                          {"name", "phone", "address", "note", "customer_type", "credit_term_days", "is_deleted"}};
// Suppliers have no type or credit term to edit. The flag is false, so a deleted supplier stays
// deleted when its debt grows.
const PartyKind kSupplier{"suppliers", "p_supplier_id_text", "supplier_id", "supplier_credit_payments",
                          "SUPPLIER_NOT_FOUND", false, {"name", "phone", "address", "note", "is_deleted"}};

// An amount of a function's arguments: a number (or text that reads as one; missing is 0)
// within ±10^15 (see DevNumbers).
double amountOf(const QJsonValue& v, const char* what)
{
    // The order matters: numeric first refuses what does not read as a number, then amount checks
    // the range. Negative amounts pass, so callers that need a positive one test the sign
    // themselves.
    return DevNumbers::amount(DevNumbers::numeric(v).value_or(0), QLatin1String(what));
}

// Finds the party by either form of its id or refuses with the kind's own marker. It does not look
// at is_deleted, which is what lets a late credit sale reach a deleted customer.
QJsonObject partyOrRefuse(RpcContext& ctx, const PartyKind& kind, const QJsonValue& ref)
{
    const QString key = keyOf(ref);
    std::optional<QJsonObject> row;
    if (!key.isEmpty())
        row = ctx.row(QLatin1String(kind.table), key);
    if (!row)
        refuse(ctx, kind.notFound, QStringLiteral("no %1 with id %2").arg(QLatin1String(kind.table), key));
    return *row;
}

// A debt is never hidden: a debt that grows on a deleted customer (a credit sale or an added
// debt that reached them after the deletion) brings the customer back, and the changed row
// reaches every device with the next pull.
void setDebt(RpcContext& ctx, const PartyKind& kind, const QJsonObject& party, double debt)
{
    // The party must be the row as read before the change, because its old debt decides whether
    // the debt grows. Example: a deleted customer with debt 500 set to 800 comes back; set to 300,
    // the deletion stands.
    QJsonObject patch{{"debt", debt}};
    const bool grows = debt > num(party.value(QStringLiteral("debt"))) + kEpsilon;
    if (kind.customer && grows && party.value(QStringLiteral("is_deleted")).toBool(false))
        patch.insert(QStringLiteral("is_deleted"), false);
    ctx.updateRow(QLatin1String(kind.table), keyOf(party.value(QStringLiteral("id"))), patch);
}

// ---- parties ----

QJsonValue createParty(RpcContext& ctx, const QJsonObject& a, const PartyKind& kind)
{
    // Membership is checked before anything else, so a caller who is not a member learns nothing
    // from the later refusals.
    ctx.requireMember();
    const QString name = a.value(QStringLiteral("p_name")).toString().trimmed();
    if (name.isEmpty())
        ctx.refuse(400, QStringLiteral("P0001"),
                   kind.customer ? QStringLiteral("A customer needs a name") : QStringLiteral("A supplier needs a name"));
    // A new party starts with debt 0 whatever the arguments say; an opening debt has to be
    // recorded as a credit entry so that the book explains it.
    QJsonObject row{{"name", name},
                    {"phone", orNull(a.value(QStringLiteral("p_phone")))},
                    {"debt", 0},
                    {"is_deleted", false}};
    if (kind.customer) {
        row.insert(QStringLiteral("address"), orNull(a.value(QStringLiteral("p_address"))));
        row.insert(QStringLiteral("customer_type"), orNull(a.value(QStringLiteral("p_customer_type"))));
    } else {
        row.insert(QStringLiteral("note"), orNull(a.value(QStringLiteral("p_note"))));
    }
    // Without a given time the column is left out of the row rather than set to null or blank.
    const QString created = textOr(a.value(QStringLiteral("p_created_at")), {});
    if (!created.isEmpty())
        row.insert(QStringLiteral("created_at"), created);
    return ctx.insertRow(QLatin1String(kind.table), row);
}

QJsonValue updateParty(RpcContext& ctx, const QJsonObject& a, const PartyKind& kind)
{
    ctx.requireMember();
    const QJsonObject party = partyOrRefuse(ctx, kind, a.value(QStringLiteral("p_id")));
    // Only the columns the app edits; other keys (the debt, the keys, the stamps) are dropped.
    const QJsonObject given = a.value(QStringLiteral("p_patch")).toObject();
    QJsonObject patch;
    for (auto it = given.begin(); it != given.end(); ++it)
        if (kind.editable.contains(it.key()))
            patch.insert(it.key(), it.value());
    // A patch with nothing editable in it answers the row as it stands and writes nothing, so the
    // call still succeeds.
    if (patch.isEmpty())
        return party;
    // The result is dereferenced without a test because partyOrRefuse has just found this row.
    return *ctx.updateRow(QLatin1String(kind.table), keyOf(party.value(QStringLiteral("id"))), patch);
}

// Declared ahead because the handlers below call it, while its definition needs the shift
// functions further down.
void refreshClosedShifts(RpcContext& ctx, const QString& at);

// A debt added ("ADD") or a payment ("PAY") in a party's credit book; a payment larger than
// the debt is refused. Answers the new credit row's id and the party's new debt.
QJsonValue recordCredit(RpcContext& ctx, const QJsonObject& a, const PartyKind& kind)
{
    ctx.requireMember();
    const QJsonObject party = partyOrRefuse(ctx, kind, a.value(QLatin1String(kind.idParam)));
    const double amount = amountOf(a.value(QStringLiteral("p_amount")), "the amount");
    // Missing and blank amounts arrive here as 0 and are refused too. The sign of the entry comes
    // from the kind, not from the amount.
    if (!(amount > 0))
        refuse(ctx, "INVALID_AMOUNT", QStringLiteral("the amount must be greater than 0"));
    // Trimmed and put in upper case before the test, so " pay " is accepted and stored as "PAY",
    // the exact text the drawer sums compare with.
    const QString entryKind = a.value(QStringLiteral("p_kind")).toString().trimmed().toUpper();
    if (entryKind != u"ADD" && entryKind != u"PAY")
        refuse(ctx, "INVALID_KIND", QStringLiteral("the kind must be ADD or PAY"));
    const double debt = num(party.value(QStringLiteral("debt")));
    // With a debt of 1000 a payment of 1000 passes and leaves 0, while 1001 is refused. Adding to
    // the debt has no such limit, apart from the range check on the new debt.
    if (entryKind == u"PAY" && amount > debt + kEpsilon)
        refuse(ctx, "DEBT_EXCEEDED",
               QStringLiteral("the payment %1 is larger than the debt %2").arg(amount, 0, 'f', 2).arg(debt, 0, 'f', 2));
    // The new debt is checked before the first write, so an entry that would carry it past 10^15
    // leaves both the party and the credit book untouched.
    const double newDebt = DevNumbers::amount(entryKind == u"ADD" ? debt + amount : debt - amount, QStringLiteral("the debt"));
    setDebt(ctx, kind, party, newDebt);

    // One time serves as paid_at and created_at. paid_at is what places the payment in a shift, so
    // a payment made offline counts for the drawer of its own day, not the one open when it
    // arrives.
    const QString paidAt = textOr(a.value(QStringLiteral("p_paid_at")), nowText());
    QJsonObject row{{QLatin1String(kind.column), party.value(QStringLiteral("id"))},
                    {"amount", amount},
                    {"kind", entryKind},
                    {"note", orNull(a.value(QStringLiteral("p_note")))},
                    {"paid_at", paidAt},
                    {"tender", orNull(a.value(QStringLiteral("p_tender")))},
                    {"created_at", paidAt},
                    {"created_by", ctx.userId()}};
    // Customer rows carry the kind a second time under type, and may point to the sale line they
    // belong to; supplier rows have neither column.
    if (kind.customer) {
        row.insert(QStringLiteral("type"), entryKind);
        row.insert(QStringLiteral("stock_movement_id"), orNull(a.value(QStringLiteral("p_stock_movement_id"))));
    }
    const QJsonObject stored = ctx.insertRow(QLatin1String(kind.creditTable), row);
    // Has to follow the insert, since the recalculation reads the stored rows. An ADD entry
    // changes no drawer, and the refresh then finds the breakdown unchanged and writes nothing.
    refreshClosedShifts(ctx, paidAt);
    return QJsonObject{{"id", stored.value(QStringLiteral("id"))}, {"debt", newDebt}};
}

// ---- checkout ----

// One sale: a stock movement per line, the receipt, and for a credit sale with a customer the
// debt raise and the part paid at the counter spread over the lines as payment rows.
QJsonValue checkout(RpcContext& ctx, const QJsonObject& a)
{
    ctx.requireMember();
    if (!a.value(QStringLiteral("p_payload")).isObject())
        refuse(ctx, "INVALID_PAYLOAD", QStringLiteral("p_payload must be an object"));
    const QJsonObject p = a.value(QStringLiteral("p_payload")).toObject();
    // Anything other than an array reads as an empty one, so a payload with malformed lines is
    // refused as an empty sale.
    const QJsonArray lines = p.value(QStringLiteral("lines")).toArray();
    if (lines.isEmpty())
        refuse(ctx, "EMPTY_SALE", QStringLiteral("a sale needs at least one line"));

    // Kept exactly as sent. The comparisons with "CREDIT" here and "CASH" in cashBreakdown are
    // case-sensitive, so another spelling is stored but moves neither debt nor drawer.
    const QString paymentType = p.value(QStringLiteral("payment_type")).toString();
    std::optional<QJsonObject> customer;
    // No customer is a valid sale. A reference that is given but not found refuses the sale
    // instead of turning it into one without a customer.
    const QJsonValue customerRef = orNull(p.value(QStringLiteral("customer_id")));
    if (!customerRef.isNull())
        customer = partyOrRefuse(ctx, kCustomer, customerRef);
    // Uses the id from the stored row, so the sale's rows hold it in the same form whether the
    // payload sent a number or text.
    const QJsonValue customerId = customer ? customer->value(QStringLiteral("id")) : QJsonValue(QJsonValue::Null);
    // One time stamps the movements, the payment rows and the receipt. They then fall into the
    // same shift, which cashBreakdown needs when it takes reversed lines off the receipts.
    const QString at = textOr(p.value(QStringLiteral("created_at")), nowText());
    const QJsonValue tender = orNull(p.value(QStringLiteral("tender")));
    const QJsonValue tenderRef = orNull(p.value(QStringLiteral("tender_ref")));
    const QJsonValue dueDate = orNull(p.value(QStringLiteral("due_date")));
    const double total = amountOf(p.value(QStringLiteral("total")), "the total");
    const double amountPaid = amountOf(p.value(QStringLiteral("amount_paid")), "the amount paid");
    // Called just for the refusal; the results are dropped. The receipt reads both again with num,
    // which would turn unreadable text into 0 without a word.
    for (const char* key : {"subtotal", "discount"})
        amountOf(p.value(QLatin1String(key)), key);
    if (total < 0 || amountPaid < 0)
        refuse(ctx, "INVALID_AMOUNT", QStringLiteral("a sale's total and amount paid cannot be below 0"));
    // What is paid at the counter is part of the sale's total: more would leave a debt below 0.
    if (amountPaid > total + kEpsilon)
        refuse(ctx, "INVALID_AMOUNT",
               QStringLiteral("the amount paid %1 is more than the total %2").arg(amountPaid, 0, 'f', 2).arg(total, 0, 'f', 2));

    QJsonArray movementIds;
    QList<double> lineTotals;
    QJsonArray receiptLines;
    for (const QJsonValue& v : lines) {
        const QJsonObject line = v.toObject();
        const QString itemId = keyOf(line.value(QStringLiteral("item_id")));
        const std::optional<QJsonObject> item = itemId.isEmpty() ? std::nullopt : ctx.row(QStringLiteral("items"), itemId);
        if (!item)
            refuse(ctx, "ITEM_NOT_FOUND", QStringLiteral("no item with id %1").arg(itemId));
        // Each line's numbers are checked before its movement is inserted; a missing quantity
        // reads as 0 and is refused just below.
        const double qty = amountOf(line.value(QStringLiteral("qty")), "a line's quantity");
        const double price = amountOf(line.value(QStringLiteral("sale_price")), "a line's price");
        const double lineTotal = amountOf(line.value(QStringLiteral("line_total")), "a line's total");
        // A sale takes pieces out: a quantity of 0 or below would leave stock as it was or raise it.
        if (!(qty > 0))
            refuse(ctx, "INVALID_QTY", QStringLiteral("a sold quantity must be greater than 0, not %1").arg(qty));
        if (price < 0 || lineTotal < 0)
            refuse(ctx, "INVALID_AMOUNT", QStringLiteral("a line's price and total cannot be below 0"));
        // The cost comes from the item as stored now, not from the payload. It is copied onto the
        // movement, so a later change of the purchase price does not alter this sale's profit.
        const double cost = num(item->value(QStringLiteral("purchase_price")));
        // Profit comes from the line total, which may include a discount, not from the unit price.
        // Example: 3 pieces at 500 sold for 1400 with a cost of 300 each give 1400 - 900 = 500.
        const QJsonObject movement = ctx.insertRow(QStringLiteral("stock_movements"),
                                                   QJsonObject{{"id", RpcContext::newId()},
                                                               {"item_id", itemId},
                                                               {"direction", "OUT"},
                                                               {"reason", "SALE"},
                                                               {"qty", qty},
                                                               {"unit_price", price},
                                                               {"cost_price", cost},
                                                               {"line_total", lineTotal},
                                                               {"profit_amount", lineTotal - qty * cost},
                                                               {"payment_type", paymentType},
                                                               {"tender", tender},
                                                               {"tender_ref", tenderRef},
                                                               {"due_date", dueDate},
                                                               {"customer_id", customerId},
                                                               {"note", orNull(line.value(QStringLiteral("note")))},
                                                               {"moved_at", at},
                                                               {"created_at", at},
                                                               {"is_reversed", false},
                                                               {"created_by", ctx.userId()}});
        // A sale dated at or before a count already recorded was seen by that count.
        DevStockCounts::afterMovement(ctx, itemId, movement.value(QStringLiteral("moved_at")).toString());
        // movementIds and lineTotals grow together, one entry per line, because the payment rows
        // below pair them by index.
        movementIds.append(movement.value(QStringLiteral("id")));
        lineTotals.append(lineTotal);

        // The receipt keeps its own copy of the name, price and pack details, so it does not
        // depend on the item row staying as it is. Optional keys are left out when absent rather
        // than stored as null.
        QJsonObject receiptLine{{"item_id", line.value(QStringLiteral("item_id"))},
                                {"name", line.value(QStringLiteral("name"))}};
        const QString brand = line.value(QStringLiteral("brand")).toString();
        if (!brand.isEmpty())
            receiptLine.insert(QStringLiteral("brand"), brand);
        receiptLine.insert(QStringLiteral("qty"), qty);
        receiptLine.insert(QStringLiteral("price"), price);
        for (const char* key : {"pack_size", "pack_label"}) {
            if (line.contains(QLatin1String(key)))
                receiptLine.insert(QLatin1String(key), line.value(QLatin1String(key)));
        }
        receiptLines.append(receiptLine);
    }

    // A credit sale without a customer has nobody to owe it, so it raises no debt and gets no
    // payment rows.
    if (paymentType == u"CREDIT" && customer) {
        // Just the unpaid part is added. With a debt of 2000, a total of 5000 and 1500 paid, the
        // new debt is 5500. The check above that the paid part is within the total keeps this from
        // lowering the debt beyond the rounding slack.
        setDebt(ctx, kCustomer, *customer,
                DevNumbers::amount(num(customer->value(QStringLiteral("debt"))) + total - amountPaid, QStringLiteral("the debt")));
        if (amountPaid > 0 && total > 0) {
            // The paid part is rounded to whole kyat and split by line total: 1000 paid on lines
            // of 1500 and 500 gives shares of 750 and 250.
            const QList<qint64> shares = spreadWhole(wholeKyat(amountPaid), lineTotals);
            for (qsizetype j = 0; j < lineTotals.size(); ++j) {
                const double share = double(shares[j]);
                // A line whose share is 0 gets no row, so the book holds no empty payments.
                if (!(share > 0))
                    continue;
                // These rows do not lower the debt again, as it was raised by the unpaid part
                // alone. They are how the money reaches the drawer: cashBreakdown leaves credit
                // receipts out of the cash sales and counts "PAY" rows with a cash tender as
                // collected.
                ctx.insertRow(QStringLiteral("credit_payments"), QJsonObject{{"customer_id", customerId},
                                                                             {"amount", share},
                                                                             {"kind", "PAY"},
                                                                             {"type", "PAY"},
                                                                             {"stock_movement_id", movementIds[j]},
                                                                             {"note", "Paid at time of sale"},
                                                                             {"paid_at", at},
                                                                             {"created_at", at},
                                                                             {"tender", tender},
                                                                             {"tender_ref", tenderRef},
                                                                             {"created_by", ctx.userId()}});
            }
        }
    }

    // Written after the lines, since it stores the collected receipt lines. An amount paid of 0 is
    // stored as null, so "nothing paid" and "not given" look alike on the receipt.
    const QJsonObject receipt = ctx.insertRow(
        QStringLiteral("sales_receipts"),
        QJsonObject{{"id", RpcContext::newId()},
                    {"receipt_no", orNull(p.value(QStringLiteral("receipt_no")))},
                    {"customer_id", customerId},
                    {"customer_name", orNull(p.value(QStringLiteral("customer_name")))},
                    {"payment_type", paymentType},
                    {"tender", tender},
                    {"tender_ref", tenderRef},
                    {"subtotal", num(p.value(QStringLiteral("subtotal")))},
                    {"discount_amount", num(p.value(QStringLiteral("discount")))},
                    {"total", total},
                    {"amount_paid", amountPaid > 0 ? QJsonValue(amountPaid) : QJsonValue(QJsonValue::Null)},
                    {"lines", receiptLines},
                    {"due_date", dueDate},
                    {"created_at", at},
                    {"created_by", ctx.userId()},
                    {"created_by_name", DevRpcArgs::memberName(ctx)}});
    // The movements, payment rows and receipt are all stored by now, so a closed shift holding
    // this time is worked out once from the complete sale.
    refreshClosedShifts(ctx, at);
    // The movement ids come back in the order of the payload's lines, so the caller can match each
    // to its line.
    return QJsonObject{{"receipt_id", receipt.value(QStringLiteral("id"))},
                       {"receipt_no", receipt.value(QStringLiteral("receipt_no"))},
                       {"movement_ids", movementIds}};
}

// ---- expenses ----

QJsonValue insertExpense(RpcContext& ctx, const QJsonObject& a)
{
    ctx.requireMember();
    const QString title = a.value(QStringLiteral("p_title")).toString().trimmed();
    if (title.isEmpty())
        ctx.refuse(400, QStringLiteral("P0001"), QStringLiteral("An expense needs a title"));
    const double amount = amountOf(a.value(QStringLiteral("p_amount")), "the amount");
    // Refuses a missing amount as well, which reads as 0; a negative expense would raise the
    // drawer's expected cash.
    if (!(amount > 0))
        refuse(ctx, "INVALID_AMOUNT", QStringLiteral("the amount must be greater than 0"));
    const QString spentAt = textOr(a.value(QStringLiteral("p_spent_at")), nowText());
    // Without a date of its own the expense takes the first ten characters of spent_at, the
    // year-month-day part of ISO text. That is the date as written, with no change of time zone.
    const QString expenseDate = textOr(a.value(QStringLiteral("p_expense_date")), spentAt.left(10));
    // The title goes into both title and name, so a reader of either column finds it.
    const QJsonObject stored = ctx.insertRow(QStringLiteral("expenses"), QJsonObject{{"title", title},
                                                                 {"name", title},
                                                                 {"amount", amount},
                                                                 {"category", orNull(a.value(QStringLiteral("p_category")))},
                                                                 {"note", orNull(a.value(QStringLiteral("p_note")))},
                                                                 {"expense_date", expenseDate},
                                                                 {"spent_at", spentAt},
                                                                 {"tender", orNull(a.value(QStringLiteral("p_tender")))},
                                                                 {"is_deleted", false},
                                                                 {"created_by", ctx.userId()}});
    // Goes by spent_at, not expense_date, because the drawer sum picks expenses by spent_at.
    refreshClosedShifts(ctx, spentAt);
    return stored;
}

// ---- shifts ----

bool isOpen(const QJsonObject& shift)
{
    // A shift is open as long as closed_at is null or missing; there is no separate state column
    // to keep in step.
    const QJsonValue closed = shift.value(QStringLiteral("closed_at"));
    return closed.isNull() || closed.isUndefined();
}

QJsonValue openShift(RpcContext& ctx, const QJsonObject& a)
{
    ctx.requireMember();
    // The id comes from the caller and becomes the row's key, and closeShift later finds the shift
    // by it.
    const QString shiftId = keyOf(a.value(QStringLiteral("p_shift_id")));
    if (shiftId.isEmpty())
        ctx.refuse(400, QStringLiteral("22023"), QStringLiteral("p_shift_id is required"));
    // One open shift at a time for the whole shop, whoever opened it. Two open at once would both
    // count the same cash rows, since those are picked by time alone.
    for (const QJsonValue& v : ctx.rows(QStringLiteral("shift_sessions"))) {
        if (isOpen(v.toObject()))
            refuse(ctx, "SHIFT_ALREADY_OPEN",
                   QStringLiteral("shift %1 is still open").arg(v.toObject().value(QStringLiteral("id")).toString()));
    }
    const QString openedAt = textOr(a.value(QStringLiteral("p_opened_at")), nowText());
    // The explicit null in closed_at is what marks the shift as open. A missing opening float is
    // stored as 0.
    return ctx.insertRow(QStringLiteral("shift_sessions"),
                         QJsonObject{{"id", shiftId},
                                     {"opened_at", openedAt},
                                     {"opening_float", amountOf(a.value(QStringLiteral("p_opening_float")), "the opening float")},
                                     {"open_note", orNull(a.value(QStringLiteral("p_note")))},
                                     {"closed_at", QJsonValue::Null},
                                     {"created_at", openedAt},
                                     {"opened_by", ctx.userId()}});
}

// The sum of column over the rows of table whose time column lies in [from, to), that pass
// keep, and whose tender is cash.
double cashSum(const RpcContext& ctx, const char* table, const char* timeColumn, const char* column, qint64 from,
               qint64 to, const std::function<bool(const QJsonObject&)>& keep)
{
    double sum = 0;
    for (const QJsonValue& v : ctx.rows(QLatin1String(table))) {
        const QJsonObject row = v.toObject();
        const auto at = DevTime::parse(row.value(QLatin1String(timeColumn)).toString());
        // The range is half open: a row stamped exactly at the closing time belongs to a shift
        // opened at that moment, so two adjoining shifts do not both count it. A row whose time
        // cannot be read is left out.
        if (!at || *at < from || *at >= to || !keep(row) || !isCash(row.value(QStringLiteral("tender"))))
            continue;
        sum += num(row.value(QLatin1String(column)));
    }
    return sum;
}

// What the drawer of a shift should hold between from and to: the opening float, plus cash sales
// (less the cash sale lines reversed: their money went back) and cash debt payments, less cash
// expenses and cash payments to suppliers.
QJsonObject cashBreakdown(const RpcContext& ctx, const QJsonObject& shift, qint64 from, qint64 to)
{
    // Of the credit rows just "PAY" moves cash; an "ADD" entry changes what is owed and leaves the
    // drawer alone.
    auto kindPay = [](const QJsonObject& r) { return r.value(QStringLiteral("kind")).toString() == u"PAY"; };
    const double openingFloat = num(shift.value(QStringLiteral("opening_float")));
    // Reversed lines are picked by the time of the sale, not of the reversal, so they come off the
    // same shift that counted the receipt. The flag is accepted as a boolean or as the text
    // "true".
    const double reversedSales = cashSum(ctx, "stock_movements", "moved_at", "line_total", from, to, [](const QJsonObject& r) {
        const QJsonValue reversed = r.value(QStringLiteral("is_reversed"));
        return r.value(QStringLiteral("reason")).toString() == u"SALE" && r.value(QStringLiteral("payment_type")).toString() == u"CASH" &&
               (reversed.toBool() || reversed.toString().toLower() == u"true");
    });
    // A receipt keeps its full total when a line is reversed, hence the subtraction. Example: a
    // cash receipt of 1000 with lines of 600 and 400 counts as 600 once the second line is
    // reversed.
    const double cashSales = cashSum(ctx, "sales_receipts", "created_at", "total", from, to, [](const QJsonObject& r) {
        return r.value(QStringLiteral("payment_type")).toString() == u"CASH";
    }) - reversedSales;
    const double collected = cashSum(ctx, "credit_payments", "paid_at", "amount", from, to, kindPay);
    // An expense is skipped just when is_deleted is true, so a row without that column still
    // counts.
    const double expenses = cashSum(ctx, "expenses", "spent_at", "amount", from, to, [](const QJsonObject& r) {
        return r.value(QStringLiteral("is_deleted")) != QJsonValue(true);
    });
    const double supplierPaid = cashSum(ctx, "supplier_credit_payments", "paid_at", "amount", from, to, kindPay);
    // The keys here are the ones expectedOf reads, and the whole object is stored on the shift and
    // compared on a refresh, so a new part has to be added in both functions.
    return QJsonObject{{"opening_float", openingFloat},
                       {"cash_sales", cashSales},
                       {"credit_collected", collected},
                       {"expenses", expenses},
                       {"supplier_paid", supplierPaid}};
}

// Example: float 500, cash sales 3000, collected 700, expenses 400 and supplier payments 300 give
// 500 + 3000 + 700 - 400 - 300 = 3500.
double expectedOf(const QJsonObject& breakdown)
{
    return num(breakdown.value(QStringLiteral("opening_float"))) + num(breakdown.value(QStringLiteral("cash_sales")))
           + num(breakdown.value(QStringLiteral("credit_collected"))) - num(breakdown.value(QStringLiteral("expenses")))
           - num(breakdown.value(QStringLiteral("supplier_paid")));
}

// Closes the open shift with the drawer's expected cash (cashBreakdown) since it opened.
QJsonValue closeShift(RpcContext& ctx, const QJsonObject& a)
{
    ctx.requireMember();
    const QString shiftId = keyOf(a.value(QStringLiteral("p_shift_id")));
    const std::optional<QJsonObject> shift =
        shiftId.isEmpty() ? std::nullopt : ctx.row(QStringLiteral("shift_sessions"), shiftId);
    // An unknown id and a shift already closed get the same refusal, so a repeated close cannot
    // overwrite the first count.
    if (!shift || !isOpen(*shift))
        refuse(ctx, "SHIFT_NOT_OPEN", QStringLiteral("shift %1 is not open").arg(shiftId));
    const QString closedAt = textOr(a.value(QStringLiteral("p_closed_at")), nowText());
    const qint64 from = DevTime::parse(shift->value(QStringLiteral("opened_at")).toString()).value_or(0);
    const auto closedMicros = DevTime::parse(closedAt);
    // The closing time must be readable before it is stored: it ends the range summed here, and
    // refreshClosedShiftsHolding parses it again later and skips a shift whose times it cannot
    // read.
    if (!closedMicros)
        ctx.refuse(400, QStringLiteral("22007"),
                   QStringLiteral("invalid input syntax for type timestamp with time zone: \"%1\"").arg(closedAt));
    const qint64 to = *closedMicros;

    const QJsonObject breakdown = cashBreakdown(ctx, *shift, from, to);
    const double expected = expectedOf(breakdown);
    // A missing count reads as 0, which makes the variance the whole expected sum with a minus
    // sign.
    const double counted = amountOf(a.value(QStringLiteral("p_counted_cash")), "the counted cash");
    // Variance is counted less expected, so a short drawer is negative: 3400 counted against 3500
    // expected gives -100. Setting closed_at is what closes the shift and hands later corrections
    // over to the refresh.
    ctx.updateRow(QStringLiteral("shift_sessions"), shiftId,
                  QJsonObject{{"closed_at", closedAt},
                              {"counted_cash", counted},
                              {"expected_cash", expected},
                              {"variance", counted - expected},
                              {"breakdown", breakdown},
                              {"close_note", orNull(a.value(QStringLiteral("p_note")))},
                              {"closed_by", ctx.userId()}});
    return QJsonObject{{"shift_id", shiftId},
                       {"expected_cash", expected},
                       {"variance", counted - expected},
                       {"breakdown", breakdown}};
}

// A sale, payment or expense dated inside a shift that is already closed (it reached the backend
// after the close: made offline, or sent late) changes what that drawer should have held: the
// shift's expected cash, variance and breakdown are worked out again, and the changed row reaches
// every device with its next pull. The counted cash stays as counted.
void refreshClosedShifts(RpcContext& ctx, const QString& at)
{
    // Wraps the single time in a list so that one function holds the rules for which shifts are
    // worked out again.
    refreshClosedShiftsHolding(ctx, {at});
}

}  // namespace

// Makes the refresh for a single time reachable from other source files, as the function it calls
// is local to this one.
void refreshClosedShiftsAt(RpcContext& ctx, const QString& at)
{
    refreshClosedShifts(ctx, at);
}

// Takes all the times a change touches at once, so a shift holding several of them is worked out a
// single time. The sums start from the stored rows rather than adding a difference, so repeating
// the call gives the same result.
void refreshClosedShiftsHolding(RpcContext& ctx, const QStringList& times)
{
    QList<qint64> whens;
    for (const QString& at : times) {
        // Times that cannot be read are passed over; if none is left, the shifts are not looked
        // at.
        if (const std::optional<qint64> when = DevTime::parse(at))
            whens << *when;
    }
    if (whens.isEmpty())
        return;
    for (const QJsonValue& v : ctx.rows(QStringLiteral("shift_sessions"))) {
        const QJsonObject shift = v.toObject();
        // An open shift has no stored expected cash yet; closeShift will count the new row when it
        // sums the range.
        if (isOpen(shift))
            continue;
        const std::optional<qint64> from = DevTime::parse(shift.value(QStringLiteral("opened_at")).toString());
        const std::optional<qint64> to = DevTime::parse(shift.value(QStringLiteral("closed_at")).toString());
        if (!from || !to)
            continue;
        // The same half-open range as in cashSum, so a shift is picked exactly when the sums could
        // include a row at that time.
        const bool holds = std::any_of(whens.cbegin(), whens.cend(), [&](qint64 when) { return when >= *from && when < *to; });
        if (!holds)
            continue;
        const QJsonObject breakdown = cashBreakdown(ctx, shift, *from, *to);
        // An equal breakdown means the change did not touch this drawer, for instance a sale by
        // another tender. Skipping the write keeps an unchanged shift from being stored again.
        if (breakdown == shift.value(QStringLiteral("breakdown")).toObject())
            continue;
        const double expected = expectedOf(breakdown);
        // Read back from the row, not asked for again: the count was made at the close, so a late
        // sale of 200 in cash raises the expected cash by 200 and lowers the variance by 200.
        const double counted = num(shift.value(QStringLiteral("counted_cash")));
        ctx.updateRow(QStringLiteral("shift_sessions"), keyOf(shift.value(QStringLiteral("id"))),
                      QJsonObject{{"expected_cash", expected}, {"variance", counted - expected}, {"breakdown", breakdown}});
    }
}

// Ties each function name to its handler; the names are what callers ask for, so renaming one
// breaks its callers. The party functions go through small lambdas that fix the PartyKind, which
// gives customers and suppliers separate names over the same code.
void registerOfflineWriteRpcs(DevBackend& backend)
{
    auto add = [&backend](const char* name, DevBackend::RpcHandler handler) {
        backend.registerRpc(QLatin1String(name), std::move(handler), true);
    };
    add("checkout_v1", checkout);
    add("create_customer_v1", [](RpcContext& c, const QJsonObject& a) { return createParty(c, a, kCustomer); });
    add("update_customer_v1", [](RpcContext& c, const QJsonObject& a) { return updateParty(c, a, kCustomer); });
    add("create_supplier_v1", [](RpcContext& c, const QJsonObject& a) { return createParty(c, a, kSupplier); });
    add("update_supplier_v1", [](RpcContext& c, const QJsonObject& a) { return updateParty(c, a, kSupplier); });
    add("record_customer_credit_txn_v2", [](RpcContext& c, const QJsonObject& a) { return recordCredit(c, a, kCustomer); });
    add("record_supplier_credit_txn_v3", [](RpcContext& c, const QJsonObject& a) { return recordCredit(c, a, kSupplier); });
    add("insert_expense_v2", insertExpense);
    add("open_shift_v1", openShift);
    add("close_shift_v1", closeShift);
}
