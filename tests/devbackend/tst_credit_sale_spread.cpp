// A credit sale made offline with a discount and a part payment, built by the sale cart and the
// checkout builder, then synced to the stand-in backend: the line totals add up to the sale's
// total and the "PAY" rows to the amount paid, in whole kyat, on the device and on the server.

#include "support/test_support.h"

#include "data/connectivity_service.h"
#include "data/db.h"
#include "data/local_query.h"
#include "data/offline_writes.h"
#include "ground/row_value.h"
#include "shop/sales/checkout_builder.h"
#include "shop/sales/sale_cart.h"
#include "support/offline_writes_bed.h"

#include <QJsonArray>

#include <cmath>

// Seeds four items, pulls them to the device, sells three of each while offline and then follows
// that one sale through three readings: the device with the write queued, the server after the
// sync, and the device after it. One lambda, check, holds the rules and runs on each reading with
// a label that tells which one broke. The order matters: the items are synced before going offline
// because the cart is filled from the local copy, and the shop is fresh because the sums take in
// every SALE line and every payment of the customer.
class TstCreditSaleSpread : public QObject {
    Q_OBJECT
    OfflineWritesBed bed;

    // The sale's rows of a table, read from the local copy or from the server.
    static QList<QJsonObject> ofSale(const QJsonArray& rows, const QString& key, const QJsonValue& value)
    {
        QList<QJsonObject> out;
        for (const QJsonValue& v : rows) {
            const QJsonObject o = v.toObject();
            // Both sides are turned into text because QJsonValue equality also asks for the same
            // type: the number 7 and the text "7" would not match as they stand.
            if (RowValue::text(o.value(key)) == RowValue::text(value))
                out << o;
        }
        return out;
    }
    static QJsonArray localRows(const QString& table)
    {
        QJsonArray out;
        for (const Row& row : runTask(Db::from(table, true).select().rows()))
            out.append(row);
        return out;
    }
    static double sum(const QList<QJsonObject>& rows, const QString& column)
    {
        double s = 0;
        for (const QJsonObject& o : rows)
            s += RowValue::number(o.value(column));
        return s;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(bed.start());
        Db::setLocalRunner(localQueryRunner());
    }

