// The stand-in backend's stock, item, restock-list and category functions, called through the
// app's backend client over a loopback socket.
#include "dev_backend.h"
#include "dev_store.h"
#include "ground/failures.h"
#include "platform/backend/backend_client.h"
#include "support/test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>

#include <memory>

#include <sqlite3.h>

namespace {

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// JSON values compare by type as well as content, so a numeric key must be passed as a number: 7
// finds a supplier and "7" does not. When nothing matches, the empty object makes later value()
// calls answer undefined, so the comparison that follows fails instead of crashing.
QJsonObject rowById(const QJsonArray& rows, const QJsonValue& id)
{
    for (const QJsonValue& v : rows) {
        if (v.toObject().value(QStringLiteral("id")) == id)
            return v.toObject();
    }
    return {};
}

// The same strict comparison as rowById(), for columns that may match several rows. Callers that
// take first() from the result depend on there being at least one match.
QJsonArray rowsWhere(const QJsonArray& rows, const QString& column, const QJsonValue& value)
{
    QJsonArray out;
    for (const QJsonValue& v : rows) {
        if (v.toObject().value(column) == value)
            out.append(v);
    }
    return out;
}

// The key of a row as a reference text.
QString keyText(const QJsonObject& row)
{
    // Suppliers, categories and sub-categories have numeric keys, while the functions take
    // references to them as text. This makes the one into the other.
    return QString::number(row.value(QStringLiteral("id")).toInteger());
}

// Fixed ids, with kItem sorting before kOther. The balances test compares a whole ordered answer
// and relies on that.
const QString kItem = QStringLiteral("11111111-1111-4111-8111-111111111111");
const QString kOther = QStringLiteral("22222222-2222-4222-8222-222222222222");

}  // namespace

// Drives the functions through the signed-in client and then checks the tables through the backend
// object, so what a call answers and what it stored are compared separately. Data methods list
// inputs with their expected results, and the small helpers below turn refusals and rows into
// values that can be compared.
class TstDevStockWrites : public QObject {
    Q_OBJECT

    std::unique_ptr<DevBackend> m_backend;
    // Declared after the backend, so it is destroyed before it.
    std::unique_ptr<BackendClient> m_client;
    QString m_shop;

    // A fresh backend with one shop, its signed-in admin, one supplier (id 7, debt 1000) and two
    // items (keys are global, so each test starts on its own backend). migratedWrites: the
    // functions as a migrated backend has them (a count takes its own time).
    void freshShop(bool migratedWrites = false)
    {
        // The old client goes before its backend is replaced. This matters when a test calls
        // freshShop() again after init() has already made a shop.
        m_client.reset();
        DevBackend::Options options;
        options.migratedWrites = migratedWrites;
        m_backend = std::make_unique<DevBackend>(options);
        // A failed check returns from this helper only. The address and key read further down need
        // a backend that has started.
        QVERIFY2(m_backend->start(), qPrintable(m_backend->errorText()));
        const QString user = m_backend->createUser(QStringLiteral("admin@example.com"), QStringLiteral("secret-pw-1"));
        m_shop = m_backend->createShop(QStringLiteral("Shop"), user);
        m_client = std::make_unique<BackendClient>(m_backend->url(), m_backend->key());
        m_client->setAccessToken(m_backend->accessTokenFor(user));
        // The starting debt of 1000 is the base of the expected debts in the tests: a credit
        // purchase of 300 has to give 1300.
        m_backend->insertRows(m_shop, QStringLiteral("suppliers"),
                              QJsonArray{QJsonObject{{"id", 7}, {"name", "Ko Ko"}, {"debt", 1000}}});
        // Tests lean on these values: 900 and 1200 are the prices that must survive when no new
        // ones are given, 885 is the barcode others clash with, and the second item has neither
        // barcode nor prices.
        m_backend->insertRows(m_shop, QStringLiteral("items"),
                              QJsonArray{QJsonObject{{"id", kItem}, {"name_mm", "Rice"}, {"barcode", "885"},
                                                     {"category", "Food"}, {"sub_category", "Grain"},
                                                     {"purchase_price", 900}, {"sale_price", 1200}},
                                         QJsonObject{{"id", kOther}, {"name_mm", "Soap"}, {"category", "Home"}}});
    }

    // Calls an offline-write function with a new client operation id (or the one given).
    QJsonValue write(const QString& fn, QJsonObject args, const QString& opId = {})
    {
        // The arguments come by value, so the added id does not reach the caller's object. Passing
        // the same opId twice is how a test sends an operation again, while leaving it out makes
        // each call a new operation.
        args.insert(QStringLiteral("p_client_op_id"), opId.isEmpty() ? newUuid() : opId);
        return runTask(m_client->rpc(fn, args));
    }
    // The refusal of such a call (a default one when it was not refused).
    BackendRefusal refusal(const QString& fn, const QJsonObject& args)
    {
        // Only a refusal by the backend is caught. Any other failure passes through and ends the
        // test.
        try {
            write(fn, args);
        } catch (const BackendRefusal& r) {
            return r;
        }
        // The code is empty and the status 0, so a call that should have been refused but went
        // through fails the caller's comparison.
        return BackendRefusal(0, {}, QStringLiteral("not refused"));
    }
    // Why such a call was refused: the marker that leads the message ("ITEM_NOT_FOUND"), else
    // the database code ("23505").
    QString why(const QString& fn, const QJsonObject& args)
    {
        // A marker is capitals and underscores at the very start, closed by a colon and a space.
        // "ITEM_NOT_FOUND: ..." gives ITEM_NOT_FOUND, and a message of another shape falls back to
        // the code.
        const BackendRefusal r = refusal(fn, args);
        const QRegularExpressionMatch marker = QRegularExpression(QStringLiteral("^([A-Z_]+): ")).match(r.message());
        return marker.hasMatch() ? marker.captured(1) : r.code();
    }
    QJsonArray rows(const QString& table) { return m_backend->rows(table, m_shop); }
    QJsonArray movementsOf(const QString& item) { return rowsWhere(rows(QStringLiteral("stock_movements")), QStringLiteral("item_id"), item); }
    // Adds up the movement rows themselves, not the kept balances. A direction that is not exactly
    // "IN" counts as out, so this suits the upper-case rows the functions write and not a row
    // inserted as "in" or with an unknown direction.
    double onHand(const QString& item)
    {
        double q = 0;
        for (const QJsonValue& v : movementsOf(item))
            q += (v[QStringLiteral("direction")] == QStringLiteral("IN") ? 1 : -1) * v[QStringLiteral("qty")].toDouble();
        return q;
    }
    QJsonObject item(const QString& id) { return rowById(rows(QStringLiteral("items")), id); }
    // Brings the stock to qty with an ordinary adjustment. For an item without stock that is one
    // IN movement, so tests that count movements have to allow for one from the seed. If the stock
    // already equals qty, nothing is written.
    void seedStock(const QString& item, double qty)
    {
        write(QStringLiteral("adjust_stock_v2"), {{"p_item_id_text", item}, {"p_target_qty", qty}, {"p_note", "seed"}});
    }

private slots:
    // Runs before each data row as well, so a row starts with a debt of 1000, the original prices
    // and no movements.
    void init() { freshShop(); }

    // ---- stock_in_v2 ----

