/*
 * Holds the sale being put together: its lines, customer, payment, typed amounts and wholesale
 * mode. Stock is checked in pieces across all lines of an item, while a line's quantity and price
 * are per pack when it has one. Totals are worked out from the lines and the typed texts whenever
 * they are asked for, so nothing has to be kept in step. Changes are announced through one helper,
 * and the whole state can be saved as a snapshot and later rebuilt against current items and
 * customers.
 */
#include "shop/sales/sale_cart.h"

#include "core/rules/shop_profile.h"
#include "core/rules/wholesale_pricing.h"
#include "core/services/shop_profile_service.h"
#include "ground/f.h"
#include "ground/money_round.h"
#include "ground/row_value.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

double _onHand(const Row& item) { return F::asDouble(item.value(QStringLiteral("current_qty"))); }

QString _idOf(const Row& row) { return RowValue::text(row.value(QStringLiteral("id"))); }

}  // namespace

// The available amount is rounded down, so 2.4 packs are reported as 2. The outcomes done and
// nothing give empty texts.
Tx SaleCart::Outcome::message() const
{
    switch (kind) {
    case invalidQtyOrPrice:
        return Tx{"Please enter valid qty and sale price", "မှန်ကန်သော အရေအတွက်နှင့် ရောင်းဈေး ထည့်ပါ"};
    case stockShort: {
        const QString n = F::numOnly(std::floor(available));
        return Tx{"Stock not enough. Available: %1", "ပစ္စည်း မလုံလောက်ပါ။ ရရှိနိုင်သည်: %1"}.arg(n);
    }
    case done:
    case nothing:
        break;
    }
    return Tx{QString(), QString()};
}

SaleCart::SaleCart(QObject* parent) : QObject(parent) {}

// changed goes out every time; linesChanged follows it only when lines were added to, removed or
// replaced as a whole, not for a new quantity or price on an existing line.
void SaleCart::notify(bool lines)
{
    emit changed();
    if (lines)
        emit linesChanged();
}

// An item can stand on several lines, differing in price, note or pack, so its lines are summed in
// pieces.
double SaleCart::cartQtyFor(const QString& itemId) const
{
    double pieces = 0;
    for (const CartLine& line : m_lines) {
        if (line.itemId() == itemId)
            pieces += line.pieces();
    }
    return pieces;
}

double SaleCart::shopWholesalePercent() const
{
    // Without a percentage set on the cart, the shop profile's current default is read at each
    // call.
    return m_shopPercent.value_or(ShopProfileService::notifier().value().defaultWholesalePercent);
}

void SaleCart::setShopWholesalePercent(std::optional<double> percent) { m_shopPercent = percent; }

double SaleCart::priceFor(const Row& item) const
{
    return WholesalePricing::priceFor(item, m_wholesale, shopWholesalePercent());
}

std::optional<ItemPack> SaleCart::packFor(const Row& item) const { return ItemPack::of(item, priceFor(item)); }

// Checks the input, then the stock, and only then changes the cart, so a refused line leaves it as
// it was. qty and salePrice are per pack when a pack is given.
SaleCart::Outcome SaleCart::addLine(const Row& item, double qty, double salePrice, const QString& note,
                                    const std::optional<ItemPack>& pack, bool priceEdited)
{
    const QString id = _idOf(item);
    const int packSize = pack ? pack->packSize : 1;
    // Written as !(x > 0) so that NaN is refused as well.
    if (!(qty > 0) || !(salePrice > 0) || !std::isfinite(qty) || !std::isfinite(salePrice))
        return Outcome{Outcome::invalidQtyOrPrice, 0};
    // Pieces not yet in the cart, expressed in the unit of the new line: 30 on hand, 6 in the cart
    // and a pack of 10 leave 2.4 packs, so 2 are accepted and 3 refused.
    const double available = (_onHand(item) - cartQtyFor(id)) / packSize;
    if (qty > available)
        return Outcome{Outcome::stockShort, available};

    for (CartLine& line : m_lines) {
        // A line is only added to when item, price, note and pack size all agree, since it can
        // hold just one of each; otherwise a new line is made.
        if (line.itemId() == id && line.salePrice == salePrice && line.note == note && line.packSizeOr1() == packSize) {
            line.qty += qty;
            notify(true);
            return Outcome{};
        }
    }
    CartLine line;
    line.item = item;
    line.qty = qty;
    line.salePrice = salePrice;
    line.note = note;
    line.priceEdited = priceEdited;
    // For a sale in pieces packSize stays unset, and packSizeOr1 stands in for it in the sums.
    if (pack) {
        line.packSize = pack->packSize;
        line.packLabel = pack->label([](double n) { return F::numOnly(n); });
    }
    m_lines.append(line);
    notify(true);
    return Outcome{};
}

