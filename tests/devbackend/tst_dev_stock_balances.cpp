// The stand-in's kept stock balances: item_stock_balances_v1, read in pages as the app reads it,
// answers what a fresh sum over the shop's movements gives after every kind of write, and never
// shows another shop's stock.
#include "dev_backend.h"
#include "dev_stock_balances.h"
#include "dev_store.h"
#include "platform/backend/backend_client.h"
#include "support/test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QUuid>

#include <memory>

namespace {

// Lower-case hex text without braces. Ids in this one form sort the same way as QString values and
// as QMap keys, so lists sorted here can be compared with the backend's item order.
QString balancesTestUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The balances summed afresh from the movement rows: per item with "IN"/"OUT" movements (in any
// case), on hand and sold, ordered by item id.
QJsonArray freshBalances(const QJsonArray& movements)
{
    // The map's key order is what makes the result ordered by item id. A pair holds on hand first
    // and sold second.
    QMap<QString, QPair<double, double>> byItem;
    for (const QJsonValue& v : movements) {
        const QString item = v[QStringLiteral("item_id")].toString();
        const QString direction = v[QStringLiteral("direction")].toString().toLower();
        // A null item id reads as empty text, so rows without an item drop out here together with
        // rows whose direction is neither in nor out.
        if (item.isEmpty() || (direction != u"in" && direction != u"out"))
            continue;
        const double qty = v[QStringLiteral("qty")].toDouble();
        // The first movement of an item creates its pair at 0 and 0. An item whose movements
        // cancel out therefore still has an entry with quantity 0, while an item with no movements
        // has none.
        auto& sums = byItem[item];
        // For example, IN 5 followed by OUT 2 leaves 3 on hand and 2 sold.
        sums.first += direction == u"in" ? qty : -qty;
        // Sold sums the OUT movements whatever their reason, so an adjustment downwards counts as
        // well as a sale.
        if (direction == u"out")
            sums.second += qty;
    }
    QJsonArray out;
    for (auto it = byItem.cbegin(); it != byItem.cend(); ++it)
        out.append(QJsonObject{{"item_id", it.key()}, {"qty", it.value().first}, {"sold_qty", it.value().second}});
    return out;
}

struct BalancesShop {
    QString id;
    // Kept sorted so that an index here is also the item's place in an answer ordered by item id.
    QStringList items;  // sorted
    std::unique_ptr<BackendClient> client;
};

}  // namespace

// Compares two readings of the same stock: paged() asks the function through the client, fresh()
// sums the movement rows. Two shops live on one backend, so a write in one can be checked against
// the answer of the other.
class TstDevStockBalances : public QObject {
    Q_OBJECT

    std::unique_ptr<DevBackend> m_backend;
    BalancesShop m_a;
    BalancesShop m_b;

    // Creates the user, then the shop that belongs to it, then a client signed in as that user,
    // and last the items. The backend must already be started, since the client is built from its
    // address and key.
    void openShop(BalancesShop& shop, const QString& email, int items)
    {
        const QString user = m_backend->createUser(email, QStringLiteral("secret-pw-1"));
        shop.id = m_backend->createShop(email, user);
        shop.client = std::make_unique<BackendClient>(m_backend->url(), m_backend->key());
        shop.client->setAccessToken(m_backend->accessTokenFor(user));
        shop.items.clear();
        QJsonArray rows;
        for (int i = 0; i < items; ++i) {
            shop.items << balancesTestUuid();
            rows.append(QJsonObject{{"id", shop.items.last()}, {"name_mm", QStringLiteral("Item %1").arg(i)},
                                    {"purchase_price", 100}, {"sale_price", 150}});
        }
        // Sorted only after the rows are built, so the number in an item's name follows creation
        // order and says nothing about its place in this list.
        std::sort(shop.items.begin(), shop.items.end());
        m_backend->insertRows(shop.id, QStringLiteral("items"), rows);
    }

