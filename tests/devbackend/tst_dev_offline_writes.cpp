// The stand-in backend's functions behind the offline writes: the rows each writes, its refusals,
// and the answers the app reads (the created id, the drawer's expected cash). Called over a real
// socket through the app's backend client.

#include "support/test_support.h"

#include "dev_backend.h"
#include "ground/failures.h"
#include "platform/backend/backend_client.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QScopeGuard>
#include <QUuid>

#include <functional>
#include <memory>

namespace {

// Pads n to twelve decimal digits at the end of a fixed prefix, so itemId(1) ends in 000000000001.
// The items startBackend inserts and the lines the tests sell both get their ids here, so they
// meet by number; 99 names an item that was not inserted.
QString itemId(int n)
{
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

// A fresh UUID without braces. It serves as the operation id of a write, as the client's own id of
// a new party, and in some tests as a tag that no earlier row can carry.
QString newOp()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// One line of a checkout payload. lineTotal is passed in and not worked out from qty and price, so
// a test can send figures that contradict each other, such as -50 pieces at 100 with a line total
// of 5,000.
QJsonObject line(int item, double qty, double price, double lineTotal)
{
    return QJsonObject{{"item_id", itemId(item)}, {"name", QStringLiteral("Item %1").arg(item)}, {"qty", qty},
                       {"sale_price", price},     {"line_total", lineTotal}};
}

}  // namespace

// Runs the offline writes against an in-process DevBackend: the calls go through client as the
// shop's owner, and the effects are read back from the backend's tables, not from the answers
// alone. startBackend sets up the four members together and call() gives a write its operation id.
// One backend is shared by successive tests, so rows pile up: tests compare counts taken before
// and after, look rows up by id, and place their shifts on separate dates. Tests needing the
// migrated functions start another backend and put the published one back when they end.
class TestDevOfflineWrites : public QObject {
    Q_OBJECT

private:
    // Declared before client so that it is destroyed after it: members go in reverse order, and
    // the client ends while its server still exists.
    std::unique_ptr<DevBackend> backend;
    // Built from the backend's url, key and the owner's token, so it must be rebuilt whenever the
    // backend is.
    std::unique_ptr<BackendClient> client;
    // The shop that rows() reads. It changes with each startBackend, so an id kept from before a
    // restart does not belong to the new backend.
    QString shopId;
    // The signed-in user, and so the sender of the writes; writeRecordsItsMaker expects this id
    // where the named maker is not accepted.
    QString ownerId;

    // The default operation id is evaluated anew at each call, so two plain calls are two
    // operations. A test that means to repeat one must pass the same opId itself. A refusal comes
    // out as a BackendRefusal exception.
    QJsonValue call(const QString& fn, QJsonObject args, const QString& opId = newOp())
    {
        // args is a by-value copy, so the caller's object stays without the operation id and can
        // be sent again under another.
        args.insert(QStringLiteral("p_client_op_id"), opId);
        return runTask(client->rpc(fn, args));
    }

    // The refusal's message, or "" when the call went through.
    QString refusal(const QString& fn, const QJsonObject& args)
    {
        // Catches the backend's refusal and nothing else: another kind of failure leaves the
        // helper as an exception and is not mistaken for a refusal.
        try {
            call(fn, args);
        } catch (const BackendRefusal& e) {
            return e.message();
        }
        // An empty message does not start with a non-empty marker, so the startsWith checks fail
        // when a call that should be refused goes through.
        return {};
    }

    // Reads the tables in the backend directly, without a request, so a check sees what was stored
    // whatever the answer said.
    QJsonArray rows(const QString& table) { return backend->rows(table, shopId); }

    // Compares JSON values, so the type counts as well as the content: a numeric id 5 does not
    // match the text "5". Pass ids as the backend answered them, not in the text form some
    // parameters take.
    QJsonObject rowById(const QString& table, const QJsonValue& id)
    {
        for (const QJsonValue& v : rows(table)) {
            if (v.toObject().value(QStringLiteral("id")) == id)
                return v.toObject();
        }
        return {};
    }

    // Creates a customer and, for a debt above 0, books the debt as an ADD entry, since a new
    // party starts at 0. Everything is dated 2026-03-01, before the shifts of the later tests, so
    // it stays out of their figures.
    QJsonObject newCustomer(double debt)
    {
        const QJsonObject c = call(QStringLiteral("create_customer_v1"),
                                   QJsonObject{{"p_name", "Daw Hla"}, {"p_phone", "09"}, {"p_address", "Yangon"},
                                               {"p_customer_type", "RETAIL"}, {"p_client_uuid", newOp()},
                                               {"p_created_at", "2026-03-01T08:00:00.000Z"}})
                                  .toObject();
        // An amount of 0 would not make a valid entry, so a customer without debt gets none.
        if (debt > 0)
            call(QStringLiteral("record_customer_credit_txn_v2"),
                 QJsonObject{{"p_customer_id_text", QString::number(c.value(QStringLiteral("id")).toInteger())},
                             {"p_amount", debt}, {"p_kind", "ADD"}, {"p_note", "opening"},
                             {"p_paid_at", "2026-03-01T08:00:00.000Z"}, {"p_tender", QJsonValue::Null},
                             {"p_stock_movement_id", QJsonValue::Null}});
        // Read again from the table because the creation's answer predates the ADD entry and would
        // still show a debt of 0.
        return rowById(QStringLiteral("customers"), c.value(QStringLiteral("id")));
    }

    // The base checkout payload: no discount, so subtotal equals total, and no tender. Tests that
    // need another tender or receipt number insert the key afterwards, which replaces the value
    // here. customer is a JSON value so that a sale can carry null, a numeric id or an id as text.
    QJsonObject sale(const QString& paymentType, const QJsonValue& customer, double total, double paid,
                     const QJsonArray& lines, const QString& at = QStringLiteral("2026-03-01T09:00:00.000Z"))
    {
        return QJsonObject{{"receipt_no", "R-1"},  {"payment_type", paymentType}, {"tender", QJsonValue::Null},
                           {"tender_ref", QJsonValue::Null}, {"due_date", QJsonValue::Null}, {"customer_id", customer},
                           {"customer_name", "Daw Hla"}, {"subtotal", total}, {"discount", 0}, {"total", total},
                           {"amount_paid", paid}, {"created_at", at}, {"lines", lines}};
    }

    // Closes any shift still open (at the start of the tests' dates), then opens a shift at 08:00
    // of date ("2026-05-01T") with the float; answers its id.
    QString openShiftAlone(const QString& date, double openingFloat)
    {
        // The backend refuses a second open shift, and shiftOpenAndClose leaves one open on
        // 2026-04-02. Closing it at the end of April keeps it clear of the May, June and August
        // days used by the callers. rows() answers a copy, so closing inside the loop does not
        // disturb the iteration.
        for (const QJsonValue& v : rows(QStringLiteral("shift_sessions")))
            if (v.toObject().value(QStringLiteral("closed_at")).isNull())
                call(QStringLiteral("close_shift_v1"), QJsonObject{{"p_shift_id", v.toObject().value(QStringLiteral("id"))},
                                                                  {"p_counted_cash", 0}, {"p_closed_at", "2026-04-30T00:00:00.000Z"}});
        // The caller chooses the shift's id; the row in shift_sessions carries it, which is how
        // tests find the shift later.
        const QString shift = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // date already ends in "T", so appending the time makes a complete ISO timestamp.
        call(QStringLiteral("open_shift_v1"), QJsonObject{{"p_shift_id", shift}, {"p_opening_float", openingFloat},
                                                          {"p_opened_at", date + QStringLiteral("08:00:00.000Z")}});
        return shift;
    }

    // A new backend with one shop, its owner signed in and three items. migratedWrites: the
    // functions as a migrated backend has them (the write's shop and maker).
    void startBackend(bool migratedWrites)
    {
        // The old client points at the old backend's url, so it goes first, and the new one is
        // built only after the new backend has started and can answer its url and key.
        client.reset();
        DevBackend::Options options;
        options.migratedWrites = migratedWrites;
        backend = std::make_unique<DevBackend>(options);
        QVERIFY2(backend->start(), qPrintable(backend->errorText()));
        // The user comes before the shop because createShop takes its owner's id.
        const QString user = backend->createUser(QStringLiteral("owner@example.com"), QStringLiteral("secret-pass-1"));
        shopId = backend->createShop(QStringLiteral("Corner Shop"), user);
        ownerId = user;
        // Item n costs 40n and sells at 100n: item 1 is 40 and 100, item 2 is 80 and 200, item 3
        // is 120 and 300. The cost and profit expected of a sale rest on these prices.
        QJsonArray items;
        for (int n = 1; n <= 3; ++n)
            items.append(QJsonObject{{"id", itemId(n)}, {"name_mm", QStringLiteral("Item %1").arg(n)},
                                     {"purchase_price", 40 * n}, {"sale_price", 100 * n}});
        backend->insertRows(shopId, QStringLiteral("items"), items);
        client = std::make_unique<BackendClient>(backend->url(), backend->key());
        // From here the client acts as the owner; without the token its requests would not carry
        // the user whose shop is written to.
        client->setAccessToken(backend->accessTokenFor(user));
    }

private slots:
    // Qt Test runs this once before the first test, not before each one, so the published backend
    // and its rows carry over from test to test.
    void initTestCase() { startBackend(false); }