SaleCart::Outcome SaleCart::adjustQty(qsizetype index, double delta)
{
    if (index < 0 || index >= m_lines.size())
        return Outcome{Outcome::nothing, 0};
    CartLine& line = m_lines[index];
    const double wanted = line.qty + delta;
    // The quantity does not go below 1 this way; taking a line out is left to removeLine.
    if (wanted < 1)
        return Outcome{Outcome::nothing, 0};
    // Only an increase is checked against stock, so a line that already exceeds it can still be
    // lowered.
    if (delta > 0) {
        const int packSize = line.packSizeOr1();
        // What the item's other lines take, in pieces. With 40 on hand, 5 loose pieces and this
        // line at 2 packs of 12, others is 5 and the largest is floor(35 / 12) = 2, so a third
        // pack is refused.
        const double others = cartQtyFor(line.itemId()) - line.qty * packSize;
        const double largest = std::floor((_onHand(line.item) - others) / packSize);
        if (wanted > largest)
            return Outcome{Outcome::stockShort, largest};
    }
    line.qty = wanted;
    notify(false);
    return Outcome{};
}

void SaleCart::removeLine(qsizetype index)
{
    if (index < 0 || index >= m_lines.size())
        return;
    m_lines.removeAt(index);
    notify(true);
}

bool SaleCart::setLinePrice(qsizetype index, double price)
{
    if (index < 0 || index >= m_lines.size() || !(price > 0) || !std::isfinite(price))
        return false;
    m_lines[index].salePrice = price;
    // Marks the price as set by hand, which keeps setWholesaleMode from replacing it.
    m_lines[index].priceEdited = true;
    notify(false);
    return true;
}

// Empties the lines but keeps the customer, payment and typed amounts; resetSale clears those too.
void SaleCart::clearLines()
{
    m_lines.clear();
    m_sending.reset();  // a cart emptied by hand is no sale on its way
    notify(true);
}

void SaleCart::setWholesaleMode(bool on)
{
    if (on == m_wholesale)
        return;
    // Set before the loop because priceFor and packFor read the mode.
    m_wholesale = on;
    for (CartLine& line : m_lines) {
        if (line.priceEdited)
            continue;
        // Lines in pieces take the piece price and pack lines the pack's price. If the item no
        // longer yields a pack, the line keeps the price it has.
        if (!line.packSize || *line.packSize < 2) {
            line.salePrice = priceFor(line.item);
        } else if (const std::optional<ItemPack> pack = packFor(line.item)) {
            line.salePrice = pack->packPrice;
        }
    }
    notify(false);
}

void SaleCart::setCustomer(std::optional<Row> customer)
{
    m_customer = std::move(customer);
    notify(false);
}

void SaleCart::setPaymentType(const QString& type)
{
    // Anything but CREDIT, after trimming and ignoring case, becomes CASH. Other methods compare
    // with these exact spellings.
    m_paymentType = type.trimmed().toUpper() == QLatin1String("CREDIT") ? QStringLiteral("CREDIT") : QStringLiteral("CASH");
    notify(false);
}

bool SaleCart::takesReference(PaymentTender tender)
{
    return tender == PaymentTender::kbzPay || tender == PaymentTender::wavePay || tender == PaymentTender::ayaPay ||
           tender == PaymentTender::bank;
}

void SaleCart::setTender(PaymentTender tender)
{
    m_tender = tender;
    // A reference typed for one tender must not stay on a sale paid with a tender that takes none.
    if (!takesReference(tender))
        m_tenderRef.clear();
    notify(false);
}

void SaleCart::setTenderRef(const QString& text)
{
    m_tenderRef = text;
    notify(false);
}

void SaleCart::setDueDateOverride(std::optional<QDateTime> due)
{
    m_dueDateOverride = std::move(due);
    notify(false);
}

void SaleCart::setDiscountText(const QString& text)
{
    m_discountText = text;
    notify(false);
}

void SaleCart::setAmountPaidText(const QString& text)
{
    m_amountPaidText = text;
    notify(false);
}

qint64 SaleCart::cartTotal() const
{
    qint64 sum = 0;
    for (const CartLine& line : m_lines)
        sum += line.amount();
    return sum;
}

qint64 SaleCart::discountAmount() const
{
    const qint64 typed = MoneyRound::halfAway(F::asDouble(m_discountText));
    // The discount stays between 0 and the cart's total: 5,000 typed on a cart of 3,000 counts as
    // 3,000, and a negative entry as 0. The typed text itself is not changed.
    return std::clamp<qint64>(typed, 0, std::max<qint64>(0, cartTotal()));
}

qint64 SaleCart::finalTotal() const { return std::max<qint64>(0, cartTotal() - discountAmount()); }

qint64 SaleCart::amountPaidNow() const
{
    // Only a credit sale has a part paid now; for cash this is 0 whatever text is still held.
    if (m_paymentType != QLatin1String("CREDIT"))
        return 0;
    const qint64 typed = MoneyRound::halfAway(F::asDouble(m_amountPaidText));
    // Capped at the total after discount, so 10,000 typed on a total of 8,000 counts as 8,000.
    return std::clamp<qint64>(typed, 0, finalTotal());
}