    // Gives each item three movements by going round the item list three times. The number of
    // items must not be a multiple of 3: with 7 or 5 items each one gets two INs and one OUT, but
    // with 6 an item would meet the same direction in all three rounds.
    void seedMovements(const BalancesShop& shop)
    {
        QJsonArray moves;
        for (int i = 0; i < shop.items.size() * 3; ++i) {
            // Of three movements in a row the third is the OUT. In the shop of 7, item 1 gets rows
            // 1, 8 and 15: IN 2, OUT 9 and IN 7, which leaves 0 on hand and 9 sold.
            const bool in = i % 3 != 2;
            moves.append(QJsonObject{{"item_id", shop.items.at(i % shop.items.size())},
                                     {"direction", in ? "IN" : "OUT"},
                                     {"reason", in ? "PURCHASE" : "SALE"},
                                     {"qty", 1 + i % 9},
                                     {"payment_type", "CASH"},
                                     {"is_reversed", false}});
        }
        m_backend->insertRows(shop.id, QStringLiteral("stock_movements"), moves);
    }

    QJsonArray movements(const BalancesShop& shop) { return m_backend->rows(QStringLiteral("stock_movements"), shop.id); }
    QJsonArray fresh(const BalancesShop& shop) { return freshBalances(movements(shop)); }

    // The order and the window travel as query parameters while the function's own arguments, none
    // here, are the JSON body. The raw reply is returned so that callers can look at the status as
    // well as the rows.
    BackendClient::Reply balancesPage(const BalancesShop& shop, qint64 offset, qint64 limit, const QString& order = QStringLiteral("item_id.asc"))
    {
        return runTask(shop.client->call("POST", QStringLiteral("/rest/v1/rpc/item_stock_balances_v1"),
                                         {{"order", order}, {"offset", QString::number(offset)}, {"limit", QString::number(limit)}},
                                         "{}", {{"Content-Type", "application/json"}}));
    }

    // Every balance, read as the app reads it: pages of pageSize in item order until a short page.
    QJsonArray paged(const BalancesShop& shop, int pageSize = 2)
    {
        QJsonArray all;
        // A page shorter than pageSize is what ends the loop. pageSize must be at least 1, as no
        // page is shorter than 0, and must not exceed the backend's row cap, or a page cut by the
        // cap would be taken for the last one.
        for (qint64 offset = 0;; offset += pageSize) {
            const BackendClient::Reply r = balancesPage(shop, offset, pageSize);
            // A failed page gives up the rows read so far. The empty result then differs from the
            // fresh sum of a seeded shop, and the warning tells why.
            if (r.status != 200) {
                qWarning("balances page answered %d: %s", r.status, r.body.constData());
                return {};
            }
            const QJsonArray page = QJsonDocument::fromJson(r.body).array();
            for (const QJsonValue& v : page)
                all.append(v);
            if (page.size() < pageSize)
                return all;
        }
    }

    // With offline set, a new operation id goes into this function's own copy of the arguments, so
    // two calls with equal arguments count as two operations. The reversal and return functions
    // are called with it off.
    QJsonValue rpc(const BalancesShop& shop, const QString& fn, QJsonObject args, bool offline = true)
    {
        if (offline)
            args.insert(QStringLiteral("p_client_op_id"), balancesTestUuid());
        return runTask(shop.client->rpc(fn, args));
    }

    // Passes over movements that were reversed and those that reverse another, so the row found
    // can still be reversed or returned. The direction is compared with its letter case. An empty
    // object means there was no match.
    QJsonObject firstMovement(const BalancesShop& shop, const QString& direction, const QString& reason)
    {
        for (const QJsonValue& v : movements(shop)) {
            if (v[QStringLiteral("direction")] == direction && v[QStringLiteral("reason")] == reason
                && v[QStringLiteral("reversed_of")].toString().isEmpty() && !v[QStringLiteral("is_reversed")].toBool())
                return v.toObject();
        }
        return {};
    }

