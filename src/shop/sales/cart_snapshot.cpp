/*
 * Converts an unfinished sale to JSON text and back. Writing follows a fixed key order and leaves
 * out the optional parts that are not set, while reading takes nothing on trust: it checks each
 * cart line by itself, drops the bad ones with a count, and falls back to defaults for the other
 * fields. Stored text passes through fromJson, which only checks that it is a JSON object, and
 * then fromObject, which checks the values.
 */
#include "shop/sales/cart_snapshot.h"

#include "ground/money_round.h"
#include "ground/row_value.h"
#include "shop/sales/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QUuid>

#include <cmath>

namespace {

// A stored number read leniently; nothing when it is not a finite number.
std::optional<double> _number(const QJsonValue& value)
{
    // Numbers and numeric strings are both accepted; a boolean, null, array or object gives
    // nothing.
    if (value.isDouble()) {
        const double d = value.toDouble();
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    if (value.isString()) {
        const double d = RowValue::number(value);  // 0 for unreadable or non-finite text
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    return std::nullopt;
}

QString _text(const QJsonValue& value) { return (value.isNull() || value.isUndefined()) ? QString() : RowValue::text(value); }

}  // namespace

QString CartSnapshot::timeText(const QDateTime& local)
{
    // The text carries no zone, so it means the same moment only when read back under the same
    // local time zone.
    return local.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

std::optional<QDateTime> CartSnapshot::parseTime(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // Text without a zone is taken as local time; text with an offset or a Z is converted to local
    // time below.
    QDateTime parsed = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toLocalTime();
}

QByteArray CartSnapshot::toJson() const
{
    QList<QByteArray> cart;
    cart.reserve(lines.size());
    for (const Line& line : lines) {
        OrderedJson l;
        l.add("itemId", line.itemId);
        l.add("qty", line.qty);
        l.add("salePrice", line.salePrice);
        l.add("note", line.note);
        l.add("priceEdited", line.priceEdited);
        // The pack keys are left out for piece lines rather than written as null, because the
        // reader drops a line whose packSize is present but not a number.
        if (line.packSize)
            l.add("packSize", *line.packSize);
        if (line.packLabel)
            l.add("packLabel", *line.packLabel);
        cart.append(l.text());
    }
    OrderedJson out;
    out.addRaw("cart", OrderedJson::array(cart));
    // An absent customer or due date is written as null, so these two keys are present in every
    // snapshot.
    out.add("customerId", customerId ? QJsonValue(*customerId) : QJsonValue(QJsonValue::Null));
    out.add("paymentType", paymentType);
    out.add("tender", tender);
    out.add("tenderRef", tenderRef);
    out.add("dueDateOverride", dueDateOverride ? QJsonValue(timeText(*dueDateOverride)) : QJsonValue(QJsonValue::Null));
    out.add("wholesaleMode", wholesaleMode);
    out.add("discount", discount);
    out.add("amountPaid", amountPaid);
    if (heldAt)
        out.add("heldAt", timeText(*heldAt));
    // Written only while a sale is on its way, so that a restored draft can go out again under the
    // same operation id and receipt number.
    if (sending) {
        OrderedJson on;
        on.add("opId", sending->opId);
        on.add("receiptNo", sending->receiptNo);
        on.add("createdAt", timeText(sending->createdAt));
        if (!sending->sale.isEmpty())
            on.add("sale", sending->sale);
        out.addRaw("sending", on.text());
    }
    return out.text();
}

std::optional<CartSnapshot> CartSnapshot::fromJson(const QByteArray& text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return fromObject(doc.object());
}

CartSnapshot CartSnapshot::fromObject(const QJsonObject& object)
{
    CartSnapshot s;
    // A missing cart, or one that is not an array, reads as no lines and adds nothing to the
    // dropped count.
    for (const QJsonValue& v : object.value(QStringLiteral("cart")).toArray()) {
        if (!v.isObject()) {
            ++s.m_dropped;
            continue;
        }
        const QJsonObject o = v.toObject();
        Line line;
        line.itemId = _text(o.value(QStringLiteral("itemId")));
        const std::optional<double> qty = _number(o.value(QStringLiteral("qty")));
        const std::optional<double> price = _number(o.value(QStringLiteral("salePrice")));
        // A line of no quantity or price, or a negative one (which would take stock in), is
        // refused, as is one beyond any money the app can hold.
        if (!qty || !price || !(*qty > 0) || !(*price > 0) || !std::isfinite(*qty * *price) || *qty * *price > 9e15) {
            ++s.m_dropped;
            continue;
        }
        line.qty = *qty;
        line.salePrice = *price;
        line.note = _text(o.value(QStringLiteral("note")));
        const QJsonValue edited = o.value(QStringLiteral("priceEdited"));
        // A line stored without the flag counts as priced by hand, which keeps a change of
        // wholesale mode from replacing its stored price. A flag that is present but not a boolean
        // reads as false.
        line.priceEdited = edited.isUndefined() ? true : edited.toBool(false);
        if (o.contains(QStringLiteral("packSize"))) {
            const std::optional<double> size = _number(o.value(QStringLiteral("packSize")));
            // A pack of fewer than 2 pieces would divide its price by nothing.
            if (!size || std::trunc(*size) < 2 || *size > 1e9) {
                ++s.m_dropped;
                continue;
            }
            line.packSize = int(std::trunc(*size));
        }
        if (o.contains(QStringLiteral("packLabel")))
            line.packLabel = _text(o.value(QStringLiteral("packLabel")));
        s.lines.append(line);
    }
    const QJsonValue customer = object.value(QStringLiteral("customerId"));
    if (!customer.isNull() && !customer.isUndefined())
        s.customerId = RowValue::text(customer);
    // Trimming and upper-casing come before the comparison, so " credit " still reads as CREDIT.
    const QString payment = _text(object.value(QStringLiteral("paymentType"))).trimmed().toUpper();
    s.paymentType = payment == QLatin1String("CREDIT") ? QStringLiteral("CREDIT") : QStringLiteral("CASH");
    s.tender = _text(object.value(QStringLiteral("tender")));
    s.tenderRef = _text(object.value(QStringLiteral("tenderRef")));
    s.dueDateOverride = parseTime(_text(object.value(QStringLiteral("dueDateOverride"))));
    s.wholesaleMode = object.value(QStringLiteral("wholesaleMode")).toBool(false);
    s.discount = _text(object.value(QStringLiteral("discount")));
    s.amountPaid = _text(object.value(QStringLiteral("amountPaid")));
    s.heldAt = parseTime(_text(object.value(QStringLiteral("heldAt"))));
    // A sale on its way is taken only whole: an operation id of the form this app makes, a
    // receipt number and the sale's time.
    const QJsonObject sending = object.value(QStringLiteral("sending")).toObject();
    const QString opId = _text(sending.value(QStringLiteral("opId")));
    const QString receiptNo = _text(sending.value(QStringLiteral("receiptNo"))).trimmed();
    const std::optional<QDateTime> createdAt = parseTime(_text(sending.value(QStringLiteral("createdAt"))));
    // QUuid also reads an id in braces, and the length of 36 leaves only the plain hyphenated
    // form. If one part is missing or unreadable, sending stays unset as a whole; a missing sale
    // digest is allowed and reads as empty.
    if (!QUuid::fromString(opId).isNull() && opId.size() == 36 && !receiptNo.isEmpty() && createdAt)
        s.sending = Sending{opId, receiptNo, *createdAt, _text(sending.value(QStringLiteral("sale")))};
    return s;
}

qint64 CartSnapshot::total() const
{
    qint64 sum = 0;
    // Each line is rounded before it is added, the same way as CartLine::amount. Two lines of 0.5
    // give 1 + 1 = 2, where rounding their sum would give 1.
    for (const Line& line : lines)
        sum += MoneyRound::halfAway(line.qty * line.salePrice);
    return sum;
}