    // Sends one cash sale twice under one operation id and then checks the rows it left: one OUT
    // movement per line and a single receipt, with the tender taken from the payload.
    void cashCheckoutWritesMovementsAndReceiptOnce()
    {
        // Counted first because the backend is shared; only the growth says something about this
        // sale.
        const int movementsBefore = rows(QStringLiteral("stock_movements")).size();
        // Two pieces at 100 and one at 300 make the total of 500. The payload's amount_paid is 0,
        // which matters for the receipt checked below.
        QJsonObject payload = sale(QStringLiteral("CASH"), QJsonValue::Null, 500, 0,
                                   QJsonArray{line(1, 2, 100, 200), line(3, 1, 300, 300)});
        payload.insert(QStringLiteral("tender"), QStringLiteral("KBZPAY"));
        payload.insert(QStringLiteral("tender_ref"), QStringLiteral("T-77"));
        // Kept in a variable so that the second call repeats the operation instead of starting a
        // new one.
        const QString op = newOp();
        const QJsonObject answer = call(QStringLiteral("checkout_v1"), QJsonObject{{"p_payload", payload}}, op).toObject();
        // The same op id again answers the first answer and writes nothing more.
        QCOMPARE(call(QStringLiteral("checkout_v1"), QJsonObject{{"p_payload", payload}}, op).toObject(), answer);
        // Two lines give two movements. A replay that ran again would make it four.
        QCOMPARE(rows(QStringLiteral("stock_movements")).size(), movementsBefore + 2);

        // The ids come back in the order of the payload's lines, so ids[0] belongs to item 1 and
        // can be checked against the first line.
        const QJsonArray ids = answer.value(QStringLiteral("movement_ids")).toArray();
        QCOMPARE(ids.size(), 2);
        const QJsonObject first = rowById(QStringLiteral("stock_movements"), ids[0]);
        QCOMPARE(first.value(QStringLiteral("item_id")).toString(), itemId(1));
        QCOMPARE(first.value(QStringLiteral("direction")).toString(), QStringLiteral("OUT"));
        QCOMPARE(first.value(QStringLiteral("reason")).toString(), QStringLiteral("SALE"));
        QCOMPARE(first.value(QStringLiteral("qty")).toDouble(), 2.0);
        // The payload carries no cost: 40 is the item's purchase price, looked up by the backend.
        QCOMPARE(first.value(QStringLiteral("cost_price")).toDouble(), 40.0);
        // 2 pieces at 100 bring 200, less 2 at a cost of 40, which is 80: a profit of 120.
        QCOMPARE(first.value(QStringLiteral("profit_amount")).toDouble(), 120.0);
        QCOMPARE(first.value(QStringLiteral("tender")).toString(), QStringLiteral("KBZPAY"));
        // The default of true makes a row without the field fail here, where toBool() alone would
        // read it as false and pass.
        QCOMPARE(first.value(QStringLiteral("is_reversed")).toBool(true), false);
        QVERIFY(first.value(QStringLiteral("customer_id")).isNull());

        const QJsonObject receipt = rowById(QStringLiteral("sales_receipts"), answer.value(QStringLiteral("receipt_id")));
        QCOMPARE(receipt.value(QStringLiteral("receipt_no")).toString(), QStringLiteral("R-1"));
        QCOMPARE(receipt.value(QStringLiteral("total")).toDouble(), 500.0);
        // A cash sale's receipt has null here although the payload said 0, so a reader of the
        // receipt can tell it from a credit sale with nothing paid.
        QVERIFY(receipt.value(QStringLiteral("amount_paid")).isNull());
        QCOMPARE(receipt.value(QStringLiteral("lines")).toArray().size(), 2);
        // The stored lines are not a plain copy of the payload's: what was sent as sale_price is
        // read back as price.
        QCOMPARE(receipt.value(QStringLiteral("lines")).toArray()[1].toObject().value(QStringLiteral("price")).toDouble(), 300.0);
    }

    // A credit sale raises the customer's debt by its unpaid part, and the part paid at the
    // counter becomes one PAY entry per line, in proportion to the line totals.
    void creditCheckoutRaisesDebtAndSpreadsThePaidPart()
    {
        const QJsonObject customer = newCustomer(50);
        // Text, while the customer's row holds a number: the checkout has to accept either form.
        const QString customerKey = QString::number(customer.value(QStringLiteral("id")).toInteger());
        // The customer id arrives as text once a device-made id was replaced in a queued payload.
        const QJsonObject answer =
            call(QStringLiteral("checkout_v1"),
                 QJsonObject{{"p_payload", sale(QStringLiteral("CREDIT"), customerKey, 1000, 300,
                                                QJsonArray{line(1, 1, 100, 100), line(2, 1, 200, 200),
                                                           line(3, 1, 700, 700)})}})
                .toObject();
        // The opening 50, plus the sale's 1,000, less the 300 paid: 750.
        QCOMPARE(rowById(QStringLiteral("customers"), customer.value(QStringLiteral("id"))).value(QStringLiteral("debt")).toDouble(),
                 750.0);
        const QJsonArray ids = answer.value(QStringLiteral("movement_ids")).toArray();
        QList<double> shares;
        // The table also holds the customer's "opening" entry and, from other tests, other
        // customers' payments. The note and the customer id together pick out this sale's shares.
        for (const QJsonValue& v : rows(QStringLiteral("credit_payments"))) {
            const QJsonObject r = v.toObject();
            if (r.value(QStringLiteral("note")).toString() != u"Paid at time of sale"
                || r.value(QStringLiteral("customer_id")) != customer.value(QStringLiteral("id")))
                continue;
            QCOMPARE(r.value(QStringLiteral("kind")).toString(), QStringLiteral("PAY"));
            // shares.size() is the number of shares found so far, so the first row is matched with
            // the first movement, the second with the second. The check relies on the entries
            // lying in line order.
            QCOMPARE(r.value(QStringLiteral("stock_movement_id")), ids[shares.size()]);
            shares << r.value(QStringLiteral("amount")).toDouble();
        }
        // 300 of 1,000 was paid, so each line takes three tenths of its total: 100 gives 30, 200
        // gives 60 and 700 gives 210, which add up to 300 again.
        QCOMPARE(shares, (QList<double>{30, 60, 210}));
        const QJsonObject receipt = rowById(QStringLiteral("sales_receipts"), answer.value(QStringLiteral("receipt_id")));
        // The payload carried the id as text; the receipt must hold the same number as the
        // customer's row, since the comparison is by type too.
        QCOMPARE(receipt.value(QStringLiteral("customer_id")), customer.value(QStringLiteral("id")));
        QCOMPARE(receipt.value(QStringLiteral("amount_paid")).toDouble(), 300.0);
    }

    // Feeds checkoutRefusals: each row is a payload with the marker its refusal must start with.
    // The rows call sale() and line(), which build JSON and send nothing.
    void checkoutRefusals_data()
    {
        QTest::addColumn<QJsonObject>("payload");
        QTest::addColumn<QString>("marker");
        const QJsonArray one{line(1, 1, 100, 100)};
        // The good line stands first on purpose: a checkout that wrote line by line without
        // undoing would leave item 1's movement behind.
        QTest::newRow("unknown item") << sale(QStringLiteral("CASH"), QJsonValue::Null, 100, 0,
                                              QJsonArray{line(1, 1, 100, 100), line(99, 1, 100, 100)})
                                      << QStringLiteral("ITEM_NOT_FOUND");
        // An id a device made up and that was not replaced by the backend's own before sending. It
        // must be refused as unknown.
        QTest::newRow("device-made customer")
            << sale(QStringLiteral("CREDIT"), QStringLiteral("local:2b7c"), 100, 0, one) << QStringLiteral("CUSTOMER_NOT_FOUND");
        QTest::newRow("unknown customer") << sale(QStringLiteral("CREDIT"), 987654, 100, 0, one)
                                          << QStringLiteral("CUSTOMER_NOT_FOUND");
        // An empty list of lines is refused outright; it does not become a receipt of 0.
        QTest::newRow("no lines") << sale(QStringLiteral("CASH"), QJsonValue::Null, 0, 0, {}) << QStringLiteral("EMPTY_SALE");
    }

    // Sends the payload, expects the marker at the start of the message, and compares the row
    // counts of both tables a checkout writes.
    void checkoutRefusals()
    {
        QFETCH(QJsonObject, payload);
        QFETCH(QString, marker);
        // Taken right before the call, since earlier rows and tests have already filled these
        // tables.
        const int movements = rows(QStringLiteral("stock_movements")).size();
        const int receipts = rows(QStringLiteral("sales_receipts")).size();
        QVERIFY2(refusal(QStringLiteral("checkout_v1"), QJsonObject{{"p_payload", payload}}).startsWith(marker),
                 qPrintable(marker));
        // A refused sale leaves nothing behind, not even the lines before the bad one.
        QCOMPARE(rows(QStringLiteral("stock_movements")).size(), movements);
        QCOMPARE(rows(QStringLiteral("sales_receipts")).size(), receipts);
    }

    // true runs the test on customers, false on suppliers. Both sides must keep the same debt
    // rules although their functions, parameters and tables have different names.
    void creditEntries_data()
    {
        QTest::addColumn<bool>("customer");
        QTest::newRow("customer") << true;
        QTest::newRow("supplier") << false;
    }