    int restStatus(const BalancesShop& shop, const QByteArray& method, const QString& id, const QJsonObject& body)
    {
        BackendClient::Params params;
        // The filter is written as column=eq.value. An insert passes no id and so sends no filter.
        if (!id.isEmpty())
            params << qMakePair(QStringLiteral("id"), QStringLiteral("eq.") + id);
        // An empty object sends no body at all, which is what the delete calls rely on.
        const QByteArray text = body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
        return runTask(shop.client->call(method, QStringLiteral("/rest/v1/stock_movements"), params, text,
                                         {{"Content-Type", "application/json"}}))
            .status;
    }

    // One write of the kind named, in the shop given.
    void writeOfKind(const QString& kind, const BalancesShop& shop)
    {
        // The second item rather than the first, because init() leaves the first with a single
        // movement that the delete kind needs.
        const QString item = shop.items.at(1);
        if (kind == u"sale") {
            rpc(shop, QStringLiteral("checkout_v1"),
                {{"p_payload", QJsonObject{{"payment_type", "CASH"}, {"total", 450}, {"amount_paid", 450},
                                           {"lines", QJsonArray{QJsonObject{{"item_id", item}, {"qty", 3}, {"sale_price", 150},
                                                                            {"line_total", 450}}}}}}});
        } else if (kind == u"stock in") {
            rpc(shop, QStringLiteral("stock_in_v2"), {{"p_item_id_text", item}, {"p_qty", 12}, {"p_price", 90}});
        } else if (kind == u"adjustment") {
            // The target has to differ from the stock, because an adjustment to the same quantity
            // writes no movement. In the first shop this item holds 0, so 2 are moved in.
            rpc(shop, QStringLiteral("adjust_stock_v2"), {{"p_item_id_text", item}, {"p_target_qty", 2}});
        } else if (kind == u"stock take") {
            // One line goes up and one down to nothing. In the first shop the item at index 2
            // holds 6 (OUT 3, IN 1, IN 8), so counting 0 takes 6 out.
            rpc(shop, QStringLiteral("apply_stock_take_v1"),
                {{"p_stock_take_id", balancesTestUuid()},
                 {"p_lines", QJsonArray{QJsonObject{{"item_id", item}, {"counted_qty", 40}},
                                        QJsonObject{{"item_id", shop.items.at(2)}, {"counted_qty", 0}}}}});
        } else if (kind == u"new item with opening stock") {
            // This adds a row to the answer instead of changing one. The first shop then has 8
            // balances, so reading by twos ends on an empty page after four full ones.
            rpc(shop, QStringLiteral("create_item_v2"), {{"p_name_mm", "Fresh"}, {"p_opening_qty", 7}, {"p_purchase_price", 10}});
        } else if (kind == u"reversal of a sale") {
            const QJsonObject sale = firstMovement(shop, QStringLiteral("OUT"), QStringLiteral("SALE"));
            // A failed check leaves only this helper, not the test that called it, which is why
            // the caller asks whether the test has already failed.
            QVERIFY(!sale.isEmpty());
            rpc(shop, QStringLiteral("reverse_movement_v1"), {{"p_movement_id", sale.value(QStringLiteral("id"))}}, false);
        } else if (kind == u"reversal of a stock in") {
            rpc(shop, QStringLiteral("stock_in_v2"), {{"p_item_id_text", item}, {"p_qty", 5}, {"p_price", 90}});
            QString id;
            // The quantity alone would not pick out the new movement, since seeding also writes
            // rows of 5. Seeded rows are given no cost price, so the cost of 90 settles it.
            for (const QJsonValue& v : movements(shop))
                if (v[QStringLiteral("qty")].toDouble() == 5 && v[QStringLiteral("cost_price")].toDouble() == 90)
                    id = v[QStringLiteral("id")].toString();
            QVERIFY(!id.isEmpty());
            rpc(shop, QStringLiteral("reverse_movement_v1"), {{"p_movement_id", id}}, false);
        } else if (kind == u"return") {
            const QJsonObject sale = firstMovement(shop, QStringLiteral("OUT"), QStringLiteral("SALE"));
            QVERIFY(!sale.isEmpty());
            rpc(shop, QStringLiteral("process_return_v1"),
                {{"p_sale_movement_id", sale.value(QStringLiteral("id"))}, {"p_qty", 1}, {"p_refund_amount", 0}, {"p_note", ""}},
                false);
        } else if (kind == u"REST insert") {
            // The lower-case direction and the fraction are deliberate test values: the kept sum
            // has to take "in" as IN and must not round 4.5.
            QCOMPARE(restStatus(shop, "POST", {}, {{"id", balancesTestUuid()}, {"item_id", item}, {"direction", "in"},
                                                    {"reason", "PURCHASE"}, {"qty", 4.5}}),
                     201);
        } else if (kind == u"REST update") {
            const QJsonObject sale = firstMovement(shop, QStringLiteral("OUT"), QStringLiteral("SALE"));
            // One change moves the row to another item, turns it round and alters its quantity.
            // The old item has to lose the OUT it had, and the item at index 3 has to gain an IN
            // of 8.
            QCOMPARE(restStatus(shop, "PATCH", sale.value(QStringLiteral("id")).toString(),
                                {{"qty", 8}, {"direction", "IN"}, {"item_id", shop.items.at(3)}}),
                     204);
        } else if (kind == u"REST delete of an item's last movement") {
            const QString lone = shop.items.first();
            for (const QJsonValue& v : movements(shop))
                if (v[QStringLiteral("item_id")] == lone)
                    QCOMPARE(restStatus(shop, "DELETE", v[QStringLiteral("id")].toString(), {}), 204);
            // Without movements the item has to leave the answer altogether, not stay with
            // quantity 0.
            QVERIFY(fresh(shop).first()[QStringLiteral("item_id")] != lone);
        } else if (kind == u"refused sale") {
            // The second line names no item: the whole sale is taken back, its first line too.
            QVERIFY_THROWS_EXCEPTION(BackendRefusal,
                                     rpc(shop, QStringLiteral("checkout_v1"),
                                         {{"p_payload", QJsonObject{{"payment_type", "CASH"},
                                                                    {"lines", QJsonArray{QJsonObject{{"item_id", item}, {"qty", 3}},
                                                                                         QJsonObject{{"item_id", balancesTestUuid()},
                                                                                                     {"qty", 1}}}}}}}));
        } else {
            // A kind misspelt in the data table fails here instead of passing as a write that was
            // never made.
            QFAIL(qPrintable(QStringLiteral("no write of the kind ") + kind));
        }
    }

private slots:
    // Qt runs this before each test function and before each data row, so no row sees the writes
    // of another.
    void init()
    {
        // Emptying the shops destroys their clients before the backend they were connected to is
        // replaced.
        m_a = {};
        m_b = {};
        m_backend = std::make_unique<DevBackend>(DevBackend::Options{});
        QVERIFY2(m_backend->start(), qPrintable(m_backend->errorText()));
        // Both counts are odd, so the last page of two is a short one, and neither is a multiple
        // of 3, as seedMovements() needs.
        openShop(m_a, QStringLiteral("a@example.com"), 7);
        openShop(m_b, QStringLiteral("b@example.com"), 5);
        seedMovements(m_a);
        seedMovements(m_b);
        // Each shop's first item has one movement only, which the delete row takes away.
        for (BalancesShop* shop : {&m_a, &m_b}) {
            for (const QJsonValue& v : movements(*shop)) {
                // Deleted straight in the database, past the REST layer. The balances have to
                // follow even so, because triggers on the table keep them.
                if (v[QStringLiteral("item_id")] == shop->items.first())
                    m_backend->store().exec(QStringLiteral("DELETE FROM \"t_stock_movements\" WHERE pk = ?"), {v[QStringLiteral("id")].toString()});
            }
            m_backend->insertRows(shop->id, QStringLiteral("stock_movements"),
                                  QJsonArray{QJsonObject{{"item_id", shop->items.first()}, {"direction", "IN"}, {"qty", 2}}});
        }
        // Rows that are no stock move count for nothing.
        m_backend->insertRows(m_a.id, QStringLiteral("stock_movements"),
                              QJsonArray{QJsonObject{{"item_id", m_a.items.at(4)}, {"direction", "SIDEWAYS"}, {"qty", 50}},
                                         QJsonObject{{"item_id", QJsonValue::Null}, {"direction", "IN"}, {"qty", 50}}});
    }

