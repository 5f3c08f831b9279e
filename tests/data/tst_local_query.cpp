// The local query engine. The same recorded queries run on the stand-in backend over a real
// socket and on a mirror filled with that backend's own rows: both must answer the same rows in
// the same order, so each implementation checks the other. Then the engine's own rules: its SQL,
// its reading of or texts, its comparisons and the failures it gives.

#include "support/test_support.h"

#include "data/connectivity_service.h"
#include "data/db.h"
#include "data/local_db.h"
#include "data/local_query.h"
#include "data/offline_unavailable.h"
#include "dev_backend.h"
#include "ground/failures.h"
#include "platform/backend/backend_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace {

// Zero padding to twelve digits makes text order equal number order, so uid(2) sorts before
// uid(10) and the id orders below run from 1 to 10.
QString uid(int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }

QString at(const char* day) { return QString::fromLatin1(day) + QStringLiteral("T08:00:00Z"); }

// An explicit JSON null, as opposed to a field that is left out. The rows use both kinds of
// absence.
const QJsonValue kNull = QJsonValue(QJsonValue::Null);

QueryFilter filter(FilterOp op, const QString& column, const QJsonValue& value = {})
{
    // With no value given, the filter holds a JSON null, so isOp alone asks for absent values. The
    // last member, the inner operator, is used by notOp only.
    return QueryFilter{op, column, value, {}};
}

QueryFilter notFilter(const QString& column, const QString& innerOp, const QJsonValue& value = {})
{
    // The inner operator travels as text, such as "eq" or "in", next to the notOp marker.
    return QueryFilter{FilterOp::notOp, column, value, innerOp};
}

// There is no column here: the whole text is the value, and the engine has to read columns,
// operators and values out of it.
QueryFilter orFilter(const QString& text) { return QueryFilter{FilterOp::orOp, QString(), text, {}}; }

QueryOrder asc(const QString& column) { return QueryOrder{column, true}; }
QueryOrder desc(const QString& column) { return QueryOrder{column, false}; }

// A query: table, select, filters, orders and window.
QuerySpec spec(const QString& table, const QString& select, QList<QueryFilter> filters, QList<QueryOrder> orders = {},
               std::optional<int> limit = {}, std::optional<std::pair<int, int>> range = {})
{
    QuerySpec s;
    s.table = table;
    s.select = select;
    s.filters = std::move(filters);
    s.orders = std::move(orders);
    s.limit = limit;
    // Both ends of a range are inclusive, so 2 to 4 means three rows. Limit and range are set
    // independently and a query may carry both.
    if (range) {
        s.rangeFrom = range->first;
        s.rangeTo = range->second;
    }
    return s;
}

// Absent and null are one thing to a reader of rows: the backend writes null for a missing
// embed, the mirror leaves the field out.
QJsonValue withoutNulls(const QJsonValue& value)
{
    // Only objects are searched; texts, numbers and arrays come back as they are.
    if (!value.isObject())
        return value;
    QJsonObject out;
    const QJsonObject in = value.toObject();
    for (auto it = in.begin(); it != in.end(); ++it) {
        // The null check comes before the recursion, so an embedded object whose fields are all
        // null ends up empty but is still there.
        if (!it->isNull())
            out.insert(it.key(), withoutNulls(*it));
    }
    return out;
}

QJsonArray normalised(const Rows& rows)
{
    QJsonArray out;
    for (const Row& r : rows)
        out.append(withoutNulls(r));
    return out;
}

QStringList idsOf(const Rows& rows)
{
    QStringList out;
    for (const Row& r : rows)
        out << r.value(QStringLiteral("id")).toVariant().toString();
    // Goes through QVariant because ids are numbers in some tables and texts in others; toString
    // on a JSON number would give an empty text.
    return out;
}

// QJsonObject keeps its keys sorted, so equal rows give equal text whatever order their fields
// were set in, and a failed comparison prints readable rows.
QString compact(const QJsonArray& rows) { return QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact)); }