    void stockIn_data()
    {
        // The first five columns are what is sent and the last four are what must be stored
        // afterwards. Most rows change one thing from the plain cash purchase, so a failure points
        // to one rule.
        QTest::addColumn<QString>("payment");
        QTest::addColumn<QJsonValue>("supplier");
        QTest::addColumn<double>("price");
        QTest::addColumn<bool>("updateSell");
        QTest::addColumn<double>("newSell");
        QTest::addColumn<double>("debtAfter");
        QTest::addColumn<double>("purchaseAfter");
        QTest::addColumn<double>("saleAfter");
        QTest::addColumn<QJsonValue>("itemSupplierAfter");
        const QJsonValue none(QJsonValue::Null);
        QTest::newRow("cash, no supplier") << "CASH" << none << 1500.0 << false << 0.0 << 1000.0 << 1500.0 << 1200.0 << none;
        // Ten pieces at 1500 are 15000, which on top of the 1000 owed makes 16000. The supplier is
        // sent as the text "7" and has to be stored as the number 7.
        QTest::newRow("credit raises the supplier's debt")
            << "CREDIT" << QJsonValue("7") << 1500.0 << false << 0.0 << 16000.0 << 1500.0 << 1200.0 << QJsonValue(7);
        QTest::newRow("credit without a supplier raises nothing") << "CREDIT" << none << 1500.0 << false << 0.0 << 1000.0 << 1500.0 << 1200.0 << none;
        // Naming the supplier links it to the item and the movement, but only credit adds to the
        // debt. Here it is sent as a number, which is accepted as well as text.
        QTest::newRow("cash with a supplier owes nothing")
            << "CASH" << QJsonValue(7) << 1500.0 << false << 0.0 << 1000.0 << 1500.0 << 1200.0 << QJsonValue(7);
        // A cost of 0 is stored on the movement as it is, but does not replace the item's purchase
        // price of 900.
        QTest::newRow("cost 0 keeps the purchase price") << "CASH" << none << 0.0 << false << 0.0 << 1000.0 << 900.0 << 1200.0 << none;
        QTest::newRow("new sell price") << "CASH" << none << 1500.0 << true << 1800.0 << 1000.0 << 1500.0 << 1800.0 << none;
        // The flag alone is not enough: a new sell price of 0 counts as none given, and 1200
        // stays.
        QTest::newRow("new sell price 0 keeps the sale price") << "CASH" << none << 1500.0 << true << 0.0 << 1000.0 << 1500.0 << 1200.0 << none;
        // The other half of the rule: a price of 1800 without the flag is passed over.
        QTest::newRow("sell price without the flag") << "CASH" << none << 1500.0 << false << 1800.0 << 1000.0 << 1500.0 << 1200.0 << none;
    }
    void stockIn()
    {
        QFETCH(QString, payment);
        QFETCH(QJsonValue, supplier);
        QFETCH(double, price);
        QFETCH(bool, updateSell);
        QFETCH(double, newSell);
        QFETCH(double, debtAfter);
        QFETCH(double, purchaseAfter);
        QFETCH(double, saleAfter);
        QFETCH(QJsonValue, itemSupplierAfter);

        const QJsonValue answer = write(QStringLiteral("stock_in_v2"),
                                        {{"p_item_id_text", kItem}, {"p_qty", 10}, {"p_price", price},
                                         {"p_payment_type", payment}, {"p_supplier_id_text", supplier},
                                         {"p_note", "box 3"}, {"p_update_sell_price", updateSell},
                                         {"p_new_sell_price", newSell}, {"p_moved_at", "2026-03-01T08:05:09.120Z"}});
        QCOMPARE(answer[QStringLiteral("qty")].toDouble(), 10.0);
        const QJsonArray moves = movementsOf(kItem);
        QCOMPARE(moves.size(), 1);
        const QJsonObject m = moves.first().toObject();
        // The answer names the movement it wrote, which ties the reply to the stored row.
        QCOMPARE(m.value(QStringLiteral("id")), answer[QStringLiteral("movement_id")]);
        QCOMPARE(m.value(QStringLiteral("direction")).toString(), QStringLiteral("IN"));
        QCOMPARE(m.value(QStringLiteral("reason")).toString(), QStringLiteral("PURCHASE"));
        QCOMPARE(m.value(QStringLiteral("qty")).toDouble(), 10.0);
        QCOMPARE(m.value(QStringLiteral("unit_price")).toDouble(), price);  // the unit buy price
        QCOMPARE(m.value(QStringLiteral("cost_price")).toDouble(), price);
        QCOMPARE(m.value(QStringLiteral("line_total")).toDouble(), 10 * price);
        // The payment type is kept in two columns of the movement, and both have to carry it.
        QCOMPARE(m.value(QStringLiteral("payment_type")).toString(), payment);
        QCOMPARE(m.value(QStringLiteral("purchase_payment_type")).toString(), payment);
        // One expected value serves both places, as the supplier goes on the movement and on the
        // item alike.
        QCOMPARE(m.value(QStringLiteral("supplier_id")), itemSupplierAfter);
        QCOMPARE(m.value(QStringLiteral("note")).toString(), QStringLiteral("box 3"));
        QCOMPARE(m.value(QStringLiteral("is_reversed")), QJsonValue(false));
        // Times come back in another spelling than they were sent: the Z becomes +00:00 and the
        // trailing zero of the fraction is dropped, so .120Z reads .12+00:00.
        QCOMPARE(m.value(QStringLiteral("moved_at")).toString(), QStringLiteral("2026-03-01T08:05:09.12+00:00"));

        const QJsonObject it = item(kItem);
        QCOMPARE(it.value(QStringLiteral("purchase_price")).toDouble(), purchaseAfter);
        QCOMPARE(it.value(QStringLiteral("sale_price")).toDouble(), saleAfter);
        // An item without a supplier may show the column as null or not at all, and both count as
        // none.
        QCOMPARE(it.value(QStringLiteral("supplier_id")).isNull() || it.value(QStringLiteral("supplier_id")).isUndefined(),
                 itemSupplierAfter.isNull());
        QCOMPARE(rowById(rows(QStringLiteral("suppliers")), 7).value(QStringLiteral("debt")).toDouble(), debtAfter);
        // The debt is the supplier's balance only: no credit entry is written beside the movement.
        QCOMPARE(rows(QStringLiteral("supplier_credit_payments")).size(), 0);
    }

