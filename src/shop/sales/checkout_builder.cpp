/*
 * Turns the cart into a sale ready to be written, or into a refusal when the cart is empty or a
 * credit sale has no customer. The line amounts are worked out first and the discount is spread
 * over them, then each cart line yields two records: one for the receipt in the units the customer
 * bought, and one for the stock in pieces. toInput later copies the finished sale into the form
 * the write takes, with the time and receipt number given by the caller.
 */
#include "shop/sales/checkout_builder.h"

#include "ground/f.h"
#include "ground/money_spread.h"
#include "ground/row_value.h"
#include "shop/sales/sale_cart.h"

namespace {

QString _nameOf(const Row& item)
{
    const QJsonValue name = item.value(QStringLiteral("name_mm"));
    // The dash stands in only for a null or absent name; an empty name stays empty.
    return (name.isNull() || name.isUndefined()) ? QStringLiteral("-") : RowValue::text(name);
}

std::optional<QString> _brandOf(const Row& item)
{
    const QJsonValue brand = item.value(QStringLiteral("brand"));
    if (brand.isNull() || brand.isUndefined())
        return std::nullopt;
    return RowValue::text(brand);
}

}  // namespace

QList<qint64> CheckoutBuilder::spreadDiscount(const QList<qint64>& amounts, qint64 discount)
{
    return MoneySpread::afterDiscount(amounts, discount);
}

CheckoutBuilder::Result CheckoutBuilder::build(const SaleCart& cart, const QDate& today)
{
    Result result;
    // The refusals come before any figure is worked out, so a refused result carries an untouched
    // sale.
    if (cart.isEmpty()) {
        result.refusal = Tx{"Cart is empty - add items first", "ခြင်း ဗလာဖြစ်နေသည် - ပစ္စည်းအရင်ထည့်ပါ"};
        return result;
    }
    const bool credit = cart.paymentType() == QLatin1String("CREDIT");
    if (credit && !cart.customer()) {
        result.refusal = Tx{"Please select customer", "ဖောက်သည် ရွေးပါ"};
        return result;
    }

    CheckoutSale& sale = result.sale;
    sale.discount = cart.discountAmount();
    sale.subtotal = cart.cartTotal();
    sale.paidNow = cart.amountPaidNow();
    // The amounts go in cart order, because the loop below reads the discounted totals back by the
    // same index.
    QList<qint64> amounts;
    for (const CartLine& line : cart.lines())
        amounts.append(line.amount());
    sale.lineTotals = spreadDiscount(amounts, sale.discount);

    for (qsizetype i = 0; i < cart.lines().size(); ++i) {
        const CartLine& line = cart.lines()[i];
        const QString name = _nameOf(line.item);
        const std::optional<QString> brand = _brandOf(line.item);
        const int packSize = line.packSizeOr1();

        ReceiptLine printed;
        // The receipt name carries the pack label, while the sold line below keeps the plain name
        // and stores the label in its own field.
        printed.name = line.packSize ? name + QStringLiteral(" · ") + line.packLabel.value_or(QString()) : name;
        printed.brand = brand;
        printed.qty = line.qty;
        printed.price = line.salePrice;
        sale.receiptLines.append(printed);

        CheckoutLine sold;
        sold.itemId = line.itemId();
        sold.name = name;
        sold.brand = brand;
        // Two packs of 12 at 6000 each become 24 pieces at 500, while the receipt still shows 2 at
        // 6000. For a piece line packSize is 1 and both values stay as they are.
        sold.qty = line.qty * packSize;
        // The piece price of a pack line stays unrounded; reports read the line total.
        sold.salePrice = line.salePrice / packSize;
        // This is the line's amount after its share of the discount, so it can be less than
        // quantity times price.
        sold.lineTotal = double(sale.lineTotals[i]);
        sold.unitCost = F::asDouble(line.item.value(QStringLiteral("purchase_price")));
        if (!line.note.isEmpty())
            sold.note = line.note;
        if (line.packLabel)
            sold.packSize = packSize;
        sold.packLabel = line.packLabel;
        sale.checkoutLines.append(sold);
    }

    sale.paymentType = credit ? QStringLiteral("CREDIT") : QStringLiteral("CASH");
    // Where the cart's tender does not apply, the sale is recorded as cash, and the reference is
    // left empty even if one was typed earlier.
    sale.tender = cart.tenderApplies() ? cart.tender() : PaymentTender(PaymentTender::cash);
    sale.tenderRef = cart.tenderApplies() && SaleCart::takesReference(sale.tender) ? cart.tenderRef().trimmed() : QString();
    // Only a credit sale carries a due date; today is passed in rather than read from the clock
    // here.
    sale.dueDate = credit ? cart.effectiveDueDate(today) : std::nullopt;
    if (cart.customer()) {
        sale.customerId = cart.customer()->value(QStringLiteral("id"));
        // A customer row without an id gives an explicit null, so the field does not stay
        // undefined.
        if (sale.customerId.isUndefined())
            sale.customerId = QJsonValue(QJsonValue::Null);
        sale.customerName = RowValue::text(cart.customer()->value(QStringLiteral("name")));
    }
    sale.total = sale.subtotal - sale.discount;
    return result;
}

OfflineWrites::CheckoutInput CheckoutSale::toInput(const QDateTime& createdAt, const QString& receiptNo) const
{
    OfflineWrites::CheckoutInput in;
    in.receiptNo = receiptNo;
    in.paymentType = paymentType;
    in.tender = tender.wire();
    in.tenderRef = tenderRef;
    in.dueDate = dueDate;
    in.customerId = customerId;
    in.customerName = customerName;
    // Whole kyat become doubles here, which is exact for amounts up to 2^53.
    in.subtotal = double(subtotal);
    in.discount = double(discount);
    in.total = double(total);
    in.amountPaid = double(paidNow);
    in.createdAt = createdAt;
    in.lines = checkoutLines;
    return in;
}