template <typename T>
std::optional<T> settle(QCoro::Task<T>&& task, std::exception_ptr& error)
{
    try {
        // Runs the task to its end. An exception is kept in the caller's error and the result is
        // empty; on success error is not touched, so callers test the optional and read error only
        // for the message.
        return runTask(std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    return std::nullopt;
}

// The shop's rows: names in several cases, absent values in promoted and other fields alike,
// related rows that exist and that do not.
void seed(DevBackend& backend, const QString& shop)
{
    backend.insertRows(shop, QStringLiteral("suppliers"),
                       QJsonArray{
                           QJsonObject{{"id", 1}, {"name", "Alpha Trading"}, {"phone", "09-111"}, {"is_deleted", false}},
                           QJsonObject{{"id", 2}, {"name", "Bago Supply"}, {"phone", "09-222"}},
                           QJsonObject{{"id", 3}, {"name", "Cherry Co"}, {"is_deleted", true}},
                       });
    backend.insertRows(shop, QStringLiteral("categories"),
                       QJsonArray{
                           QJsonObject{{"id", 1}, {"name", "Drinks"}, {"is_active", true}},
                           QJsonObject{{"id", 2}, {"name", "Snacks"}, {"is_active", true}},
                           QJsonObject{{"id", 3}, {"name", "Old"}, {"is_active", false}},
                       });
    // Three subcategories have a real category, one names category 99, which does not exist, and
    // one names none, so embeds are tried with both a dangling and an absent key.
    backend.insertRows(shop, QStringLiteral("subcategories"),
                       QJsonArray{
                           QJsonObject{{"id", 10}, {"name", "Cold"}, {"category_id", 1}, {"sort_order", 2}},
                           QJsonObject{{"id", 11}, {"name", "Hot"}, {"category_id", 1}, {"sort_order", 1}},
                           QJsonObject{{"id", 12}, {"name", "Salty"}, {"category_id", 2}},
                           QJsonObject{{"id", 13}, {"name", "Orphan"}, {"category_id", 99}, {"sort_order", 5}},
                           QJsonObject{{"id", 14}, {"name", "Loose"}, {"is_active", false}},
                       });
    // Ma Mya has no debt and Ko Zaw no credit term, and two rows carry no is_deleted at all. The
    // lower-case "anna" makes orders by name depend on case.
    backend.insertRows(shop, QStringLiteral("customers"),
                       QJsonArray{
                           QJsonObject{{"id", 1}, {"name", "Daw Hla"}, {"debt", 5000}, {"credit_term_days", 30}, {"is_deleted", false}, {"customer_type", "retail"}, {"created_at", at("2024-01-05")}},
                           QJsonObject{{"id", 2}, {"name", "U Ba"}, {"debt", 0}, {"credit_term_days", 7}, {"customer_type", "wholesale"}, {"created_at", at("2024-01-06")}},
                           QJsonObject{{"id", 3}, {"name", "Ma Mya"}, {"credit_term_days", 45}, {"is_deleted", true}, {"created_at", at("2024-01-07")}},
                           QJsonObject{{"id", 4}, {"name", "Ko Zaw"}, {"debt", 12000.5}, {"is_deleted", false}, {"customer_type", "retail"}, {"created_at", at("2024-01-08")}},
                           QJsonObject{{"id", 5}, {"name", "anna"}, {"debt", 300}, {"credit_term_days", 30}, {"created_at", at("2024-01-09")}},
                       });
    QJsonArray items;
    // A null pointer for name or category is stored as JSON null, while any other absent field is
    // simply missing from the object. Both must act the same in filters and orders.
    const auto item = [&items](int n, const char* name, const char* category, QJsonObject more) {
        more.insert(QStringLiteral("id"), uid(n));
        more.insert(QStringLiteral("name_mm"), name ? QJsonValue(QString::fromUtf8(name)) : kNull);
        more.insert(QStringLiteral("category"), category ? QJsonValue(QString::fromUtf8(category)) : kNull);
        items.append(more);
    };
    item(1, "Apple Juice", "Drinks", {{"barcode", "8801"}, {"sale_price", 1200}, {"purchase_price", 900}, {"brand", "Acme"}, {"unit", "bottle"}, {"supplier_id", 1}, {"is_deleted", false}, {"is_active", true}, {"expiry_date", "2025-03-01"}, {"created_at", at("2024-02-01")}});
    item(2, "banana chips", "Snacks", {{"barcode", "8811"}, {"sale_price", 800}, {"brand", "acme"}, {"unit", "pack"}, {"supplier_id", 2}, {"is_deleted", false}, {"is_active", true}, {"created_at", at("2024-02-02")}});
    item(3, "Cola", "Drinks", {{"barcode", "8821"}, {"sale_price", 600}, {"purchase_price", 450}, {"brand", "FizzCo"}, {"unit", "can"}, {"supplier_id", 1}, {"is_deleted", true}, {"is_active", false}, {"expiry_date", "2024-12-31"}, {"created_at", at("2024-02-03")}});
    // One row for several edge cases: a supplier that does not exist, no is_deleted, no brand and
    // a note with a line break.
    item(4, "Green Tea", "Drinks", {{"barcode", "8831"}, {"sale_price", 2500}, {"unit", "bottle"}, {"supplier_id", 99}, {"is_active", true}, {"expiry_date", "2025-01-15"}, {"note", "keep\ncool"}, {"created_at", at("2024-02-04")}});
    item(5, "Peanuts", "Snacks", {{"barcode", "8841"}, {"sale_price", 300}, {"purchase_price", 200}, {"brand", "Nutty"}, {"unit", "pack"}, {"is_deleted", false}, {"created_at", at("2024-02-05")}});
    // Holds a real percent sign in its name, for the escaped pattern, and a null category, for the
    // negations.
    item(6, "Soap 50% off", nullptr, {{"barcode", "8851"}, {"sale_price", 900}, {"brand", "Acme"}, {"supplier_id", 3}, {"is_deleted", false}, {"is_active", true}, {"note", "promo"}, {"created_at", at("2024-02-06")}});
    item(7, "ရေသန့်", "Drinks", {{"barcode", "8861"}, {"sale_price", 400}, {"unit", "bottle"}, {"supplier_id", 2}, {"is_deleted", false}, {"is_active", true}, {"expiry_date", "2025-06-30"}, {"created_at", at("2024-02-07")}});
    // This brand and the next differ only in the case of a letter outside ASCII, so folding ASCII
    // letters alone would miss one of them.
    item(8, "apple pie", "Bakery", {{"barcode", "8871"}, {"purchase_price", 1000}, {"brand", "Ömer"}, {"is_deleted", false}, {"is_active", false}, {"expiry_date", "2024-11-30"}, {"created_at", at("2024-02-08")}});
    item(9, nullptr, "Snacks", {{"barcode", "8881"}, {"sale_price", 1500}, {"brand", "ömer"}, {"unit", "pack"}, {"is_deleted", false}, {"created_at", at("2024-02-09")}});
    // The only barcode with a real underscore; the other nine have a digit in its place, which
    // separates the wildcard from the escaped character.
    item(10, "Rice 5kg", "Grocery", {{"barcode", "88_1"}, {"sale_price", 9000}, {"purchase_price", 8000}, {"brand", "Golden"}, {"unit", "bag"}, {"supplier_id", 2}, {"is_deleted", false}, {"is_active", true}, {"expiry_date", "2026-01-01"}, {"created_at", at("2024-02-10")}});
    backend.insertRows(shop, QStringLiteral("items"), items);

    QJsonArray moves;
    const auto move = [&moves](int n, int itemN, const char* direction, const char* reason, double qty, const char* movedAt,
                               QJsonObject more) {
        // Movement ids start at 101 and so keep clear of the item ids 1 to 10.
        more.insert(QStringLiteral("id"), uid(100 + n));
        more.insert(QStringLiteral("item_id"), uid(itemN));
        more.insert(QStringLiteral("direction"), QString::fromLatin1(direction));
        more.insert(QStringLiteral("reason"), QString::fromLatin1(reason));
        more.insert(QStringLiteral("qty"), qty);
        more.insert(QStringLiteral("moved_at"), QString::fromLatin1(movedAt));
        moves.append(more);
    };
    // 09:00 at +06:30 is 02:30 UTC. The rows mix offsets, fractions and "Z", so time orders must
    // compare instants.
    move(1, 1, "OUT", "SALE", 2, "2024-03-01T09:00:00+06:30", {{"customer_id", 1}, {"line_total", 2400}});
    move(2, 2, "OUT", "SALE", 5, "2024-03-01T10:15:00.250000+00:00", {{"line_total", 4000}});
    move(3, 1, "IN", "RECEIVE", 24, "2024-02-28T00:00:00Z", {{"supplier_id", 1}});
    move(4, 5, "OUT", "SALE", 1, "2024-03-02T12:00:00Z", {{"customer_id", 4}, {"is_reversed", true}, {"reversed_at", "2024-03-02T13:00:00Z"}});
    // Names item 42, which was never inserted, so the embed of the item finds nothing while the
    // customer is found.
    move(5, 42, "OUT", "SALE", 3, "2024-03-03T08:00:00Z", {{"customer_id", 2}});
    // Here the customer is the missing one, and the reversal time falls at 17:30 UTC on the day
    // before its written date.
    move(6, 10, "OUT", "SALE", 1.5, "2024-03-03T09:30:00Z", {{"customer_id", 77}, {"reversed_at", "2024-03-04T00:00:00+06:30"}});
    backend.insertRows(shop, QStringLiteral("stock_movements"), moves);
}

using SpecMaker = std::function<QuerySpec()>;

}  // namespace

// Data columns need registered types. The macro has to stand at global scope, which is why it
// follows the end of the unnamed namespace.
Q_DECLARE_METATYPE(SpecMaker)
Q_DECLARE_METATYPE(QueryFilter)

class TestLocalQuery : public QObject {
    Q_OBJECT

    std::unique_ptr<DevBackend> backend;
    // The shared client is a plain pointer to this object, so it must be withdrawn before the
    // object goes. Declared after backend, it is also destroyed before it.
    std::unique_ptr<BackendClient> client;
    std::unique_ptr<QTemporaryDir> dir;
    QString shopId;

    // Calls the engine directly, without the Db facade and its choice between network and mirror.
    Rows local(const QuerySpec& s) { return runLocalQuery(s); }

private slots:
    void initTestCase()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        // The path is set before the first use of the mirror, so its file lies in the temporary
        // folder.
        LocalDb::instance().setPath(dir->filePath(QStringLiteral("mirror.db")));

        backend = std::make_unique<DevBackend>(DevBackend::Options{});
        QVERIFY2(backend->start(), qPrintable(backend->errorText()));
        // The order matters: the shop needs its owner, the seeded rows need the shop, and the
        // token set further down belongs to that owner.
        const QString user = backend->createUser(QStringLiteral("owner@example.com"), QStringLiteral("secret-pass-1"));
        shopId = backend->createShop(QStringLiteral("Corner Shop"), user);
        seed(*backend, shopId);
        client = std::make_unique<BackendClient>(backend->url(), backend->key());
        client->setAccessToken(backend->accessTokenFor(user));
        // From here on remote queries go through this client, including the pull in the loop
        // below.
        BackendClient::setShared(client.get());

        // The mirror holds exactly what a pull would have brought: the backend's own rows.
        for (const char* table : {"suppliers", "categories", "subcategories", "customers", "items", "stock_movements"}) {
            std::exception_ptr error;
            const auto rows = settle(Db::runRemote(spec(QString::fromLatin1(table), QStringLiteral("*"), {})), error);
            QVERIFY2(rows, qPrintable(failureText(error)));
            // An empty table here would let later comparisons agree on nothing, so it stops the
            // whole run.
            QVERIFY(!rows->isEmpty());
            LocalDb::instance().upsertRows(QString::fromLatin1(table), *rows);
        }
    }

    void cleanupTestCase()
    {
        // Withdraws the pointer while the client still exists; the members are destroyed only
        // afterwards.
        BackendClient::setShared(nullptr);
        Db::setLocalRunner({});
        LocalDb::instance().close();
    }

    // ---- the same answer as the backend ----

    void sameAsBackend_data()
    {
        QTest::addColumn<SpecMaker>("make");
        // The count is worked out by hand from the seeded rows, as a third witness beside the two
        // answers.
        QTest::addColumn<int>("expectedCount");  // guards against two empty answers agreeing
        const QString items = QStringLiteral("items");
        const QString all = QStringLiteral("*");
        // The column holds a function that makes the query, not the query itself, so each is built
        // when its case runs.
        const auto row = [](const char* name, SpecMaker make, int count) { QTest::newRow(name) << make << count; };

        // Comparisons, on promoted columns (SQL) and on other fields (memory).
        row("eq on a promoted flag", [=] { return spec(items, all, {filter(FilterOp::eq, "is_deleted", false)}, {asc("name_mm")}); }, 8);
        row("eq on a field", [=] { return spec(items, all, {filter(FilterOp::eq, "unit", "bottle")}, {asc("id")}); }, 3);
        // The field is a number, so the text is read as one: "1200.0" equals 1200, though the two
        // texts differ.
        row("eq on a number field with a number text", [=] { return spec(items, all, {filter(FilterOp::eq, "sale_price", "1200.0")}, {asc("id")}); }, 1);
        // Six items have another category or none. The one with a null category is unknown,
        // neither equal nor unequal, and stays out.
        row("neq on a promoted column skips absent values", [=] { return spec(items, all, {filter(FilterOp::neq, "category", "Drinks")}, {asc("id")}); }, 5);
        row("neq on a field skips absent values", [=] { return spec(items, all, {filter(FilterOp::neq, "brand", "Acme")}, {asc("id")}); }, 6);
        // 14:30 at +06:30 is 08:00 UTC, exactly when item 8 was created, so the strict bound
        // leaves it out and items 3 to 7 remain.
        row("times compare as instants", [=] { return spec(items, all, {filter(FilterOp::gte, "created_at", "2024-02-03T08:00:00+00:00"), filter(FilterOp::lt, "created_at", "2024-02-08T14:30:00+06:30")}, {desc("created_at")}); }, 5);
        // One bound is a number and the other a text, and both compare as numbers: 900, 1200, 1500
        // and 2500 pass, while 800 fails the strict bound.
        row("numbers on a field", [=] { return spec(items, all, {filter(FilterOp::gt, "sale_price", 800), filter(FilterOp::lte, "sale_price", "2500")}, {asc("sale_price")}); }, 4);
        row("calendar dates on a promoted text", [=] { return spec(items, all, {filter(FilterOp::lt, "expiry_date", "2025-02-01")}, {asc("expiry_date")}); }, 3);
        // The two reversal times are 13:00 UTC on 2 March and 17:30 UTC on 3 March, the latter
        // written with an offset. Rows without a reversal stay out.
        row("times on a field", [] { return spec(QStringLiteral("stock_movements"), QStringLiteral("*"), {filter(FilterOp::gt, "reversed_at", "2024-03-02T12:30:00Z")}, {asc("moved_at")}); }, 2);
        row("number column of customers", [] { return spec(QStringLiteral("customers"), QStringLiteral("*"), {filter(FilterOp::gte, "credit_term_days", 30)}, {asc("name")}); }, 3);

        // Patterns: like keeps case, ilike does not, "*" is "%" as on the backend.
        row("like on a promoted column keeps case", [=] { return spec(items, all, {filter(FilterOp::like, "name_mm", "%a%")}, {asc("id")}); }, 6);
        // Only "Apple Juice" fits; "apple pie" joins it in the ilike case that follows.
        row("like on a promoted column, capital", [=] { return spec(items, all, {filter(FilterOp::like, "name_mm", "A%")}, {asc("id")}); }, 1);
        row("ilike on a promoted column", [=] { return spec(items, all, {filter(FilterOp::ilike, "name_mm", "a%")}, {asc("id")}); }, 2);
        row("ilike with stars", [=] { return spec(items, all, {filter(FilterOp::ilike, "name_mm", "*an*")}, {asc("id")}); }, 2);
        // The underscore stands for any one character, so all ten barcodes fit, the one with a
        // real underscore among them.
        row("like with one-character wildcard and a literal underscore", [=] { return spec(items, all, {filter(FilterOp::like, "barcode", "88_1")}, {asc("id")}); }, 10);
        // In the pattern itself there is one backslash, which takes the wildcard meaning from the
        // underscore and leaves one match.
        row("like with an escaped underscore", [=] { return spec(items, all, {filter(FilterOp::like, "barcode", "88\\_1")}, {asc("id")}); }, 1);
        row("like with an escaped percent", [=] { return spec(items, all, {filter(FilterOp::like, "name_mm", "%50\\% off")}, {asc("id")}); }, 1);
        row("like on a field", [=] { return spec(items, all, {filter(FilterOp::like, "brand", "Ac%")}, {asc("id")}); }, 2);
        // Matches both the capital and the small spelling of the brand, so case folding has to go
        // beyond ASCII, which SQLite's built-in LIKE does not.
        row("ilike on a field folds non-ASCII letters", [=] { return spec(items, all, {filter(FilterOp::ilike, "brand", "ÖMER")}, {asc("id")}); }, 2);
        // The note reads "keep", a line break, then "cool". A pattern turned into a regular
        // expression whose dot stops at line breaks would miss it.
        row("ilike wildcard runs over a line break", [=] { return spec(items, all, {filter(FilterOp::ilike, "note", "keep%")}, {asc("id")}); }, 1);
        row("Myanmar text", [=] { return spec(items, all, {filter(FilterOp::like, "name_mm", "ရေ%")}, {asc("id")}); }, 1);

        // Lists and absent values.
        row("in on a promoted column", [=] { return spec(items, all, {filter(FilterOp::inOp, "category", QJsonArray{"Drinks", "Snacks"})}, {asc("id")}); }, 7);
        row("in on a field with numbers", [=] { return spec(items, all, {filter(FilterOp::inOp, "sale_price", QJsonArray{300, 1200, 7})}, {asc("id")}); }, 2);
        row("in with an empty list", [=] { return spec(items, all, {filter(FilterOp::inOp, "category", QJsonArray{})}, {asc("id")}); }, 0);
        // The numbers 1 and 3 have to meet the stored keys in their stored form; items 1, 3 and 6
        // qualify.
        row("in on a promoted foreign key with numbers", [=] { return spec(items, all, {filter(FilterOp::inOp, "supplier_id", QJsonArray{1, 3})}, {asc("id")}); }, 3);
        row("is null on a promoted column", [=] { return spec(items, all, {filter(FilterOp::isOp, "expiry_date")}, {asc("id")}); }, 4);
        row("is null on a field", [=] { return spec(items, all, {filter(FilterOp::isOp, "brand")}, {asc("id")}); }, 2);
        row("is true on a promoted flag", [=] { return spec(items, all, {filter(FilterOp::isOp, "is_active", true)}, {asc("id")}); }, 6);
        // Unlike a negated eq, a negated is has no unknown result: the two false items and the two
        // without the flag all pass.
        row("not is true keeps absent values", [=] { return spec(items, all, {notFilter("is_active", "is", true)}, {asc("id")}); }, 4);
        row("not is false on a field keeps absent values", [] { return spec(QStringLiteral("customers"), QStringLiteral("*"), {notFilter("is_deleted", "is", false)}, {asc("id")}); }, 3);
        row("not is null", [=] { return spec(items, all, {notFilter("brand", "is")}, {asc("id")}); }, 8);

        // Negations: what is unknown stays out.
        row("not eq on a promoted column", [=] { return spec(items, all, {notFilter("category", "eq", "Drinks")}, {asc("id")}); }, 5);
        // Seven units are not "pack" or are absent; the two absent ones are unknown and drop out,
        // which leaves five.
        row("not eq on a field", [=] { return spec(items, all, {notFilter("unit", "eq", "pack")}, {asc("id")}); }, 5);
        row("not in on a promoted column", [=] { return spec(items, all, {notFilter("category", "in", QJsonArray{"Drinks", "Bakery"})}, {asc("id")}); }, 4);
        row("not in on a field", [=] { return spec(items, all, {notFilter("brand", "in", QJsonArray{"Acme", "acme"})}, {asc("id")}); }, 5);
        row("not like on a promoted column", [=] { return spec(items, all, {notFilter("name_mm", "like", "%a%")}, {asc("id")}); }, 3);
        // Five prices are 900 or less. Item 8 has no price, and negating an unknown comparison
        // does not let it in.
        row("not gt on a field", [=] { return spec(items, all, {notFilter("sale_price", "gt", 900)}, {asc("id")}); }, 5);
        // Nothing is in an empty list, so the negation holds even for the item without a category,
        // unlike the other negated lists above.
        row("not in with an empty list keeps every row", [=] { return spec(items, all, {notFilter("category", "in", QJsonArray{})}, {asc("id")}); }, 10);

        // Or texts.
        row("or on promoted columns", [=] { return spec(items, all, {orFilter("is_deleted.is.null,is_deleted.eq.false")}, {asc("id")}); }, 9);
        row("or on a field of customers", [] { return spec(QStringLiteral("customers"), QStringLiteral("*"), {orFilter("is_deleted.is.null,is_deleted.eq.false")}, {asc("name")}); }, 4);
        // One term is a promoted column and the other a field, and the rice meets both. It must
        // come out once, so the result is two rows, not three.
        row("or mixing a column and a field", [=] { return spec(items, all, {orFilter("category.eq.Grocery,sale_price.gt.2000")}, {asc("id")}); }, 2);
        // The value itself has a dot before its milliseconds. Only the first two dots separate
        // column, operator and value; the rest belongs to the value.
        row("or with a dotted time", [=] { return spec(items, all, {orFilter("created_at.gte.2024-02-09T08:00:00.000Z,name_mm.eq.Cola")}, {asc("id")}); }, 3);
        row("or with patterns", [=] { return spec(items, all, {orFilter("name_mm.ilike.*chips*,brand.like.Gold%")}, {asc("id")}); }, 2);
        // Prices of 2500 and 9000 meet the first term, purchase prices of 450 and 200 the second.
        // The fraction in 450.5 must survive the split at dots.
        row("or with a number value", [=] { return spec(items, all, {orFilter("sale_price.gte.2500,purchase_price.lt.450.5")}, {asc("id")}); }, 4);

        // Orders: absent values last both ways, on promoted columns and on fields.
        row("ascending promoted order with absent values", [=] { return spec(items, all, {}, {asc("expiry_date"), asc("id")}); }, 10);
        row("descending promoted order with absent values", [=] { return spec(items, all, {}, {desc("expiry_date"), asc("id")}); }, 10);
        // No second order is needed: the nine prices differ and a single item has none, so the
        // order is fully fixed.
        row("ascending field order with absent values", [=] { return spec(items, all, {}, {asc("sale_price")}); }, 10);
        row("descending field order with absent values", [=] { return spec(items, all, {}, {desc("purchase_price"), desc("id")}); }, 10);
        row("text field order", [=] { return spec(items, all, {filter(FilterOp::eq, "is_deleted", false)}, {desc("brand"), asc("id")}); }, 8);
        row("promoted then field", [=] { return spec(items, all, {}, {asc("category"), desc("sale_price"), asc("id")}); }, 10);
        // Descending puts true before false, and the items without the flag still come last.
        row("flag order", [=] { return spec(items, all, {}, {desc("is_active"), asc("created_at")}); }, 10);
        row("time order with offsets", [] { return spec(QStringLiteral("stock_movements"), QStringLiteral("*"), {}, {asc("moved_at")}); }, 6);
        row("field order on customers", [] { return spec(QStringLiteral("customers"), QStringLiteral("*"), {}, {desc("debt")}); }, 5);

        // Windows, in SQL and in memory.
        row("window in SQL", [=] { return spec(items, all, {}, {asc("created_at")}, 3, std::pair{2, 4}); }, 3);
        row("limit in SQL", [=] { return spec(items, all, {filter(FilterOp::neq, "category", "Drinks")}, {desc("created_at")}, 2); }, 2);
        // Prices over 100 in order start 300, 400, 600, 800. The range counts from 0, so 1 to 3
        // takes 400, 600 and 800.
        row("window in memory", [=] { return spec(items, all, {filter(FilterOp::gt, "sale_price", 100)}, {asc("sale_price")}, {}, std::pair{1, 3}); }, 3);
        row("limit in memory", [=] { return spec(items, all, {}, {desc("sale_price")}, 4); }, 4);
        // Ten rows and a range starting at 8 leave the last two; the far end may lie beyond the
        // data.
        row("window past the end", [=] { return spec(items, all, {}, {asc("sale_price")}, {}, std::pair{8, 20}); }, 2);
        row("window beyond every row", [=] { return spec(items, all, {}, {asc("id")}, {}, std::pair{20, 29}); }, 0);
        // The order alone could run in SQL, but the window cannot be cut before the field filter
        // has dropped the item without a price.
        row("promoted order after a field filter, in a window", [=] { return spec(items, all, {filter(FilterOp::gt, "sale_price", 100)}, {desc("created_at")}, {}, std::pair{1, 3}); }, 3);
        // Without an order, a limit is comparable only because both sides give rows in the order
        // they were inserted.
        row("field filter without an order, limited", [=] { return spec(items, all, {filter(FilterOp::ilike, "brand", "%e%")}, {}, 2); }, 2);

        // Select lists and embeds.
        row("projection", [=] { return spec(items, QStringLiteral("id,name_mm,sale_price"), {}, {asc("id")}); }, 10);
        // Item 4 names an unknown supplier and three items name none. They must still come back,
        // only without the embed.
        row("embed through a foreign key", [=] { return spec(items, QStringLiteral("id,name_mm,suppliers(name)"), {}, {asc("id")}); }, 10);
        row("star with an embed", [=] { return spec(items, QStringLiteral("*,suppliers(name,phone)"), {filter(FilterOp::lt, "sale_price", 1000)}, {asc("id")}); }, 5);
        row("embed of every column", [=] { return spec(items, QStringLiteral("id,suppliers(*)"), {}, {desc("sale_price")}); }, 10);
        row("sub-categories with their category", [] { return spec(QStringLiteral("subcategories"), QStringLiteral("id,name,categories(name)"), {}, {asc("sort_order"), asc("id")}); }, 5);
        // Item and customer are looked up separately, so a movement may have one and lack the
        // other. The RECEIVE row is shut out by its direction.
        row("movements with item and customer", [] { return spec(QStringLiteral("stock_movements"), QStringLiteral("id,qty,items(name_mm,sale_price),customers(name)"), {filter(FilterOp::eq, "direction", "OUT")}, {desc("moved_at")}); }, 5);
        row("movements by a field, with an embed", [] { return spec(QStringLiteral("stock_movements"), QStringLiteral("id,qty,items(name_mm)"), {filter(FilterOp::gte, "qty", 1.5)}, {desc("qty")}, 3); }, 3);
    }

    void sameAsBackend()
    {
        QFETCH(SpecMaker, make);
        QFETCH(int, expectedCount);
        const QuerySpec s = make();

        std::exception_ptr error;
        // runRemote always goes over the socket, so a local runner cannot answer in place of the
        // backend.
        const auto remote = settle(Db::runRemote(s), error);
        QVERIFY2(remote, qPrintable(QStringLiteral("backend: ") + failureText(error)));
        const Rows mirror = local(s);

        // Ids come first because they show a wrong set or order in a short message; the full rows
        // are compared after that.
        QCOMPARE(idsOf(mirror), idsOf(*remote));
        QCOMPARE(compact(normalised(mirror)), compact(normalised(*remote)));
        QCOMPARE(int(mirror.size()), expectedCount);
    }

    // ---- field steps against the rules they run ----

    // Filters, orders and windows on fields that are not promoted run inside SQLite, where a
    // window over ordered rows leaves out early the rows that cannot reach it. The answer must
    // be the one the engine's own rules give over every decoded row: matchesFilter, then a
    // stable sort by compareValues with absent values last, then the window. The rows mix JSON
    // numbers, numeric texts (with spaces), absent and null values, ties, and a field whose
    // numbers meet a text late in the table.
    void fieldStepsFollowTheRules_data()
    {
        QTest::addColumn<SpecMaker>("make");
        QTest::addColumn<int>("expectedCount");
        const QString t = QStringLiteral("expenses");
        const auto row = [](const char* name, SpecMaker make, int count) { QTest::newRow(name) << make << count; };
        row("numbers with ties, ascending, limit", [=] { return spec(t, "id", {}, {asc("amount"), asc("id")}, 10); }, 10);
        row("numbers descending, window with an offset", [=] { return spec(t, "id", {}, {desc("amount"), desc("id")}, {}, std::pair{5, 14}); }, 10);
        row("ties broken against the table order", [=] { return spec(t, "id", {}, {asc("amount"), desc("id")}, 10); }, 10);
        // Many amounts are equal and no second order settles them, so the result depends on ties
        // keeping table order.
        row("first order only, ties left to the table", [=] { return spec(t, "id", {}, {asc("amount")}, 7); }, 7);
        row("after a field filter", [=] { return spec(t, "id", {filter(FilterOp::eq, "flag", true)}, {asc("amount"), asc("id")}, {}, std::pair{0, 19}); }, 20);
        row("after a promoted filter", [=] { return spec(t, "id", {filter(FilterOp::eq, "is_deleted", false)}, {desc("amount"), asc("id")}, 30); }, 30);
        row("after promoted filters that use no index", [=] { return spec(t, "id", {filter(FilterOp::like, "category", "F%"), notFilter("is_deleted", "eq", true)}, {asc("amount"), desc("id")}, 8); }, 8);
        row("after an or of promoted columns", [=] { return spec(t, "id", {orFilter("category.eq.Rent,is_deleted.is.true")}, {desc("amount"), asc("id")}, {}, std::pair{2, 11}); }, 10);
        row("numbers meeting a text late", [=] { return spec(t, "id", {}, {asc("cost"), asc("id")}, 15); }, 15);
        row("numbers meeting a text late, descending", [=] { return spec(t, "id", {}, {desc("cost"), asc("id")}, {}, std::pair{0, 9}); }, 10);
        row("texts", [=] { return spec(t, "id", {}, {asc("label"), desc("id")}, 12); }, 12);
        // Takes in rows where the amount is missing and rows where it is null. Sorting by amount
        // then settles nothing, and the id decides.
        row("absent values only", [=] { return spec(t, "id", {filter(FilterOp::isOp, "amount")}, {desc("amount"), asc("id")}, 5); }, 5);
        // Only 21 rows have an amount of 20 or more, so a window starting at 25 lies wholly behind
        // them.
        row("a window past the filtered rows", [=] { return spec(t, "id", {filter(FilterOp::gte, "amount", "20")}, {asc("amount"), asc("id")}, {}, std::pair{25, 60}); }, 0);
        // 36 rows reach 18. After skipping 20 there are 16, although the window has room for 181.
        row("a window reaching past the end", [=] { return spec(t, "id", {filter(FilterOp::gte, "amount", 18)}, {asc("amount"), asc("id")}, {}, std::pair{20, 200}); }, 16);
        // A limit of 0 is a real limit and differs from no limit, which the empty optional stands
        // for.
        row("limit 0", [=] { return spec(t, "id", {}, {asc("amount")}, 0); }, 0);
        // The window is wider than the table, so nothing may be left out early and all 240 rows
        // come back.
        row("a wide window", [=] { return spec(t, "id", {}, {desc("cost"), desc("id")}, 6000); }, 240);
    }

    void fieldStepsFollowTheRules()
    {
        QFETCH(SpecMaker, make);
        QFETCH(int, expectedCount);
        // The function runs once for each data row; the static initialiser fills the table on the
        // first run only.
        static const bool seeded = [] {
            Rows rows;
            for (int i = 0; i < 240; ++i) {
                QJsonObject r{{"id", QStringLiteral("e%1").arg(i, 3, 10, QLatin1Char('0'))}, {"is_deleted", i % 11 == 0}};
                // Multiples of three get Food, the next row Rent, and every third row has no
                // category.
                if (i % 3 != 2)
                    r.insert(QStringLiteral("category"), i % 3 ? QStringLiteral("Rent") : QStringLiteral("Food"));
                // 37 and 23 share no factor, so 23 rows in a row give each value from 0 to 22
                // once, out of order: 0, 14, 5 and so on. Over 240 rows each value comes about ten
                // times, which makes the ties.
                const int v = (i * 37) % 23;
                QJsonValue amount;
                switch (i % 7) {
                case 0: break;  // absent
                case 1: amount = kNull; break;
                case 2: amount = QStringLiteral(" %1").arg(v); break;
                case 3: amount = v + 0.5; break;
                case 4: amount = QString::number(v); break;
                default: amount = v; break;
                }
                // An amount left unset is a JSON null, so without this check the rows meant to
                // lack the field would carry a null, just like those of case 1.
                if (i % 7 != 0)
                    r.insert(QStringLiteral("amount"), amount);
                // The first 200 rows hold numbers only, so anything that settled on numeric
                // comparison early meets a text after many rows have passed.
                r.insert(QStringLiteral("cost"), i == 200 ? QJsonValue(QStringLiteral("n/a")) : QJsonValue(v));
                if (i % 5 != 0)
                    r.insert(QStringLiteral("label"), QStringLiteral("%1 label %2").arg(i % 3 ? "a" : "B").arg(v));
                // Of every four rows one has the text "true", one a real true and two a real
                // false. A filter for true should find 120 rows.
                r.insert(QStringLiteral("flag"), i % 4 == 0 ? QJsonValue("true") : QJsonValue(i % 4 == 1));
                rows << r;
            }
            LocalDb::instance().upsertRows(QStringLiteral("expenses"), rows);
            return true;
        }();
        QVERIFY(seeded);
        const QuerySpec s = make();

        // The rules over every decoded row, in table order.
        Rows expected = local(spec(s.table, QStringLiteral("*"), {}));
        // Filters are applied one after the other, so a row has to pass them all.
        for (const QueryFilter& f : s.filters) {
            Rows kept;
            for (const Row& r : expected) {
                if (matchesFilter(r, f))
                    kept << r;
            }
            expected = kept;
        }
        // Has to be a stable sort, as rows equal in all orders must stay in table order.
        std::stable_sort(expected.begin(), expected.end(), [&s](const Row& a, const Row& b) {
            for (const QueryOrder& o : s.orders) {
                const QJsonValue va = a.value(o.column);
                const QJsonValue vb = b.value(o.column);
                // An empty result means that at least one side is absent, and 0 means a tie.
                // Neither decides, so control goes on to the absence check.
                if (const std::optional<int> c = compareValues(va, vb); c && *c != 0)
                    return o.ascending ? *c < 0 : *c > 0;
                const bool absentA = va.isNull() || va.isUndefined();
                const bool absentB = vb.isNull() || vb.isUndefined();
                // Does not look at the direction: a comes first exactly when b is the absent one,
                // so absent values end up last both ways. If both are absent, the next order
                // decides.
                if (absentA != absentB)
                    return absentB;
            }
            return false;
        });
        // A range takes precedence over a limit. Both ends count, so 5 to 14 gives 10 rows; a
        // range whose end lies before its start is held at 0.
        if (s.rangeFrom && s.rangeTo)
            expected = expected.mid(*s.rangeFrom, std::max(0, *s.rangeTo - *s.rangeFrom + 1));
        else if (s.limit)
            expected = expected.mid(0, *s.limit);

        QCOMPARE(idsOf(local(s)), idsOf(expected));
        QCOMPARE(int(expected.size()), expectedCount);
    }

    // ---- the engine's own rules ----

    void plan_data()
    {
        QTest::addColumn<SpecMaker>("make");
        QTest::addColumn<QString>("sql");
        // Bound values are joined by "|" in the order of their placeholders, so the text also
        // fixes the binding order.
        QTest::addColumn<QString>("args");
        // The number of filters that SQL could not take and that are left for the decoded rows.
        QTest::addColumn<int>("memoryFilters");
        const auto row = [](const char* name, SpecMaker make, const char* sql, const char* args, int memory) {
            QTest::newRow(name) << make << QString::fromUtf8(sql) << QString::fromUtf8(args) << memory;
        };
        // False is bound as 0, and the time as milliseconds since 1970 in UTC: 06:30 at +06:30 is
        // midnight UTC, hence 1704067200000.
        row("flags and times are stored values",
            [] { return spec("items", "*", {filter(FilterOp::eq, "is_deleted", false), filter(FilterOp::gte, "created_at", "2024-01-01T06:30:00+06:30")}); },
            "SELECT doc FROM items WHERE is_deleted = ? AND created_at >= ?", "0|1704067200000", 0);
        // The brackets matter once another filter follows, since AND binds more tightly than OR.
        // Only the second term has a value to bind.
        row("or text as one clause",
            [] { return spec("items", "*", {orFilter("is_deleted.is.null,is_deleted.eq.false")}); },
            "SELECT doc FROM items WHERE (is_deleted IS NULL OR is_deleted = ?)", "0", 0);
        // The flag is a promoted column on items but not on customers. A LIMIT in this statement
        // would cut rows before the filter in memory had seen them, so order and window stay out
        // as well.
        row("or text on a field runs in memory, and so do orders and the window",
            [] { return spec("customers", "*", {orFilter("is_deleted.is.null,is_deleted.eq.false")}, {asc("name")}, 5); },
            "SELECT doc FROM customers", "", 1);
        // For a null category the IN gives NULL, and so does its negation, so SQL drops the row by
        // the same rule as the check in memory.
        row("not in",
            [] { return spec("items", "*", {notFilter("category", "in", QJsonArray{"A", "B"})}); },
            "SELECT doc FROM items WHERE NOT (category IN (?, ?))", "A|B", 0);
        // An empty list becomes a condition that is false for each row, with nothing to bind.
        row("empty in", [] { return spec("items", "*", {filter(FilterOp::inOp, "id", QJsonArray{})}); },
            "SELECT doc FROM items WHERE 0 = 1", "", 0);
        // IS gives true or false even for NULL, where "=" would give NULL. That is why a negated
        // is keeps rows without the flag.
        row("is with a flag", [] { return spec("items", "*", {filter(FilterOp::isOp, "is_active", true)}); },
            "SELECT doc FROM items WHERE is_active IS ?", "1", 0);
        // The last argument switches case folding: 0 for like, 1 for ilike.
        row("patterns keep case apart", [] { return spec("items", "*", {filter(FilterOp::like, "name_mm", "%a%"), filter(FilterOp::ilike, "barcode", "88%")}); },
            "SELECT doc FROM items WHERE tolvane_like(name_mm, ?, 0) AND tolvane_like(barcode, ?, 1)", "%a%|88%", 0);
        // SQLite by itself puts nulls first when ascending, so NULLS LAST is written out. Range 20
        // to 29 becomes a limit of 10 and an offset of 20.
        row("orders put absent values last both ways",
            [] { return spec("items", "*", {}, {asc("expiry_date"), desc("created_at")}, {}, std::pair{20, 29}); },
            "SELECT doc FROM items ORDER BY expiry_date ASC NULLS LAST, created_at DESC NULLS LAST LIMIT ? OFFSET ?", "10|20", 0);
        row("limit", [] { return spec("items", "*", {}, {}, 5); }, "SELECT doc FROM items LIMIT ?", "5", 0);
        // 2 - 5 + 1 is negative and is held at 0. That matters because SQLite reads a negative
        // LIMIT as no limit.
        row("an inverted window takes nothing", [] { return spec("items", "*", {}, {}, {}, std::pair{5, 2}); },
            "SELECT doc FROM items LIMIT ? OFFSET ?", "0|5", 0);
        // The category filter stays in SQL, but the limit of 3 is missing from the text: applied
        // here, it would keep three rows chosen before the price order was known.
        row("an order on a field keeps the window out of SQL",
            [] { return spec("items", "*", {filter(FilterOp::eq, "category", "Drinks")}, {asc("sale_price")}, 3); },
            "SELECT doc FROM items WHERE category = ?", "Drinks", 0);
        // Names that are not promoted columns count as fields, so both filters go to memory and
        // the order leaves the statement too.
        row("column names from outside never reach SQL",
            [] { return spec("items", "*", {filter(FilterOp::eq, "name_mm = name_mm OR 1", 1), notFilter("x); DROP TABLE items; --", "eq", 1)}, {asc("id; DELETE FROM items")}); },
            "SELECT doc FROM items", "", 2);
    }

    void plan()
    {
        QFETCH(SpecMaker, make);
        QFETCH(QString, sql);
        QFETCH(QString, args);
        QFETCH(int, memoryFilters);
        const LocalQueryPlan p = planLocalQuery(make());
        QCOMPARE(p.sql, sql);
        QStringList argTexts;
        for (const SqlValue& v : p.args) {
            // An argument holds one of several types. Each is turned to text by its own branch,
            // and what is left shows as NULL.
            if (const auto* i = std::get_if<qint64>(&v))
                argTexts << QString::number(*i);
            else if (const auto* t = std::get_if<QString>(&v))
                argTexts << *t;
            else if (const auto* d = std::get_if<double>(&v))
                argTexts << QString::number(*d);
            else
                argTexts << QStringLiteral("NULL");
        }
        QCOMPARE(argTexts.join(QLatin1Char('|')), args);
        QCOMPARE(int(p.memoryFilters.size()), memoryFilters);
    }

    // With field steps the statement that runs reads fields through the engine's row functions;
    // names never reach its text, only the bound field program.
    void fieldStatement_data()
    {
        QTest::addColumn<SpecMaker>("make");
        QTest::addColumn<QString>("sql");
        // The position of the bound field program among the parameters, counted from 1 as SQLite
        // does.
        QTest::addColumn<int>("programParameter");
        // One promoted value comes first, so the program is parameter 2 and is used twice by
        // number. Plain "?" marks after it continue at 3, which serves the repeated is_deleted
        // test, then 4 and 5 for limit and offset. Ordering by rowid last keeps ties in table
        // order.
        QTest::newRow("field filter, order and window: row numbers first")
            << SpecMaker([] { return spec("items", "*", {filter(FilterOp::eq, "is_deleted", false), filter(FilterOp::gte, "sale_price", 2000)}, {asc("sale_price")}, {}, std::pair{0, 49}); })
            << QStringLiteral("SELECT rowid FROM items WHERE is_deleted = ? AND tolvane_keep(?2, doc, (is_deleted = ?)) ORDER BY "
                              "tolvane_key(?2, doc, 0) COLLATE tolvane_order ASC NULLS LAST, rowid LIMIT ? OFFSET ?")
            << 2;
        // No promoted filter comes first, so the program is parameter 1 and the third argument is
        // the constant 1. With no order or window, the documents are read directly.
        QTest::newRow("field filter alone")
            << SpecMaker([] { return spec("customers", "*", {orFilter("is_deleted.is.null,is_deleted.eq.false")}); })
            << QStringLiteral("SELECT doc FROM customers WHERE tolvane_keep(?1, doc, 1)") << 1;
        // There is no field filter, yet tolvane_keep is called. Its third argument repeats the
        // promoted condition, which tells the function whether the row passes that filter whatever
        // order SQLite tests the terms in.
        QTest::newRow("order and window without field filters: the filter function cuts the window")
            << SpecMaker([] { return spec("items", "*", {filter(FilterOp::eq, "category", "Drinks")}, {desc("sale_price")}, 5); })
            << QStringLiteral("SELECT rowid FROM items WHERE category = ? AND tolvane_keep(?2, doc, (category = ?)) ORDER BY "
                              "tolvane_key(?2, doc, 0) COLLATE tolvane_order DESC NULLS LAST, rowid LIMIT ?")
            << 2;
        // Two values come first, so the program moves to parameter 3. The third argument is a
        // plain 1 here instead of the repeated condition.
        QTest::newRow("an or of promoted columns: no cut, as index walks may show a row twice")
            << SpecMaker([] { return spec("items", "*", {orFilter("category.eq.Drinks,category.eq.Food")}, {desc("sale_price")}, 5); })
            << QStringLiteral("SELECT rowid FROM items WHERE (category = ? OR category = ?) AND tolvane_keep(?3, doc, 1) ORDER BY "
                              "tolvane_key(?3, doc, 0) COLLATE tolvane_order DESC NULLS LAST, rowid LIMIT ?")
            << 3;
        // Neither name shows up in the statement: the order is asked for by its number, 0, and the
        // filter is part of the bound program.
        QTest::newRow("hostile names")
            << SpecMaker([] { return spec("items", "*", {filter(FilterOp::eq, "name_mm = name_mm OR 1", 1)}, {desc("id; DELETE FROM items")}, 5); })
            << QStringLiteral("SELECT rowid FROM items WHERE tolvane_keep(?1, doc, 1) ORDER BY tolvane_key(?1, doc, 0) "
                              "COLLATE tolvane_order DESC NULLS LAST, rowid LIMIT ?")
            << 1;
    }

    void fieldStatement()
    {
        QFETCH(SpecMaker, make);
        QFETCH(QString, sql);
        QFETCH(int, programParameter);
        const LocalQueryPlan p = planLocalQuery(make());
        QCOMPARE(p.fieldSql, sql);
        QCOMPARE(p.programParameter, programParameter);
    }

    void hostileNamesLeaveTheMirrorAlone()
    {
        // No row has a field of that name, so eq matches nothing. Pasted into SQL, the "OR 1"
        // would have matched every row instead.
        const Rows rows = local(spec("items", "*", {filter(FilterOp::eq, "name_mm = name_mm OR 1", 1)}, {asc("id; DELETE FROM items")}));
        QVERIFY(rows.isEmpty());
        // All ten items are still there, so the DELETE in the order name was not run.
        QCOMPARE(local(spec("items", "id", {})).size(), 10);
    }

    void failures_data()
    {
        QTest::addColumn<SpecMaker>("make");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("offlineUnavailable");
        QTest::newRow("table without a local copy")
            << SpecMaker([] { return spec("profiles", "*", {}); }) << QStringLiteral("Table \"profiles\" is not available offline") << true;
        // The same refusal is checked twice, as or texts on promoted columns and or texts on
        // fields are handled in different places.
        QTest::newRow("in term in an or text on promoted columns")
            << SpecMaker([] { return spec("items", "*", {orFilter("id.in.(a,b)")}); })
            << QStringLiteral("The or filter \"id.in.(a,b)\" holds an \"in\" term, which cannot be read offline") << false;
        // The first term is fine by itself, but one "in" term is enough to refuse the whole text
        // instead of answering with part of it.
        QTest::newRow("in term in an or text on fields")
            << SpecMaker([] { return spec("customers", "*", {orFilter("phone.eq.1,debt.in.(1)")}); })
            << QStringLiteral("The or filter \"phone.eq.1,debt.in.(1)\" holds an \"in\" term, which cannot be read offline") << false;
        // The empty text means that some failure is required but its message is left open.
        QTest::newRow("text that is no number for a number column")
            << SpecMaker([] { return spec("customers", "*", {filter(FilterOp::gt, "credit_term_days", "soon")}); }) << QString() << false;
    }

    void failures()
    {
        QFETCH(SpecMaker, make);
        QFETCH(QString, text);
        QFETCH(bool, offlineUnavailable);
        const QuerySpec s = make();
        // The query must throw; failureOf hands back the exception so that its text and then its
        // type can be looked at.
        const std::exception_ptr error = failureOf([&] { local(s); });
        QVERIFY(error);
        if (!text.isEmpty())
            QCOMPARE(failureText(error), text);
        bool isOffline = false;
        try {
            // Throwing it again is the way to learn the type held by an exception_ptr. Any type
            // other than OfflineUnavailable leaves isOffline false.
            std::rethrow_exception(error);
        } catch (const OfflineUnavailable& e) {
            isOffline = true;
            // The exception also has to name the table that was asked for.
            QCOMPARE(e.table(), s.table);
        } catch (...) {
        }
        QCOMPARE(isOffline, offlineUnavailable);
    }

    void matching_data()
    {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<QueryFilter>("f");
        QTest::addColumn<bool>("matches");
        const auto row = [](const char* name, QJsonObject r, QueryFilter f, bool m) { QTest::newRow(name) << r << f << m; };
        // Five spellings of false, as bool, text and number, all have to equal a false flag; the
        // row after the loop shows that "no" is not one of them.
        for (const QJsonValue& falsy : {QJsonValue(false), QJsonValue("false"), QJsonValue(0), QJsonValue("0"), QJsonValue("FALSE")})
            row(qPrintable(QStringLiteral("eq false matches %1").arg(QString::fromUtf8(QJsonDocument(QJsonArray{falsy}).toJson(QJsonDocument::Compact)))),
                {{"f", falsy}}, filter(FilterOp::eq, "f", false), true);
        row("eq false does not match no", {{"f", "no"}}, filter(FilterOp::eq, "f", false), false);
        row("eq false does not match an absent field", {}, filter(FilterOp::eq, "f", false), false);
        // An absent field fails both eq false and its negation, since an unknown result stays
        // unknown when negated.
        row("not eq false does not match an absent field", {}, notFilter("f", "eq", false), false);
        // With no value to compare, eq and neq turn into tests for absence and presence, as this
        // case and the next show.
        row("neq with no value means present", {{"f", 1}}, filter(FilterOp::neq, "f"), true);
        row("eq with no value means absent", {{"f", kNull}}, filter(FilterOp::eq, "f"), true);
        row("neq is the negation of eq for flags", {{"f", "0"}}, filter(FilterOp::neq, "f", false), false);
        // The type of the field decides. A number field reads "2.50" as 2.5 and matches; in the
        // next case the field is a text, and "2.5" differs from "2.50".
        row("number field against a number text", {{"f", 2.5}}, filter(FilterOp::eq, "f", "2.50"), true);
        row("text field keeps its text", {{"f", "2.5"}}, filter(FilterOp::eq, "f", "2.50"), false);
        row("is true on a text flag", {{"f", "TRUE"}}, filter(FilterOp::isOp, "f", true), true);
        // This is where is differs from eq: absence is plainly not true, so the negation holds.
        row("not is true on an absent field", {}, notFilter("f", "is", true), true);
        row("in with texts against a number", {{"f", 5}}, filter(FilterOp::inOp, "f", QJsonArray{"4", "5"}), true);
        row("in with an absent item does not hold an absent field", {}, filter(FilterOp::inOp, "f", QJsonArray{kNull, "a"}), false);
        // The null in the list could stand for any value, so whether "b" is missing from it cannot
        // be known, and the row stays out.
        row("not in with an absent item is unknown", {{"f", "b"}}, notFilter("f", "in", QJsonArray{kNull, "a"}), false);
        // The pattern has to cover the text from start to end; without a wildcard, " Zero" is left
        // over.
        row("like needs the whole text", {{"f", "Cola Zero"}}, filter(FilterOp::like, "f", "Cola"), false);
        row("like keeps case", {{"f", "cola"}}, filter(FilterOp::like, "f", "Cola%"), false);
        row("ilike folds case", {{"f", "cola"}}, filter(FilterOp::ilike, "f", "COLA"), true);
        // The number is matched as its text "8801".
        row("like on a number", {{"f", 8801}}, filter(FilterOp::like, "f", "88%"), true);
        row("like on an absent field is unknown", {}, notFilter("f", "like", "%"), false);
        // The dot and the brackets stand for themselves and only the underscore is a wildcard, so
        // a pattern turned into a regular expression needs them escaped.
        row("like with regex characters", {{"f", "a.b(c)"}}, filter(FilterOp::like, "f", "a.b(_)"), true);
        // 10:00 at +06:30 is 03:30 UTC, which is before 04:00 UTC. Compared as texts the result
        // would be the opposite, as "10" sorts after "04".
        row("gt on ISO times compares instants", {{"f", "2024-05-01T10:00:00+06:30"}}, filter(FilterOp::gt, "f", "2024-05-01T04:00:00Z"), false);
        row("gt on ISO times, the earlier instant", {{"f", "2024-05-01T10:00:00+06:30"}}, filter(FilterOp::gt, "f", "2024-05-01T03:29:59Z"), true);
        // As numbers 10 is above 9; as texts "10" would sort below "9".
        row("gt on a number text compares numbers", {{"f", "10"}}, filter(FilterOp::gt, "f", 9), true);
        row("gt on texts", {{"f", "abc"}}, filter(FilterOp::gt, "f", "abd"), false);
        row("lte on an absent field", {}, filter(FilterOp::lte, "f", 1), false);
        // A text that yields no terms matches no row, instead of letting all rows through.
        row("or without terms", {{"f", 1}}, orFilter("nonsense"), false);
        row("or with a value holding dots", {{"price", 2.5}}, orFilter("price.gte.2.5"), true);
        // The operator "whatever" is taken as is, so the term reads as "f is true" and matches.
        row("unknown operator reads as is", {{"f", true}}, orFilter("f.whatever.true"), true);
    }

    void matching()
    {
        QFETCH(QJsonObject, row);
        QFETCH(QueryFilter, f);
        QFETCH(bool, matches);
        QCOMPARE(matchesFilter(row, f), matches);
    }

    void comparing_data()
    {
        QTest::addColumn<QJsonValue>("a");
        QTest::addColumn<QJsonValue>("b");
        QTest::addColumn<int>("sign");  // 2: absent
        QTest::newRow("numbers") << QJsonValue(2) << QJsonValue(10) << -1;
        QTest::newRow("number texts") << QJsonValue("10") << QJsonValue(9) << 1;
        // Both are 03:30 UTC, so they compare equal although their texts differ.
        QTest::newRow("instants across offsets") << QJsonValue("2024-05-01T10:00:00+06:30") << QJsonValue("2024-05-01T03:30:00Z") << 0;
        // The two differ by one microsecond, so cutting the times to milliseconds would make them
        // equal.
        QTest::newRow("microseconds") << QJsonValue("2024-05-01T03:30:00.000002Z") << QJsonValue("2024-05-01T03:30:00.000001Z") << 1;
        QTest::newRow("texts") << QJsonValue("abc") << QJsonValue("abd") << -1;
        QTest::newRow("flags") << QJsonValue(false) << QJsonValue(true) << -1;
        QTest::newRow("absent") << QJsonValue(kNull) << QJsonValue(1) << 2;
        // The spaces are dropped before reading, so this is 12 against 9 and not a comparison of
        // texts.
        QTest::newRow("a number text with spaces") << QJsonValue(" 12 ") << QJsonValue(9) << 1;
        // The escape takes exactly four hex digits, so the text is U+2212 followed by 5. It is
        // read as -5, as with an ordinary hyphen.
        QTest::newRow("a number text with the minus sign") << QJsonValue(QStringLiteral("\u22125")) << QJsonValue(3) << -1;
        // "9a" is no number, so both sides compare as texts and "10" sorts before "9a", although
        // 10 is more than 9.
        QTest::newRow("a number against a text that is none") << QJsonValue(10) << QJsonValue("9a") << -1;
        QTest::newRow("a fraction against a text") << QJsonValue(2.5) << QJsonValue("2.5 kg") << -1;
        // The literal lies just past 2 to the power 53 and is stored as 9007199254740992. Its
        // digits then match the start of the text, which is longer by the "x" and so sorts after
        // it.
        QTest::newRow("a text against a large number") << QJsonValue("9007199254740992x") << QJsonValue(9007199254740993.0) << 1;
    }

    void comparing()
    {
        QFETCH(QJsonValue, a);
        QFETCH(QJsonValue, b);
        QFETCH(int, sign);
        const std::optional<int> c = compareValues(a, b);
        if (sign == 2) {
            // No value at all is the expected answer here, which is not the same as 0 for equal.
            QVERIFY(!c);
            return;
        }
        QVERIFY(c);
        // Reduced to -1, 0 or 1, because only the sign of the result is checked and not its size.
        QCOMPARE((*c > 0) - (*c < 0), sign);
    }

    void orText()
    {
        // Six pieces but five terms: "x.y" has no value part and is skipped, while the pieces
        // around it are still read.
        const QList<QueryFilter> terms = parseOrString(QStringLiteral("price.gte.2.5,is_deleted.is.null,flag.eq.true,x.y,name.ilike.*a*,q.in.(1"));
        QCOMPARE(terms.size(), 5);
        // The value stays the text "2.5", although null and true in the next two terms become a
        // real null and a real flag.
        QCOMPARE(terms.at(0), (QueryFilter{FilterOp::gte, "price", "2.5", {}}));
        QCOMPARE(terms.at(1), (QueryFilter{FilterOp::isOp, "is_deleted", QJsonValue(), {}}));
        QCOMPARE(terms.at(2), (QueryFilter{FilterOp::eq, "flag", true, {}}));
        QCOMPARE(terms.at(3), (QueryFilter{FilterOp::ilike, "name", "*a*", {}}));
        // Reading the text accepts an "in" term, even with its bracket left open; the refusal
        // comes later, when a query uses it.
        QVERIFY(terms.at(4).op == FilterOp::inOp);
    }

    // Flags that arrive as text, numbers or not at all, on a field that is not promoted.
    void flagsInMemory()
    {
        // Four spellings of false, one text that is none, one true and one row without the flag.
        LocalDb::instance().upsertRows(QStringLiteral("shift_sessions"),
                                       {QJsonObject{{"id", "s1"}, {"is_void", false}}, QJsonObject{{"id", "s2"}, {"is_void", "false"}},
                                        QJsonObject{{"id", "s3"}, {"is_void", 0}}, QJsonObject{{"id", "s4"}, {"is_void", "0"}},
                                        QJsonObject{{"id", "s5"}, {"is_void", "no"}}, QJsonObject{{"id", "s6"}, {"is_void", true}},
                                        QJsonObject{{"id", "s7"}}});
        const auto ids = [this](QueryFilter f) {
            return idsOf(local(spec("shift_sessions", "id", {f}, {asc("id")})));
        };
        // The text "no" of s5 is not read as false, and s7 without a value is unknown.
        QCOMPARE(ids(filter(FilterOp::eq, "is_void", false)), (QStringList{"s1", "s2", "s3", "s4"}));
        // Everything but s6 passes, including "no" and the absent flag, because is never gives an
        // unknown result.
        QCOMPARE(ids(notFilter("is_void", "is", true)), (QStringList{"s1", "s2", "s3", "s4", "s5", "s7"}));
        // The first term brings in s7, which the plain eq above leaves out; s5 meets neither term.
        QCOMPARE(ids(orFilter("is_void.is.null,is_void.eq.false")), (QStringList{"s1", "s2", "s3", "s4", "s7"}));
    }

    // An in-memory window after an in-memory filter, and one that starts past the rows.
    void windowAfterMemoryFilter()
    {
        const QuerySpec some = spec("items", "id", {filter(FilterOp::gt, "sale_price", 0)}, {asc("sale_price")}, {}, std::pair{1, 2});
        // In price order the items are 5 at 300, 7 at 400 and 3 at 600. The range 1 to 2 skips the
        // first and takes the next two.
        QCOMPARE(idsOf(local(some)), (QStringList{uid(7), uid(3)}));
        const QuerySpec none = spec("items", "id", {filter(FilterOp::gt, "sale_price", 0)}, {asc("sale_price")}, {}, std::pair{20, 29});
        QVERIFY(local(none).isEmpty());
    }

    // Embeds that cannot be answered offline leave the rest of the answer standing.
    void embedsLeftOut()
    {
        // One of the three embeds can be answered. There is no local copy of profiles, and the
        // seeded items hold their category as a text with no key to a categories row.
        const Rows rows = local(spec("items", "id,profiles(email),categories(name),suppliers(name)", {filter(FilterOp::eq, "id", uid(1))}));
        QCOMPARE(rows.size(), 1);
        // The two other embeds add no key at all, not even a null, and the query does not fail
        // because of them.
        const Row expected{{"id", uid(1)}, {"suppliers", QJsonObject{{"name", "Alpha Trading"}}}};
        QCOMPARE(rows.first(), expected);
    }

    // Related rows are read in batches, so a long list keeps below SQLite's parameter limit.
    void manyRelatedRows()
    {
        Rows takes;
        Rows lines;
        for (int i = 0; i < 1200; ++i) {
            takes << QJsonObject{{"id", QStringLiteral("t%1").arg(i)}, {"note", QStringLiteral("take %1").arg(i)}};
            // Each line points to a take of its own, so 1200 different ids have to be looked up
            // for one query.
            lines << QJsonObject{{"id", QStringLiteral("l%1").arg(i)}, {"stock_take_id", QStringLiteral("t%1").arg(i)}};
        }
        LocalDb::instance().upsertRows(QStringLiteral("stock_takes"), takes);
        LocalDb::instance().upsertRows(QStringLiteral("stock_take_lines"), lines);
        const Rows rows = local(spec("stock_take_lines", "id,stock_takes(note)", {}));
        QCOMPARE(rows.size(), 1200);
        for (const Row& r : rows) {
            // Cutting the "l" from "l57" leaves 57, which must match "take 57". This finds rows
            // tied to the wrong take, above all where one batch ends and the next begins.
            const QString n = r.value(QStringLiteral("id")).toString().mid(1);
            QCOMPARE(r.value(QStringLiteral("stock_takes")).toObject().value(QStringLiteral("note")).toString(),
                     QStringLiteral("take ") + n);
        }
    }

    // The facade answers from the mirror through the installed engine while offline.
    void facadeUsesTheEngine()
    {
        // Both switches are needed: the runner supplies the local answers and working offline
        // makes the facade use them.
        Db::setLocalRunner(localQueryRunner());
        ConnectivityService::setWorkOffline(true);
        const int before = backend->requestCount(QStringLiteral("/rest/"));
        std::exception_ptr error;
        const auto rows = settle(Db::from(QStringLiteral("items")).select(QStringLiteral("id")).eq("category", "Snacks").order("id", true).rows(), error);
        QVERIFY2(rows, qPrintable(failureText(error)));
        QCOMPARE(idsOf(*rows), (QStringList{uid(2), uid(5), uid(9)}));
        // An unchanged count of REST requests shows that the rows came from the mirror, since the
        // backend holds the same rows and would give the same answer.
        QCOMPARE(backend->requestCount(QStringLiteral("/rest/")), before);

        // For eq, a text that cannot be read as a time equals no stored time, so the answer is
        // empty. A gt on a number column with unreadable text, by contrast, is among the failures
        // above.
        const auto nothing = settle(Db::from(QStringLiteral("items"), true).select().eq("created_at", "not a time").rows(), error);
        QVERIFY2(nothing && nothing->isEmpty(), qPrintable(failureText(error)));
        // Both settings outlive this function, so they are put back for whatever runs after it.
        ConnectivityService::setWorkOffline(false);
        Db::setLocalRunner({});
    }
};

TOLVANE_TEST_MAIN(TestLocalQuery)
#include "tst_local_query.moc"