std::optional<QDate> SaleCart::customerDefaultDueDate(const QDate& today) const
{
    if (!m_customer)
        return std::nullopt;
    const double days = std::trunc(F::asDouble(m_customer->value(QStringLiteral("credit_term_days"))));
    // Terms under one day, not a number or above 36,500 days give no due date. A term of 30.9 days
    // counts as 30, so from 1 March it falls on 31 March.
    if (!(days >= 1) || days > 36500)
        return std::nullopt;
    return today.addDays(qint64(days));
}

std::optional<QDate> SaleCart::effectiveDueDate(const QDate& today) const
{
    // The chosen date wins over the customer's term. It is converted to local time before the date
    // is taken: 20:00 UTC on 1 March is already 2 March at UTC+6:30.
    if (m_dueDateOverride)
        return m_dueDateOverride->toLocalTime().date();
    return customerDefaultDueDate(today);
}

// False only for a credit sale with nothing paid now, where no money changes hands.
bool SaleCart::tenderApplies() const
{
    return !(m_paymentType == QLatin1String("CREDIT") && amountPaidNow() == 0);
}

// Sets the members directly rather than through the setters, so listeners hear once, after
// everything is cleared. The shop percentage set on the cart stays.
void SaleCart::resetSale()
{
    m_lines.clear();
    m_customer.reset();
    m_paymentType = QStringLiteral("CASH");
    m_tender = PaymentTender::cash;
    m_dueDateOverride.reset();
    m_wholesale = false;
    m_discountText.clear();
    m_amountPaidText.clear();
    m_tenderRef.clear();
    m_sending.reset();
    notify(true);
}

void SaleCart::setSending(std::optional<CartSnapshot::Sending> sending) { m_sending = std::move(sending); }

// Items and the customer are stored by id alone, so restoring needs the current rows; the discount
// and the paid amount are stored as typed.
CartSnapshot SaleCart::snapshot() const
{
    CartSnapshot s;
    for (const CartLine& line : m_lines) {
        CartSnapshot::Line l;
        l.itemId = line.itemId();
        l.qty = line.qty;
        l.salePrice = line.salePrice;
        l.note = line.note;
        l.priceEdited = line.priceEdited;
        if (line.packSize) {
            l.packSize = line.packSize;
            l.packLabel = line.packLabel.value_or(QString());
        }
        s.lines.append(l);
    }
    if (m_customer)
        s.customerId = _idOf(*m_customer);
    s.paymentType = m_paymentType;
    s.tender = m_tender.wire();
    s.tenderRef = m_tenderRef;
    s.dueDateOverride = m_dueDateOverride;
    s.wholesaleMode = m_wholesale;
    s.discount = m_discountText;
    s.amountPaid = m_amountPaidText;
    s.sending = m_sending;
    return s;
}

// Builds the new lines aside before replacing the cart's. Answers how many lines were lost: those
// the snapshot itself reports as dropped plus those whose item is not in items. A customer that is
// not found is left unset and not counted.
int SaleCart::applySnapshot(const CartSnapshot& snapshot, const Rows& items, const Rows& customers)
{
    int dropped = snapshot.dropped();
    QList<CartLine> lines;
    for (const CartSnapshot::Line& l : snapshot.lines) {
        const auto found = std::find_if(items.begin(), items.end(), [&l](const Row& item) { return _idOf(item) == l.itemId; });
        if (found == items.end()) {
            ++dropped;
            continue;
        }
        CartLine line;
        line.item = *found;
        // Saved quantities and prices are taken over as they are, with no stock check or new
        // pricing here.
        line.qty = l.qty;
        line.salePrice = l.salePrice;
        line.note = l.note;
        line.priceEdited = l.priceEdited;
        line.packSize = l.packSize;
        line.packLabel = l.packLabel;
        lines.append(line);
    }
    std::optional<Row> customer;
    if (snapshot.customerId) {
        const auto found = std::find_if(customers.begin(), customers.end(),
                                        [&snapshot](const Row& row) { return _idOf(row) == *snapshot.customerId; });
        if (found != customers.end())
            customer = *found;
    }
    m_lines = lines;
    m_customer = customer;
    m_paymentType = snapshot.paymentType;
    m_tender = PaymentTender::fromWire(snapshot.tender);
    m_tenderRef = snapshot.tenderRef;
    m_dueDateOverride = snapshot.dueDateOverride;
    // Assigned directly, because setWholesaleMode would reprice the lines and overwrite the saved
    // prices.
    m_wholesale = snapshot.wholesaleMode;
    m_discountText = snapshot.discount;
    m_amountPaidText = snapshot.amountPaid;
    m_sending = snapshot.sending;
    notify(true);
    return dropped;
}
