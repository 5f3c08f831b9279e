/*
 * Builds a demo shop in an in-process backend, trades a morning in it and then evens out the
 * timestamps. open() drives it all: the seed yields the shop id that later lookups need, and the
 * local store and the sign-in come before the first write. Sales carry the time their caller gives
 * them, while other writes leave some stamps to the clock. Those are recognised at the end by
 * comparing them with a moment noted before seeding. Rows are read straight from the backend, and
 * a missing row or refused sale throws.
 */
#include "album_shop.h"

#include "dev_backend.h"
#include "dev_seed.h"
#include "dev_store.h"

#include "core/services/role_service.h"
#include "data/connectivity_service.h"
#include "data/local_db.h"
#include "data/offline_writes.h"
#include "ground/row_value.h"
#include "shop/sales/checkout_builder.h"
#include "shop/sales/sale_cart.h"
#include "support/test_support.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QTime>

#include <stdexcept>

namespace {

// The same pair seeds the admin and signs in, so the two calls in open() must go on sharing it.
const QString kAdminEmail = QStringLiteral("admin@demo.local");
const QString kAdminPassword = QStringLiteral("album-admin-pass");
// Both names have to match rows that the seed creates, or rowNamed() throws.
const QString kCustomer = QStringLiteral("Daw Aye Aye");
const QString kSupplier = QStringLiteral("Golden Land Trading");

QDateTime todayAt(int hour, int minute)
{
    return QDateTime(QDate::currentDate(), QTime(hour, minute));
}

// The demo items are numbered by their barcodes: 885 followed by 1000000 + n.
Row itemNumber(const QJsonArray& items, int n)
{
    // Item 23 gives 1000023 and so the barcode 8851000023.
    const QString barcode = QStringLiteral("885%1").arg(1000000 + n);
    for (const QJsonValue& v : items)
        if (v.toObject().value(QStringLiteral("barcode")).toString() == barcode)
            return v.toObject();
    throw std::runtime_error(("no demo item " + barcode).toStdString());
}

// item is the demo number that itemNumber() looks up, not a row id.
struct SaleLine {
    int item;
    double qty;
};

// One sale through the sale screen's own cart and checkout; credit when a customer is given.
void sell(const QJsonArray& items, const QList<SaleLine>& lines, const std::optional<Row>& customer, const QString& paid,
          const QDateTime& at, const QString& receiptNo)
{
    SaleCart cart;
    for (const SaleLine& line : lines) {
        Row item = itemNumber(items, line.item);
        // Only this copy of the row says 1000 in stock, so the cart sees ample stock whatever was
        // seeded; the backend's row is untouched.
        item.insert(QStringLiteral("current_qty"), 1000);
        if (!cart.addLine(item, line.qty, RowValue::number(item.value(QStringLiteral("sale_price"))), QString()).ok())
            throw std::runtime_error("a sale line was refused");
    }
    // Without a customer the cart keeps its default payment type and paid is ignored. paid is text
    // as a cashier would type it, thousands separator included.
    if (customer) {
        cart.setCustomer(*customer);
        cart.setPaymentType(QStringLiteral("CREDIT"));
        cart.setAmountPaidText(paid);
    }
    const CheckoutBuilder::Result built = CheckoutBuilder::build(cart);
    if (!built.ok())
        throw std::runtime_error("a sale did not build");
    runTask(OfflineWrites::checkout(built.sale.toInput(at, receiptNo)));
}

}  // namespace

void AlbumShop::open(const QString& dataDir)
{
    if (!m_standIn.start())
        throw std::runtime_error(m_standIn.backend().errorText().toStdString());
    // Noted before seeding, so that the opening stock's clock times also count as later than it;
    // taken afterwards, they would escape fixClockTimes().
    const qint64 seeded = DevTime::nowMicros();
    m_shopId = DevSeed::demo(m_standIn.backend(), kAdminEmail, kAdminPassword).shopId;
    LocalDb::instance().setPath(QDir(dataDir).filePath(QStringLiteral("local.db")));
    LocalDb::instance().init();
    ConnectivityService::reportSuccess();
    // The lambda holds its own copy of the id, so the source does not depend on this object
    // staying alive. It is set before the first write.
    const QString shop = m_shopId;
    OfflineWrites::setShopIdSource([shop] { return shop; });
    runTask(m_standIn.auth().signInWithPassword(kAdminEmail, kAdminPassword));
    runTask(RoleService::fetchAccess());
    recordBusiness();
    fixClockTimes(seeded);
}