    void balancesFollowEveryWrite_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("otherShop");
        // The same text serves as the row's name and as the kind that writeOfKind() looks up, so
        // the two lists must match letter for letter.
        for (const char* kind : {"sale", "stock in", "adjustment", "stock take", "new item with opening stock", "reversal of a sale",
                                 "reversal of a stock in", "return", "REST insert", "REST update",
                                 "REST delete of an item's last movement", "refused sale"})
            QTest::newRow(kind) << QString::fromLatin1(kind) << false;
        QTest::newRow("another shop's sale") << QStringLiteral("sale") << true;
        QTest::newRow("another shop's REST insert") << QStringLiteral("REST insert") << true;
        QTest::newRow("another shop's stock take") << QStringLiteral("stock take") << true;
    }
    void balancesFollowEveryWrite()
    {
        QFETCH(QString, kind);
        QFETCH(bool, otherShop);
        const QJsonArray before = paged(m_a);
        // Checked before the write as well, so that a difference found later comes from the write
        // and not from the seeding.
        QCOMPARE(before, fresh(m_a));
        QCOMPARE(paged(m_b), fresh(m_b));

        writeOfKind(kind, otherShop ? m_b : m_a);
        // Checks inside writeOfKind() return only from that function. Without this test the
        // comparisons below would run on a write that failed.
        if (QTest::currentTestFailed())
            return;

        const QJsonArray after = paged(m_a);
        QCOMPARE(after, fresh(m_a));
        QCOMPARE(paged(m_b), fresh(m_b));
        // The whole answer in one call (no window) agrees with the pages.
        QCOMPARE(runTask(m_a.client->rpc(QStringLiteral("item_stock_balances_v1"))).toArray(), after);
        // A refused sale and a write in the other shop must leave this answer as it was. Any other
        // kind must change it, which catches a write that was answered but did nothing.
        if (otherShop || kind == u"refused sale")
            QCOMPARE(after, before);
        else
            QVERIFY(after != before);
        // One shop's answer names none of the other shop's items.
        for (const QJsonValue& v : after)
            QVERIFY(!m_b.items.contains(v[QStringLiteral("item_id")].toString()));
    }

