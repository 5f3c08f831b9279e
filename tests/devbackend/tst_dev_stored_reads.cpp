// Reads of plain columns answered from the rows' stored JSON text must answer what the general
// path (decode, shape, write again) answers: the same rows, the same values, the same headers,
// and never another shop's rows.
#include "dev_backend.h"
#include "dev_doc_splice.h"
#include "dev_http.h"
#include "dev_rest.h"
#include "dev_store.h"
#include "support/test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// Qt Test runs initTestCase first, which fills one backend with two shops, and the test functions
// then only read from it, so they don't depend on one another. Whole answers are compared by
// sending the same request through two DevRest objects over the same store, one that copies stored
// text and one that doesn't. The copiedRows counters show which path was taken, because equal
// answers alone would also pass if nothing were ever copied. DevDocSplice, which does the copying,
// is tested by itself at the end.
class TestDevStoredReads : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<DevBackend> m_backend;
    // A caller is a user id, a shop id and a role. The two shop callers see their own rows, while
    // m_noShop leaves the shop and role empty.
    DevCaller m_shop1;
    DevCaller m_shop2;
    DevCaller m_noShop;
    QString m_token1;
    // Stamp and id of the item that the keyset page starts after. They are read back from the
    // store in initTestCase, so the data function can build its query only once that has run.
    QString m_keysetStamp;
    QString m_keysetId;

    // The request as the server hands it over: decoded parameters, lower-case header names.
    static DevHttpRequest request(const QString& query, const QByteArray& accept = {}, const QByteArray& prefer = {},
                                  const QByteArray& range = {})
    {
        DevHttpRequest r;
        r.method = QStringLiteral("GET");
        for (const QString& part : query.split(u'&', Qt::SkipEmptyParts)) {
            // Splits at the first '=' only, so a value may hold more of them: "category=eq.Drinks"
            // gives the name "category" and the value "eq.Drinks". Nothing is percent-decoded, so
            // queries are written here in plain text, and a value must not contain '&'.
            const qsizetype eq = part.indexOf(u'=');
            r.params.append({part.left(eq), part.mid(eq + 1)});
        }
        // An empty argument leaves the header out altogether, which is not the same request as one
        // with an empty header.
        if (!accept.isEmpty())
            r.headers.insert("accept", accept);
        if (!prefer.isEmpty())
            r.headers.insert("prefer", prefer);
        if (!range.isEmpty())
            r.headers.insert("range", range);
        return r;
    }

    static QByteArray header(const DevHttpResponse& r, const QByteArray& name)
    {
        // The first match wins, whatever its case. A missing header reads as empty, so two answers
        // that both lack it compare as equal.
        for (const auto& h : r.headers) {
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        }
        return {};
    }

    // Writes a row's stored text as it stands, as an older version or a hand edit may have left it.
    void storeText(const QString& table, const QString& key, const QVariant& text)
    {
        // A table name can't be a bound parameter, so it goes into the statement itself, while the
        // text and key are bound. Writing straight to the doc column passes by insertRows, which
        // takes JSON values and so could not be given malformed text. The QVariant lets a caller
        // pass raw bytes where a QString could not hold them.
        m_backend->store().exec(QStringLiteral("UPDATE \"t_%1\" SET doc = ? WHERE pk = ?").arg(table), {text, key});
    }

    QStringList newSuppliers(const QString& shop, int count)
    {
        // The rows go in without ids, so the new ones are found by position: whatever stands past
        // the old row count after the insert is new. This relies on rows() listing new rows after
        // the existing ones.
        const qsizetype before = m_backend->rows(QStringLiteral("suppliers"), shop).size();
        QJsonArray rows;
        for (int i = 0; i < count; ++i)
            rows.append(QJsonObject{{"name", QStringLiteral("Supplier %1").arg(i)}});
        m_backend->insertRows(shop, QStringLiteral("suppliers"), rows);
        QStringList ids;
        const QJsonArray all = m_backend->rows(QStringLiteral("suppliers"), shop);
        for (qsizetype i = before; i < all.size(); ++i)
            ids << DevStore::keyText(all.at(i).toObject().value(QStringLiteral("id")));
        return ids;
    }