// Asks the backend at each call, so the row reflects the writes made so far. If two rows share a
// name, the first is returned.
Row AlbumShop::rowNamed(const QString& table, const QString& name)
{
    for (const QJsonValue& v : m_standIn.backend().rows(table, m_shopId))
        if (v.toObject().value(QStringLiteral("name")).toString() == name)
            return v.toObject();
    throw std::runtime_error(("no " + name + " in " + table).toStdString());
}

Row AlbumShop::customer()
{
    return rowNamed(QStringLiteral("customers"), kCustomer);
}

Row AlbumShop::supplier()
{
    return rowNamed(QStringLiteral("suppliers"), kSupplier);
}

void AlbumShop::recordBusiness()
{
    DevBackend& backend = m_standIn.backend();
    const QJsonArray items = backend.rows(QStringLiteral("items"), m_shopId);
    const QString day = QDate::currentDate().toString(QStringLiteral("yyMMdd"));
    // The number is padded to three digits: receipt(3) ends in -ALB003.
    const auto receipt = [&day](int n) { return QStringLiteral("R%1-ALB%2").arg(day).arg(n, 3, 10, QLatin1Char('0')); };

    sell(items, {{1, 2}, {7, 1}}, std::nullopt, QString(), todayAt(8, 40), receipt(1));
    sell(items, {{23, 1}, {41, 3}}, std::nullopt, QString(), todayAt(9, 5), receipt(2));
    // Read before the credit sale, so its figures are those from before it; later steps use just
    // its id.
    const Row buyer = customer();
    sell(items, {{3, 4}, {15, 2}}, buyer, QStringLiteral("2,000"), todayAt(9, 30), receipt(3));

    spreadSaleLines(items);

    const QJsonValue customerId = buyer.value(QStringLiteral("id"));
    // No time is passed here; fixClockTimes() puts a clock-stamped credit_payments row at 9:50.
    runTask(OfflineWrites::recordCustomerCreditTxn(false, customerId, QStringLiteral("Cash payment"), 3000));

    // One piece of the credit sale's first line comes back, refunded at its price.
    const QString returnedItem = RowValue::text(itemNumber(items, 3).value(QStringLiteral("id")));
    // Of the three sales only the credit sale holds item 3, so reason and item id together pick
    // out its line. Selling item 3 in another sale above would make this ambiguous, and the last
    // match would win.
    QJsonObject saleLine;
    for (const QJsonValue& v : backend.rows(QStringLiteral("stock_movements"), m_shopId)) {
        const QJsonObject m = v.toObject();
        if (m.value(QStringLiteral("reason")).toString() == QStringLiteral("SALE")
            && RowValue::text(m.value(QStringLiteral("item_id"))) == returnedItem)
            saleLine = m;
    }
    if (saleLine.isEmpty())
        throw std::runtime_error("the credit sale's line is not on the backend");
    // Taken from what the line was charged, not from the item's price: a total of 4,000 for the 4
    // pieces would refund 1,000.
    const double unitPrice = RowValue::number(saleLine.value(QStringLiteral("line_total"))) / RowValue::number(saleLine.value(QStringLiteral("qty")));
    QJsonObject args;
    args.insert(QStringLiteral("p_sale_movement_id"), RowValue::text(saleLine.value(QStringLiteral("id"))));
    args.insert(QStringLiteral("p_qty"), 1.0);
    args.insert(QStringLiteral("p_refund_amount"), unitPrice);
    args.insert(QStringLiteral("p_note"), QStringLiteral("Damaged pack"));
    runTask(m_standIn.client().rpc(QStringLiteral("process_return_v1"), args));

    // items was read before the sales, which does no harm here: only the id and the purchase price
    // are used, not the stock.
    const Row restocked = itemNumber(items, 5);
    runTask(OfflineWrites::stockIn(restocked.value(QStringLiteral("id")), 24,
                                   RowValue::number(restocked.value(QStringLiteral("purchase_price"))), QStringLiteral("CREDIT"),
                                   supplier().value(QStringLiteral("id")), QStringLiteral("Weekly order"), false, 0));
    runTask(OfflineWrites::addExpense(QStringLiteral("Electricity bill"), 25000, QStringLiteral("Utilities"),
                                      QStringLiteral("November"), todayAt(10, 15)));

    // The staff invite's code is drawn at random: the album's is fixed.
    runTask(m_standIn.client().rpc(QStringLiteral("get_or_create_shop_invite")));
    // Must follow the call above, which makes sure the invite exists; an UPDATE that matches no
    // row changes nothing and the code would stay random.
    backend.store().exec(QStringLiteral("UPDATE _shop_invites SET code = ? WHERE shop_id = ?"),
                         {QStringLiteral("DEMO7SHOP26"), m_shopId});
}