    void stockInRefusals_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("code");
        // A call that would succeed. Each row spoils one argument of it, so the refusal can only
        // come from that argument.
        const QJsonObject ok{{"p_item_id_text", kItem}, {"p_qty", 2}, {"p_price", 100}, {"p_payment_type", "CASH"}};
        auto with = [&ok](const char* key, const QJsonValue& v) {
            QJsonObject o = ok;
            o.insert(QLatin1String(key), v);
            return o;
        };
        QTest::newRow("unknown item") << with("p_item_id_text", newUuid()) << "ITEM_NOT_FOUND";
        QTest::newRow("no item") << with("p_item_id_text", QJsonValue::Null) << "ITEM_NOT_FOUND";
        // 22P02 is PostgreSQL's code for text that cannot be read as the type asked for. It comes
        // without a marker, so why() falls back to it. A well-formed id that matches no item gives
        // ITEM_NOT_FOUND instead.
        QTest::newRow("item id not a uuid") << with("p_item_id_text", "abc") << "22P02";
        QTest::newRow("quantity 0") << with("p_qty", 0) << "INVALID_AMOUNT";
        QTest::newRow("negative cost") << with("p_price", -5) << "INVALID_AMOUNT";
        QTest::newRow("quantity not a number") << with("p_qty", "many") << "22P02";
        QTest::newRow("unknown supplier") << with("p_supplier_id_text", "99") << "SUPPLIER_NOT_FOUND";
        // An id with the local: prefix names a supplier by the identifier a device gave it. The
        // backend has no supplier with this one, and a stock in is refused rather than stored
        // without its supplier.
        QTest::newRow("supplier made on a device and not yet known")
            << with("p_supplier_id_text", QStringLiteral("local:") + newUuid()) << "SUPPLIER_NOT_FOUND";
    }
    void stockInRefusals()
    {
        QFETCH(QJsonObject, args);
        QFETCH(QString, code);
        QCOMPARE(why(QStringLiteral("stock_in_v2"), args), code);
        // A refused call must leave no trace: neither a movement nor a changed debt.
        QCOMPARE(movementsOf(kItem).size(), 0);
        QCOMPARE(rowById(rows(QStringLiteral("suppliers")), 7).value(QStringLiteral("debt")).toDouble(), 1000.0);
    }

    void resentOperationRunsOnce()
    {
        // One id for both sends, as when a device repeats a call whose answer it did not get.
        const QString op = newUuid();
        const QJsonObject args{{"p_item_id_text", kItem}, {"p_qty", 3}, {"p_price", 100}, {"p_payment_type", "CREDIT"},
                               {"p_supplier_id_text", "7"}};
        const QJsonValue first = write(QStringLiteral("stock_in_v2"), args, op);
        const QJsonValue again = write(QStringLiteral("stock_in_v2"), args, op);
        // The second send gets the first one's answer, the same movement id included, and not an
        // error.
        QCOMPARE(again, first);
        QCOMPARE(movementsOf(kItem).size(), 1);
        // Three at 100 on credit add 300 once. Running twice would give 1600.
        QCOMPARE(rowById(rows(QStringLiteral("suppliers")), 7).value(QStringLiteral("debt")).toDouble(), 1300.0);
        // Without an operation id the call is refused.
        const auto e = failureOf([&] { runTask(m_client->rpc(QStringLiteral("stock_in_v2"), args)); });
        QVERIFY(e);
    }

    // ---- adjust_stock_v2 ----

    void adjustStock_data()
    {
        // A target says what the stock shall be and a difference says how far to move it. The last
        // three columns are the direction, the size of the movement and the stock that results.
        QTest::addColumn<double>("start");
        QTest::addColumn<QJsonValue>("target");
        QTest::addColumn<QJsonValue>("diff");
        QTest::addColumn<QString>("direction");  // empty: no movement
        QTest::addColumn<double>("moved");
        QTest::addColumn<double>("after");
        const QJsonValue none(QJsonValue::Null);
        // The movement is the distance from stock to target: 12 to 9 is OUT 3, as quantities are
        // stored without a sign and the direction carries it.
        QTest::newRow("online: target below") << 12.0 << QJsonValue(9) << none << "OUT" << 3.0 << 9.0;
        QTest::newRow("online: target above") << 12.0 << QJsonValue(20) << none << "IN" << 8.0 << 20.0;
        QTest::newRow("online: target equal") << 12.0 << QJsonValue(12) << none << "" << 0.0 << 12.0;
        QTest::newRow("queued: difference down") << 12.0 << none << QJsonValue(-3) << "OUT" << 3.0 << 9.0;
        QTest::newRow("queued: difference up") << 12.0 << none << QJsonValue(4) << "IN" << 4.0 << 16.0;
        // A difference sent as text is read as a number, sign included.
        QTest::newRow("queued: difference as text") << 12.0 << none << QJsonValue("-2") << "OUT" << 2.0 << 10.0;
        // Only the target is used when both are given: 12 to 5 is OUT 7. Applying the difference
        // would give 112.
        QTest::newRow("target wins over a difference") << 12.0 << QJsonValue(5) << QJsonValue(100) << "OUT" << 7.0 << 5.0;
    }
    void adjustStock()
    {
        QFETCH(double, start);
        QFETCH(QJsonValue, target);
        QFETCH(QJsonValue, diff);
        QFETCH(QString, direction);
        QFETCH(double, moved);
        QFETCH(double, after);
        seedStock(kItem, start);
        // This is 1, the movement that seeding wrote.
        const int before = movementsOf(kItem).size();
        const QJsonValue answer = write(QStringLiteral("adjust_stock_v2"),
                                        {{"p_item_id_text", kItem}, {"p_target_qty", target}, {"p_diff", diff},
                                         {"p_note", "broken"}, {"p_moved_at", "2026-03-02T10:00:00.000Z"}});
        // For an adjustment the answered quantity is the stock afterwards, not the amount moved.
        QCOMPARE(answer[QStringLiteral("qty")].toDouble(), after);
        QCOMPARE(onHand(kItem), after);
        const QJsonArray moves = movementsOf(kItem);
        // When the target equals the stock the call still succeeds, but it writes no row and
        // answers a null movement id. There is then no movement for the checks below to look at.
        if (direction.isEmpty()) {
            QCOMPARE(moves.size(), before);
            QVERIFY(answer[QStringLiteral("movement_id")].isNull());
            return;
        }
        QCOMPARE(moves.size(), before + 1);
        const QJsonObject m = rowById(moves, answer[QStringLiteral("movement_id")]);
        QCOMPARE(m.value(QStringLiteral("direction")).toString(), direction);
        QCOMPARE(m.value(QStringLiteral("reason")).toString(), QStringLiteral("ADJUSTMENT"));
        QCOMPARE(m.value(QStringLiteral("qty")).toDouble(), moved);
        QCOMPARE(m.value(QStringLiteral("note")).toString(), QStringLiteral("broken"));
        // An adjustment carries no money, so none of these may pick up the item's prices of 900
        // and 1200.
        for (const char* price : {"cost_price", "unit_price", "line_total", "profit_amount"})
            QCOMPARE(m.value(QLatin1String(price)).toDouble(), 0.0);
    }

    void adjustStockRefusals()
    {
        // A negative target is refused, although a negative difference is allowed.
        QCOMPARE(why(QStringLiteral("adjust_stock_v2"), {{"p_item_id_text", kItem}, {"p_target_qty", -1}}),
                 QStringLiteral("INVALID_AMOUNT"));
        // With neither a target nor a difference there is nothing to do, and the call gets 22023,
        // PostgreSQL's code for an invalid parameter value.
        QCOMPARE(why(QStringLiteral("adjust_stock_v2"), {{"p_item_id_text", kItem}}), QStringLiteral("22023"));
        QCOMPARE(why(QStringLiteral("adjust_stock_v2"), {{"p_item_id_text", newUuid()}, {"p_diff", 1}}),
                 QStringLiteral("ITEM_NOT_FOUND"));
        QCOMPARE(movementsOf(kItem).size(), 0);
    }

    // ---- apply_stock_take_v1 ----

    void stockTake()
    {
        // One item is counted above its stock and the other exactly at it, so one stock take
        // covers both a line that moves stock and a line that does not.
        seedStock(kItem, 10);
        seedStock(kOther, 4);
        const QString takeId = newUuid();
        const QJsonValue answer = write(
            QStringLiteral("apply_stock_take_v1"),
            {{"p_stock_take_id", takeId},
             {"p_started_at", "2026-03-01T07:00:00.000Z"},
             {"p_note", "March count"},
             {"p_lines", QJsonArray{QJsonObject{{"item_id", kItem}, {"counted_qty", 12.5}},
                                    QJsonObject{{"item_id", kOther}, {"counted_qty", 4}}}}});
        // Counts the lines that caused a movement, so it is 1 although two lines were sent.
        QCOMPARE(answer[QStringLiteral("lines_adjusted")].toInt(), 1);

        // The stock take is stored under the id the caller chose, and this is what lets a second
        // send be recognised as a duplicate.
        const QJsonObject take = rowById(rows(QStringLiteral("stock_takes")), takeId);
        QCOMPARE(take.value(QStringLiteral("note")).toString(), QStringLiteral("March count"));
        QCOMPARE(take.value(QStringLiteral("lines_counted")).toInt(), 2);
        QCOMPARE(take.value(QStringLiteral("lines_adjusted")).toInt(), 1);
        QCOMPARE(take.value(QStringLiteral("started_at")).toString(), QStringLiteral("2026-03-01T07:00:00+00:00"));
        QVERIFY(!take.value(QStringLiteral("completed_at")).toString().isEmpty());

        const QJsonArray lines = rows(QStringLiteral("stock_take_lines"));
        // A counted item keeps its line even when nothing had to be changed, so the record shows
        // what was counted.
        QCOMPARE(lines.size(), 2);
        const QJsonObject rice = rowsWhere(lines, QStringLiteral("item_id"), kItem).first().toObject();
        QCOMPARE(rice.value(QStringLiteral("stock_take_id")).toString(), takeId);
        // The line holds the count as it was made: 10 in the books, 12.5 on the shelf, a
        // difference of 2.5.
        QCOMPARE(rice.value(QStringLiteral("system_qty")).toDouble(), 10.0);
        QCOMPARE(rice.value(QStringLiteral("counted_qty")).toDouble(), 12.5);
        QCOMPARE(rice.value(QStringLiteral("diff")).toDouble(), 2.5);  // not rounded
        // The line points at the movement it caused, which is how a correction can be traced back
        // to its count.
        const QJsonObject move = rowById(movementsOf(kItem), rice.value(QStringLiteral("stock_movement_id")));
        QCOMPARE(move.value(QStringLiteral("direction")).toString(), QStringLiteral("IN"));
        QCOMPARE(move.value(QStringLiteral("qty")).toDouble(), 3.0);  // half away from zero
        QCOMPARE(move.value(QStringLiteral("note")).toString(), QStringLiteral("Stock take"));
        QCOMPARE(move.value(QStringLiteral("reason")).toString(), QStringLiteral("ADJUSTMENT"));

        const QJsonObject soap = rowsWhere(lines, QStringLiteral("item_id"), kOther).first().toObject();
        QCOMPARE(soap.value(QStringLiteral("diff")).toDouble(), 0.0);
        // A line that changed nothing has no movement to point at.
        QVERIFY(soap.value(QStringLiteral("stock_movement_id")).isNull());
        QCOMPARE(movementsOf(kOther).size(), 1);  // the seed only
        // Stock follows the rounded movement and not the count: 10 and 3 make 13, although 12.5
        // were counted.
        QCOMPARE(onHand(kItem), 13.0);

        // The same stock take sent again under another operation is refused as a duplicate.
        QCOMPARE(refusal(QStringLiteral("apply_stock_take_v1"), {{"p_stock_take_id", takeId}, {"p_lines", QJsonArray{}}}).code(),
                 QStringLiteral("23505"));
    }

    void stockTakeRounding_data()
    {
        // Each case starts from a stock of 10. The difference is rounded to whole pieces with
        // halves going away from zero, and a result of 0 writes no movement.
        QTest::addColumn<double>("counted");
        QTest::addColumn<QString>("direction");  // empty: no movement
        QTest::addColumn<double>("qty");
        // The difference is -1.5, which becomes 2 out. Rounding halves upwards would give 1.
        QTest::newRow("down by 1.5 moves 2 out") << 8.5 << "OUT" << 2.0;
        // The difference of -0.4 rounds to 0, so the line is kept without a movement.
        QTest::newRow("down by 0.4 moves nothing") << 9.6 << "" << 0.0;
        QTest::newRow("up by 0.5 moves 1 in") << 10.5 << "IN" << 1.0;
        QTest::newRow("counted 0 empties the shelf") << 0.0 << "OUT" << 10.0;
    }
    void stockTakeRounding()
    {
        QFETCH(double, counted);
        QFETCH(QString, direction);
        QFETCH(double, qty);
        seedStock(kItem, 10);
        const QJsonValue answer = write(QStringLiteral("apply_stock_take_v1"),
                                        {{"p_stock_take_id", newUuid()}, {"p_note", QJsonValue::Null},
                                         {"p_lines", QJsonArray{QJsonObject{{"item_id", kItem}, {"counted_qty", counted}}}}});
        const QJsonObject line = rows(QStringLiteral("stock_take_lines")).first().toObject();
        // A line whose difference rounds to nothing is not counted as adjusted.
        QCOMPARE(answer[QStringLiteral("lines_adjusted")].toInt(), direction.isEmpty() ? 0 : 1);
        if (direction.isEmpty()) {
            QVERIFY(line.value(QStringLiteral("stock_movement_id")).isNull());
            // The one movement is the seed's.
            QCOMPARE(movementsOf(kItem).size(), 1);
            return;
        }
        const QJsonObject m = rowById(movementsOf(kItem), line.value(QStringLiteral("stock_movement_id")));
        QCOMPARE(m.value(QStringLiteral("direction")).toString(), direction);
        QCOMPARE(m.value(QStringLiteral("qty")).toDouble(), qty);
    }

    // A count stands as of its own time (p_counted_at), whatever order the writes reach the
    // backend in. The shelf starts at 10 (07:00); each event is sent in the order listed, dated
    // on 1 March at the time given ("-" for a count sent without its time, as older devices do).
    void countsStandAsOfTheirTime_data()
    {
        // An event is a word, a quantity and a time, parted by spaces, and is sent in list order
        // whatever its time. "backup" and "restore" stand alone. The second column is the stock
        // that must result once all have arrived.
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<double>("stock");
        // The count finds 10 and moves 3 out. The sale that arrives later is dated before it, so
        // the count should have found 9, and its movement shrinks to 2: 10 - 1 - 2 = 7.
        QTest::newRow("late sale made before the count") << QStringList{"count 7 08:14:00", "sale 1 08:13:52"} << 7.0;
        // When the count arrives the stock is 9, but at 08:14 it was still 10. The count moves 3
        // out, and the later sale takes 1 more: 6. Counting against the stock on arrival would end
        // at 7.
        QTest::newRow("sale after the count, sent before it") << QStringList{"sale 1 08:20:00", "count 7 08:14:00"} << 6.0;
        // A movement at exactly the count's time belongs before it, so the sale is already within
        // the 7 counted. The next row sets the other side of that edge, one millisecond later.
        QTest::newRow("sale in the count's very millisecond was seen")
            << QStringList{"count 7 08:14:00.250", "sale 1 08:14:00.250"} << 7.0;
        QTest::newRow("sale a millisecond after the count") << QStringList{"count 7 08:14:00.250", "sale 1 08:14:00.251"} << 6.0;
        // With 5 more received before it, the count finds 15 instead of 10 and moves 8 out instead
        // of 3.
        QTest::newRow("late receipt before the count") << QStringList{"count 7 08:14:00", "in 5 08:00:30"} << 7.0;
        // The adjustment already brings the stock from 10 to 7 before the count, so nothing is
        // left for the count to change.
        QTest::newRow("late adjustment undoes the count's move") << QStringList{"count 7 08:14:00", "adjust -3 08:10:00"} << 7.0;
        // Each arrival changes what the 09:00 count finds. It first moves 5 out, then 4 once the
        // 08:30 sale is known. After the 08:14 count has moved 3 out it finds 6 and moves 1: 10 -
        // 3 - 1 - 1 = 5.
        QTest::newRow("two counts, the earlier sent last") << QStringList{"count 5 09:00:00", "sale 1 08:30:00", "count 7 08:14:00"} << 5.0;
        // The sale lies after the last count, so neither count has seen it and it comes off the 5.
        QTest::newRow("two counts, a late sale after both") << QStringList{"count 7 08:14:00", "count 5 09:00:00", "sale 1 09:30:00"} << 4.0;
        // The first count is not touched by a later sale. The second then finds 6 instead of 7 and
        // moves 1 instead of 2, so the stock stays at its 5.
        QTest::newRow("two counts, a late sale between them") << QStringList{"count 7 08:14:00", "count 5 09:00:00", "sale 1 08:30:00"} << 5.0;
        // The sale has arrived already, so the count finds 9 and moves 2 out.
        QTest::newRow("count without its time stands when it arrives") << QStringList{"sale 1 08:13:52", "count 7 -"} << 7.0;
        // Such a count has no time to compare with, so a sale that arrives afterwards comes off
        // the stock, whatever its own date: 7 becomes 6.
        QTest::newRow("count without its time is not checked again") << QStringList{"count 7 -", "sale 1 08:13:52"} << 6.0;
        // A restore writes its movements back through REST upserts: the count's adjustment as it
        // stood at the backup, a sale line that came in since staying, or a movement missing since.
        QTest::newRow("restore brings back the adjustment as it was")
            << QStringList{"count 7 08:14:00", "backup", "sale 1 08:13:52", "restore"} << 7.0;
        // The 4 that come back are dated before the count, which then finds 14 and moves 7 out, so
        // the 7 counted still stands.
        QTest::newRow("restore brings back a movement made before the count")
            << QStringList{"count 7 08:14:00", "rest 4 08:00:00"} << 7.0;
        // The same 4 dated after the count come on top of what was counted.
        QTest::newRow("restore brings back a movement made after the count")
            << QStringList{"count 7 08:14:00", "rest 4 08:30:00"} << 11.0;
    }
    void countsStandAsOfTheirTime()
    {
        QFETCH(QStringList, events);
        QFETCH(double, stock);
        // Replaces the shop made by init() with one on a backend that has the option on.
        freshShop(true);
        // Dated before every event in the table, so each count and late write finds this stock of
        // 10 below it.
        write(QStringLiteral("adjust_stock_v2"),
              {{"p_item_id_text", kItem}, {"p_target_qty", 10}, {"p_moved_at", "2026-03-01T07:00:00Z"}});
        QJsonArray backup;
        for (const QString& event : events) {
            if (event == u"backup") {
                // Copies the movements as they are now. In the restore row this holds the count's
                // movement as OUT 3, before the late sale brings it down to 2.
                backup = movementsOf(kItem);
                continue;
            }
            if (event == u"restore") {
                // Writes those rows back over the present ones by id. The sale is not among them
                // and stays, so the OUT 3 that returns would leave 6 unless the count is worked
                // out again.
                runTask(m_client->restUpsert(QStringLiteral("stock_movements"), backup));
                continue;
            }
            const QStringList part = event.split(QLatin1Char(' '));
            const double qty = part.at(1).toDouble();
            // A count without a time becomes empty text here, and the argument is then left out of
            // the call altogether instead of being sent empty.
            const QString at = part.at(2) == u"-" ? QString() : QStringLiteral("2026-03-01T%1Z").arg(part.at(2));
            if (part.at(0) == u"count") {
                QJsonObject args{{"p_stock_take_id", newUuid()},
                                 {"p_lines", QJsonArray{QJsonObject{{"item_id", kItem}, {"counted_qty", qty}}}}};
                if (!at.isEmpty())
                    args.insert(QStringLiteral("p_counted_at"), at);
                write(QStringLiteral("apply_stock_take_v1"), args);
            } else if (part.at(0) == u"sale") {
                // Line and totals are worked out from the quantity so that they agree. The sale's
                // time goes along as created_at of the payload, not as a p_moved_at argument.
                const QJsonObject line{{"item_id", kItem}, {"name", "Rice"}, {"qty", qty}, {"sale_price", 1200}, {"line_total", 1200 * qty}};
                write(QStringLiteral("checkout_v1"),
                      {{"p_payload", QJsonObject{{"payment_type", "CASH"}, {"lines", QJsonArray{line}}, {"subtotal", 1200 * qty},
                                                 {"total", 1200 * qty}, {"amount_paid", 0}, {"created_at", at}}}});
            } else if (part.at(0) == u"rest") {
                // Goes to the table itself and not through a function, as a restore does. The new
                // id makes it an insert, and the count has to take notice of it all the same.
                runTask(m_client->restUpsert(QStringLiteral("stock_movements"),
                                             QJsonArray{QJsonObject{{"id", newUuid()}, {"item_id", kItem}, {"direction", "IN"}, {"reason", "PURCHASE"},
                                                                    {"qty", qty}, {"moved_at", at}, {"created_at", at}}}));
            } else if (part.at(0) == u"in") {
                write(QStringLiteral("stock_in_v2"), {{"p_item_id_text", kItem}, {"p_qty", qty}, {"p_price", 900}, {"p_moved_at", at}});
            } else {
                // Any other word is taken as an adjustment by a difference, so "adjust -3" moves 3
                // out.
                write(QStringLiteral("adjust_stock_v2"), {{"p_item_id_text", kItem}, {"p_diff", qty}, {"p_moved_at", at}});
            }
        }
        // Sums the movement rows. The balances that are kept beside them are compared separately,
        // since a count's movement can be changed after it was first written.
        QCOMPARE(onHand(kItem), stock);
        // The kept balances agree with the movements.
        const QJsonArray balances = runTask(m_client->rpc(QStringLiteral("item_stock_balances_v1"), QJsonObject{})).toArray();
        QCOMPARE(rowsWhere(balances, QStringLiteral("item_id"), kItem).first()[QStringLiteral("qty")].toDouble(), stock);
        // Each timed count's line holds the stock it saw at its time, and its move is what it changed.
        for (const QJsonValue& v : rows(QStringLiteral("stock_take_lines"))) {
            const QJsonObject line = v.toObject();
            // A count sent without its time is not worked out again, so its line need not agree
            // with writes that arrive later.
            if (line.value(QStringLiteral("counted_at")).isNull())
                continue;
            // If the line has no movement, the lookup gives an empty object whose quantity reads
            // as 0, so the sum below still holds for a count that changed nothing.
            const QJsonObject move = rowById(movementsOf(kItem), line.value(QStringLiteral("stock_movement_id")));
            const double moved = (move.value(QStringLiteral("direction")) == QStringLiteral("IN") ? 1 : -1)
                                 * move.value(QStringLiteral("qty")).toDouble();
            // For a count of 7 with a sale made known later this is 9 - 2 = 7. It holds exactly
            // because the quantities here are whole, as a movement is rounded and a line is not.
            QCOMPARE(line.value(QStringLiteral("system_qty")).toDouble() + moved, line.value(QStringLiteral("counted_qty")).toDouble());
        }
    }

    // A count and a sale cost the same whatever the size of the ledger: each line reads its own
    // item's movements and counts. The work is the database's own steps (instructions of its
    // engine, counted in hundreds), the same on a busy machine as on an idle one. A timed count of
    // 20 items and a sale of 5, in a shop of 200 items and again of 4,000, each item with 10
    // movements and an earlier timed count.
    void countAndSaleCostTheSameWhateverTheLedger()
    {
        // Builds a shop with the given number of items and returns the item rows, so the caller
        // can pick ids from them. Rows are inserted in bulk, past the functions being measured.
        const auto ledgerOf = [this](int items) {
            // A new backend for each size, so the second ledger does not contain the first.
            freshShop(true);
            QJsonArray itemRows, movementRows, takeRows, lineRows;
            const QString takeId = newUuid();
            takeRows.append(QJsonObject{{"id", takeId}, {"lines_counted", items}, {"lines_adjusted", 0}});
            for (int i = 0; i < items; ++i) {
                // The number is padded to 12 digits, which keeps the id in the form of a uuid:
                // item 7 ends in 000000000007.
                const QString id = QStringLiteral("33333333-3333-4333-8333-%1").arg(i, 12, 10, QLatin1Char('0'));
                itemRows.append(QJsonObject{{"id", id}, {"name_mm", QStringLiteral("Item %1").arg(i)}, {"sale_price", 100}});
                // The hours run from 08:00 to 17:00 on one day, with every third movement, from
                // the first on, an IN.
                for (int m = 0; m < 10; ++m)
                    movementRows.append(QJsonObject{{"item_id", id}, {"direction", m % 3 ? "OUT" : "IN"}, {"qty", m % 3 ? 1 : 5},
                                                    {"reason", m % 3 ? "SALE" : "PURCHASE"},
                                                    {"moved_at", QStringLiteral("2026-02-01T%1:00:00Z").arg(8 + m, 2, 10, QLatin1Char('0'))}});
                // Dated 20:00, after all of the item's movements. A sale dated earlier that day
                // therefore falls before this count, and the count has to be looked at again.
                lineRows.append(QJsonObject{{"stock_take_id", takeId}, {"item_id", id}, {"counted_qty", 5}, {"system_qty", 5},
                                            {"diff", 0}, {"counted_at", "2026-02-01T20:00:00Z"}});
            }
            m_backend->insertRows(m_shop, QStringLiteral("items"), itemRows);
            m_backend->insertRows(m_shop, QStringLiteral("stock_movements"), movementRows);
            m_backend->insertRows(m_shop, QStringLiteral("stock_takes"), takeRows);
            m_backend->insertRows(m_shop, QStringLiteral("stock_take_lines"), lineRows);
            return itemRows;
        };
        // The engine's steps, in hundreds, that one call takes.
        const auto stepsOf = [this](const QString& fn, const QJsonObject& args) {
            // The unit is one call of the handler, which SQLite makes about once per 100
            // instructions of its engine. That gives a measure of work without a clock.
            qint64 hundreds = 0;
            sqlite3_progress_handler(
                m_backend->store().db(), 100,
                [](void* counter) {
                    ++*static_cast<qint64*>(counter);
                    // Returning anything but 0 would interrupt the statement that is running.
                    return 0;
                },
                &hundreds);
            write(fn, args);
            // The handler holds the address of the local counter, so it has to be taken off before
            // that counter goes out of scope.
            sqlite3_progress_handler(m_backend->store().db(), 0, nullptr, nullptr);
            return hundreds;
        };
        const auto countAndSale = [&](const QJsonArray& items) {
            QJsonArray lines, saleLines;
            // The count takes items 0 to 19 and the sale 20 to 24, so the sale does not meet the
            // count just made and its cost stays its own.
            for (int i = 0; i < 20; ++i)
                lines.append(QJsonObject{{"item_id", items.at(i)[QStringLiteral("id")]}, {"counted_qty", 3}});
            for (int i = 20; i < 25; ++i)
                saleLines.append(QJsonObject{{"item_id", items.at(i)[QStringLiteral("id")]}, {"name", "Item"}, {"qty", 1},
                                             {"sale_price", 100}, {"line_total", 100}});
            // Dated a month after the ledger, so the count has all of an item's movements and its
            // earlier count behind it.
            const qint64 count = stepsOf(QStringLiteral("apply_stock_take_v1"),
                                         {{"p_stock_take_id", newUuid()}, {"p_lines", lines}, {"p_counted_at", "2026-03-01T08:00:00Z"}});
            // Dated 12:30, between the item's movements and before its count at 20:00. This makes
            // the sale take the dearer way, where a later count is affected, and not just add a
            // movement at the end.
            const qint64 sale = stepsOf(QStringLiteral("checkout_v1"),
                                        {{"p_payload", QJsonObject{{"payment_type", "CASH"}, {"lines", saleLines}, {"subtotal", 500},
                                                                   {"total", 500}, {"amount_paid", 0},
                                                                   {"created_at", "2026-02-01T12:30:00Z"}}}});
            return std::pair{count, sale};
        };
        // The order matters: building the larger shop replaces the smaller one, so the last check
        // of the test looks at the shop of 4,000.
        const auto [smallCount, smallSale] = countAndSale(ledgerOf(200));
        const auto [bigCount, bigSale] = countAndSale(ledgerOf(4000));
        // Twenty times the ledger; the same work within a margin for the deeper indexes.
        QVERIFY2(bigCount < 2 * smallCount, qPrintable(QStringLiteral("count: %1 vs %2").arg(bigCount).arg(smallCount)));
        // Reading the whole ledger would make the cost grow about twentyfold, far beyond the
        // factor of 2 allowed.
        QVERIFY2(bigSale < 2 * smallSale, qPrintable(QStringLiteral("sale: %1 vs %2").arg(bigSale).arg(smallSale)));
        // The count still did its work: 20 lines, each moved from 5 to 3.
        QCOMPARE(rowsWhere(rows(QStringLiteral("stock_take_lines")), QStringLiteral("counted_qty"), 3).size(), 20);
    }

    // ---- create_item_v2 and update_item_v1 ----

    void createItem_data()
    {
        QTest::addColumn<int>("opening");
        QTest::newRow("no opening stock") << 0;
        QTest::newRow("opening stock") << 5;
    }
    void createItem()
    {
        QFETCH(int, opening);
        // The caller chooses the item's id, and the answer has to give the same one back.
        const QString id = newUuid();
        const QJsonValue answer = write(
            QStringLiteral("create_item_v2"),
            {{"p_id", id}, {"p_name_mm", " Tea "}, {"p_brand", ""}, {"p_barcode", "4001"}, {"p_category", "Drinks"},
             {"p_sub_category", QJsonValue::Null}, {"p_purchase_price", 800}, {"p_sale_price", 1000}, {"p_alert_qty", 3},
             {"p_note", QJsonValue::Null}, {"p_supplier_id_text", "7"}, {"p_opening_qty", opening},
             {"p_created_at", "2026-03-03T09:00:00.000Z"}, {"p_model", QJsonValue::Null},
             {"p_custom_fields", QJsonObject{{"size", "L"}}}, {"p_wholesale_price", QJsonValue::Null},
             {"p_wholesale_percent", 10}, {"p_unit", "cup"}, {"p_expiry_date", "2027-01-31"}});
        QCOMPARE(answer[QStringLiteral("id")].toString(), id);
        const QJsonObject it = item(id);
        // The name was sent as " Tea ", so spaces around it are cut off.
        QCOMPARE(it.value(QStringLiteral("name_mm")).toString(), QStringLiteral("Tea"));
        // An empty brand is stored as null and not as empty text.
        QVERIFY(it.value(QStringLiteral("brand")).isNull());
        QCOMPARE(it.value(QStringLiteral("barcode")).toString(), QStringLiteral("4001"));
        QCOMPARE(it.value(QStringLiteral("category")).toString(), QStringLiteral("Drinks"));
        QCOMPARE(it.value(QStringLiteral("supplier_id")), QJsonValue(7));
        QCOMPARE(it.value(QStringLiteral("alert_qty")), QJsonValue(3));
        QCOMPARE(it.value(QStringLiteral("wholesale_percent")).toDouble(), 10.0);
        QCOMPARE(it.value(QStringLiteral("expiry_date")).toString(), QStringLiteral("2027-01-31"));
        QCOMPARE(it.value(QStringLiteral("custom_fields")).toObject(), (QJsonObject{{"size", "L"}}));
        QCOMPARE(it.value(QStringLiteral("is_deleted")), QJsonValue(false));
        QCOMPARE(it.value(QStringLiteral("is_active")), QJsonValue(true));
        QCOMPARE(it.value(QStringLiteral("created_at")).toString(), QStringLiteral("2026-03-03T09:00:00+00:00"));

        const QJsonArray moves = movementsOf(id);
        // An opening quantity of 0 writes no movement at all, rather than one of size 0.
        QCOMPARE(moves.size(), opening > 0 ? 1 : 0);
        if (opening > 0) {
            const QJsonObject m = moves.first().toObject();
            QCOMPARE(m.value(QStringLiteral("direction")).toString(), QStringLiteral("IN"));
            QCOMPARE(m.value(QStringLiteral("reason")).toString(), QStringLiteral("PURCHASE"));
            QCOMPARE(m.value(QStringLiteral("qty")).toDouble(), 5.0);
            QCOMPARE(m.value(QStringLiteral("cost_price")).toDouble(), 800.0);
            // For opening stock the unit price is the sale price, 1000, and only the cost is the
            // purchase price. A stock in differs: there both hold the price paid.
            QCOMPARE(m.value(QStringLiteral("unit_price")).toDouble(), 1000.0);
            // Valued at cost: 5 at 800.
            QCOMPARE(m.value(QStringLiteral("line_total")).toDouble(), 4000.0);
            QCOMPARE(m.value(QStringLiteral("note")).toString(), QStringLiteral("Opening stock"));
            // The stock begins at the moment the item does, so the time sent for the item is used
            // for the movement too.
            QCOMPARE(m.value(QStringLiteral("moved_at")), it.value(QStringLiteral("created_at")));
        }
    }

    void createItemRefusals()
    {
        // A second item with the same barcode: 23505, and the text says which column clashed.
        const BackendRefusal dup = refusal(QStringLiteral("create_item_v2"),
                                           {{"p_id", newUuid()}, {"p_name_mm", "Rice 2"}, {"p_barcode", " 885 "},
                                            {"p_category", "Food"}, {"p_opening_qty", 4}});
        // 23505 is PostgreSQL's code for a broken unique rule. The barcode was sent as " 885 ", so
        // it is trimmed before it is compared with the one stored.
        QCOMPARE(dup.code(), QStringLiteral("23505"));
        QVERIFY2(dup.message().contains(QStringLiteral("barcode")), qPrintable(dup.message()));
        QVERIFY2(dup.details().contains(QStringLiteral("885")), qPrintable(dup.details()));
        // Still the two items the shop began with.
        QCOMPARE(rows(QStringLiteral("items")).size(), 2);
        QCOMPARE(rows(QStringLiteral("stock_movements")).size(), 0);  // the opening movement went with it

        // A name of spaces counts as missing. P0001 is the code of an error raised by a function
        // itself, not by a rule of a table.
        QCOMPARE(refusal(QStringLiteral("create_item_v2"), {{"p_id", newUuid()}, {"p_name_mm", "  "}}).code(), QStringLiteral("P0001"));
        // The same code as for the barcode, here because the item's id is taken.
        QCOMPARE(refusal(QStringLiteral("create_item_v2"), {{"p_id", kItem}, {"p_name_mm", "Again"}}).code(), QStringLiteral("23505"));
        // Blank barcodes never clash.
        write(QStringLiteral("create_item_v2"), {{"p_id", newUuid()}, {"p_name_mm", "A"}, {"p_barcode", ""}});
        write(QStringLiteral("create_item_v2"), {{"p_id", newUuid()}, {"p_name_mm", "B"}, {"p_barcode", QJsonValue::Null}});
    }

    // This is kinder than stock_in_v2, which refuses such a supplier with SUPPLIER_NOT_FOUND.
    void createItemWithUnknownDeviceSupplier()
    {
        // The app sends the supplier of a new item unchanged, even one made on the device whose
        // creation the backend has not seen yet: the item is kept, without a supplier.
        const QString id = newUuid();
        write(QStringLiteral("create_item_v2"),
              {{"p_id", id}, {"p_name_mm", "Oil"}, {"p_supplier_id_text", QStringLiteral("local:") + newUuid()}});
        QVERIFY(item(id).value(QStringLiteral("supplier_id")).isNull());
    }

    void updateItem()
    {
        // The patch names only the columns to change, and the answer is the item after the change.
        const QJsonValue answer = write(QStringLiteral("update_item_v1"),
                                        {{"p_id", kItem}, {"p_patch", QJsonObject{{"sale_price", 1300}, {"pack_size", 12}}}});
        QCOMPARE(answer[QStringLiteral("sale_price")].toDouble(), 1300.0);
        QCOMPARE(item(kItem).value(QStringLiteral("pack_size")), QJsonValue(12));
        // Deleting an item is an ordinary edit of a flag. The row stays, which is why its name can
        // still be read below.
        write(QStringLiteral("update_item_v1"), {{"p_id", kItem}, {"p_patch", QJsonObject{{"is_deleted", true}}}});
        QCOMPARE(item(kItem).value(QStringLiteral("is_deleted")), QJsonValue(true));
        QCOMPARE(item(kItem).value(QStringLiteral("name_mm")).toString(), QStringLiteral("Rice"));

        // Stock on hand is not a column of an item, so the patch is refused with PGRST204, the
        // code PostgREST gives for an unknown column.
        QCOMPARE(refusal(QStringLiteral("update_item_v1"), {{"p_id", kOther}, {"p_patch", QJsonObject{{"current_qty", 4}}}}).code(),
                 QStringLiteral("PGRST204"));
        // The deleted item's barcode is free: an edit takes it and the deleted item gives it up.
        write(QStringLiteral("update_item_v1"), {{"p_id", kOther}, {"p_patch", QJsonObject{{"barcode", "885"}}}});
        QCOMPARE(item(kOther).value(QStringLiteral("barcode")).toString(), QStringLiteral("885"));
        // The barcode is taken from the deleted item in the same write, so no two rows hold it.
        QVERIFY(item(kItem).value(QStringLiteral("barcode")).isNull());
        // A live item's barcode stays its own.
        write(QStringLiteral("create_item_v2"), {{"p_id", newUuid()}, {"p_name_mm", "Tea"}, {"p_barcode", "886"}});
        QCOMPARE(refusal(QStringLiteral("update_item_v1"), {{"p_id", kOther}, {"p_patch", QJsonObject{{"barcode", "886"}}}}).code(),
                 QStringLiteral("23505"));
        // The refused edit left the item with the barcode it had before.
        QCOMPARE(item(kOther).value(QStringLiteral("barcode")).toString(), QStringLiteral("885"));
        QCOMPARE(why(QStringLiteral("update_item_v1"), {{"p_id", newUuid()}, {"p_patch", QJsonObject{{"note", "x"}}}}),
                 QStringLiteral("ITEM_NOT_FOUND"));
    }

    // ---- item_stock_balances_v1 ----

    void stockBalances()
    {
        // The adjustment takes 4 of the 10 away. That leaves 6 on hand and counts 4 as sold, since
        // sold adds up OUT movements whatever their reason.
        seedStock(kItem, 10);
        write(QStringLiteral("adjust_stock_v2"), {{"p_item_id_text", kItem}, {"p_diff", -4}});
        // Inserted straight into the table to get rows the functions would not write: a lower-case
        // direction counts as IN and an unknown one as nothing, so 6 - 2 leaves 4 with 2 sold.
        m_backend->insertRows(m_shop, QStringLiteral("stock_movements"),
                              QJsonArray{QJsonObject{{"item_id", kOther}, {"direction", "in"}, {"qty", 6}, {"reason", "PURCHASE"}},
                                         QJsonObject{{"item_id", kOther}, {"direction", "OUT"}, {"qty", 2}, {"reason", "SALE"}},
                                         QJsonObject{{"item_id", kOther}, {"direction", "SIDEWAYS"}, {"qty", 50}}});
        const QJsonValue all = runTask(m_client->rpc(QStringLiteral("item_stock_balances_v1")));
        // Compares the whole array, so the order of the items and the absence of further rows are
        // checked along with the sums.
        QCOMPARE(all.toArray(),
                 (QJsonArray{QJsonObject{{"item_id", kItem}, {"qty", 6}, {"sold_qty", 4}},
                             QJsonObject{{"item_id", kOther}, {"qty", 4}, {"sold_qty", 2}}}));

        // Read in pages as the app does: ordered by item id, with offset and limit.
        auto page = [&](int offset, int limit) {
            const BackendClient::Reply r = runTask(m_client->call(
                "POST", QStringLiteral("/rest/v1/rpc/item_stock_balances_v1"),
                {{"order", "item_id.desc"}, {"offset", QString::number(offset)}, {"limit", QString::number(limit)}}, "{}",
                {{"Content-Type", "application/json"}}));
            QStringList ids;
            for (const QJsonValue& v : QJsonDocument::fromJson(r.body).array())
                ids << v[QStringLiteral("item_id")].toString();
            return ids;
        };
        // Descending order puts kOther first, so the pages of one come in the reverse of the
        // answer above.
        QCOMPARE(page(0, 1), QStringList{kOther});
        QCOMPARE(page(1, 1), QStringList{kItem});
        // Both rows lie before offset 2, so the page is empty, which tells a reader that the end
        // is reached.
        QCOMPARE(page(2, 1), QStringList{});
    }

    // ---- restock list ----

    void restockList()
    {
        const QString a = newUuid(), b = newUuid(), c = newUuid();
        // Three rows in one call: a full one, one with little but a name, and one with a quantity.
        // They share the time that is given once for the call.
        write(QStringLiteral("add_restock_items_v1"),
              {{"p_rows", QJsonArray{QJsonObject{{"id", a}, {"item_id", kItem}, {"name", "Rice"}, {"qty", 20}, {"note", "big bags"},
                                                 {"category", "Food"}, {"supplier_id", "7"}},
                                     QJsonObject{{"id", b}, {"name", "Matches"}, {"note", QJsonValue::Null}},
                                     QJsonObject{{"id", c}, {"name", "Soap"}, {"qty", 2}}}},
               {"p_created_at", "2026-03-04T10:00:00.000Z"}});
        QJsonArray list = rows(QStringLiteral("restock_items"));
        QCOMPARE(list.size(), 3);
        const QJsonObject rice = rowById(list, a);
        QCOMPARE(rice.value(QStringLiteral("item_id")).toString(), kItem);
        // Sent as text, stored as the number of the supplier.
        QCOMPARE(rice.value(QStringLiteral("supplier_id")), QJsonValue(7));
        QCOMPARE(rice.value(QStringLiteral("qty")).toDouble(), 20.0);
        QCOMPARE(rice.value(QStringLiteral("is_done")), QJsonValue(false));
        QCOMPARE(rice.value(QStringLiteral("created_at")).toString(), QStringLiteral("2026-03-04T10:00:00+00:00"));
        const QJsonObject matches = rowById(list, b);
        // The row sent its note as null and left the other fields out. Both have to end as null,
        // so a quantity that was not given does not become 0.
        for (const char* key : {"item_id", "qty", "note", "category", "sub_category", "supplier_id", "done_at"})
            QVERIFY2(matches.value(QLatin1String(key)).isNull(), key);

        write(QStringLiteral("update_restock_item_v1"), {{"p_id", b}, {"p_patch", QJsonObject{{"qty", 5}, {"supplier_id", 7}}}});
        QCOMPARE(rowById(rows(QStringLiteral("restock_items")), b).value(QStringLiteral("qty")).toDouble(), 5.0);

        // Done with a time; undone clears the time even when one is sent.
        write(QStringLiteral("set_restock_done_v1"), {{"p_id", a}, {"p_is_done", true}, {"p_done_at", "2026-03-05T01:00:00.000Z"}});
        QCOMPARE(rowById(rows(QStringLiteral("restock_items")), a).value(QStringLiteral("done_at")).toString(),
                 QStringLiteral("2026-03-05T01:00:00+00:00"));
        // The row is marked done with a time just before, so this shows the time being removed and
        // not merely never set.
        write(QStringLiteral("set_restock_done_v1"), {{"p_id", a}, {"p_is_done", false}, {"p_done_at", "2026-03-05T01:00:00.000Z"}});
        QVERIFY(rowById(rows(QStringLiteral("restock_items")), a).value(QStringLiteral("done_at")).isNull());
        write(QStringLiteral("set_restock_done_v1"), {{"p_id", a}, {"p_is_done", true}, {"p_done_at", QJsonValue::Null}});
        write(QStringLiteral("set_restock_done_v1"), {{"p_id", c}, {"p_is_done", true}});
        // Marked done without any time, the row gets one from the backend.
        QVERIFY(!rowById(rows(QStringLiteral("restock_items")), c).value(QStringLiteral("done_at")).toString().isEmpty());

        QCOMPARE(write(QStringLiteral("delete_restock_item_v1"), {{"p_id", b}})[QStringLiteral("deleted")].toInt(), 1);
        // A row already gone (removed on another device) is nothing to do, not a failure.
        QCOMPARE(write(QStringLiteral("delete_restock_item_v1"), {{"p_id", b}})[QStringLiteral("deleted")].toInt(), 0);
        // An edit of a row that is gone answers null in place of the row and is not refused, so a
        // device can send it late without failing.
        QVERIFY(write(QStringLiteral("update_restock_item_v1"), {{"p_id", b}, {"p_patch", QJsonObject{{"qty", 1}}}}).isNull());

        // Rows a and c are done and b was deleted before, so two go and the list is empty.
        QCOMPARE(write(QStringLiteral("clear_restock_done_v1"), {})[QStringLiteral("deleted")].toInt(), 2);
        QCOMPARE(rows(QStringLiteral("restock_items")).size(), 0);
        QCOMPARE(write(QStringLiteral("clear_restock_done_v1"), {})[QStringLiteral("deleted")].toInt(), 0);

        QCOMPARE(refusal(QStringLiteral("add_restock_items_v1"), {{"p_rows", QJsonArray{QJsonObject{{"id", newUuid()}, {"name", " "}}}}}).code(),
                 QStringLiteral("P0001"));
        // The item named does not exist, and 23503 is PostgreSQL's code for a broken reference.
        // The id of c can be used again because its row was cleared above.
        QCOMPARE(refusal(QStringLiteral("add_restock_items_v1"), {{"p_rows", QJsonArray{QJsonObject{{"id", c}, {"name", "x"}, {"item_id", newUuid()}}}}}).code(),
                 QStringLiteral("23503"));
    }

    // ---- categories ----

    void categoryCreateAndNameClash()
    {
        const QString uuid = newUuid();
        const QJsonObject food = write(QStringLiteral("upsert_category_v1"),
                                       {{"p_name", " Snacks "}, {"p_client_uuid", uuid}, {"p_created_at", "2026-03-01T00:00:00.000Z"}})
                                     .toObject();
        // The backend gives the category a number of its own. The uuid sent with it is a second
        // way to name the row, used below with the local: prefix.
        QVERIFY(food.value(QStringLiteral("id")).isDouble());
        QCOMPARE(food.value(QStringLiteral("name")).toString(), QStringLiteral("Snacks"));
        QCOMPARE(food.value(QStringLiteral("is_active")), QJsonValue(true));

        // The same creation sent again under a new operation answers the same row.
        const QJsonObject again = write(QStringLiteral("upsert_category_v1"), {{"p_name", "Snacks"}, {"p_client_uuid", uuid}}).toObject();
        // The row is found by the uuid of its creation, so a repeated creation is not taken for a
        // clash with its own name.
        QCOMPARE(again.value(QStringLiteral("id")), food.value(QStringLiteral("id")));

        // The names differ only in letter case, which still counts as the same name. The new uuid
        // marks it as a different creation, so it is refused with 409, the HTTP status for a
        // conflict.
        const BackendRefusal taken = refusal(QStringLiteral("upsert_category_v1"), {{"p_name", "snacks"}, {"p_client_uuid", newUuid()}});
        QCOMPARE(taken.status(), 409);
        QVERIFY2(taken.message().contains(QStringLiteral("CATEGORY_NAME_TAKEN")), qPrintable(taken.message()));
        QCOMPARE(refusal(QStringLiteral("upsert_category_v1"), {{"p_name", "  "}}).code(), QStringLiteral("P0001"));
        // Neither the repeated creation nor the refused ones added a row.
        QCOMPARE(rows(QStringLiteral("categories")).size(), 1);

        // A sub-category under the category's device-made identifier, and the name clash within it.
        const QJsonObject chips = write(QStringLiteral("upsert_subcategory_v1"),
                                        {{"p_category_id_text", QStringLiteral("local:") + uuid}, {"p_name", "Chips"},
                                         {"p_client_uuid", newUuid()}})
                                      .toObject();
        // The device-made identifier was resolved to the number of the category, and that number
        // is what gets stored.
        QCOMPARE(chips.value(QStringLiteral("category_id")), food.value(QStringLiteral("id")));
        // The first sub-category of a category starts the order at 0.
        QCOMPARE(chips.value(QStringLiteral("sort_order")).toInt(), 0);
        const BackendRefusal subTaken = refusal(QStringLiteral("upsert_subcategory_v1"),
                                                {{"p_category_id_text", food.value(QStringLiteral("id"))}, {"p_name", "CHIPS"}});
        QVERIFY(subTaken.message().contains(QStringLiteral("CATEGORY_NAME_TAKEN")));
        // The same name under another category is fine.
        const QJsonObject drinks = write(QStringLiteral("upsert_category_v1"), {{"p_name", "Drinks"}}).toObject();
        // The reference is given here as the number in text form, the third accepted way after the
        // local: identifier and the plain number.
        write(QStringLiteral("upsert_subcategory_v1"), {{"p_category_id_text", keyText(drinks)}, {"p_name", "Chips"}});
        QCOMPARE(why(QStringLiteral("upsert_subcategory_v1"), {{"p_category_id_text", "999"}, {"p_name", "X"}}),
                 QStringLiteral("CATEGORY_NOT_FOUND"));
        // Unlike the supplier of a new item, an unknown parent is refused, as a sub-category
        // cannot be kept without its category.
        QCOMPARE(why(QStringLiteral("upsert_subcategory_v1"), {{"p_category_id_text", QStringLiteral("local:") + newUuid()}, {"p_name", "X"}}),
                 QStringLiteral("CATEGORY_NOT_FOUND"));
    }

    void categoryRenameCarriesIntoItems()
    {
        // Items hold the name of their category as text and not its number. That is why a rename
        // has to rewrite the items too.
        m_backend->insertRows(m_shop, QStringLiteral("categories"),
                              QJsonArray{QJsonObject{{"id", 1}, {"name", "Food"}, {"is_active", true}},
                                         QJsonObject{{"id", 2}, {"name", "Home"}, {"is_active", true}}});
        m_backend->insertRows(m_shop, QStringLiteral("subcategories"),
                              QJsonArray{QJsonObject{{"id", 5}, {"name", "Grain"}, {"category_id", 1}, {"is_active", true}}});
        const QString third = newUuid();
        m_backend->insertRows(m_shop, QStringLiteral("items"),
                              QJsonArray{QJsonObject{{"id", third}, {"name_mm", "Beans"}, {"category", "Food"}, {"sub_category", "Grain"}}});

        const QJsonValue answer = write(QStringLiteral("rename_category_v1"), {{"p_id_text", "1"}, {"p_name", "Groceries"}});
        // Rice and Beans are the two items under Food. Soap is under Home and must keep its text.
        QCOMPARE(answer[QStringLiteral("items_renamed")].toInt(), 2);
        QCOMPARE(item(kItem).value(QStringLiteral("category")).toString(), QStringLiteral("Groceries"));
        QCOMPARE(item(third).value(QStringLiteral("category")).toString(), QStringLiteral("Groceries"));
        QCOMPARE(item(kOther).value(QStringLiteral("category")).toString(), QStringLiteral("Home"));

        // The id is passed as a number although the argument is meant for text, and both are
        // taken.
        write(QStringLiteral("rename_subcategory_v1"), {{"p_id_text", 5}, {"p_name", "Rice & grain"}});
        QCOMPARE(item(kItem).value(QStringLiteral("sub_category")).toString(), QStringLiteral("Rice & grain"));
        QCOMPARE(rowById(rows(QStringLiteral("subcategories")), 5).value(QStringLiteral("name")).toString(), QStringLiteral("Rice & grain"));

        // Renaming onto another active name is refused; a change of letter case only is not.
        QVERIFY(refusal(QStringLiteral("rename_category_v1"), {{"p_id_text", "1"}, {"p_name", "home"}})
                    .message()
                    .contains(QStringLiteral("CATEGORY_NAME_TAKEN")));
        write(QStringLiteral("rename_category_v1"), {{"p_id_text", "1"}, {"p_name", "GROCERIES"}});
        // The change of case reaches the items as well, so their text stays the same as the
        // category's name.
        QCOMPARE(item(kItem).value(QStringLiteral("category")).toString(), QStringLiteral("GROCERIES"));
        QCOMPARE(why(QStringLiteral("rename_category_v1"), {{"p_id_text", "42"}, {"p_name", "X"}}), QStringLiteral("CATEGORY_NOT_FOUND"));
        QCOMPARE(refusal(QStringLiteral("rename_subcategory_v1"), {{"p_id_text", "5"}, {"p_name", ""}}).code(), QStringLiteral("P0001"));
    }

    void categoryDeleteInUse()
    {
        // The stored name is in lower case on purpose, while the item from freshShop() says
        // "Food".
        m_backend->insertRows(m_shop, QStringLiteral("categories"),
                              QJsonArray{QJsonObject{{"id", 1}, {"name", "food"}, {"is_active", true}},
                                         QJsonObject{{"id", 3}, {"name", "Toys"}, {"is_active", true}}});
        m_backend->insertRows(m_shop, QStringLiteral("subcategories"),
                              QJsonArray{QJsonObject{{"id", 5}, {"name", "Grain"}, {"category_id", 1}, {"is_active", true}},
                                         QJsonObject{{"id", 6}, {"name", "Balls"}, {"category_id", 3}, {"is_active", true}},
                                         QJsonObject{{"id", 7}, {"name", "Dolls"}, {"category_id", 3}, {"is_active", true}}});
        // Items name "Food" (another letter case): the category is still in use and is kept.
        QJsonValue answer = write(QStringLiteral("delete_category_v1"), {{"p_id_text", "1"}});
        // One item, Rice, still names it. The call is not refused: it answers how many items stand
        // in the way and leaves the category alone.
        QCOMPARE(answer[QStringLiteral("in_use")].toInt(), 1);
        QCOMPARE(rowById(rows(QStringLiteral("categories")), 1).value(QStringLiteral("is_active")), QJsonValue(true));
        answer = write(QStringLiteral("delete_subcategory_v1"), {{"p_id_text", "5"}});
        QCOMPARE(answer[QStringLiteral("in_use")].toInt(), 1);

        // Unused: deactivated with its sub-categories.
        answer = write(QStringLiteral("delete_category_v1"), {{"p_id_text", "3"}});
        QCOMPARE(answer[QStringLiteral("in_use")].toInt(), 0);
        const QJsonArray subs = rows(QStringLiteral("subcategories"));
        // Deleting only switches the row off. It stays in the table, which is what lets a later
        // creation bring it back.
        QCOMPARE(rowById(rows(QStringLiteral("categories")), 3).value(QStringLiteral("is_active")), QJsonValue(false));
        QCOMPARE(rowById(subs, 6).value(QStringLiteral("is_active")), QJsonValue(false));
        QCOMPARE(rowById(subs, 7).value(QStringLiteral("is_active")), QJsonValue(false));
        // Grain belongs to the other category and must not be switched off along with Balls and
        // Dolls.
        QCOMPARE(rowById(subs, 5).value(QStringLiteral("is_active")), QJsonValue(true));

        // A deleted item no longer holds its category.
        write(QStringLiteral("update_item_v1"), {{"p_id", kItem}, {"p_patch", QJsonObject{{"is_deleted", true}}}});
        // Rice was the only item in Grain, so once it is deleted the sub-category counts as unused
        // and can go.
        QCOMPARE(write(QStringLiteral("delete_subcategory_v1"), {{"p_id_text", "5"}})[QStringLiteral("in_use")].toInt(), 0);
        QCOMPARE(rowById(rows(QStringLiteral("subcategories")), 5).value(QStringLiteral("is_active")), QJsonValue(false));

        // Creating under the name of a deactivated category brings that row back.
        const QJsonObject toys = write(QStringLiteral("upsert_category_v1"), {{"p_name", "toys"}, {"p_client_uuid", newUuid()}}).toObject();
        // The old row is found by its name whatever the letter case and keeps its number, so
        // sub-categories that refer to 3 still point at it.
        QCOMPARE(toys.value(QStringLiteral("id")), QJsonValue(3));
        QCOMPARE(toys.value(QStringLiteral("is_active")), QJsonValue(true));
        QCOMPARE(rows(QStringLiteral("categories")).size(), 2);
    }

    void reorderSubcategories()
    {
        m_backend->insertRows(m_shop, QStringLiteral("categories"), QJsonArray{QJsonObject{{"id", 1}, {"name", "Food"}}});
        QJsonArray subs;
        // The starting order equals the ids, 11 to 14, so each value has to change to reach 0 to 3
        // and none can be right by chance.
        for (int id : {11, 12, 13, 14})
            subs.append(QJsonObject{{"id", id}, {"name", QStringLiteral("S%1").arg(id)}, {"category_id", 1}, {"sort_order", id}});
        m_backend->insertRows(m_shop, QStringLiteral("subcategories"), subs);
        // The place in the list becomes the sort order, counted from 0: 13 gets 0, 11 gets 1. Ids
        // may be text or numbers, even mixed in one list.
        const QJsonValue answer = write(QStringLiteral("reorder_subcategories_v1"), {{"p_ids", QJsonArray{"13", 11, "14", "12"}}});
        QCOMPARE(answer[QStringLiteral("updated")].toInt(), 4);
        const QJsonArray after = rows(QStringLiteral("subcategories"));
        QCOMPARE(rowById(after, 13).value(QStringLiteral("sort_order")).toInt(), 0);
        QCOMPARE(rowById(after, 11).value(QStringLiteral("sort_order")).toInt(), 1);
        QCOMPARE(rowById(after, 14).value(QStringLiteral("sort_order")).toInt(), 2);
        QCOMPARE(rowById(after, 12).value(QStringLiteral("sort_order")).toInt(), 3);
    }

    void rebuildFromItems()
    {
        // One category is active but spelt differently from the items, and the other is switched
        // off although an item uses it.
        m_backend->insertRows(m_shop, QStringLiteral("categories"),
                              QJsonArray{QJsonObject{{"id", 1}, {"name", "FOOD"}, {"is_active", true}},
                                         QJsonObject{{"id", 2}, {"name", "Home"}, {"is_active", false}}});
        // Oats repeats Food and Grain with other case and spaces, Toy brings a new category, and
        // the deleted item must bring none.
        m_backend->insertRows(m_shop, QStringLiteral("items"),
                              QJsonArray{QJsonObject{{"id", newUuid()}, {"name_mm", "Oats"}, {"category", " food "}, {"sub_category", "grain"}},
                                         QJsonObject{{"id", newUuid()}, {"name_mm", "Toy"}, {"category", "Toys"}},
                                         QJsonObject{{"id", newUuid()}, {"name_mm", "Gone"}, {"category", "Gone"}, {"is_deleted", true}}});
        QJsonValue answer = write(QStringLiteral("rebuild_categories_from_items_v1"), {});
        // Home brought back, Toys made; Grain under FOOD made (once for two spellings).
        QCOMPARE(answer, QJsonValue(QJsonObject{{"categories", 2}, {"subcategories", 1}}));
        const QJsonArray cats = rows(QStringLiteral("categories"));
        // Toys is the one new row. A fourth would mean that a spelling or the deleted item had
        // made its own.
        QCOMPARE(cats.size(), 3);
        QCOMPARE(rowById(cats, 2).value(QStringLiteral("is_active")), QJsonValue(true));
        const QJsonArray subs = rows(QStringLiteral("subcategories"));
        QCOMPARE(subs.size(), 1);
        // Grain hangs under the existing FOOD, so the items' spelling of the category was matched
        // without regard to case.
        QCOMPARE(subs.first()[QStringLiteral("category_id")], QJsonValue(1));
        // A second run finds all it needs and changes nothing, so rebuilding can be repeated
        // without piling up rows.
        answer = write(QStringLiteral("rebuild_categories_from_items_v1"), {});
        QCOMPARE(answer, QJsonValue(QJsonObject{{"categories", 0}, {"subcategories", 0}}));
    }
};

TOLVANE_TEST_MAIN(TstDevStockWrites)
#include "tst_dev_stock_writes.moc"