private slots:
    void initTestCase()
    {
        m_backend = std::make_unique<DevBackend>(DevBackend::Options{});
        // A failure here ends initTestCase, and Qt Test then runs none of the test functions, so
        // they may rely on a started backend.
        QVERIFY2(m_backend->start(), qPrintable(m_backend->errorText()));
        const QString user1 = m_backend->createUser(QStringLiteral("reads1@x.com"), QStringLiteral("pw-reads-1"));
        const QString user2 = m_backend->createUser(QStringLiteral("reads2@x.com"), QStringLiteral("pw-reads-2"));
        const QString loner = m_backend->createUser(QStringLiteral("reads3@x.com"), QStringLiteral("pw-reads-3"));
        // The users come first because createShop needs the owner's id.
        m_shop1 = {user1, m_backend->createShop(QStringLiteral("Reads"), user1), QStringLiteral("admin")};
        m_shop2 = {user2, m_backend->createShop(QStringLiteral("Elsewhere"), user2), QStringLiteral("admin")};
        m_noShop = {loner, {}, {}};
        m_token1 = m_backend->accessTokenFor(user1);

        // Pads the number to twelve digits, so item(1) ends in 000000000001. With equal lengths,
        // text order is number order, and order=id returns the items as 1, 2, 3, 4.
        const auto item = [](int n) { return QStringLiteral("30000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); };
        // Each item strains the copying differently: Myanmar text with nested custom fields and a
        // null, then quotes, backslashes and control characters that need escaping, then an emoji
        // outside the basic plane with a large number, and last a row with hardly any columns set.
        // Items 1 and 2 share the category Drinks, which the filter tests count on.
        m_backend->insertRows(m_shop1.shopId, QStringLiteral("items"), QJsonArray{
            QJsonObject{{"id", item(1)}, {"name_mm", QStringLiteral("ကော်ဖီမှုန့် (သကြားပါ)")}, {"brand", QStringLiteral("ရွှေ")},
                        {"category", "Drinks"}, {"sale_price", 2500}, {"purchase_price", 1999.99}, {"wholesale_percent", 0.125},
                        {"alert_qty", 0}, {"note", QJsonValue::Null}, {"is_active", true}, {"is_deleted", false},
                        {"custom_fields", QJsonObject{{"color", QStringLiteral("အနီ")}, {"sizes", QJsonArray{1, 2.5, QJsonValue::Null}},
                                                      {"nested", QJsonObject{{"deep", true}}}}}},
            QJsonObject{{"id", item(2)}, {"name_mm", QStringLiteral("Tab\there \"quoted\" back\\slash / line\nbreak \u0001 end")},
                        {"category", "Drinks"}, {"sale_price", -0.5}, {"barcode", "885000000002"}},
            QJsonObject{{"id", item(3)}, {"name_mm", QStringLiteral("Emoji 😀 and ñ")}, {"category", "Snacks"},
                        {"sale_price", 12345678901234.0}, {"pack_size", 24}, {"expiry_date", "2027-01-31"}},
            QJsonObject{{"id", item(4)}, {"name_mm", QStringLiteral("Bare")}}});
        // The same category as shop 1's first two items, so a filter on Drinks that forgot the
        // shop would return three rows instead of two or one.
        m_backend->insertRows(m_shop2.shopId, QStringLiteral("items"), QJsonArray{
            QJsonObject{{"id", item(9)}, {"name_mm", QStringLiteral("Theirs")}, {"category", "Drinks"}, {"sale_price", 100}}});
        // The item ids point at items 1 and 3, giving the embed test something to join. The
        // different moved_at values fix the order of the rows when sorted by it.
        m_backend->insertRows(m_shop1.shopId, QStringLiteral("stock_movements"), QJsonArray{
            QJsonObject{{"item_id", item(1)}, {"direction", "OUT"}, {"reason", "SALE"}, {"qty", 2}, {"line_total", 5000},
                        {"note", QStringLiteral("ရောင်းပြီး")}, {"moved_at", "2026-05-01T03:00:00Z"}},
            QJsonObject{{"item_id", item(3)}, {"direction", "IN"}, {"reason", "PURCHASE"}, {"qty", 1.5}, {"moved_at", "2026-05-02T03:00:00Z"}}});
        m_backend->insertRows(m_shop1.shopId, QStringLiteral("customers"), QJsonArray{
            QJsonObject{{"name", QStringLiteral("ဦးမောင်မောင်")}, {"phone", QJsonValue::Null}, {"debt", 1500.75}, {"credit_term_days", 30}},
            QJsonObject{{"name", QStringLiteral("Daw Hla")}, {"debt", 0}, {"customer_type", "wholesale"}}});
        m_backend->insertRows(m_shop2.shopId, QStringLiteral("customers"), QJsonArray{QJsonObject{{"name", "Theirs"}, {"debt", 9}}});
        m_backend->insertRows(m_shop1.shopId, QStringLiteral("categories"), QJsonArray{
            QJsonObject{{"name", QStringLiteral("အချိုရည်")}, {"sort_order", 2.5}, {"is_active", true}}});

        // Stored texts the store itself never writes, but an older data folder or a hand edit may
        // hold: each must read as the general path reads it.
        const QStringList odd = newSuppliers(m_shop1.shopId, 9);
        // The replacement is case-sensitive, so it fills in the placeholder ID and leaves the key
        // "id" alone. The placeholder stands without quotes in the texts, so a supplier's key has
        // to read as a JSON number.
        const auto withId = [](const QString& id, const char* text) { return QString::fromUtf8(text).replace(QStringLiteral("ID"), id); };
        // Valid JSON, but "name" comes after "note", and the splice refuses keys that are out of
        // order.
        storeText(QStringLiteral("suppliers"), odd.at(0),
                  withId(odd.at(0), " { \"note\" : \"spaced\" , \"name\":\"Unordered\", \"id\": ID, \"stray\": 1 } "));
        // One of the two texts that do get copied: its keys are in order, and the odd parts are
        // legal escapes, unusual number forms and a stray key that is no column. 1.50e1 must read
        // as 15.
        storeText(QStringLiteral("suppliers"), odd.at(1),
                  withId(odd.at(1), "{\"address\":\"A\\u00e9\\/b\",\"debt\":1.50e1,\"id\":ID,\"is_deleted\":false,\"name\":\"Numbers\",\"note\":-0,\"phone\":12345678901234567890,\"stray\":[1,{\"x\":null}]}"));
        // The emoji is written as two escaped surrogates, a form the splice refuses although a
        // JSON parser accepts it.
        storeText(QStringLiteral("suppliers"), odd.at(2), withId(odd.at(2), "{\"id\":ID,\"name\":\"\\ud83d\\ude00 pair\"}"));
        // The other text that gets copied. Blanks after the closing brace are allowed, and the
        // blanks inside the note belong to its value and must survive.
        storeText(QStringLiteral("suppliers"), odd.at(3), withId(odd.at(3), "{\"id\":ID,\"name\":\"\",\"note\":\"  spaced\"}  "));
        // Valid JSON but not an object, so there are no columns to take. The row still counts
        // among the nine answered later.
        storeText(QStringLiteral("suppliers"), odd.at(4), QStringLiteral("[1,2]"));
        // The key decodes to "name", but the splice refuses an escaped key, so this row has to be
        // decoded in full.
        storeText(QStringLiteral("suppliers"), odd.at(5), withId(odd.at(5), "{\"id\":ID,\"n\\u0061me\":\"escaped key\"}"));
        // With a repeated key the answer depends on which value the parser keeps, so the splice
        // leaves the choice to the general path.
        storeText(QStringLiteral("suppliers"), odd.at(6), withId(odd.at(6), "{\"id\":ID,\"name\":\"first\",\"name\":\"second\"}"));
        // Passed as bytes because C0 80 is an overlong form of U+0000 and not valid UTF-8, which a
        // QString could not carry unchanged.
        storeText(QStringLiteral("suppliers"), odd.at(7),
                  QVariant(withId(odd.at(7), "{\"id\":ID,\"name\":\"bad ").toUtf8() + QByteArray("\xC0\x80\"}")));
        // 1e400 is well-formed JSON but lies beyond the range of a double, which ends near
        // 1.8e308.
        storeText(QStringLiteral("suppliers"), odd.at(8), withId(odd.at(8), "{\"debt\":1e400,\"id\":ID}"));
        // Suppliers of the other shop, which must not add to the nine that shop 1 reads.
        newSuppliers(m_shop2.shopId, 2);

        // The pull's keyset position: after the second item of the shop in change order.
        const QJsonObject second = m_backend->rows(QStringLiteral("items"), m_shop1.shopId).at(1).toObject();
        m_keysetStamp = second.value(QStringLiteral("updated_at")).toString();
        m_keysetId = second.value(QStringLiteral("id")).toString();
    }

    void answersMatchTheGeneralPath_data()
    {
        QTest::addColumn<QString>("resource");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("who");  // 1, 2: the shops; 0: a user without a shop
        QTest::addColumn<QByteArray>("accept");
        QTest::addColumn<QByteArray>("prefer");
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<bool>("copies");  // the answer is copied from stored text (some rows at least)

        const QString page = QStringLiteral("&order=updated_at.asc,id.asc&limit=1000");
        // Asks for rows with a later stamp, or with the same stamp and a greater id, so rows
        // changed at the same moment are neither skipped nor repeated. Both places marked %1
        // receive the stamp. The page part is added after arg() has run, so it is not searched for
        // placeholders.
        const QString keyset = QStringLiteral("select=*&or=(updated_at.gt.\"%1\",and(updated_at.eq.\"%1\",id.gt.\"%2\"))")
                                   .arg(m_keysetStamp, m_keysetId) + page;
        const QByteArray none;
        QTest::newRow("items, the pull's first page") << "items" << "select=*" + page << 1 << none << none << none << true;
        QTest::newRow("the view, the pull's first page") << "items_readable" << "select=*" + page << 1 << none << none << none << true;
        QTest::newRow("the view, a keyset page") << "items_readable" << keyset << 1 << none << none << none << true;
        QTest::newRow("the other shop's view") << "items_readable" << "select=*" + page << 2 << none << none << none << true;
        // An empty query yields no parameters at all, so this tests the default column list.
        QTest::newRow("no select list") << "items" << QString() << 1 << none << none << none << true;
        QTest::newRow("filtered to a category both shops use") << "items_readable" << "select=*&category=eq.Drinks&order=id" << 1
                                                               << none << none << none << true;
        QTest::newRow("filtered as the other shop") << "items_readable" << "select=*&category=eq.Drinks" << 2 << none << none << none
                                                    << true;
        QTest::newRow("a Myanmar filter") << "customers" << QStringLiteral("select=*&name=eq.ဦးမောင်မောင်") << 1 << none << none << none
                                          << true;
        QTest::newRow("movements view") << "stock_movements_readable" << "select=*&order=moved_at.desc" << 1 << none << none << none
                                        << true;
        QTest::newRow("named columns") << "customers" << "select=id,name,debt,phone&order=name" << 1 << none << none << none << true;
        QTest::newRow("renamed and repeated columns") << "items" << "select=label:name_mm,id,name_mm,id&order=id" << 1 << none << none
                                                      << none << true;
        // Two columns claim the answer name x, and a JSON object should hold it once, so brand
        // must replace name_mm. For item 1 that is the short brand text and not the long name.
        QTest::newRow("a later name wins") << "items" << "select=x:name_mm,x:brand&order=id" << 1 << none << none << none << true;
        QTest::newRow("star and a renamed column") << "items" << "select=*,label:name_mm&order=id" << 1 << none << none << none << true;
        QTest::newRow("categories") << "categories" << "select=*" << 1 << none << none << none << true;
        QTest::newRow("the shop's profile") << "shop_profile" << "select=*" << 1 << none << none << none << true;
        QTest::newRow("members' profiles") << "profiles" << "select=*&order=email" << 1 << none << none << none << true;
        // True although just two of the nine texts are copied: the flag asks for at least one
        // copied row, and the exact number is checked in uncheckedTextsGoTheGeneralWay.
        QTest::newRow("stored texts of every kind") << "suppliers" << "select=*&order=id" << 1 << none << none << none << true;
        QTest::newRow("named columns of such texts") << "suppliers" << "select=name,phone,debt&order=id" << 1 << none << none << none
                                                     << true;
        // With no row in the answer there is nothing to copy, so the counter stays at zero even
        // though the query itself is a plain one.
        QTest::newRow("an empty page") << "items_readable" << "select=*&id=eq.30000000-0000-4000-8000-000000000099" << 1 << none
                                       << none << none << false;
        QTest::newRow("a caller without a shop") << "items_readable" << "select=*" << 0 << none << none << none << false;
        // Skipping one row and taking two leaves items 2 and 3. The count asked for goes into
        // Content-Range, where both paths must agree.
        QTest::newRow("a window and a count") << "items" << "select=*&order=id&limit=2&offset=1" << 1 << none
                                              << QByteArray("count=exact") << none << true;
        QTest::newRow("a range header") << "items" << "select=*&order=id" << 1 << none << none << QByteArray("1-2") << true;
        // The body is then a bare object instead of an array, and the rows are expected to be
        // shaped the general way.
        QTest::newRow("one object asked for") << "items" << "select=*&id=eq.30000000-0000-4000-8000-000000000004" << 1
                                              << QByteArray("application/vnd.pgrst.object+json") << none << none << false;
        // From here on the answer needs more than stored columns: a value from inside a column, a
        // cast, a joined row or a computed report. None of these may be copied.
        QTest::newRow("a JSON path") << "items" << "select=id,color:custom_fields->>color&order=id" << 1 << none << none << none << false;
        QTest::newRow("a cast") << "items" << "select=id,sale_price::text&order=id" << 1 << none << none << none << false;
        QTest::newRow("an embed") << "stock_movements" << "select=*,items(name_mm)&order=moved_at" << 1 << none << none << none << false;
        QTest::newRow("the computed report") << "v_sales_report" << "select=*" << 1 << none << none << none << false;
        // Both paths must refuse this alike, with the same status and the same error body.
        QTest::newRow("an unknown column") << "items" << "select=nope" << 1 << none << none << none << false;
    }

    void answersMatchTheGeneralPath()
    {
        QFETCH(QString, resource);
        QFETCH(QString, query);
        QFETCH(int, who);
        QFETCH(QByteArray, accept);
        QFETCH(QByteArray, prefer);
        QFETCH(QByteArray, range);
        QFETCH(bool, copies);
        const DevCaller& caller = who == 1 ? m_shop1 : who == 2 ? m_shop2 : m_noShop;
        // Built anew for each data row, so copiedRows counts this one request and nothing from
        // earlier ones.
        DevRest copying(m_backend->store(), 1000);
        // The reference path. It must not copy anything, or the comparison would test the copying
        // against itself, so its counter is checked to be zero below.
        DevRest general(m_backend->store(), 1000, false, false);
        const DevHttpRequest req = request(query, accept, prefer, range);
        const DevHttpResponse fast = copying.handle(req, resource, caller);
        const DevHttpResponse plain = general.handle(req, resource, caller);

        QCOMPARE(fast.status, plain.status);
        QCOMPARE(header(fast, "content-range"), header(plain, "content-range"));
        QCOMPARE(header(fast, "content-type"), header(plain, "content-type"));
        // The parse error is checked because a body that fails to parse gives a null document, and
        // two broken bodies would then compare as equal.
        QJsonParseError fastError{};
        const QJsonDocument fastJson = QJsonDocument::fromJson(fast.body, &fastError);
        QCOMPARE(fastError.error, QJsonParseError::NoError);
        const QJsonDocument plainJson = QJsonDocument::fromJson(plain.body);
        // Compares parsed documents rather than bytes, so key order and spelling may differ: 1e10
        // and 10000000000 count as the same value. On a difference both bodies are printed as they
        // were sent.
        if (fastJson != plainJson)
            QFAIL(qPrintable(QStringLiteral("answers differ:\n%1\n%2").arg(QString::fromUtf8(fast.body), QString::fromUtf8(plain.body))));
        // Checks both directions: a plain query that silently stopped being copied fails here just
        // as much as one that should not have been.
        QCOMPARE(copying.copiedRows() > 0, copies);
        QCOMPARE(general.copiedRows(), 0);

        // Every row belongs to the caller's shop (the hand-written texts carry no shop of their own).
        const QJsonArray rows = fastJson.isArray() ? fastJson.array() : QJsonArray{fastJson.object()};
        for (const QJsonValue& row : rows) {
            const QJsonValue shop = row.toObject().value(QStringLiteral("shop_id"));
            // Rows without a shop_id string are passed over, which covers error bodies and selects
            // that leave the column out.
            if (shop.isString())
                QCOMPARE(shop.toString(), caller.shopId);
        }
        // Pins the count itself, since both paths could make the same mistake: shop 1 has items 1
        // and 2 under Drinks, shop 2 has item 9.
        if (resource == u"items_readable" && query.contains(QStringLiteral("Drinks")))
            QCOMPARE(rows.size(), who == 1 ? 2 : 1);
    }

    // Only the rows whose text the splice checked are copied; the others are shaped the general way.
    void uncheckedTextsGoTheGeneralWay()
    {
        DevRest copying(m_backend->store(), 1000);
        const DevHttpResponse r = copying.handle(request(QStringLiteral("select=*&order=id")), QStringLiteral("suppliers"), m_shop1);
        QCOMPARE(r.status, 200);
        const QJsonArray rows = QJsonDocument::fromJson(r.body).array();
        // Even a text that is no object, or not valid UTF-8, still yields a row, and the two
        // suppliers of shop 2 stay out.
        QCOMPARE(rows.size(), 9);
        // Of the nine odd texts only the one with numbers, escapes and a stray key and the one
        // with blanks after it are copied.
        QCOMPARE(copying.copiedRows(), 2);
        for (const QJsonValue& row : rows) {
            if (row.toObject().value(QStringLiteral("name")) == QStringLiteral("Numbers")) {
                QCOMPARE(row.toObject().value(QStringLiteral("debt")).toDouble(), 15.0);
                QCOMPARE(row.toObject().value(QStringLiteral("address")).toString(), QStringLiteral("A\u00e9/b"));
                QVERIFY(!row.toObject().contains(QStringLiteral("stray")));
                // The stored text has no updated_at, so this asks for the key to be present with
                // null. A key left out would read as undefined, for which isNull() is false.
                QVERIFY(row.toObject().value(QStringLiteral("updated_at")).isNull());
            }
        }
    }

    // The answer served over the socket (copied by default) is the general path's answer.
    void servedPagesMatchTheGeneralPath()
    {
        QNetworkAccessManager net;
        QUrl url(m_backend->url() + QStringLiteral("/rest/v1/items_readable"));
        url.setQuery(QStringLiteral("select=*&order=updated_at.asc,id.asc&limit=1000"));
        QNetworkRequest req(url);
        req.setRawHeader("apikey", m_backend->key().toUtf8());
        // The token belongs to shop 1's user, so the server has to arrive at the same caller that
        // the direct request below is given as m_shop1.
        req.setRawHeader("Authorization", "Bearer " + m_token1.toUtf8());
        QNetworkReply* reply = net.get(req);
        QSignalSpy done(reply, &QNetworkReply::finished);
        // Tests isFinished() first, since the spy would not record a signal sent before it
        // existed. Otherwise it waits up to ten seconds.
        QVERIFY(reply->isFinished() || done.wait(10000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        const QByteArray body = reply->readAll();
        // Four items numbered from zero, with a star for the total because no count was asked for.
        QCOMPARE(reply->rawHeader("content-range"), QByteArray("0-3/*"));
        reply->deleteLater();

        DevRest general(m_backend->store(), 1000, false, false);
        const DevHttpResponse plain =
            general.handle(request(QStringLiteral("select=*&order=updated_at.asc,id.asc&limit=1000")), QStringLiteral("items_readable"), m_shop1);
        QCOMPARE(QJsonDocument::fromJson(body), QJsonDocument::fromJson(plain.body));
        // Fixes the size as well, so that two empty answers can't pass as a match.
        QCOMPARE(QJsonDocument::fromJson(body).array().size(), 4);
    }

    void spliceTakesOnlyCheckedText_data()
    {
        QTest::addColumn<QByteArray>("doc");
        QTest::addColumn<QByteArray>("expected");  // empty: refused

        const QByteArray refused;
        // The columns that the test function sets up: name is answered as label, and note, which
        // the text lacks, is written as null.
        QTest::newRow("plain") << QByteArray("{\"id\":1,\"name\":\"x\"}") << QByteArray("{\"id\":1,\"label\":\"x\",\"note\":null}");
        QTest::newRow("blanks around") << QByteArray(" \n{ \"id\" : 1 ,\t\"name\" : \"x\" , \"note\" : [ ] }\r\n")
                                       << QByteArray("{\"id\":1,\"label\":\"x\",\"note\":[]}");
        QTest::newRow("an empty object") << QByteArray("{}") << QByteArray("{\"id\":null,\"label\":null,\"note\":null}");
        QTest::newRow("Myanmar text") << QByteArray("{\"name\":\"မင်္ဂလာပါ\"}")
                                      << QStringLiteral("{\"id\":null,\"label\":\"မင်္ဂလာပါ\",\"note\":null}").toUtf8();
        QTest::newRow("escapes") << QByteArray("{\"name\":\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\\u00e9\\u1000\"}")
                                 << QByteArray("{\"id\":null,\"label\":\"a\\\"b\\\\c/d\\b\\f\\n\\r\\té\\u1000\",\"note\":null}");
        // The results are compared as parsed values, so -0 may match 0 and 1.5e-3 may match
        // 0.0015, however the splice spells them.
        QTest::newRow("numbers") << QByteArray("{\"id\":-0,\"name\":1.5e-3,\"note\":[0,-1,2.25,1E+10,12345678901234567890]}")
                                 << QByteArray("{\"id\":0,\"label\":0.0015,\"note\":[0,-1,2.25,1e10,12345678901234567890]}");
        QTest::newRow("nested five deep") << QByteArray("{\"note\":[[[[{\"a\":[]}]]]]}")
                                          << QByteArray("{\"id\":null,\"label\":null,\"note\":[[[[{\"a\":[]}]]]]}");
        // From here on the texts are refused. Some are broken JSON and some are valid but outside
        // what the splice takes, such as unordered keys. In either case the caller has to fall
        // back to decoding the row.
        QTest::newRow("unordered keys") << QByteArray("{\"name\":\"x\",\"id\":1}") << refused;
        QTest::newRow("a repeated key") << QByteArray("{\"id\":1,\"id\":2}") << refused;
        QTest::newRow("an escaped key") << QByteArray("{\"\\u0069d\":1}") << refused;
        QTest::newRow("an escaped surrogate") << QByteArray("{\"name\":\"\\ud83d\\ude00\"}") << refused;
        QTest::newRow("a bad escape") << QByteArray("{\"name\":\"\\x41\"}") << refused;
        QTest::newRow("an overlong UTF-8 form") << QByteArray("{\"name\":\"\xC0\x80\"}") << refused;
        // These bytes have the shape of a three-byte sequence but encode U+D800, half of a
        // surrogate pair, which UTF-8 forbids.
        QTest::newRow("a UTF-8 surrogate") << QByteArray("{\"name\":\"\xED\xA0\x80\"}") << refused;
        // E1 announces three bytes, but the closing quote comes after the second. Taking that
        // quote as part of the character would run past the end of the string.
        QTest::newRow("a cut UTF-8 sequence") << QByteArray("{\"name\":\"\xE1\x80\"}") << refused;
        QTest::newRow("a raw control character") << QByteArray("{\"name\":\"a\x01\"}") << refused;
        QTest::newRow("text after the object") << QByteArray("{\"id\":1} x") << refused;
        QTest::newRow("a cut object") << QByteArray("{\"id\":1,") << refused;
        QTest::newRow("a trailing comma") << QByteArray("{\"id\":1,\"note\":[1,]}") << refused;
        QTest::newRow("not an object") << QByteArray("[1]") << refused;
        QTest::newRow("empty") << QByteArray() << refused;
        QTest::newRow("a leading zero") << QByteArray("{\"id\":01}") << refused;
        QTest::newRow("a huge exponent") << QByteArray("{\"id\":1e400}") << refused;
        // Forty digits are a valid JSON number that fits a double's range, so this refusal is
        // about length and not size.
        QTest::newRow("a very long number") << QByteArray("{\"id\":1234567890123456789012345678901234567890}") << refused;
        QTest::newRow("a bare word") << QByteArray("{\"id\":nul}") << refused;
        // Well-formed too, but forty arrays deep, so the splice's nesting limit lies somewhere
        // below that and above the accepted nested case.
        QTest::newRow("nested forty deep") << QByteArray("{\"note\":" + QByteArray(40, '[') + QByteArray(40, ']') + "}") << refused;
    }

    void spliceTakesOnlyCheckedText()
    {
        QFETCH(QByteArray, doc);
        QFETCH(QByteArray, expected);
        // Each pair is the answer's name followed by the stored column. They are given in reverse
        // order on purpose, since the splice has to write id, label, note whatever order it is
        // handed.
        const DevDocSplice splice({{QStringLiteral("note"), QStringLiteral("note")},
                                   {QStringLiteral("label"), QStringLiteral("name")},
                                   {QStringLiteral("id"), QStringLiteral("id")}});
        // Starts with a bracket, as an answer under way would, to show that appendObject adds to
        // the buffer and keeps what is already there.
        QByteArray out("[");
        const bool copied = splice.appendObject(doc, out);
        QCOMPARE(copied, !expected.isEmpty());
        if (!copied) {
            // A refusal must leave the buffer as it was. Half a row left behind would spoil the
            // answer when the general path then writes the same row.
            QCOMPARE(out, QByteArray("["));
            return;
        }
        QJsonParseError error{};
        // Drops the opening bracket, leaving the one object as a document of its own.
        const QJsonDocument written = QJsonDocument::fromJson(out.mid(1), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        // This comparison ignores the order of keys, so the order is checked separately on the raw
        // bytes.
        QCOMPARE(written, QJsonDocument::fromJson(expected));
        // Keys in the answer's order, as the general path writes them.
        QVERIFY(out.indexOf("\"id\"") < out.indexOf("\"label\"") && out.indexOf("\"label\"") < out.indexOf("\"note\""));
    }
};

TOLVANE_TEST_MAIN(TestDevStoredReads)
#include "tst_dev_stored_reads.moc"