// The lines of a sale share its time, and lists order such ties by the lines' random ids: a
// second per item number keeps them in one order in every album.
void AlbumShop::spreadSaleLines(const QJsonArray& items)
{
    // Maps item id to demo number by undoing the barcode: 8851000023 without its first three
    // digits is 1000023, less 1000000 is 23.
    QHash<QString, int> numbers;
    for (const QJsonValue& v : items)
        numbers.insert(RowValue::text(v.toObject().value(QStringLiteral("id"))),
                       v.toObject().value(QStringLiteral("barcode")).toString().mid(3).toInt() - 1000000);
    QJsonArray changed;
    for (const QJsonValue& v : m_standIn.backend().rows(QStringLiteral("stock_movements"), m_shopId)) {
        QJsonObject row = v.toObject();
        if (row.value(QStringLiteral("reason")).toString() != u"SALE")
            continue;
        // In microseconds, like the parsed times. In the 9:05 sale, item 23 moves to 9:05:23 and
        // item 41 to 9:05:41. An item id not in the map gives 0 and no shift.
        const qint64 shift = qint64(numbers.value(RowValue::text(row.value(QStringLiteral("item_id"))))) * 1000000;
        for (auto it = row.begin(); it != row.end(); ++it)
            if (it.key().endsWith(u"_at") && it.key() != u"updated_at")
                if (const std::optional<qint64> at = DevTime::parse(it.value().toString()))
                    it.value() = DevTime::format(*at + shift);
        changed.append(row);
    }
    // Whole rows go back, ids included, not just the changed fields.
    m_standIn.backend().insertRows(m_shopId, QStringLiteral("stock_movements"), changed);
}

// The demo's opening stock, the payment, the return and the purchase are stamped with the clock
// (by the stand-in or by the writes): their times move to fixed times of today.
void AlbumShop::fixClockTimes(qint64 sinceMicros)
{
    // The note is tested before the reason, so opening stock gets 7:00 whatever its reason. Other
    // stock movements that are not returns fall through to 10:40, and tables not named here get
    // 10:50.
    const auto fixedTime = [](const QString& table, const QJsonObject& row) {
        if (table == u"stock_movements") {
            if (row.value(QStringLiteral("note")).toString() == u"Opening stock")
                return todayAt(7, 0);
            if (row.value(QStringLiteral("reason")).toString() == u"RETURN")
                return todayAt(10, 0);
            return todayAt(10, 40);
        }
        if (table == u"credit_payments")
            return todayAt(9, 50);
        if (table == u"sales_returns")
            return todayAt(10, 0);
        return todayAt(10, 50);
    };
    DevBackend& backend = m_standIn.backend();
    // Only these tables are searched: a step that stamps rows in another table needs it added
    // here, or two albums of one day will differ.
    const QStringList tables{QStringLiteral("stock_movements"), QStringLiteral("credit_payments"),
                             QStringLiteral("supplier_credit_payments"), QStringLiteral("sales_returns"),
                             QStringLiteral("expenses"), QStringLiteral("sales_receipts"), QStringLiteral("items"),
                             QStringLiteral("customers"), QStringLiteral("suppliers")};
    for (const QString& table : tables) {
        QJsonArray changed;
        for (const QJsonValue& v : backend.rows(table, m_shopId)) {
            QJsonObject row = v.toObject();
            bool stamped = false;
            for (auto it = row.begin(); it != row.end(); ++it) {
                if (!it.key().endsWith(u"_at") || it.key() == u"updated_at")
                    continue;
                // Empty or unreadable times are left alone, and so are those before sinceMicros.
                // With seeding at noon, a sale given 8:40 stays, while a stamp of 12:00:03 is
                // moved.
                const std::optional<qint64> at = DevTime::parse(it.value().toString());
                if (!at || *at < sinceMicros)
                    continue;
                // Qt counts milliseconds and DevTime microseconds, hence the factor of 1000.
                it.value() = DevTime::format(fixedTime(table, row).toMSecsSinceEpoch() * 1000);
                stamped = true;
            }
            if (stamped)
                changed.append(row);
        }
        if (!changed.isEmpty())
            backend.insertRows(m_shopId, table, changed);
    }
}