    // Walks one party's debt through its rules: it starts at 0, ADD raises it, PAY lowers it, a
    // refused entry leaves it alone, and paying exactly what is owed brings it back to 0.
    void creditEntries()
    {
        QFETCH(bool, customer);
        const QString party = customer ? QStringLiteral("customers") : QStringLiteral("suppliers");
        const QString creditTable = customer ? QStringLiteral("credit_payments") : QStringLiteral("supplier_credit_payments");
        const QString fn = customer ? QStringLiteral("record_customer_credit_txn_v2") : QStringLiteral("record_supplier_credit_txn_v3");
        const QString idParam = customer ? QStringLiteral("p_customer_id_text") : QStringLiteral("p_supplier_id_text");
        QJsonObject newParty{{"p_name", "Party"}, {"p_phone", "09"}, {"p_client_uuid", newOp()},
                             {"p_created_at", "2026-03-01T08:00:00.000Z"}};
        // The creation parameters differ between the two: a customer has an address, a supplier a
        // note. A call naming a parameter its function does not take would find no function.
        newParty.insert(customer ? QStringLiteral("p_address") : QStringLiteral("p_note"), QStringLiteral("n"));
        const QJsonObject created =
            call(customer ? QStringLiteral("create_customer_v1") : QStringLiteral("create_supplier_v1"), newParty).toObject();
        const QJsonValue id = created.value(QStringLiteral("id"));
        // The answered id must be a JSON number, as the entries below turn it to text with
        // toInteger(), which gives 0 for a value that is not a number.
        QVERIFY(id.isDouble());
        QCOMPARE(created.value(QStringLiteral("debt")).toDouble(), 0.0);
        // Builds the arguments of one entry for whichever party is under test, so the checks below
        // differ only in kind and amount.
        auto entry = [&](const char* kind, double amount) {
            QJsonObject args{{idParam, QString::number(id.toInteger())}, {"p_amount", amount}, {"p_kind", kind},
                             {"p_note", "n"}, {"p_paid_at", "2026-03-02T10:00:00.000Z"}, {"p_tender", QJsonValue::Null}};
            // Sent with the customer's entry and left out of the supplier's, whose function is
            // called here without it.
            if (customer)
                args.insert(QStringLiteral("p_stock_movement_id"), QJsonValue::Null);
            return args;
        };
        const QJsonObject added = call(fn, entry("ADD", 12000)).toObject();
        QCOMPARE(added.value(QStringLiteral("debt")).toDouble(), 12000.0);
        // 12,000 less 5,000 leaves 7,000, the debt that the refusals below are measured against.
        QCOMPARE(call(fn, entry("PAY", 5000)).toObject().value(QStringLiteral("debt")).toDouble(), 7000.0);
        // Counted after the two accepted entries, so the refused ones must add nothing to it.
        const int entries = rows(creditTable).size();
        // Half a unit more than the 7,000 owed is already too much; a payment may not turn the
        // debt negative.
        QVERIFY(refusal(fn, entry("PAY", 7000.5)).startsWith(QStringLiteral("DEBT_EXCEEDED")));
        QVERIFY(refusal(fn, entry("PAY", 0)).startsWith(QStringLiteral("INVALID_AMOUNT")));
        // entry() makes a fresh object, so replacing its party id here leaves the other calls
        // alone. The amount of 1 is valid, which leaves the id as the reason for the refusal.
        QJsonObject unknown = entry("ADD", 1);
        unknown.insert(idParam, QStringLiteral("local:5f2a"));
        // contains and not startsWith, because the word before _NOT_FOUND depends on the party.
        QVERIFY(refusal(fn, unknown).contains(QStringLiteral("_NOT_FOUND")));
        QCOMPARE(rows(creditTable).size(), entries);
        QCOMPARE(rowById(party, id).value(QStringLiteral("debt")).toDouble(), 7000.0);

        // The bound is inclusive: a payment equal to the debt is accepted. The id in the answer is
        // the entry's, not the party's, so it is looked up in the credit table.
        const QJsonObject paid = rowById(creditTable, call(fn, entry("PAY", 7000)).toObject().value(QStringLiteral("id")));
        QCOMPARE(paid.value(QStringLiteral("kind")).toString(), QStringLiteral("PAY"));
        QCOMPARE(paid.value(QStringLiteral("amount")).toDouble(), 7000.0);
        // Customers' entries have a type column beside kind; suppliers' do not.
        QCOMPARE(paid.contains(QStringLiteral("type")), customer);
        QCOMPARE(rowById(party, id).value(QStringLiteral("debt")).toDouble(), 0.0);
    }

    // Updates a customer once by numeric id and once by the id as text, since a queued call may
    // carry either. Deleting is an update too: the row stays and is_deleted turns true.
    void partyUpdates()
    {
        const QJsonObject c = newCustomer(0);
        const QJsonValue id = c.value(QStringLiteral("id"));
        call(QStringLiteral("update_customer_v1"), QJsonObject{{"p_id", id}, {"p_patch", QJsonObject{{"name", "Daw Hla Hla"}}}});
        QCOMPARE(rowById(QStringLiteral("customers"), id).value(QStringLiteral("name")).toString(), QStringLiteral("Daw Hla Hla"));
        call(QStringLiteral("update_customer_v1"),
             QJsonObject{{"p_id", QString::number(id.toInteger())}, {"p_patch", QJsonObject{{"is_deleted", true}}}});
        QCOMPARE(rowById(QStringLiteral("customers"), id).value(QStringLiteral("is_deleted")).toBool(), true);
        // An id that is still the device's own matches no supplier, and the update is refused
        // instead of silently changing nothing.
        QVERIFY(refusal(QStringLiteral("update_supplier_v1"),
                        QJsonObject{{"p_id", QStringLiteral("local:77")}, {"p_patch", QJsonObject{{"name", "x"}}}})
                    .startsWith(QStringLiteral("SUPPLIER_NOT_FOUND")));
    }