    // The window: item order, offset and limit as asked, cut at the row cap; another order still
    // gets the whole answer sorted.
    void pagesInItemOrder()
    {
        const QJsonArray all = fresh(m_a);
        // All seven items are present. The movement with an unknown direction and the one without
        // an item add no row of their own.
        QCOMPARE(all.size(), 7);
        QStringList ids;
        for (const QJsonValue& v : all)
            ids << v[QStringLiteral("item_id")].toString();
        QCOMPARE(ids, m_a.items);

        auto idsOf = [](const BackendClient::Reply& r) {
            QStringList out;
            for (const QJsonValue& v : QJsonDocument::fromJson(r.body).array())
                out << v[QStringLiteral("item_id")].toString();
            return out;
        };
        // Seven rows read by threes: places 0 to 2, 3 to 5, and 6 alone.
        QCOMPARE(idsOf(balancesPage(m_a, 0, 3)), ids.mid(0, 3));
        QCOMPARE(idsOf(balancesPage(m_a, 3, 3)), ids.mid(3, 3));
        QCOMPARE(idsOf(balancesPage(m_a, 6, 3)), ids.mid(6));
        // An offset equal to the number of rows lies just past the end and answers an empty page.
        QCOMPARE(idsOf(balancesPage(m_a, 7, 3)), QStringList{});
        // A limit of 0 means no rows, not an absent limit.
        QCOMPARE(idsOf(balancesPage(m_a, 2, 0)), QStringList{});
        // A column without a direction sorts ascending.
        QCOMPARE(idsOf(balancesPage(m_a, 2, 3, QStringLiteral("item_id"))), ids.mid(2, 3));
        QStringList reversed = ids;
        std::reverse(reversed.begin(), reversed.end());
        // The rows are sorted before the window is cut. Of seven in descending order, places 1 and
        // 2 are those at 5 and 4 in ascending order. Cutting first would answer two others.
        QCOMPARE(idsOf(balancesPage(m_a, 1, 2, QStringLiteral("item_id.desc"))), reversed.mid(1, 2));

        // A backend with a row cap of 4 cuts a longer page there.
        DevBackend::Options capped;
        // The cap is an option given when a backend is made, so this needs a second backend beside
        // the one from init().
        capped.maxRows = 4;
        DevBackend small(capped);
        QVERIFY2(small.start(), qPrintable(small.errorText()));
        const QString user = small.createUser(QStringLiteral("c@example.com"), QStringLiteral("secret-pw-1"));
        const QString shop = small.createShop(QStringLiteral("C"), user);
        QJsonArray moves;
        QStringList smallIds;
        for (int i = 0; i < 6; ++i) {
            smallIds << balancesTestUuid();
            moves.append(QJsonObject{{"item_id", smallIds.last()}, {"direction", "IN"}, {"qty", i + 1}});
        }
        small.insertRows(shop, QStringLiteral("items"), [&] {
            QJsonArray items;
            for (const QString& id : smallIds)
                items.append(QJsonObject{{"id", id}, {"name_mm", id}});
            return items;
        }());
        small.insertRows(shop, QStringLiteral("stock_movements"), moves);
        // The ids were made in random order while the answer comes in item order, so they are
        // sorted before being compared.
        std::sort(smallIds.begin(), smallIds.end());
        BalancesShop c;
        c.id = shop;
        c.client = std::make_unique<BackendClient>(small.url(), small.key());
        c.client->setAccessToken(small.accessTokenFor(user));
        // Ten rows are asked for from offset 1. Five remain, the cap allows four, so places 1 to 4
        // come back.
        QCOMPARE(idsOf(balancesPage(c, 1, 10)), smallIds.mid(1, 4));
    }