    void offlineCreditSaleSynced()
    {
        bed.freshShop();
        // Small lines beside a large one, so that a share-rounding fault would show.
        const QList<double> prices{3, 7, 2, 13999};
        QJsonArray items;
        QJsonArray stock;
        for (int n = 0; n < prices.size(); ++n) {
            // n counts from 0 and the item ids from 1. The movement below uses the same n + 1, so
            // each item gets its own 50 pieces.
            items.append(QJsonObject{{"id", bed.itemId(n + 1)}, {"name_mm", QStringLiteral("Item %1").arg(n + 1)},
                                     {"sale_price", prices[n]}, {"purchase_price", 1}});
            stock.append(QJsonObject{{"item_id", bed.itemId(n + 1)}, {"direction", "IN"}, {"qty", 50}, {"reason", "PURCHASE"}});
        }
        bed.backend().insertRows(bed.shopId(), QStringLiteral("items"), items);
        bed.backend().insertRows(bed.shopId(), QStringLiteral("stock_movements"), stock);
        bed.backend().insertRows(bed.shopId(), QStringLiteral("customers"),
                                 QJsonArray{QJsonObject{{"name", "Daw Hla"}, {"debt", 0}}});
        const QStringList tables{QStringLiteral("items"), QStringLiteral("customers"), QStringLiteral("stock_movements"),
                                 QStringLiteral("sales_receipts"), QStringLiteral("credit_payments")};
        OfflineWritesBed::goOnline();
        bed.sync(tables);
        OfflineWritesBed::goOffline();

        const Rows local = runTask(Db::from(QStringLiteral("items"), true).select().rows());
        const Rows customers = runTask(Db::from(QStringLiteral("customers"), true).select().rows());
        QCOMPARE(customers.size(), 1);
        SaleCart cart;
        for (const Row& row : local) {
            Row withStock = row;
            // The seeded item rows hold no current_qty, so the cart is given it here: 50, the
            // quantity of the IN movement, well above the 3 sold.
            withStock.insert(QStringLiteral("current_qty"), 50);
            // The price comes from the row itself, so the result does not depend on the order in
            // which the local copy returns the items.
            const double price = RowValue::number(row.value(QStringLiteral("sale_price")));
            QVERIFY(cart.addLine(withStock, 3, price, QString()).ok());
        }
        cart.setCustomer(customers.first());
        cart.setPaymentType(QStringLiteral("CREDIT"));
        cart.setDiscountText(QStringLiteral("30,000"));  // 42,033 − 30,000
        cart.setAmountPaidText(QStringLiteral("5,001"));
        cart.setTender(PaymentTender::kbzPay);
        const CheckoutBuilder::Result built = CheckoutBuilder::build(cart);
        QVERIFY(built.ok());
        const CheckoutSale& sale = built.sale;
        // 3 × (3 + 7 + 2 + 13,999) = 9 + 21 + 6 + 41,997 = 42,033; less 30,000 is 12,033; the
        // 5,001 paid leaves 7,032 owed.
        QCOMPARE(sale.subtotal, qint64(42033));
        QCOMPARE(sale.total, qint64(12033));
        QCOMPARE(sale.paidNow, qint64(5001));
        const WriteResult written = runTask(OfflineWrites::checkout(sale.toInput(QDateTime::currentDateTime(), QStringLiteral("R-77"))));
        QVERIFY(written.queued);

        const QJsonValue customerId = customers.first().value(QStringLiteral("id"));
        // A failed QVERIFY2 returns from the lambda only, so the readings after it are still taken
        // and reported under their own label.
        auto check = [&](const QJsonArray& movements, const QJsonArray& payments, const char* where) {
            const QList<QJsonObject> lines = ofSale(movements, QStringLiteral("reason"), QJsonValue("SALE"));
            QVERIFY2(lines.size() == prices.size(), where);
            // In exact proportion the four lines would carry about 2.58, 6.01, 1.72 and 12,022.69
            // of the 12,033, none of them whole, so the sum holds only if the rounding is made
            // good somewhere. Comparing with == is exact, as a double holds whole numbers of this
            // size without loss.
            QVERIFY2(sum(lines, QStringLiteral("line_total")) == 12033.0, where);
            for (const QJsonObject& l : lines)
                QVERIFY2(RowValue::number(l.value(QStringLiteral("line_total"))) >= 0, where);
            const QList<QJsonObject> paid = ofSale(payments, QStringLiteral("customer_id"), customerId);
            QVERIFY2(!paid.isEmpty(), where);
            QVERIFY2(sum(paid, QStringLiteral("amount")) == 5001.0, where);
            for (const QJsonObject& p : paid) {
                const double amount = RowValue::number(p.value(QStringLiteral("amount")));
                // A zero row is refused as well: a line that gets no share of the payment must
                // have no PAY row at all.
                QVERIFY2(amount > 0 && amount == std::floor(amount), where);
                QCOMPARE(p.value(QStringLiteral("kind")).toString(), QStringLiteral("PAY"));
                // No share passes the total of its own line.
                for (const QJsonObject& l : lines) {
                    if (RowValue::text(l.value(QStringLiteral("id"))) == RowValue::text(p.value(QStringLiteral("stock_movement_id"))))
                        QVERIFY2(amount <= RowValue::number(l.value(QStringLiteral("line_total"))), where);
                }
            }
        };
        check(localRows(QStringLiteral("stock_movements")), localRows(QStringLiteral("credit_payments")), "device, queued");

        OfflineWritesBed::goOnline();
        bed.sync(tables);
        check(bed.serverRows(QStringLiteral("stock_movements")), bed.serverRows(QStringLiteral("credit_payments")), "server");
        check(localRows(QStringLiteral("stock_movements")), localRows(QStringLiteral("credit_payments")), "device, synced");
        const QList<QJsonObject> receipts = ofSale(bed.serverRows(QStringLiteral("sales_receipts")), QStringLiteral("receipt_no"), QJsonValue("R-77"));
        // Exactly one receipt: sending the queued sale must not leave it on the server twice.
        QCOMPARE(receipts.size(), 1);
        QCOMPARE(RowValue::number(receipts.first().value(QStringLiteral("total"))), 12033.0);
    }
};

TOLVANE_TEST_MAIN(TstCreditSaleSpread)
#include "tst_credit_sale_spread.moc"