    // Numbers no shop writes: each call is refused in the backend's error shape and leaves the
    // customer's debt (1,000), the stock movements, receipts, expenses and stock takes as they were.
    void impossibleNumbersAreRefused_data()
    {
        // The rows are built before the test function runs, so the customer does not exist yet.
        // The text "$customer" holds the place, and impossibleNumbersAreRefused replaces it.
        QTest::addColumn<QString>("function");
        QTest::addColumn<QJsonObject>("args");  // "$customer" stands for the customer's id
        QTest::addColumn<QString>("start");     // of the refusal's message
        // Needs this because sale() is a member. The mark sits at p_payload.customer_id, inside
        // nested objects, where the test's fill can reach it.
        const auto checkout = [this](const char* type, double total, double paid, const QJsonArray& lines) {
            return QJsonObject{{"p_payload", sale(QLatin1String(type), QStringLiteral("$customer"), total, paid, lines)}};
        };
        const auto credit = [](const char* kind, double amount) {
            return QJsonObject{{"p_customer_id_text", "$customer"}, {"p_amount", amount}, {"p_kind", kind}, {"p_note", ""},
                               {"p_paid_at", "2026-03-02T10:00:00.000Z"}, {"p_tender", QJsonValue::Null},
                               {"p_stock_movement_id", QJsonValue::Null}};
        };
        // Takes a JSON value so that whole numbers and doubles go in as they are. The stock take
        // gets a new id per row, so no refusal can come from a repeated id.
        const auto stockTake = [](const QJsonValue& counted) {
            return QJsonObject{{"p_stock_take_id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                               {"p_lines", QJsonArray{QJsonObject{{"item_id", itemId(1)}, {"counted_qty", counted}}}}};
        };
        const QString sell = QStringLiteral("checkout_v1");
        // The line total and the sale's total are a plausible positive 5,000, so the negative
        // quantity alone has to trigger the refusal.
        QTest::newRow("sale of -50 pieces") << sell << checkout("CASH", 5000, 0, {line(1, -50, 100, 5000)})
                                            << QStringLiteral("INVALID_QTY");
        QTest::newRow("sale of 0 pieces") << sell << checkout("CASH", 0, 0, {line(1, 0, 100, 0)}) << QStringLiteral("INVALID_QTY");
        // 5 pieces at 100 are consistent with the total of 500; the 600 paid is what exceeds it.
        QTest::newRow("paid above the total") << sell << checkout("CREDIT", 500, 600, {line(1, 5, 100, 500)})
                                              << QStringLiteral("INVALID_AMOUNT");
        QTest::newRow("total over 10^15") << sell << checkout("CREDIT", 2e15, 0, {line(1, 1, 2e15, 2e15)})
                                          << QStringLiteral("INVALID_AMOUNT");
        // 9007199254740993 is odd and above 2^53, so a double cannot hold it and would round it to
        // a neighbour. Passing it as qint64 keeps the exact digits in the JSON. The nested payload
        // has to be taken out, changed and put back, because value() answers a copy.
        QJsonObject inexact = checkout("CASH", 100, 0, {line(1, 1, 100, 100)});
        QJsonObject payload = inexact.value(QStringLiteral("p_payload")).toObject();
        payload.insert(QStringLiteral("subtotal"), qint64(9007199254740993));
        inexact.insert(QStringLiteral("p_payload"), payload);
        QTest::newRow("2^53 + 1") << sell << inexact << QStringLiteral("value out of range");
        const QString fn = QStringLiteral("record_customer_credit_txn_v2");
        // A number far past the exact range is refused as out of range, before the limit on
        // amounts has its say; that is a different message from the next row's.
        QTest::newRow("debt entry of 1e308") << fn << credit("ADD", 1e308) << QStringLiteral("value out of range");
        // The customer already owes 1,000, so the entry would bring the debt to 10^15 + 1,000. It
        // is the resulting sum that is too large.
        QTest::newRow("debt past 10^15") << fn << credit("ADD", 1e15) << QStringLiteral("INVALID_AMOUNT");
        QTest::newRow("payment above the debt") << fn << credit("PAY", 1000.5) << QStringLiteral("DEBT_EXCEEDED");
        QTest::newRow("expense of 5 * 10^15") << QStringLiteral("insert_expense_v2")
                                              << QJsonObject{{"p_title", "Tea"}, {"p_amount", 5e15}} << QStringLiteral("INVALID_AMOUNT");
        // The same huge number as text gives INVALID_AMOUNT here, not the out-of-range message
        // that the numeric debt entry gets.
        QTest::newRow("expense of 1e308 as text") << QStringLiteral("insert_expense_v2")
                                                  << QJsonObject{{"p_title", "Tea"}, {"p_amount", "1e308"}} << QStringLiteral("INVALID_AMOUNT");
        QTest::newRow("stock counted at -5") << QStringLiteral("apply_stock_take_v1") << stockTake(-5) << QStringLiteral("INVALID_QTY");
        // Three bad counts, three refusals: -5 is an invalid quantity, 1e20 is out of range, and
        // 2e15 can be represented but lies over the limit on amounts.
        QTest::newRow("stock counted at 1e20") << QStringLiteral("apply_stock_take_v1") << stockTake(1e20)
                                               << QStringLiteral("value out of range");
        QTest::newRow("stock counted at 2 * 10^15") << QStringLiteral("apply_stock_take_v1") << stockTake(2e15)
                                                    << QStringLiteral("INVALID_AMOUNT");
        // Neither figure is too large alone: 2,000,000 pieces at 10^9 cost 2 * 10^15 together, so
        // the limit must also hold for the product.
        QTest::newRow("opening stock costing 2 * 10^15")
            << QStringLiteral("create_item_v2")
            << QJsonObject{{"p_name_mm", "Gold bar"}, {"p_purchase_price", 1e9}, {"p_sale_price", 1500}, {"p_opening_qty", 2000000}}
            << QStringLiteral("INVALID_AMOUNT");
    }
    // Creates a customer owing 1,000, puts the id into the row's arguments, sends the call and
    // checks the shape of the refusal. The row counts and the debt then show that nothing was
    // written.
    void impossibleNumbersAreRefused()
    {
        QFETCH(QString, function);
        QFETCH(QJsonObject, args);
        QFETCH(QString, start);
        // The debt of 1,000 is what makes the payment of 1,000.5 exceed it and the entry of 10^15
        // pass the limit.
        const QJsonObject customer = newCustomer(1000);
        const QString key = QString::number(customer.value(QStringLiteral("id")).toInteger());
        // Put the customer in wherever the table left its mark.
        const std::function<QJsonValue(const QJsonValue&)> fill = [&](const QJsonValue& v) -> QJsonValue {
            // checkout_v1 gets the numeric id, the credit function the same id as text, as its
            // parameter expects.
            if (v.isString() && v.toString() == u"$customer")
                return function == u"checkout_v1" ? QJsonValue(customer.value(QStringLiteral("id"))) : QJsonValue(key);
            // Works through nested objects by calling itself, which is why fill is a std::function
            // with a name it can use. Arrays come back unchanged, so the mark must not be placed
            // inside one.
            if (v.isObject()) {
                QJsonObject o = v.toObject();
                for (auto it = o.begin(); it != o.end(); ++it)
                    it.value() = fill(it.value());
                return o;
            }
            return v;
        };
        // The order matters only in that before[i] belongs to tables[i].
        const QStringList tables{QStringLiteral("stock_movements"), QStringLiteral("sales_receipts"), QStringLiteral("expenses"),
                                 QStringLiteral("stock_takes"), QStringLiteral("credit_payments")};
        // Counted after newCustomer, whose opening debt is itself a row in credit_payments.
        QList<qsizetype> before;
        for (const QString& t : tables)
            before << rows(t).size();
        // Stays empty if the call goes through, and then the startsWith check below fails, since
        // each row's expected start has text.
        QString message;
        try {
            call(function, fill(args).toObject());
        } catch (const BackendRefusal& e) {
            QCOMPARE(e.status(), 400);
            // P0001 is PostgreSQL's code for an error raised by a function, 22003 its code for a
            // numeric value out of range. The two families of messages in the table map onto them.
            QVERIFY(e.code() == u"P0001" || e.code() == u"22003");
            message = e.message();
        }
        QVERIFY2(message.startsWith(start), qPrintable(message));
        for (qsizetype i = 0; i < tables.size(); ++i)
            QCOMPARE(rows(tables[i]).size(), before[i]);
        QCOMPARE(rowById(QStringLiteral("customers"), customer.value(QStringLiteral("id"))).value(QStringLiteral("debt")).toDouble(),
                 1000.0);
    }

    // A party's update changes what the forms edit; the debt in its patch is dropped.
    void partyUpdateLeavesTheDebt_data()
    {
        // The same pair as in creditEntries: true for a customer, false for a supplier.
        QTest::addColumn<bool>("customer");
        QTest::newRow("customer") << true;
        QTest::newRow("supplier") << false;
    }
    // Gives a new party a debt of 700, then sends a patch with a new name, a new phone and a debt
    // of 0. The call must succeed and apply the first two.
    void partyUpdateLeavesTheDebt()
    {
        QFETCH(bool, customer);
        const QString table = customer ? QStringLiteral("customers") : QStringLiteral("suppliers");
        const QJsonValue id = call(customer ? QStringLiteral("create_customer_v1") : QStringLiteral("create_supplier_v1"),
                                   QJsonObject{{"p_name", "Party"}})
                                  .toObject()
                                  .value(QStringLiteral("id"));
        // The optional parameters are left out here, such as p_paid_at and p_tender; the entry is
        // accepted without them.
        call(customer ? QStringLiteral("record_customer_credit_txn_v2") : QStringLiteral("record_supplier_credit_txn_v3"),
             QJsonObject{{customer ? "p_customer_id_text" : "p_supplier_id_text", QString::number(id.toInteger())},
                         {"p_amount", 700}, {"p_kind", "ADD"}, {"p_note", ""}});
        call(customer ? QStringLiteral("update_customer_v1") : QStringLiteral("update_supplier_v1"),
             QJsonObject{{"p_id", id}, {"p_patch", QJsonObject{{"name", "Renamed"}, {"phone", "09 111"}, {"debt", 0}}}});
        const QJsonObject row = rowById(table, id);
        // The changed name and phone show that the patch was applied, so the debt below was
        // dropped from it and the update as a whole was not ignored.
        QCOMPARE(row.value(QStringLiteral("name")).toString(), QStringLiteral("Renamed"));
        QCOMPARE(row.value(QStringLiteral("phone")).toString(), QStringLiteral("09 111"));
        // A debt of 0 here would mean that an edit can wipe out what the credit entries add up to.
        QCOMPARE(row.value(QStringLiteral("debt")).toDouble(), 700.0);
    }

    // Checks how an expense is stored: the title goes into both title and name, the row is not
    // deleted, and a negative amount is refused.
    void expenseRow()
    {
        const QJsonObject e = call(QStringLiteral("insert_expense_v2"),
                                   QJsonObject{{"p_title", "Rent"}, {"p_amount", 150000}, {"p_category", "Shop"},
                                               {"p_note", ""}, {"p_expense_date", "2026-03-05"},
                                               {"p_spent_at", "2026-03-04T20:30:00.000Z"}, {"p_tender", QJsonValue::Null}})
                                  .toObject();
        const QJsonObject row = rowById(QStringLiteral("expenses"), e.value(QStringLiteral("id")));
        QCOMPARE(row.value(QStringLiteral("title")).toString(), QStringLiteral("Rent"));
        QCOMPARE(row.value(QStringLiteral("name")).toString(), QStringLiteral("Rent"));
        // The date sent is kept as it is. Taking it from p_spent_at would give 2026-03-04, the day
        // of that instant in UTC.
        QCOMPARE(row.value(QStringLiteral("expense_date")).toString(), QStringLiteral("2026-03-05"));
        // As with is_reversed above, the default of true makes an absent field fail.
        QCOMPARE(row.value(QStringLiteral("is_deleted")).toBool(true), false);
        QVERIFY(refusal(QStringLiteral("insert_expense_v2"), QJsonObject{{"p_title", "Rent"}, {"p_amount", -5}})
                    .startsWith(QStringLiteral("INVALID_AMOUNT")));
    }

    // Expected cash: float + cash sales + cash debt payments - cash expenses - cash supplier
    // payments, all inside [opened, closed).
    void shiftOpenAndClose()
    {
        // Opens its shift directly, without openShiftAlone, so it needs a backend with no shift
        // open. The tests declared before it open none, and Qt Test runs them in the order of
        // declaration.
        const QString shift = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // One value for the opening and the first sale, so that the sale falls exactly on the
        // inclusive lower bound.
        const QString opened = QStringLiteral("2026-04-01T08:00:00.000Z");
        call(QStringLiteral("open_shift_v1"), QJsonObject{{"p_shift_id", shift}, {"p_opening_float", 10000},
                                                         {"p_opened_at", opened}, {"p_note", "morning"}});
        // A new id and the same instant: the refusal comes from the first shift still being open,
        // not from a repeated id.
        QVERIFY(refusal(QStringLiteral("open_shift_v1"),
                        QJsonObject{{"p_shift_id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                    {"p_opening_float", 0}, {"p_opened_at", opened}, {"p_note", ""}})
                    .startsWith(QStringLiteral("SHIFT_ALREADY_OPEN")));

        // Counted: a cash sale of 500 (at the opening instant), 300 taken at a credit sale,
        // an expense of 100, a supplier payment of 50.
        const QJsonArray one{line(1, 1, 500, 500)};
        call(QStringLiteral("checkout_v1"), QJsonObject{{"p_payload", sale(QStringLiteral("CASH"), QJsonValue::Null, 500, 0, one, opened)}});
        // The customer starts without debt, so no opening entry exists that could be confused with
        // the 300 collected.
        const QJsonObject customer = newCustomer(0);
        call(QStringLiteral("checkout_v1"),
             QJsonObject{{"p_payload", sale(QStringLiteral("CREDIT"), customer.value(QStringLiteral("id")), 1000, 300,
                                            QJsonArray{line(2, 1, 1000, 1000)}, QStringLiteral("2026-04-01T09:00:00.000Z"))}});
        // A null tender counts as cash; the amount comes out of the drawer.
        call(QStringLiteral("insert_expense_v2"),
             QJsonObject{{"p_title", "Tea"}, {"p_amount", 100}, {"p_expense_date", "2026-04-01"},
                         {"p_spent_at", "2026-04-01T10:00:00.000Z"}, {"p_tender", QJsonValue::Null}});
        const QJsonObject supplier =
            call(QStringLiteral("create_supplier_v1"), QJsonObject{{"p_name", "Wholesaler"}}).toObject();
        const QString supplierKey = QString::number(supplier.value(QStringLiteral("id")).toInteger());
        // The ADD of 400 comes first because a payment above the debt is refused. It moves no
        // cash: supplier_paid below is 50, the PAY alone.
        for (const auto& [kind, amount] : {std::pair{"ADD", 400}, std::pair{"PAY", 50}})
            call(QStringLiteral("record_supplier_credit_txn_v3"),
                 QJsonObject{{"p_supplier_id_text", supplierKey}, {"p_amount", amount}, {"p_kind", kind},
                             {"p_note", ""}, {"p_paid_at", "2026-04-01T11:00:00.000Z"}, {"p_tender", QJsonValue::Null}});
        // Left out: a sale a second before opening, a sale by KBZPay, a bank-paid and a deleted expense.
        call(QStringLiteral("checkout_v1"),
             QJsonObject{{"p_payload", sale(QStringLiteral("CASH"), QJsonValue::Null, 700, 0, one, QStringLiteral("2026-04-01T07:59:59.000Z"))}});
        // Dated inside the shift, so its tender is the one reason it stays out of the cash sales.
        QJsonObject kbz = sale(QStringLiteral("CASH"), QJsonValue::Null, 900, 0, one, QStringLiteral("2026-04-01T09:30:00.000Z"));
        kbz.insert(QStringLiteral("tender"), QStringLiteral("KBZPAY"));
        call(QStringLiteral("checkout_v1"), QJsonObject{{"p_payload", kbz}});
        // Put straight into the table instead of going through insert_expense_v2, which lets the
        // second row start out deleted. Both lie inside the shift, so the tender and the deletion
        // are what exclude them.
        backend->insertRows(shopId, QStringLiteral("expenses"),
                            QJsonArray{QJsonObject{{"title", "Bank"}, {"amount", 1000}, {"tender", "BANK"},
                                                   {"spent_at", "2026-04-01T10:00:00.000Z"}},
                                       QJsonObject{{"title", "Gone"}, {"amount", 1000}, {"is_deleted", true},
                                                   {"spent_at", "2026-04-01T10:00:00.000Z"}}});

        const QJsonObject answer = call(QStringLiteral("close_shift_v1"),
                                        QJsonObject{{"p_shift_id", shift}, {"p_counted_cash", 10600},
                                                    {"p_closed_at", "2026-04-01T18:00:00.000Z"}, {"p_note", "night"}})
                                       .toObject();
        // 10,000 + 500 + 300 - 100 - 50 = 10,650.
        QCOMPARE(answer.value(QStringLiteral("expected_cash")).toDouble(), 10650.0);
        // Counted less expected: 10,600 - 10,650 = -50, so a negative variance means cash is
        // short.
        QCOMPARE(answer.value(QStringLiteral("variance")).toDouble(), -50.0);
        const QJsonObject breakdown = answer.value(QStringLiteral("breakdown")).toObject();
        QCOMPARE(breakdown.value(QStringLiteral("opening_float")).toDouble(), 10000.0);
        QCOMPARE(breakdown.value(QStringLiteral("cash_sales")).toDouble(), 500.0);
        // Of the credit sale's 1,000 only the 300 handed over reaches the drawer, and it is shown
        // apart from the cash sales.
        QCOMPARE(breakdown.value(QStringLiteral("credit_collected")).toDouble(), 300.0);
        QCOMPARE(breakdown.value(QStringLiteral("expenses")).toDouble(), 100.0);
        QCOMPARE(breakdown.value(QStringLiteral("supplier_paid")).toDouble(), 50.0);

        // The closing figures must be stored on the shift's row as well, equal to the answer,
        // because the later recalculations read and change them there.
        const QJsonObject row = rowById(QStringLiteral("shift_sessions"), shift);
        QVERIFY(!row.value(QStringLiteral("closed_at")).isNull());
        QCOMPARE(row.value(QStringLiteral("counted_cash")).toDouble(), 10600.0);
        QCOMPARE(row.value(QStringLiteral("expected_cash")).toDouble(), 10650.0);
        QCOMPARE(row.value(QStringLiteral("close_note")).toString(), QStringLiteral("night"));
        QCOMPARE(row.value(QStringLiteral("breakdown")).toObject(), breakdown);

        const QJsonObject again{{"p_shift_id", shift}, {"p_counted_cash", 0}, {"p_closed_at", "2026-04-01T19:00:00.000Z"}, {"p_note", ""}};
        QVERIFY(refusal(QStringLiteral("close_shift_v1"), again).startsWith(QStringLiteral("SHIFT_NOT_OPEN")));
        // An id that belongs to no shift gets the same marker as a shift already closed, so the
        // caller sees one refusal for both.
        QJsonObject unknown = again;
        unknown.insert(QStringLiteral("p_shift_id"), QUuid::createUuid().toString(QUuid::WithoutBraces));
        QVERIFY(refusal(QStringLiteral("close_shift_v1"), unknown).startsWith(QStringLiteral("SHIFT_NOT_OPEN")));
        // Once closed, a new shift may open.
        call(QStringLiteral("open_shift_v1"), QJsonObject{{"p_shift_id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                                         {"p_opening_float", 0}, {"p_opened_at", "2026-04-02T08:00:00.000Z"},
                                                         {"p_note", ""}});
    }

    // A write that reaches the backend after the close but is dated inside the closed shift
    // (made offline) works the shift's figures out again; one dated outside it, or not in cash,
    // leaves them. Opened with 1,000, counted 1,000 at 18:00: balanced until the late write.
    void lateWriteInsideAClosedShift_data()
    {
        // Every row has its own day in May, so that its shift cannot take in writes of the other
        // rows on the shared backend.
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("write");
        QTest::addColumn<QString>("at");
        QTest::addColumn<double>("expected");
        // From the balanced 1,000: a sale of 500 gives 1,500, a customer's payment of 200 gives
        // 1,200, an expense of 300 leaves 700 and a supplier payment of 100 leaves 900.
        QTest::newRow("cash sale inside") << 1 << "sale" << "12:00:00" << 1500.0;
        QTest::newRow("debt payment inside") << 2 << "customer pay" << "12:00:00" << 1200.0;
        QTest::newRow("expense inside") << 3 << "expense" << "12:00:00" << 700.0;
        QTest::newRow("supplier payment inside") << 4 << "supplier pay" << "12:00:00" << 900.0;
        QTest::newRow("KBZPay sale inside") << 5 << "kbz sale" << "12:00:00" << 1000.0;
        // The shift's interval excludes its end, so a sale at 18:00:00 sharp belongs to no part of
        // it; the next row tests a second before the inclusive start.
        QTest::newRow("cash sale at the closing instant") << 6 << "sale" << "18:00:00" << 1000.0;
        QTest::newRow("cash sale before the opening") << 7 << "sale" << "07:59:59" << 1000.0;
    }
    // Opens and closes a balanced shift, sends one write dated by the row, and reads the shift
    // again. Nothing asks for the recalculation: the write itself must bring it about.
    void lateWriteInsideAClosedShift()
    {
        QFETCH(int, day);
        QFETCH(QString, write);
        QFETCH(QString, at);
        QFETCH(double, expected);
        // Pads the day to two digits and ends in "T": day 1 gives "2026-05-01T", ready for a time
        // to be appended.
        const QString date = QStringLiteral("2026-05-%1T").arg(day, 2, 10, QLatin1Char('0'));
        const QString shift = openShiftAlone(date, 1000);
        // Parties and their opening debts, dated before the shift.
        const QJsonObject customer = newCustomer(1000);
        const QJsonObject supplier = call(QStringLiteral("create_supplier_v1"), QJsonObject{{"p_name", "Wholesaler"}}).toObject();
        const QString supplierKey = QString::number(supplier.value(QStringLiteral("id")).toInteger());
        // Owed beforehand so that the payment of 100 is within the debt. It has to be booked
        // before the close, or it would be a late write itself.
        call(QStringLiteral("record_supplier_credit_txn_v3"),
             QJsonObject{{"p_supplier_id_text", supplierKey}, {"p_amount", 400}, {"p_kind", "ADD"},
                         {"p_paid_at", "2026-03-01T08:00:00.000Z"}});
        call(QStringLiteral("close_shift_v1"),
             QJsonObject{{"p_shift_id", shift}, {"p_counted_cash", 1000}, {"p_closed_at", date + QStringLiteral("18:00:00.000Z")}});
        // Pins the starting point: expected equals the 1,000 counted, so a difference found later
        // comes from the late write.
        QCOMPARE(rowById(QStringLiteral("shift_sessions"), shift).value(QStringLiteral("variance")).toDouble(), 0.0);

        const QString when = date + at + QStringLiteral(".000Z");
        // Both sales are the same apart from the tender, which shows that the tender decides
        // whether the drawer is touched.
        if (write == u"sale" || write == u"kbz sale") {
            QJsonObject payload = sale(QStringLiteral("CASH"), QJsonValue::Null, 500, 0, QJsonArray{line(1, 1, 500, 500)}, when);
            if (write == u"kbz sale")
                payload.insert(QStringLiteral("tender"), QStringLiteral("KBZPAY"));
            call(QStringLiteral("checkout_v1"), QJsonObject{{"p_payload", payload}});
        } else if (write == u"customer pay") {
            call(QStringLiteral("record_customer_credit_txn_v2"),
                 QJsonObject{{"p_customer_id_text", QString::number(customer.value(QStringLiteral("id")).toInteger())},
                             {"p_amount", 200}, {"p_kind", "PAY"}, {"p_paid_at", when}});
        } else if (write == u"supplier pay") {
            call(QStringLiteral("record_supplier_credit_txn_v3"),
                 QJsonObject{{"p_supplier_id_text", supplierKey}, {"p_amount", 100}, {"p_kind", "PAY"}, {"p_paid_at", when}});
        } else {
            // The remaining kind, "expense". Without a tender it is a cash expense, dated by
            // p_spent_at.
            call(QStringLiteral("insert_expense_v2"), QJsonObject{{"p_title", "Ice"}, {"p_amount", 300}, {"p_spent_at", when}});
        }

        const QJsonObject row = rowById(QStringLiteral("shift_sessions"), shift);
        QCOMPARE(row.value(QStringLiteral("expected_cash")).toDouble(), expected);
        // The variance must follow the new expected cash. After the late sale it is 1,000 - 1,500
        // = -500.
        QCOMPARE(row.value(QStringLiteral("variance")).toDouble(), 1000.0 - expected);
        // The count is what a person found in the drawer at the close, so a recalculation may not
        // change it, nor the closing time checked next.
        QCOMPARE(row.value(QStringLiteral("counted_cash")).toDouble(), 1000.0);
        // The same instant as sent, in the form the backend stores: an offset of +00:00 and no
        // milliseconds in place of ".000Z".
        QCOMPARE(row.value(QStringLiteral("closed_at")).toString(), date + QStringLiteral("18:00:00+00:00"));
    }

    // The functions take their published parameters only: a call naming another (the shop or the
    // maker of a write, a parameter of another write) finds no function, as PostgREST answers it,
    // and runs nothing, so the same operation sent again with its own parameters runs once. A
    // migrated backend takes the write's shop and maker.
    void callsNamingOtherParameters_data()
    {
        // The four calls run against both forms of the backend, eight rows in all. In the rows,
        // migrated chooses the backend and found says whether the function should match.
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<bool>("migrated");
        QTest::addColumn<bool>("found");
        for (const bool migrated : {false, true}) {
            const char* form = migrated ? "migrated" : "published";
            // The last two values are both migrated: the shop and the maker are accepted exactly
            // where the backend is migrated.
            QTest::addRow("%s: a sale with its shop", form) << "checkout_v1" << "p_shop_id" << migrated << migrated;
            QTest::addRow("%s: an expense with its maker", form) << "insert_expense_v2" << "p_made_by" << migrated << migrated;
            // These extras belong to other functions, so found is false for both forms. Migrating
            // widens the parameters by the shop and the maker, not by whatever is sent.
            QTest::addRow("%s: a customer with a note", form) << "create_customer_v1" << "p_note" << migrated << false;
            QTest::addRow("%s: an expense with a stock take's time", form)
                << "insert_expense_v2" << "p_counted_at" << migrated << false;
        }
    }
    // Sends a call with one extra parameter. Where it is refused, the same operation id is sent
    // again without the extra and must run; in both cases exactly one row may exist at the end.
    void callsNamingOtherParameters()
    {
        QFETCH(QString, function);
        QFETCH(QString, extra);
        QFETCH(bool, migrated);
        QFETCH(bool, found);
        // Replaces the shared backend, and with it shopId and ownerId, so the arguments below must
        // be built after this line.
        startBackend(migrated);
        // A failed QVERIFY or QCOMPARE returns from the test early. The guard still runs then, so
        // the following tests get a published backend again.
        const auto published = qScopeGuard([this] { startBackend(false); });
        // Goes into the receipt number, the title or the name, whichever the function writes, so
        // that written() can find this row.
        const QString tag = newOp();
        QJsonObject args;
        QString table;
        if (function == u"checkout_v1") {
            QJsonObject payload = sale(QStringLiteral("CASH"), QJsonValue::Null, 100, 0, QJsonArray{line(1, 1, 100, 100)});
            payload.insert(QStringLiteral("receipt_no"), tag);
            args = QJsonObject{{"p_payload", payload}};
            table = QStringLiteral("sales_receipts");
        } else if (function == u"insert_expense_v2") {
            args = QJsonObject{{"p_title", tag}, {"p_amount", 300}, {"p_category", "Food"}, {"p_note", QJsonValue::Null},
                               {"p_expense_date", "2026-03-01"}, {"p_spent_at", "2026-03-01T09:00:00.000Z"},
                               {"p_tender", QJsonValue::Null}};
            table = QStringLiteral("expenses");
        } else {
            args = QJsonObject{{"p_name", tag}, {"p_phone", "09"}, {"p_address", QJsonValue::Null}, {"p_customer_type", "RETAIL"},
                               {"p_client_uuid", newOp()}, {"p_created_at", "2026-03-01T08:00:00.000Z"}};
            table = QStringLiteral("customers");
        }
        // Counts the tagged rows in the table of the function under test. The whole chain of
        // comparisons is added as 0 or 1, since += binds last; a table without one of the fields
        // just compares unequal.
        const auto written = [&] {
            int n = 0;
            for (const QJsonValue& v : rows(table)) {
                const QJsonObject r = v.toObject();
                n += r.value(QStringLiteral("receipt_no")) == tag || r.value(QStringLiteral("title")) == tag
                     || r.value(QStringLiteral("name")) == tag;
            }
            return n;
        };
        // A copy, so args stays as the plain call to fall back on.
        QJsonObject extended = args;
        // The shop and the maker get real ids, because the migrated backend is expected to accept
        // them. The other extras take a timestamp, whose content does not matter as the name alone
        // is refused.
        extended.insert(extra, extra == u"p_shop_id" ? shopId : extra == u"p_made_by" ? ownerId : QStringLiteral("2026-03-01T09:00:00Z"));
        // One id for all the sends below: this is what makes them one operation.
        const QString opId = newOp();
        try {
            call(function, extended, opId);
            // Reached when the call went through, which is right only for the rows with found set.
            QVERIFY(found);
        } catch (const BackendRefusal& e) {
            QVERIFY2(!found, qPrintable(e.message()));
            // PostgREST answers a function it cannot match with status 404 and code PGRST202. The
            // message must name the function and list the extra parameter among those sent.
            QCOMPARE(e.status(), 404);
            QCOMPARE(e.code(), QStringLiteral("PGRST202"));
            QVERIFY2(e.message().startsWith(QStringLiteral("Could not find the function public.") + function + u'('), qPrintable(e.message()));
            QVERIFY2(e.message().contains(extra), qPrintable(e.message()));
            QVERIFY2(e.message().endsWith(QStringLiteral(") in the schema cache")), qPrintable(e.message()));
            QVERIFY2(e.details().startsWith(QStringLiteral("Searched for the function public.") + function), qPrintable(e.details()));
            // Nothing was written, and the next call shows that the operation id was not used up
            // either: it runs under the same id.
            QCOMPARE(written(), 0);
            call(function, args, opId);
        }
        // One row by either path: from the extended call where it was found, from the plain one
        // otherwise.
        QCOMPARE(written(), 1);
        // Sent again, it is the same operation.
        call(function, args, opId);
        // In the accepted rows this repeat also lacks the extra parameter, so the operation is
        // recognised by its id and not by equal arguments.
        QCOMPARE(written(), 1);
    }

    // Without its operation id no offline write function matches either.
    void writeWithoutItsOperationIdFindsNoFunction()
    {
        // Goes to client->rpc directly, as call() would add the operation id. failureOf hands back
        // the exception as a pointer, null if the task succeeded.
        const auto e = failureOf([this] { runTask(client->rpc(QStringLiteral("insert_expense_v2"), QJsonObject{{"p_amount", 1}})); });
        QVERIFY(e);
        try {
            // Thrown again to get at its type; an exception that is not a BackendRefusal leaves
            // the test and fails it.
            std::rethrow_exception(e);
        } catch (const BackendRefusal& r) {
            QCOMPARE(r.status(), 404);
            QCOMPARE(r.code(), QStringLiteral("PGRST202"));
            // The brackets list the parameters that were sent, here p_amount alone, not those the
            // function takes.
            QCOMPARE(r.message(), QStringLiteral("Could not find the function public.insert_expense_v2(p_amount) in the schema cache"));
        }
    }

    // A write sent by one member to a migrated backend names the member who made it
    // (p_made_by): the backend records the maker when they are a member of the sender's shop,
    // active or not, and the sender otherwise. The sender here is the shop's owner.
    void writeRecordsItsMaker_data()
    {
        // maker names a case that the test turns into an id, and kept says whether that id is
        // recorded or gives way to the sender's.
        QTest::addColumn<QString>("maker");
        QTest::addColumn<bool>("kept");
        QTest::newRow("a cashier of the shop") << "cashier" << true;
        QTest::newRow("a cashier suspended since") << "suspended" << true;
        QTest::newRow("a member of another shop") << "stranger" << false;
        QTest::newRow("no such member") << "unknown" << false;
        QTest::newRow("not an id") << "not an id" << false;
        QTest::newRow("none named (an older device)") << "" << false;
    }
    // Sets up the named person, sends a sale and an expense with that maker, and checks the
    // receipt, the movement and the expense for the id that should be recorded.
    void writeRecordsItsMaker()
    {
        QFETCH(QString, maker);
        QFETCH(bool, kept);
        // The published functions do not take p_made_by and would find no function.
        startBackend(true);
        const auto published = qScopeGuard([this] { startBackend(false); });
        // Eight characters of a UUID, used for the new user's login and for the receipt number and
        // title.
        const QString tag = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
        QString makerId = maker;
        // Both are staff of this shop; the last argument makes the cashier active and the
        // suspended one inactive. An inactive maker is still kept, as the write may date from
        // before the suspension.
        if (maker == u"cashier" || maker == u"suspended") {
            makerId = backend->createUser(tag + QStringLiteral("@example.com"), QStringLiteral("secret-pass-1"));
            backend->addMember(shopId, makerId, QStringLiteral("staff"), maker == u"cashier");
        } else if (maker == u"stranger") {
            // A real user with a shop of their own, but no member of this one: existing is not
            // enough to be recorded.
            makerId = backend->createUser(tag + QStringLiteral("@example.com"), QStringLiteral("secret-pass-1"));
            backend->createShop(QStringLiteral("Other Shop"), makerId);
        } else if (maker == u"unknown") {
            // Well formed but belonging to nobody. The "not an id" case stays as it is and goes
            // out as plain text; it must be passed over too, without the write being refused.
            makerId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        }
        // In the rejected cases the write still succeeds and falls to the owner, who is the
        // sender.
        const QString recorded = kept ? makerId : ownerId;

        QJsonObject payload = sale(QStringLiteral("CASH"), QJsonValue::Null, 100, 0, QJsonArray{line(1, 1, 100, 100)});
        payload.insert(QStringLiteral("receipt_no"), tag);
        QJsonObject saleArgs{{"p_payload", payload}};
        QJsonObject expenseArgs{{"p_title", tag}, {"p_amount", 300}};
        // With no maker the parameter is left out altogether, not sent empty, which is how a
        // device that does not know it would call.
        if (!maker.isEmpty()) {
            saleArgs.insert(QStringLiteral("p_made_by"), makerId);
            expenseArgs.insert(QStringLiteral("p_made_by"), makerId);
        }
        const QJsonObject answer = call(QStringLiteral("checkout_v1"), saleArgs).toObject();
        const QJsonObject receipt = rowById(QStringLiteral("sales_receipts"), answer.value(QStringLiteral("receipt_id")));
        QCOMPARE(receipt.value(QStringLiteral("created_by")).toString(), recorded);
        // The name recorded with the receipt is the login of whoever is recorded, so it must
        // switch together with the id.
        const QString email = kept ? tag + QStringLiteral("@example.com") : QStringLiteral("owner@example.com");
        QCOMPARE(receipt.value(QStringLiteral("created_by_name")).toString(), email);
        const QJsonObject movement = rowById(QStringLiteral("stock_movements"), answer.value(QStringLiteral("movement_ids")).toArray().first());
        QCOMPARE(movement.value(QStringLiteral("created_by")).toString(), recorded);
        const QJsonObject expense = call(QStringLiteral("insert_expense_v2"), expenseArgs).toObject();
        QCOMPARE(expense.value(QStringLiteral("created_by")).toString(), recorded);
    }

    // An expense edited or deleted through REST after its shift closed changes that drawer as a
    // late write does: opened with 50,000, a cash sale of 4,700 and a cash expense of 2,000,
    // counted 52,700 at 18:00 (balanced); then the expense changes.
    void expenseChangedAfterTheClose_data()
    {
        // Days 11 to 16 of June keep these shifts apart from one another and from those of
        // saleReversedAfterTheClose, which start at day 21.
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("change");
        QTest::addColumn<double>("expected");
        // 50,000 + 4,700 - 3,000 = 51,700. Where the expense goes away or moves out, its 2,000 is
        // back: 54,700. A new note changes no money and leaves 52,700.
        QTest::newRow("amount edited from 2,000 to 3,000") << 11 << "amount" << 51700.0;
        QTest::newRow("deleted as the app deletes (is_deleted)") << 12 << "soft delete" << 54700.0;
        QTest::newRow("row deleted") << 13 << "delete" << 54700.0;
        QTest::newRow("moved out of the shift") << 14 << "move out" << 54700.0;
        QTest::newRow("note edited") << 15 << "note" << 52700.0;
        QTest::newRow("amount written back by an upsert, as a restore does") << 16 << "upsert" << 51700.0;
    }
    // Closes a balanced shift holding one sale and one expense, then changes the expense through
    // REST, where no offline function runs. The closed shift must follow all the same.
    void expenseChangedAfterTheClose()
    {
        QFETCH(int, day);
        QFETCH(QString, change);
        QFETCH(double, expected);
        const QString date = QStringLiteral("2026-06-%1T").arg(day, 2, 10, QLatin1Char('0'));
        const QString shift = openShiftAlone(date, 50000);
        call(QStringLiteral("checkout_v1"),
             QJsonObject{{"p_payload", sale(QStringLiteral("CASH"), QJsonValue::Null, 4700, 0, QJsonArray{line(1, 47, 100, 4700)},
                                            date + QStringLiteral("10:00:00.000Z"))}});
        // The id is kept as the JSON value answered, because the upsert below has to send it back
        // in its own type.
        const QJsonValue expense = call(QStringLiteral("insert_expense_v2"),
                                        QJsonObject{{"p_title", "Ice"}, {"p_amount", 2000}, {"p_spent_at", date + QStringLiteral("11:00:00.000Z")}})
                                       .toObject()
                                       .value(QStringLiteral("id"));
        call(QStringLiteral("close_shift_v1"),
             QJsonObject{{"p_shift_id", shift}, {"p_counted_cash", 52700}, {"p_closed_at", date + QStringLiteral("18:00:00.000Z")}});
        // 50,000 + 4,700 - 2,000: balanced before the change, so the later figures show the change
        // alone.
        QCOMPARE(rowById(QStringLiteral("shift_sessions"), shift).value(QStringLiteral("expected_cash")).toDouble(), 52700.0);

        // PostgREST's form for "id equals". Going through a variant gives text for a numeric id as
        // well, for which QJsonValue::toString() would answer an empty string.
        const BackendClient::Params filter{{QStringLiteral("id"), QStringLiteral("eq.") + expense.toVariant().toString()}};
        // Each branch makes one REST request. The upsert sends the id and the amount alone; with
        // merge-duplicates the existing row keeps its other columns, so the expense stays dated
        // inside the shift and its new amount counts there.
        if (change == u"delete")
            runTask(client->restDelete(QStringLiteral("expenses"), filter));
        else if (change == u"amount")
            runTask(client->restUpdate(QStringLiteral("expenses"), QJsonObject{{"amount", 3000}}, filter));
        else if (change == u"soft delete")
            runTask(client->restUpdate(QStringLiteral("expenses"), QJsonObject{{"is_deleted", true}}, filter));
        else if (change == u"move out")
            runTask(client->restUpdate(QStringLiteral("expenses"), QJsonObject{{"spent_at", "2026-07-01T11:00:00.000Z"}}, filter));
        else if (change == u"upsert")
            runTask(client->restInsert(QStringLiteral("expenses"), QJsonArray{QJsonObject{{"id", expense}, {"amount", 3000}}}, {},
                                       {{QByteArray("Prefer"), QByteArray("resolution=merge-duplicates")}}));
        else
            runTask(client->restUpdate(QStringLiteral("expenses"), QJsonObject{{"note", "for the fridge"}}, filter));

        const QJsonObject row = rowById(QStringLiteral("shift_sessions"), shift);
        QCOMPARE(row.value(QStringLiteral("expected_cash")).toDouble(), expected);
        // With the amount raised to 3,000 this is 52,700 - 51,700 = 1,000: the drawer now holds
        // more than expected.
        QCOMPARE(row.value(QStringLiteral("variance")).toDouble(), 52700.0 - expected);
        // Solves the expected cash for the expenses: 54,700 - 51,700 = 3,000 after the edit, and
        // 54,700 - 54,700 = 0 once the expense is gone.
        QCOMPARE(row.value(QStringLiteral("breakdown")).toObject().value(QStringLiteral("expenses")).toDouble(),
                 50000.0 + 4700.0 - expected);
        QCOMPARE(row.value(QStringLiteral("counted_cash")).toDouble(), 52700.0);
    }

    // A cash sale line reversed after its shift closed leaves that drawer's cash sales, as the
    // close counts them (a reversed line's money went back), so the closed shift is worked out
    // again as for an expense changed after the close. Opened with 1,000, a cash sale of 500,
    // counted 1,500 at 18:00 (balanced); then the sale's line is reversed.
    void saleReversedAfterTheClose_data()
    {
        // at and tender decide whether the sale was in the drawer at the close; an empty tender
        // means cash.
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("at");
        QTest::addColumn<QString>("tender");
        QTest::addColumn<double>("expected");
        // All three end at the float of 1,000, by different routes: the first sale was counted and
        // is taken out, the other two were not counted, and their reversal must not take 500 from
        // a drawer that did not have it.
        QTest::newRow("cash sale inside") << 21 << "10:00:00" << "" << 1000.0;
        QTest::newRow("KBZPay sale inside") << 22 << "10:00:00" << "KBZPAY" << 1000.0;
        QTest::newRow("cash sale before the opening") << 23 << "07:00:00" << "" << 1000.0;
    }
    // Sells, closes balanced, reverses the line, and then writes the line back unreversed,
    // checking the closed shift after each step.
    void saleReversedAfterTheClose()
    {
        QFETCH(int, day);
        QFETCH(QString, at);
        QFETCH(QString, tender);
        QFETCH(double, expected);
        const QString date = QStringLiteral("2026-06-%1T").arg(day, 2, 10, QLatin1Char('0'));
        const QString shift = openShiftAlone(date, 1000);
        QJsonObject payload = sale(QStringLiteral("CASH"), QJsonValue::Null, 500, 0, QJsonArray{line(1, 1, 500, 500)},
                                   date + at + QStringLiteral(".000Z"));
        // Left at the null set by sale() when the row names none.
        if (!tender.isEmpty())
            payload.insert(QStringLiteral("tender"), tender);
        const QJsonObject sold = call(QStringLiteral("checkout_v1"), QJsonObject{{"p_payload", payload}}).toObject();
        // The count that balances the row: 1,500 if the sale was in cash and after the opening,
        // else 1,000. The times are compared as text, which works because they are zero-padded:
        // "10:00:00" sorts after "08" and "07:00:00" before it.
        const double counted = tender.isEmpty() && at >= u"08" ? 1500 : 1000;
        call(QStringLiteral("close_shift_v1"),
             QJsonObject{{"p_shift_id", shift}, {"p_counted_cash", counted}, {"p_closed_at", date + QStringLiteral("18:00:00.000Z")}});
        QCOMPARE(rowById(QStringLiteral("shift_sessions"), shift).value(QStringLiteral("variance")).toDouble(), 0.0);

        // Sent without call(), so without an operation id: the reversal is made directly and is
        // not one of the offline writes.
        runTask(client->rpc(QStringLiteral("reverse_movement_v1"),
                            QJsonObject{{"p_movement_id", sold.value(QStringLiteral("movement_ids")).toArray().first()}}));

        const QJsonObject row = rowById(QStringLiteral("shift_sessions"), shift);
        QCOMPARE(row.value(QStringLiteral("expected_cash")).toDouble(), expected);
        // 1,500 - 1,000 = 500 for the first row, as the count stays while the sale leaves; 0 for
        // the other two.
        QCOMPARE(row.value(QStringLiteral("variance")).toDouble(), counted - expected);
        // What is expected beyond the float of 1,000; 0 in each of the rows.
        QCOMPARE(row.value(QStringLiteral("breakdown")).toObject().value(QStringLiteral("cash_sales")).toDouble(), expected - 1000.0);
        QCOMPARE(row.value(QStringLiteral("counted_cash")).toDouble(), counted);

        // A restore of a backup taken before the reversal writes the line back unreversed (an
        // upsert that merges): the closed shift follows it back to what it was when counted.
        const QJsonValue movement = sold.value(QStringLiteral("movement_ids")).toArray().first();
        // Names the id and the flag alone. The merge leaves the line's time and amount as they
        // were, so it falls inside the same shift again.
        runTask(client->restInsert(QStringLiteral("stock_movements"), QJsonArray{QJsonObject{{"id", movement}, {"is_reversed", false}}}, {},
                                   {{QByteArray("Prefer"), QByteArray("resolution=merge-duplicates")}}));
        // Back to the balance at the close: in the first row 1,500 is expected once more against
        // 1,500 counted.
        QCOMPARE(rowById(QStringLiteral("shift_sessions"), shift).value(QStringLiteral("variance")).toDouble(), 0.0);
    }

    // A stock movement or an expense written through REST after its shift closed works out again
    // every closed shift that held it before the write or holds it after, whether the write
    // merges, edits, deletes or inserts the row. Opened with 1,000, a cash sale of 500 at 10:00
    // and a cash expense of 200 at 11:00, counted 1,300 at 18:00 (balanced); then the sale's line
    // is reversed (expected 800), and then the row is written.
    void rowWrittenThroughRestAfterTheClose_data()
    {
        // August days, one per row, clear of the shifts of the tests before.
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("change");
        QTest::addColumn<double>("expected");
        // 800 is 1,000 - 200, with the sale's 500 taken back by the reversal. As soon as no
        // reversed line lies in the shift, because it was moved, deleted or marked unreversed, the
        // 500 counts again and 1,300 is expected.
        QTest::newRow("reversed line merged out of the shift") << 1 << "merge movement out" << 1300.0;
        QTest::newRow("reversed line patched back unreversed") << 2 << "patch movement unreversed" << 1300.0;
        QTest::newRow("reversed line patched out of the shift") << 3 << "patch movement out" << 1300.0;
        QTest::newRow("reversed line deleted") << 4 << "delete movement" << 1300.0;
        // These two rows end where they began, so the test also checks the figure in between, or a
        // backend that ignored both writes would pass.
        QTest::newRow("reversed line deleted, then inserted back") << 5 << "reinsert movement" << 800.0;
        QTest::newRow("expense deleted, then inserted back") << 6 << "reinsert expense" << 800.0;
        // An expense of 300 inside the shift takes 800 down to 500; the same expense dated in
        // September leaves it.
        QTest::newRow("expense inserted inside the shift") << 7 << "insert expense" << 500.0;
        QTest::newRow("expense inserted after the shift") << 8 << "insert expense later" << 800.0;
    }
    // Brings a closed shift to an expected 800 through a reversal, then makes the row's REST write
    // and checks the shift again. The branches cover merging, patching, deleting and inserting.
    void rowWrittenThroughRestAfterTheClose()
    {
        QFETCH(int, day);
        QFETCH(QString, change);
        QFETCH(double, expected);
        const QString date = QStringLiteral("2026-08-%1T").arg(day, 2, 10, QLatin1Char('0'));
        const QString shift = openShiftAlone(date, 1000);
        const QJsonObject sold = call(QStringLiteral("checkout_v1"),
                                      QJsonObject{{"p_payload", sale(QStringLiteral("CASH"), QJsonValue::Null, 500, 0,
                                                                     QJsonArray{line(1, 1, 500, 500)}, date + QStringLiteral("10:00:00.000Z"))}})
                                     .toObject();
        const QJsonValue expense = call(QStringLiteral("insert_expense_v2"),
                                        QJsonObject{{"p_title", "Ice"}, {"p_amount", 200}, {"p_spent_at", date + QStringLiteral("11:00:00.000Z")}})
                                       .toObject()
                                       .value(QStringLiteral("id"));
        call(QStringLiteral("close_shift_v1"),
             QJsonObject{{"p_shift_id", shift}, {"p_counted_cash", 1300}, {"p_closed_at", date + QStringLiteral("18:00:00.000Z")}});
        const QJsonValue movement = sold.value(QStringLiteral("movement_ids")).toArray().first();
        runTask(client->rpc(QStringLiteral("reverse_movement_v1"), QJsonObject{{"p_movement_id", movement}}));
        // Confirms that the reversal took effect. Without this, the rows that end at 1,300 could
        // pass on a shift that had not moved at all.
        QCOMPARE(rowById(QStringLiteral("shift_sessions"), shift).value(QStringLiteral("expected_cash")).toDouble(), 800.0);

        const BackendClient::Headers merge{{QByteArray("Prefer"), QByteArray("resolution=merge-duplicates")}};
        // The movement's id is text and can be used as it is; the expense's goes through a
        // variant, which handles a number too.
        const BackendClient::Params movementFilter{{QStringLiteral("id"), QStringLiteral("eq.") + movement.toString()}};
        const BackendClient::Params expenseFilter{{QStringLiteral("id"), QStringLiteral("eq.") + expense.toVariant().toString()}};
        // After the August shifts, so a row moved here leaves its shift and enters none of them.
        const QString later = QStringLiteral("2026-09-01T11:00:00.000Z");
        // The row as a restore writes it back: its own columns, the shop's taken from the caller.
        const auto restored = [](const QJsonObject& row, const QStringList& columns) {
            // Copies the listed columns alone. Others the backend keeps in the row are left out of
            // what is sent.
            QJsonObject out;
            for (const QString& c : columns)
                out.insert(c, row.value(c));
            return out;
        };
        // is_reversed is among them, so the line comes back still reversed and the shift returns
        // to 800 and not to 1,300.
        const QStringList movementColumns{"id", "item_id", "direction", "reason", "qty", "unit_price", "line_total",
                                          "payment_type", "moved_at", "created_at", "is_reversed"};
        // Holds what decides whether the expense counts: its time, amount, tender and deletion
        // mark.
        const QStringList expenseColumns{"id", "title", "amount", "spent_at", "tender", "is_deleted", "created_at"};
        if (change == u"merge movement out") {
            runTask(client->restInsert(QStringLiteral("stock_movements"), QJsonArray{QJsonObject{{"id", movement}, {"moved_at", later}}},
                                       {}, merge));
        } else if (change == u"patch movement unreversed") {
            runTask(client->restUpdate(QStringLiteral("stock_movements"), QJsonObject{{"is_reversed", false}}, movementFilter));
        } else if (change == u"patch movement out") {
            runTask(client->restUpdate(QStringLiteral("stock_movements"), QJsonObject{{"moved_at", later}}, movementFilter));
        } else if (change == u"delete movement") {
            runTask(client->restDelete(QStringLiteral("stock_movements"), movementFilter));
        } else if (change == u"reinsert movement") {
            // Must be read before the delete, after which rowById would find nothing.
            const QJsonObject kept = restored(rowById(QStringLiteral("stock_movements"), movement), movementColumns);
            runTask(client->restDelete(QStringLiteral("stock_movements"), movementFilter));
            // The delete on its own has to move the figure, from 800 to 1,300, before the insert
            // moves it back.
            QCOMPARE(rowById(QStringLiteral("shift_sessions"), shift).value(QStringLiteral("expected_cash")).toDouble(), 1300.0);
            // A plain insert without the merge header, since the row no longer exists.
            runTask(client->restInsert(QStringLiteral("stock_movements"), QJsonArray{kept}));
        } else if (change == u"reinsert expense") {
            const QJsonObject kept = restored(rowById(QStringLiteral("expenses"), expense), expenseColumns);
            runTask(client->restDelete(QStringLiteral("expenses"), expenseFilter));
            // Without the 200 spent, and with the sale still reversed, the float of 1,000 is left.
            QCOMPARE(rowById(QStringLiteral("shift_sessions"), shift).value(QStringLiteral("expected_cash")).toDouble(), 1000.0);
            runTask(client->restInsert(QStringLiteral("expenses"), QJsonArray{kept}));
        } else {
            // The two insert rows share this branch and differ only in the time: noon on the
            // shift's day, or after it.
            const QString at = change == u"insert expense" ? date + QStringLiteral("12:00:00.000Z") : later;
            runTask(client->restInsert(QStringLiteral("expenses"),
                                       QJsonArray{QJsonObject{{"title", "Rent"}, {"amount", 300}, {"spent_at", at},
                                                              {"tender", QJsonValue::Null}, {"is_deleted", false}}}));
        }

        const QJsonObject row = rowById(QStringLiteral("shift_sessions"), shift);
        QCOMPARE(row.value(QStringLiteral("expected_cash")).toDouble(), expected);
        // Counted less expected: inserting the expense inside the shift gives 1,300 - 500 = 800.
        QCOMPARE(row.value(QStringLiteral("variance")).toDouble(), 1300.0 - expected);
        QCOMPARE(row.value(QStringLiteral("counted_cash")).toDouble(), 1300.0);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included here,
// after the definition; otherwise the meta-object code that finds and runs the slots would not be
// compiled in.
TOLVANE_TEST_MAIN(TestDevOfflineWrites)
#include "tst_dev_offline_writes.moc"