    // A database whose movements were written before the balances were kept gets them summed
    // once when it is opened, and the triggers keep them from then on.
    void balancesMadeForAnOlderDatabase()
    {
        // Taken before anything is dropped, so the rebuilt balances are compared with a sum made
        // beforehand.
        const QJsonArray expected = fresh(m_a);
        DevStore& store = m_backend->store();
        // An update has two triggers, one for the row as it was and one for the row as it becomes.
        // All four go along with the table, which leaves the movements with nothing kept beside
        // them.
        for (const char* trigger : {"insert", "delete", "update_old", "update_new"})
            store.exec(QStringLiteral("DROP TRIGGER _stock_balances_%1").arg(QLatin1String(trigger)));
        store.exec(QStringLiteral("DROP TABLE _stock_balances"));
        // Called directly on the open store in place of closing and reopening the database.
        DevStockBalances::prepare(store);
        QCOMPARE(paged(m_a), expected);
        QCOMPARE(paged(m_b), fresh(m_b));
        // A write after the rebuild shows that the triggers were put back too. Rebuilding the
        // table alone would pass the two checks above and fail the next one.
        writeOfKind(QStringLiteral("stock in"), m_a);
        QCOMPARE(paged(m_a), fresh(m_a));
        // Opened again with the table in place, nothing is summed twice.
        DevStockBalances::prepare(store);
        QCOMPARE(paged(m_a), fresh(m_a));
    }
};

TOLVANE_TEST_MAIN(TstDevStockBalances)
#include "tst_dev_stock_balances.moc"
