#include "dev_backend.h"
#include "dev_store.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QWebSocket>

#include <memory>

namespace {

// A finished reply copied into plain values, so tests can use it after the QNetworkReply is gone.
// A body that is not JSON leaves json empty.
struct Answer {
    // Stays 0 when no HTTP answer arrived, for example after a dropped connection or a timeout.
    int status = 0;
    QByteArray body;
    QJsonDocument json;
    // Names are stored in lower case, because header names may come in any case; look them up that
    // way.
    QMap<QByteArray, QByteArray> headers;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;

    // Empty when the body is no object or has no code.
    QString code() const { return json.object().value(QStringLiteral("code")).toString(); }
    // Also empty when the body is an error object, so a test that expects no rows should check the
    // status too.
    QJsonArray rows() const { return json.array(); }
};

// Percent-encodes the values of a readable query ("a=in.(\"x, y\")&b=eq.1").
QByteArray encodeQuery(const QString& raw)
{
    // The split at "&" comes before the encoding, so a value cannot contain that character. The
    // encoding matters for times: the plus in "+06:30" becomes %2B and cannot be read as a blank.
    QByteArrayList parts;
    for (const QString& part : raw.split(u'&', Qt::SkipEmptyParts)) {
        // Only the first "=" separates name and value, so "a=b=c" gives the value "b=c". A part
        // without "=" becomes a name with an empty value.
        const qsizetype eq = part.indexOf(u'=');
        const QString k = eq < 0 ? part : part.left(eq);
        const QString v = eq < 0 ? QString() : part.mid(eq + 1);
        parts << QUrl::toPercentEncoding(k) + '=' + QUrl::toPercentEncoding(v);
    }
    return parts.join('&');
}

// Item ids of the known rows.
const QString kApple = QStringLiteral("00000000-0000-4000-8000-000000000001");
// The ids rise from apple to dates. The keyset case in readGrammar relies on it when it asks for
// ids above that of the apple.
const QString kBanana = QStringLiteral("00000000-0000-4000-8000-000000000002");
const QString kCherry = QStringLiteral("00000000-0000-4000-8000-000000000003");
const QString kDates = QStringLiteral("00000000-0000-4000-8000-000000000004");

}  // namespace

// Qt Test runs the slots in the order they are declared, and several count on it. For example,
// pagingAndSingle expects exactly four items, and shopIsolation expects one item in the second
// shop, to which realtime later adds another. Put a new test that writes items or categories after
// the ones that compare whole lists.
class TestDevBackend : public QObject {
    Q_OBJECT

private:
    // The shared server of most tests, started in initTestCase with the fixed key that some tests
    // spell out.
    std::unique_ptr<DevBackend> m_backend;
    QNetworkAccessManager m_net;
    // The first token is what send() uses by default. The last two belong to a deactivated member
    // of the first shop and to a user without a shop.
    QString m_shop1, m_shop2, m_token1, m_token2, m_tokenInactive, m_tokenNoShop;
    // A data-driven test runs once per row, so its seeding needs a guard or the rows would pile
    // up. Seeding inside the test also lets it run on its own.
    bool m_movementsSeeded = false;
    bool m_customerRowsSeeded = false;
    // A server apart from m_backend, so its reports are not disturbed by the rows that other tests
    // write. It is empty until pagesBackend() is called.
    std::unique_ptr<DevBackend> m_pages;  // the sales and movements of the paged-read tests
    QString m_pagesToken;

    // Three report days of four items (one without category or sub-category, one without a
    // purchase price), a sale of another shop on the same days, and one kind of movement after
    // another on one day with ties on their time. Made once for the paged-read tests.
    DevBackend& pagesBackend()
    {
        // Callers get the same server again. They must call this before using m_pagesToken, which
        // is set along the way.
        if (m_pages)
            return *m_pages;
        m_pages = std::make_unique<DevBackend>(DevBackend::Options{});
        // A failed start ends the program here, since a function that returns a reference has
        // nothing to hand back and cannot use QVERIFY's plain return.
        if (!m_pages->start())
            qFatal("stand-in did not start: %s", qPrintable(m_pages->errorText()));
        const QString user = m_pages->createUser(QStringLiteral("pages@x.com"), QStringLiteral("pw-pages-1"));
        const QString shop = m_pages->createShop(QStringLiteral("Pages"), user);
        m_pagesToken = m_pages->accessTokenFor(user);
        // A second shop with its own admin. Its rows fall on the same days, so they would show up
        // in the results if the view mixed shops.
        const QString other = m_pages->createShop(QStringLiteral("Elsewhere"), m_pages->createUser(QStringLiteral("else@x.com"), QStringLiteral("pw-else-1")));
        // Pads the number to twelve digits: id(3) ends in 000000000003. The ids therefore sort
        // like the numbers, which the orders by item_id rely on.
        const auto id = [](int n) { return QStringLiteral("10000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); };
        m_pages->insertRows(shop, QStringLiteral("items"),
                            QJsonArray{QJsonObject{{"id", id(1)}, {"name_mm", "Tea"}, {"category", "Drinks"}, {"sub_category", "Hot"}, {"purchase_price", 10}},
                                       QJsonObject{{"id", id(2)}, {"name_mm", "Cola"}, {"category", "Drinks"}, {"sub_category", "Soda"}, {"purchase_price", 5}},
                                       QJsonObject{{"id", id(3)}, {"name_mm", "Cake"}, {"purchase_price", 5}},
                                       QJsonObject{{"id", id(4)}, {"name_mm", "Gift"}, {"category", "Other"}}});
        m_pages->insertRows(other, QStringLiteral("items"), QJsonArray{QJsonObject{{"id", id(9)}, {"name_mm", "Theirs"}, {"category", "Drinks"}}});
        // One unit for 20, so the totals of a day are easy to count. Myanmar is 6:30 ahead of UTC:
        // a sale at 20:00 UTC on 30 April belongs to 02:30 on 1 May, and one at 21:00 UTC on 2 May
        // to 3 May.
        const auto sale = [&id](int item, const char* at) {
            return QJsonObject{{"item_id", id(item)}, {"direction", "OUT"}, {"reason", "SALE"}, {"qty", 1}, {"line_total", 20}, {"moved_at", at}};
        };
        // Myanmar days: 03:00 UTC is the same day, 20:00 UTC the next one.
        m_pages->insertRows(shop, QStringLiteral("stock_movements"),
                            QJsonArray{sale(1, "2026-04-30T03:00:00Z"), sale(1, "2026-05-01T03:00:00Z"), sale(2, "2026-05-01T03:00:00Z"),
                                       sale(4, "2026-04-30T20:00:00Z"), sale(1, "2026-05-02T03:00:00Z"), sale(3, "2026-05-02T04:00:00Z"),
                                       sale(3, "2026-05-02T05:00:00Z"), sale(2, "2026-05-03T03:00:00Z"), sale(3, "2026-05-03T03:00:00Z"),
                                       sale(4, "2026-05-02T21:00:00Z")});
        // These sales fall inside the range that the report tests ask for, and none of them may
        // appear there.
        m_pages->insertRows(other, QStringLiteral("stock_movements"),
                            QJsonArray{sale(9, "2026-05-01T03:00:00Z"), sale(9, "2026-05-02T03:00:00Z")});
        // The given ending becomes the last two characters of the id, so among rows with the same
        // time a1 sorts before a2. A null reason makes a movement of no kind.
        const auto move = [&id](const char* note, const char* movementId, QJsonValue reason, const char* at) {
            return QJsonObject{{"id", QStringLiteral("20000000-0000-4000-8000-0000000000") + QLatin1String(movementId)},
                               {"item_id", id(1)}, {"reason", reason}, {"note", note}, {"moved_at", at}};
        };
        // s2 is inserted before s1 at the same time, so the order of insertion cannot pass for an
        // order by key. s0 on 31 May and s4 on 2 June lie just outside the day that the tests
        // read.
        m_pages->insertRows(shop, QStringLiteral("stock_movements"),
                            QJsonArray{move("s2", "a2", "SALE", "2026-06-01T10:00:00Z"), move("s1", "a1", "SALE", "2026-06-01T10:00:00Z"),
                                       move("s3", "a3", "SALE", "2026-06-01T11:00:00Z"), move("p1", "b1", "PURCHASE", "2026-06-01T10:30:00Z"),
                                       move("n1", "c1", QJsonValue(), "2026-06-01T10:15:00Z"), move("s4", "a4", "SALE", "2026-06-02T10:00:00Z"),
                                       move("s0", "a0", "SALE", "2026-05-31T23:00:00Z")});
        return *m_pages;
    }

    // The marker "<default>" tells an argument that was left out from an empty one: left out means
    // the shared token or the server's own key, while an empty string means that the header is not
    // sent.
    Answer send(DevBackend& backend, const QString& method, const QString& path, const QString& query = {},
                const QByteArray& body = {}, const QList<QPair<QByteArray, QByteArray>>& headers = {},
                const QString& token = QStringLiteral("<default>"), const QString& key = QStringLiteral("<default>"))
    {
        QUrl url(backend.url() + path);
        // The query is already encoded at this point, so strict mode takes it as it is.
        if (!query.isEmpty())
            url.setQuery(QString::fromLatin1(encodeQuery(query)), QUrl::StrictMode);
        QNetworkRequest req(url);
        const QString k = key == u"<default>" ? backend.key() : key;
        if (!k.isEmpty())
            req.setRawHeader("apikey", k.toUtf8());
        const QString t = token == u"<default>" ? m_token1 : token;
        if (!t.isEmpty())
            req.setRawHeader("Authorization", "Bearer " + t.toUtf8());
        // A default for the common case. The loop below runs later, so a test that passes its own
        // Content-Type replaces this one, as the storage tests do.
        if (!body.isEmpty())
            req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        for (const auto& h : headers)
            req.setRawHeader(h.first, h.second);
        // A custom request takes the method as text, so PATCH and a DELETE with a body go the same
        // way as GET and POST.
        QNetworkReply* reply = m_net.sendCustomRequest(req, method.toUtf8(), body);
        // wait() runs an event loop, without which the network access makes no progress. The
        // isFinished() check avoids waiting ten seconds for a signal that was already sent. After
        // a timeout the answer keeps status 0 and the caller's comparison fails.
        QSignalSpy done(reply, &QNetworkReply::finished);
        if (!reply->isFinished())
            done.wait(10000);
        Answer a;
        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        a.body = reply->readAll();
        a.json = QJsonDocument::fromJson(a.body);
        a.error = reply->error();
        // Lower-casing the names here is what lets tests ask for "content-range" however the
        // server wrote it.
        for (const auto& h : reply->rawHeaderPairs())
            a.headers.insert(h.first.toLower(), h.second);
        reply->deleteLater();
        return a;
    }
    // Short form for the shared server. It takes no key, so tests that send another key use the
    // long form.
    Answer send(const QString& method, const QString& path, const QString& query = {}, const QByteArray& body = {},
                const QList<QPair<QByteArray, QByteArray>>& headers = {}, const QString& token = QStringLiteral("<default>"))
    {
        return send(*m_backend, method, path, query, body, headers, token);
    }
    // Reads items and returns their names. Without an order of its own the query is sorted by
    // name_mm, in which capitals come before small letters, so "banana" follows "Dates (dry)".
    QStringList names(const QString& query, const QString& token = QStringLiteral("<default>"))
    {
        // With an empty query the text has two "&" in a row. encodeQuery() skips the empty part
        // between them.
        QString q = QStringLiteral("select=name_mm&") + query;
        if (!query.contains(QStringLiteral("order=")))
            q += QStringLiteral("&order=name_mm");
        const Answer a = send(QStringLiteral("GET"), QStringLiteral("/rest/v1/items"), q, {}, {}, token);
        // A failed read becomes a list with the status and body as its one entry, so the failed
        // comparison prints the reason, and an error cannot pass for an empty result.
        if (a.status != 200)
            return {QStringLiteral("HTTP %1 %2").arg(a.status).arg(QString::fromUtf8(a.body))};
        QStringList out;
        for (const QJsonValue& v : a.rows())
            out << v.toObject().value(QStringLiteral("name_mm")).toString();
        return out;
    }
    // Renders rows in one fixed form. QJsonObject keeps its keys sorted, so expected texts list
    // them alphabetically and not in the order of the select. A value that is neither array nor
    // object becomes {}.
    static QByteArray json(const QJsonValue& v)
    {
        return v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
    }

private slots:
    // Builds the rows that the read tests know by heart. The gaps are deliberate cases: some items
    // have no price, barcode, supplier or deleted flag, and one sub-category has no category.
    void initTestCase()
    {
        DevBackend::Options o;
        // Fixed because refusedCallers sends it as a token and realtime puts it into its address.
        o.key = QStringLiteral("test-key");
        m_backend = std::make_unique<DevBackend>(o);
        QVERIFY2(m_backend->start(), qPrintable(m_backend->errorText()));
        const QString u1 = m_backend->createUser(QStringLiteral("one@example.com"), QStringLiteral("pw-one-123"));
        const QString u2 = m_backend->createUser(QStringLiteral("two@example.com"), QStringLiteral("pw-two-123"));
        const QString u3 = m_backend->createUser(QStringLiteral("off@example.com"), QStringLiteral("pw-off-123"));
        const QString u4 = m_backend->createUser(QStringLiteral("none@example.com"), QStringLiteral("pw-none-123"));
        m_shop1 = m_backend->createShop(QStringLiteral("Shop One"), u1);
        m_shop2 = m_backend->createShop(QStringLiteral("Shop Two"), u2);
        // The last argument makes the member inactive. The fourth user is joined to no shop at
        // all.
        m_backend->addMember(m_shop1, u3, QStringLiteral("staff"), false);
        m_token1 = m_backend->accessTokenFor(u1);
        m_token2 = m_backend->accessTokenFor(u2);
        m_tokenInactive = m_backend->accessTokenFor(u3);
        m_tokenNoShop = m_backend->accessTokenFor(u4);

        m_backend->insertRows(m_shop1, QStringLiteral("categories"),
                              QJsonArray{QJsonObject{{"id", 1}, {"name", "Fruit"}, {"is_active", true}},
                                         QJsonObject{{"id", 2}, {"name", "Berry"}, {"is_active", true}}});
        // "Loose" has no category_id, which gives the embedding test its null parent.
        m_backend->insertRows(m_shop1, QStringLiteral("subcategories"),
                              QJsonArray{QJsonObject{{"id", 1}, {"name", "Apples"}, {"category_id", 1}},
                                         QJsonObject{{"id", 2}, {"name", "Bananas"}, {"category_id", 1}},
                                         QJsonObject{{"id", 3}, {"name", "Loose"}}});
        m_backend->insertRows(m_shop1, QStringLiteral("suppliers"),
                              QJsonArray{QJsonObject{{"id", 1}, {"name", "Golden"}}, QJsonObject{{"id", 2}, {"name", "Silver"}}});
        // Worth knowing when a case is added: banana was created at 17:30 UTC on 1 May, written
        // with the offset +06:30, and has no is_deleted. The dates have neither price nor barcode
        // and were created half a second after the apple.
        m_backend->insertRows(
            m_shop1, QStringLiteral("items"),
            QJsonArray{QJsonObject{{"id", kApple}, {"name_mm", "Apple"}, {"sale_price", 100}, {"barcode", "111"},
                                   {"category", "Fruit"}, {"is_deleted", false}, {"expiry_date", "2026-01-10"},
                                   {"created_at", "2024-05-01T10:00:00Z"}, {"supplier_id", 1}},
                       QJsonObject{{"id", kBanana}, {"name_mm", "banana"}, {"sale_price", 250.5}, {"category", "Fruit"},
                                   {"created_at", "2024-05-02T00:00:00+06:30"}, {"supplier_id", 2}},
                       QJsonObject{{"id", kCherry}, {"name_mm", "Cherry, red"}, {"sale_price", 300}, {"barcode", "333"},
                                   {"category", "Berry"}, {"is_deleted", true}, {"created_at", "2024-05-03T00:00:00Z"}},
                       QJsonObject{{"id", kDates}, {"name_mm", "Dates (dry)"}, {"category", "Dry"}, {"is_deleted", false},
                                   {"created_at", "2024-05-01T10:00:00.5Z"}}});
        // An item of the second shop in the category Fruit, so that a read of the first shop that
        // ignored the shop would find one row too many.
        m_backend->insertRows(m_shop2, QStringLiteral("items"),
                              QJsonArray{QJsonObject{{"name_mm", "Other shop item"}, {"category", "Fruit"}}});
    }

    // The filter, logic-tree, order and window grammar on known rows.
    void readGrammar_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        // The letters follow the names in sorted order except for B: the small b puts banana last
        // in the rows without an order of their own.
        const QString A = "Apple", B = "banana", C = "Cherry, red", D = "Dates (dry)";
        QTest::newRow("eq") << "category=eq.Fruit" << QStringList{A, B};
        QTest::newRow("neq") << "category=neq.Fruit" << QStringList{C, D};
        // The dates have no price and fail every comparison with a number, so they are missing
        // here without a filter of their own.
        QTest::newRow("gt number") << "sale_price=gt.200" << QStringList{C, B};
        // Two filters on one column both apply, and both bounds count: 100 and 250.5 are in, 300
        // is out.
        QTest::newRow("gte and lte") << "sale_price=gte.100&sale_price=lte.250.5" << QStringList{A, B};
        // Compared as instants: the apple at 10:00 and the dates at 10:00:00.5 are before noon
        // UTC. Banana's text starts with 2 May but means 17:30 on 1 May.
        QTest::newRow("lt time as instant") << "created_at=lt.2024-05-01T12:00:00Z" << QStringList{A, D};
        // Midnight on 2 May at +06:30 is 17:30 UTC on 1 May, so two different texts are equal.
        QTest::newRow("eq time other offset") << "created_at=eq.2024-05-01T17:30:00.000Z" << QStringList{B};
        QTest::newRow("like is case-sensitive") << "name_mm=like.*an*" << QStringList{B};
        QTest::newRow("like one character") << "name_mm=like.Appl_" << QStringList{A};
        // Together with the ilike case below: "B*" misses banana when case counts and finds it
        // when it does not.
        QTest::newRow("like no match") << "name_mm=like.B*" << QStringList{};
        QTest::newRow("ilike") << "name_mm=ilike.B*" << QStringList{B};
        QTest::newRow("like literal comma") << "name_mm=like.Cherry, *" << QStringList{C};
        QTest::newRow("is null") << "barcode=is.null" << QStringList{D, B};
        QTest::newRow("not is null") << "barcode=not.is.null" << QStringList{A, C};
        QTest::newRow("is true") << "is_deleted=is.true" << QStringList{C};
        QTest::newRow("is false") << "is_deleted=is.false" << QStringList{A, D};
        // Banana has no flag, and the negation of an unknown comparison is still unknown, so it is
        // left out. The case that also wants such rows asks for is.null in an "or".
        QTest::newRow("not eq skips null") << "is_deleted=not.eq.true" << QStringList{A, D};
        // The quotes keep the comma and the parentheses inside the values from ending them.
        QTest::newRow("in quoted") << "name_mm=in.(\"Cherry, red\",\"Dates (dry)\")" << QStringList{C, D};
        QTest::newRow("in numbers") << "sale_price=in.(100,300)" << QStringList{A, C};
        // An empty list is valid and matches nothing.
        QTest::newRow("in empty") << "sale_price=in.()" << QStringList{};
        // The dates are missing for the same reason as in "not eq skips null": without a price,
        // "not in" is unknown as well.
        QTest::newRow("not in") << "sale_price=not.in.(100,300)" << QStringList{B};
        // The dates come in by their category and banana by its price, 250.5, which lies between
        // 200 and 260. Cherry at 300 meets neither side.
        QTest::newRow("or with nested and") << "or=(category.eq.Dry,and(sale_price.gt.200,sale_price.lt.260))" << QStringList{D, B};
        QTest::newRow("or quoted value") << "or=(name_mm.eq.\"Cherry, red\",barcode.eq.111)" << QStringList{A, C};
        // The shape of a page that continues after a known row. Cherry is later than 17:30. The
        // dates have exactly the tied time and an id above the apple's. The apple is half a second
        // too early, and banana is at 17:30 itself, not after it.
        QTest::newRow("or keyset") << "or=(created_at.gt.\"2024-05-01T17:30:00+00:00\",and(created_at.eq.\"2024-05-01T10:00:00.5Z\",id.gt.\"" + kApple + "\"))"
                                   << QStringList{C, D};
        QTest::newRow("not.or") << "not.or=(category.eq.Fruit,category.eq.Dry)" << QStringList{C};
        QTest::newRow("or is null or false") << "or=(is_deleted.is.null,is_deleted.eq.false)" << QStringList{A, D, B};
        QTest::newRow("date") << "expiry_date=lt.2026-02-01" << QStringList{A};
        // As in PostgreSQL, an absent value counts as the largest: the dates without a price lead
        // when descending and close when ascending, unless the query says otherwise.
        QTest::newRow("desc puts nulls first") << "order=sale_price.desc" << QStringList{D, C, B, A};
        QTest::newRow("asc puts nulls last") << "order=sale_price.asc" << QStringList{A, B, C, D};
        QTest::newRow("asc nullsfirst") << "order=sale_price.asc.nullsfirst" << QStringList{D, A, B, C};
        QTest::newRow("desc nullslast") << "order=sale_price.desc.nullslast" << QStringList{C, B, A, D};
        // Berry and Dry come first with one item each. The two items in Fruit are then ordered by
        // name descending, which puts banana before the apple.
        QTest::newRow("two keys") << "order=category.asc,name_mm.desc" << QStringList{C, D, B, A};
        QTest::newRow("time order") << "order=created_at.asc" << QStringList{A, D, B, C};
        // The full order is Apple, Cherry, Dates, banana. Skipping one and taking two leaves the
        // middle pair.
        QTest::newRow("limit offset") << "order=name_mm&limit=2&offset=1" << QStringList{C, D};
    }
    void readGrammar()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        QCOMPARE(names(query), expected);
    }

    // Times that pages are cut and ordered by, some rows without one: every order and range
    // gives the rows as the database would, whichever way the stand-in walks its index.
    void timeOrderAndRange_data()
    {
        // The four rows in time order are m4, m1, m2, and m3 stands where the query puts absent
        // times. Their order of insertion differs, so it cannot satisfy any of the sorted cases.
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        // m4 is 05:30 UTC written with an offset; m2 is one microsecond after m1; m3 has no time.
        QTest::newRow("desc nullslast") << "order=moved_at.desc.nullslast" << QStringList{"m2", "m1", "m4", "m3"};
        QTest::newRow("asc nullslast") << "order=moved_at.asc.nullslast" << QStringList{"m4", "m1", "m2", "m3"};
        QTest::newRow("desc puts nulls first") << "order=moved_at.desc" << QStringList{"m3", "m2", "m1", "m4"};
        QTest::newRow("asc nullsfirst") << "order=moved_at.asc.nullsfirst" << QStringList{"m3", "m4", "m1", "m2"};
        QTest::newRow("range asc nullslast") << "moved_at=gte.2024-05-01T00:00:00Z&order=moved_at.asc.nullslast"
                                             << QStringList{"m4", "m1", "m2"};
        // The bound leaves m1 and m4, newest first, and the window skips m1. The row without a
        // time fails the range, so asking for absent values first does not bring it back.
        QTest::newRow("range desc nullsfirst window")
            << "moved_at=lt.2024-05-01T10:00:00.000001Z&order=moved_at.desc.nullsfirst&limit=1&offset=1" << QStringList{"m4"};
        // The expected list holds m4 alone. m3 has no time, and the negation of an unknown
        // comparison does not select it.
        QTest::newRow("negated range keeps the absent")
            << "moved_at=not.gte.2024-05-01T10:00:00Z&order=moved_at.asc.nullslast" << QStringList{"m4"};
        // Here the row without a time does come back, because the second branch asks for it by
        // name.
        QTest::newRow("or of a range keeps the absent")
            << "or=(moved_at.gt.2024-05-01T10:00:00Z,moved_at.is.null)&order=moved_at.asc.nullslast" << QStringList{"m2", "m3"};
        QTest::newRow("absent") << "moved_at=is.null" << QStringList{"m3"};
        // 16:30 at +06:30 is 10:00 UTC, the time of m1. m2 is later by a microsecond, and m1
        // itself passes through the tie, as its note is above m0.
        QTest::newRow("keyset on one time") << "or=(moved_at.gt.\"2024-05-01T16:30:00+06:30\",and(moved_at.eq.\"2024-05-01T10:00:00Z\",note.gt.m0))&order=moved_at.asc"
                                            << QStringList{"m1", "m2"};
        // The same tie, continued after m1: its note is not above itself, so just the later m2 is
        // left.
        QTest::newRow("keyset past the tie") << "or=(moved_at.gt.\"2024-05-01T10:00:00Z\",and(moved_at.eq.\"2024-05-01T10:00:00Z\",note.gt.m1))&order=moved_at.asc"
                                             << QStringList{"m2"};
    }
    void timeOrderAndRange()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        // Seeded on the first row. The negative offset of m4 moves its time across midnight, from
        // 23:00 on 30 April to 05:30 UTC on 1 May.
        if (!m_movementsSeeded) {
            m_backend->insertRows(m_shop1, QStringLiteral("stock_movements"),
                                  QJsonArray{QJsonObject{{"item_id", kApple}, {"note", "m1"}, {"moved_at", "2024-05-01T10:00:00Z"}},
                                             QJsonObject{{"item_id", kApple}, {"note", "m2"}, {"moved_at", "2024-05-01T10:00:00.000001Z"}},
                                             QJsonObject{{"item_id", kApple}, {"note", "m3"}},
                                             QJsonObject{{"item_id", kApple}, {"note", "m4"}, {"moved_at", "2024-04-30T23:00:00-06:30"}}});
            m_movementsSeeded = true;
        }
        // The filter and order of the case are added to a fixed select, so a case may use columns
        // that the answer does not show.
        const Answer a = send(QStringLiteral("GET"), QStringLiteral("/rest/v1/stock_movements"), QStringLiteral("select=note&") + query);
        QCOMPARE(a.status, 200);
        QStringList notes;
        for (const QJsonValue& v : a.rows())
            notes << v.toObject().value(QStringLiteral("note")).toString();
        QCOMPARE(notes, expected);
    }

    // Reads that pick customers' rows (a profile's history, the credit book's lists of ids) go
    // through the index of the customer id; they answer what a test of every row would, with
    // other filters, orders and windows, and the negated and "or" forms that the index cannot serve.
    void customerReads_data()
    {
        // The payments p1, p3 and p6 belong to customer 71, p2 to 72 and p5 to 73, while p4 has no
        // customer. They are inserted in that order, so an order by id gives p1 to p6.
        QTest::addColumn<QString>("resource");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        const QString pay = QStringLiteral("credit_payments");
        QTest::newRow("eq, time order") << pay << "customer_id=eq.71&order=paid_at.desc" << QStringList{"p6", "p3", "p1"};
        // Customer 71 also has p3, but its kind is ADD, so the second filter must still be applied
        // after the customers are picked.
        QTest::newRow("in, another filter") << pay << "customer_id=in.(71,72)&kind=eq.PAY&order=id"
                                            << QStringList{"p1", "p2", "p6"};
        // The picked rows are p1, p2, p3 and p6. The window has to count in the requested order
        // over both customers together, not within each.
        QTest::newRow("in, a window") << pay << "customer_id=in.(71,72)&order=id&limit=2&offset=1" << QStringList{"p2", "p3"};
        // Customer 74 has no payments and adds nothing. The order by note has nothing to do with
        // the order of the customers.
        QTest::newRow("in, by name order") << pay << "customer_id=in.(72,73,74)&order=note.desc" << QStringList{"p5", "p2"};
        QTest::newRow("in nobody") << pay << "customer_id=in.(99)" << QStringList{};
        // p4 is left out along with customer 71's payments, because without a customer "not in" is
        // unknown. The next case asks for such rows expressly.
        QTest::newRow("not in leaves the absent out") << pay << "customer_id=not.in.(71)&order=id" << QStringList{"p2", "p5"};
        QTest::newRow("or keeps the absent") << pay << "or=(customer_id.eq.71,customer_id.is.null)&order=id"
                                             << QStringList{"p1", "p3", "p4", "p6"};
        // The ids are given as 72, 71 and the rows were inserted with c2 first, so just the
        // requested order can give c1 before c2.
        QTest::newRow("the readable view") << QStringLiteral("stock_movements_readable") << "customer_id=in.(72,71)&order=note"
                                           << QStringList{"c1", "c2"};
    }
    void customerReads()
    {
        QFETCH(QString, resource);
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        // These movements have no moved_at. The "absent" case of timeOrderAndRange expects a
        // single row without a time, so this test has to come after it.
        if (!m_customerRowsSeeded) {
            const auto payment = [](const char* note, const QJsonValue& customer, const char* kind, const char* at) {
                return QJsonObject{{"note", note}, {"customer_id", customer}, {"kind", kind}, {"amount", 100}, {"paid_at", at}};
            };
            m_backend->insertRows(m_shop1, QStringLiteral("credit_payments"),
                                  QJsonArray{payment("p1", 71, "PAY", "2024-05-01T10:00:00Z"),
                                             payment("p2", 72, "PAY", "2024-05-02T10:00:00Z"),
                                             payment("p3", 71, "ADD", "2024-05-03T10:00:00Z"),
                                             payment("p4", QJsonValue(), "PAY", "2024-05-04T10:00:00Z"),
                                             payment("p5", 73, "PAY", "2024-05-05T10:00:00Z"),
                                             payment("p6", 71, "PAY", "2024-05-06T10:00:00Z")});
            m_backend->insertRows(m_shop1, QStringLiteral("stock_movements"),
                                  QJsonArray{QJsonObject{{"item_id", kApple}, {"note", "c2"}, {"customer_id", 72}},
                                             QJsonObject{{"item_id", kApple}, {"note", "c1"}, {"customer_id", 71}},
                                             QJsonObject{{"item_id", kApple}, {"note", "c3"}, {"customer_id", 73}}});
            m_customerRowsSeeded = true;
        }
        const Answer a = send(QStringLiteral("GET"), QStringLiteral("/rest/v1/") + resource, QStringLiteral("select=note&") + query);
        QCOMPARE(a.status, 200);
        QStringList notes;
        for (const QJsonValue& v : a.rows())
            notes << v.toObject().value(QStringLiteral("note")).toString();
        QCOMPARE(notes, expected);
    }

    // Time texts read the same by the quick reader of the common shapes as by the full one, in
    // C++ and in SQL (pg_ts).
    void timeTexts_data()
    {
        // Both readers are held to one table of texts, so a shape added to one of them has to be
        // added to the other.
        QTest::addColumn<QString>("text");
        // The value -1 is a real instant too, one microsecond before 1970, so that instant cannot
        // be used as a case here.
        QTest::addColumn<qint64>("micros");  // -1: not a time
        // 10:00 UTC on 1 May 2024 in microseconds. Qt counts in milliseconds, hence the factor of
        // 1000.
        const qint64 base = QDateTime(QDate(2024, 5, 1), QTime(10, 0), QTimeZone::utc()).toMSecsSinceEpoch() * 1000;
        QTest::newRow("Z") << "2024-05-01T10:00:00Z" << base;
        QTest::newRow("small z, blank for T") << "2024-05-01 10:00:00z" << base;
        QTest::newRow("as stored") << "2024-05-01T10:00:00.5+00:00" << base + 500000;
        // Digits below a microsecond are cut off and not rounded: .123456789 gives 123456, where
        // rounding would give 123457.
        QTest::newRow("nine fraction digits") << "2024-05-01T10:00:00.123456789+00:00" << base + 123456;
        QTest::newRow("offset") << "2024-05-01T16:30:00+06:30" << base;
        QTest::newRow("offset without colon") << "2024-05-01T16:30:00+0630" << base;
        // The local time is 16:00 here and not 16:30 as in the rows above, because the offset is a
        // whole six hours.
        QTest::newRow("offset in hours") << "2024-05-01T16:00:00+06" << base;
        QTest::newRow("negative offset") << "2024-05-01T03:00:00-07:00" << base;
        QTest::newRow("no zone is UTC") << "2024-05-01T10:00:00" << base;
        QTest::newRow("no seconds") << "2024-05-01T10:00Z" << base;
        // A date alone is midnight UTC, ten hours (36000 seconds) before the base.
        QTest::newRow("bare date") << "2024-05-01" << base - 36000LL * 1000000;
        QTest::newRow("blanks around") << " 2024-05-01T10:00:00Z " << base;
        QTest::newRow("blank before zone") << "2024-05-01T10:00:00 +00:00" << base;
        // 24:00 on 30 April is the same instant as midnight on 1 May, hence the same value as the
        // bare date.
        QTest::newRow("hour 24") << "2024-04-30T24:00:00Z" << base - 36000LL * 1000000;
        // Second 60 is carried over, so 09:59:60 is 10:00:00.
        QTest::newRow("leap second") << "2024-05-01T09:59:60Z" << base;
        // Half a second before 1970 gives -500000. The fraction still counts forward from 59
        // seconds, which is easy to get wrong with negative values.
        QTest::newRow("before 1970") << "1969-12-31T23:59:59.5Z" << qint64(-500000);
        QTest::newRow("no such day") << "2024-02-30T10:00:00Z" << qint64(-1);
        QTest::newRow("minute 60") << "2024-05-01T10:60:00Z" << qint64(-1);
        QTest::newRow("empty fraction") << "2024-05-01T10:00:00.Z" << qint64(-1);
        // Nine fraction digits are accepted above and ten are not, so the limit lies exactly
        // between the two rows.
        QTest::newRow("ten fraction digits") << "2024-05-01T10:00:00.1234567890Z" << qint64(-1);
        QTest::newRow("half an offset") << "2024-05-01T10:00:00+06:3" << qint64(-1);
        QTest::newRow("three offset digits") << "2024-05-01T10:00:00+063" << qint64(-1);
        QTest::newRow("unknown zone") << "2024-05-01T10:00:00Q" << qint64(-1);
        // Digits from another script are refused, although a general Unicode digit test would
        // accept them.
        QTest::newRow("Myanmar digits") << QStringLiteral("၂၀၂၄-05-01T10:00:00Z") << qint64(-1);
    }
    void timeTexts()
    {
        QFETCH(QString, text);
        QFETCH(qint64, micros);
        // Turns the marker of the table into an empty optional, the form in which the C++ reader
        // reports a text that is no time.
        const std::optional<qint64> expected = micros == -1 ? std::nullopt : std::optional<qint64>(micros);
        QCOMPARE(DevTime::parse(text), expected);
        // An empty store in memory is enough, since pg_ts works on its argument and needs no
        // table.
        DevStore store;
        QVERIFY(store.open(QStringLiteral(":memory:"), nullptr));
        const QVariant inSql = store.query(QStringLiteral("SELECT pg_ts(?)"), {text}).value(0).value(0);
        // SQL reports a text that is no time as NULL. The null test must come first, because
        // toLongLong() would turn NULL into 0, which is a valid time.
        QCOMPARE(inSql.isNull() ? std::nullopt : std::optional<qint64>(inSql.toLongLong()), expected);
    }

    void refusedQueries_data()
    {
        // The codes are those of PostgREST (PGRST...) and PostgreSQL (five characters), which
        // clients use to tell the kinds of failure apart.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        // 42703, an undefined column, is expected wherever the name stands: in a filter, the
        // select, the order or inside an "or".
        QTest::newRow("unknown filter column") << "/rest/v1/items" << "nope=eq.1" << 400 << "42703";
        QTest::newRow("unknown select column") << "/rest/v1/items" << "select=name_mm,nope" << 400 << "42703";
        QTest::newRow("unknown order column") << "/rest/v1/items" << "order=nope.desc" << 400 << "42703";
        QTest::newRow("unknown column in or") << "/rest/v1/items" << "or=(nope.eq.1,name_mm.eq.x)" << 400 << "42703";
        QTest::newRow("unknown table") << "/rest/v1/itemz" << "" << 404 << "PGRST205";
        // The value is checked against the type of the column before any row is compared, so a
        // text for a number is an error and not an empty result. The uuid and time cases work the
        // same way.
        QTest::newRow("number expected") << "/rest/v1/items" << "sale_price=eq.abc" << 400 << "22P02";
        QTest::newRow("uuid expected") << "/rest/v1/items" << "id=eq.local:abc" << 400 << "22P02";
        QTest::newRow("bad time") << "/rest/v1/items" << "created_at=gt.yesterday" << 400 << "22007";
        QTest::newRow("unknown operator") << "/rest/v1/items" << "name_mm=zz.1" << 400 << "PGRST100";
        QTest::newRow("bad is value") << "/rest/v1/items" << "barcode=is.maybe" << 400 << "PGRST100";
        // The column a does not exist either. The parse error is expected, so the text has to be
        // read completely before names are looked up.
        QTest::newRow("unbalanced or") << "/rest/v1/items" << "or=(a.eq.1" << 400 << "PGRST100";
        // Both tables exist, but nothing links items to customers, which has a code of its own.
        QTest::newRow("no relationship") << "/rest/v1/items" << "select=name_mm,customers(name)" << 400 << "PGRST200";
        // The parenthesis and the semicolon do not fit the grammar of a select list, so the
        // request ends as a parse error before any SQL is built from it.
        QTest::newRow("injection as column") << "/rest/v1/items" << "select=name_mm);drop table t_items;--" << 400 << "PGRST100";
        // As a value, the same kind of text is plain data. No item has that name, so the answer is
        // 200 without rows.
        QTest::newRow("injection as value") << "/rest/v1/items" << "name_mm=eq.x') OR 1=1 --" << 200 << "";
    }
    void refusedQueries()
    {
        QFETCH(QString, path);
        QFETCH(QString, query);
        QFETCH(int, status);
        QFETCH(QString, code);
        const Answer a = send(QStringLiteral("GET"), path, query);
        QCOMPARE(a.status, status);
        // An empty code marks the one row that is not refused; it must give an empty array.
        if (!code.isEmpty()) {
            QCOMPARE(a.code(), code);
            // The three keys must be present even when their value is null, so contains() is used
            // and not a comparison of values.
            QVERIFY(a.json.object().contains(QStringLiteral("message")));
            QVERIFY(a.json.object().contains(QStringLiteral("details")));
            QVERIFY(a.json.object().contains(QStringLiteral("hint")));
        } else {
            QCOMPARE(a.rows().size(), 0);
        }
    }

    // Covers both directions of an embed, its own filter and order, and how a filter on the embed
    // affects the parents. It compares whole answers, so it must run before other tests add
    // categories or items.
    void embeds()
    {
        // Many-to-one: an object, or null when the key is null.
        Answer a = send(QStringLiteral("GET"), QStringLiteral("/rest/v1/subcategories"), QStringLiteral("select=name,categories(name)&order=id"));
        QCOMPARE(a.status, 200);
        // "Loose" has no category and so keeps a null in its place instead of dropping out.
        QCOMPARE(json(a.rows()), QByteArray("[{\"categories\":{\"name\":\"Fruit\"},\"name\":\"Apples\"},{\"categories\":{\"name\":\"Fruit\"},\"name\":\"Bananas\"},{\"categories\":null,\"name\":\"Loose\"}]"));
        // One-to-many: an array, with the embed's own filter and order.
        a = send(QStringLiteral("GET"), QStringLiteral("/rest/v1/categories"),
                 QStringLiteral("select=name,subs:subcategories(name)&order=id&subcategories.order=name.desc"));
        QCOMPARE(a.status, 400);  // modifiers name the embed by its alias
        a = send(QStringLiteral("GET"), QStringLiteral("/rest/v1/categories"),
                 QStringLiteral("select=name,subs:subcategories(name)&order=id&subs.order=name.desc"));
        // The order applies inside the array: Bananas before Apples. Berry has no sub-categories
        // and gets an empty array, where a single parent would be null.
        QCOMPARE(json(a.rows()), QByteArray("[{\"name\":\"Fruit\",\"subs\":[{\"name\":\"Bananas\"},{\"name\":\"Apples\"}]},{\"name\":\"Berry\",\"subs\":[]}]"));
        // An inner embed with a filter drops the parents without a match; a plain one gives null.
        a = send(QStringLiteral("GET"), QStringLiteral("/rest/v1/items"),
                 QStringLiteral("select=name_mm,suppliers!inner(name)&suppliers.name=eq.Silver"));
        // The apple has another supplier, and the other two items have none, so banana is the one
        // parent left.
        QCOMPARE(json(a.rows()), QByteArray("[{\"name_mm\":\"banana\",\"suppliers\":{\"name\":\"Silver\"}}]"));
        // Without !inner the filter works on the embed and not on the items. The apple stays
        // although its supplier Golden does not match, and the limit then counts unfiltered
        // parents.
        a = send(QStringLiteral("GET"), QStringLiteral("/rest/v1/items"),
                 QStringLiteral("select=name_mm,suppliers(name)&suppliers.name=eq.Silver&order=name_mm&limit=2"));
        QCOMPARE(json(a.rows()), QByteArray("[{\"name_mm\":\"Apple\",\"suppliers\":null},{\"name_mm\":\"Cherry, red\",\"suppliers\":null}]"));
        // The readable view embeds like its table.
        a = send(QStringLiteral("GET"), QStringLiteral("/rest/v1/items_readable"),
                 QStringLiteral("select=name_mm,suppliers(name)&suppliers=not.is.null&order=name_mm"));
        // A filter on the embed's name itself asks whether there is a match, and it removes the
        // two items without a supplier.
        QCOMPARE(json(a.rows()), QByteArray("[{\"name_mm\":\"Apple\",\"suppliers\":{\"name\":\"Golden\"}},{\"name_mm\":\"banana\",\"suppliers\":{\"name\":\"Silver\"}}]"));
    }

    // Checks what tells a client where it is in a long result: the status, the Content-Range
    // header and the form for exactly one row. The totals rest on the four items of initTestCase.
    void pagingAndSingle()
    {
        Answer a = send(QStringLiteral("GET"), QStringLiteral("/rest/v1/items"), QStringLiteral("select=id&order=name_mm&limit=2"),
                        {}, {{"Prefer", "count=exact"}});
        // 206 says that this is a part. "0-1/4" names the first and last row, counted from 0 and
        // both included, and then the total that count=exact asked for.
        QCOMPARE(a.status, 206);
        QCOMPARE(a.headers.value("content-range"), QByteArray("0-1/4"));
        a = send(QStringLiteral("GET"), QStringLiteral("/rest/v1/items"), QStringLiteral("select=id&order=name_mm"), {},
                 {{"Range-Unit", "items"}, {"Range", "1-2"}});
        // The range 1-2 includes both ends and so gives two rows. No count was asked for, so the
        // total is given as "*".
        QCOMPARE(a.rows().size(), 2);
        QCOMPARE(a.headers.value("content-range"), QByteArray("1-2/*"));
        a = send(QStringLiteral("GET"), QStringLiteral("/rest/v1/items"), QStringLiteral("select=id&offset=10"), {},
                 {{"Prefer", "count=exact"}});
        // Offset 10 lies beyond the four rows. Since the count was asked for, the server knows
        // that and refuses. salesReportPages reads past the end without a count and gets an empty
        // 200.
        QCOMPARE(a.status, 416);
        QCOMPARE(a.code(), QStringLiteral("PGRST103"));
        // This Accept header asks for a bare object instead of an array, and it makes any number
        // of rows other than one an error.
        a = send(QStringLiteral("GET"), QStringLiteral("/rest/v1/items"), QStringLiteral("select=name_mm&id=eq.") + kApple, {},
                 {{"Accept", "application/vnd.pgrst.object+json"}});
        QCOMPARE(a.status, 200);
        QCOMPARE(a.json.object().value(QStringLiteral("name_mm")).toString(), QStringLiteral("Apple"));
        a = send(QStringLiteral("GET"), QStringLiteral("/rest/v1/items"), QStringLiteral("select=name_mm&category=eq.Fruit"), {},
                 {{"Accept", "application/vnd.pgrst.object+json"}});
        // Apple and banana are both in Fruit, so there is no single row to give. The count goes
        // into the details.
        QCOMPARE(a.status, 406);
        QCOMPARE(a.code(), QStringLiteral("PGRST116"));
        QCOMPARE(a.json.object().value(QStringLiteral("details")).toString(), QStringLiteral("The result contains 2 rows"));
    }

    // One customer is followed from insert to delete, so the steps depend on each other: the id
    // from the first answer is used in all later requests, and the phone number set by the update
    // is what the upsert must keep.
    void writes()
    {
        // Without this header a write answers with a status alone, as the updates and deletes
        // without it further down show.
        const QList<QPair<QByteArray, QByteArray>> rep{{"Prefer", "return=representation"}};
        // Insert: the server fills the key, shop and stamps.
        Answer a = send(QStringLiteral("POST"), QStringLiteral("/rest/v1/customers"), QStringLiteral("select=id,name,shop_id,updated_at"),
                        "{\"name\":\"Walk-in\",\"phone\":\"0911\"}", rep);
        QCOMPARE(a.status, 201);
        const QJsonObject created = a.rows().first().toObject();
        // The customer key is a number that the server assigns, unlike the text ids of items.
        QVERIFY(created.value(QStringLiteral("id")).isDouble());
        // The body named no shop. It has to come from the caller's token.
        QCOMPARE(created.value(QStringLiteral("shop_id")).toString(), m_shop1);
        QVERIFY(DevTime::parse(created.value(QStringLiteral("updated_at")).toString()).has_value());
        const QString id = QString::number(created.value(QStringLiteral("id")).toInteger());

        // Duplicate key, unknown column, another shop's id, a missing parent.
        a = send(QStringLiteral("POST"), QStringLiteral("/rest/v1/customers"), {}, QByteArray("{\"id\":") + id.toUtf8() + ",\"name\":\"x\"}");
        // 409 with 23505, a unique violation: the key is already taken and no way to resolve
        // duplicates was asked for.
        QCOMPARE(a.status, 409);
        QCOMPARE(a.code(), QStringLiteral("23505"));
        a = send(QStringLiteral("POST"), QStringLiteral("/rest/v1/customers"), {}, "{\"name\":\"x\",\"shoe_size\":4}");
        QCOMPARE(a.status, 400);
        QCOMPARE(a.code(), QStringLiteral("PGRST204"));
        // Naming another shop in the row is refused outright. The server does not quietly replace
        // it with the caller's own.
        a = send(QStringLiteral("POST"), QStringLiteral("/rest/v1/customers"), {},
                 QByteArray("{\"name\":\"x\",\"shop_id\":\"") + m_shop2.toUtf8() + "\"}");
        QCOMPARE(a.status, 403);
        QCOMPARE(a.code(), QStringLiteral("42501"));
        a = send(QStringLiteral("POST"), QStringLiteral("/rest/v1/subcategories"), {}, "{\"name\":\"x\",\"category_id\":999}");
        // 23503 is a foreign key violation: no category has the id 999.
        QCOMPARE(a.status, 409);
        QCOMPARE(a.code(), QStringLiteral("23503"));
        // The apple already has this barcode in the same shop. The message has to name the column,
        // so that a client can tell this conflict from a duplicate key.
        a = send(QStringLiteral("POST"), QStringLiteral("/rest/v1/items"), {}, "{\"name_mm\":\"dup\",\"barcode\":\"111\"}");
        QCOMPARE(a.status, 409);
        QVERIFY(a.json.object().value(QStringLiteral("message")).toString().contains(QStringLiteral("barcode")));

        // Update with a filter: only the matching row changes, and only the given columns.
        a = send(QStringLiteral("PATCH"), QStringLiteral("/rest/v1/customers"), QStringLiteral("id=eq.") + id,
                 "{\"phone\":\"0922\"}", rep);
        QCOMPARE(a.status, 200);
        QCOMPARE(a.rows().first().toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Walk-in"));
        QCOMPARE(a.rows().first().toObject().value(QStringLiteral("phone")).toString(), QStringLiteral("0922"));
        a = send(QStringLiteral("PATCH"), QStringLiteral("/rest/v1/customers"), QStringLiteral("id=eq.99999"), "{\"phone\":\"1\"}");
        // An update that matches no row is no error. A caller that has to know whether something
        // changed must ask for the rows.
        QCOMPARE(a.status, 204);

        // Upsert: merge keeps the columns not sent; 201 when a row was added, 200 when only merged.
        const QList<QPair<QByteArray, QByteArray>> merge{{"Prefer", "return=representation,resolution=merge-duplicates"}};
        a = send(QStringLiteral("POST"), QStringLiteral("/rest/v1/customers"), {},
                 QByteArray("[{\"id\":") + id.toUtf8() + ",\"name\":\"Renamed\"}]", merge);
        QCOMPARE(a.status, 200);
        // The phone number was not in the upsert, so it must still be the one from the update.
        // Replacing the whole row would have lost it.
        QCOMPARE(a.rows().first().toObject().value(QStringLiteral("phone")).toString(), QStringLiteral("0922"));
        a = send(QStringLiteral("POST"), QStringLiteral("/rest/v1/customers"), {},
                 QByteArray("[{\"id\":") + id.toUtf8() + ",\"name\":\"Again\"},{\"id\":777,\"name\":\"Fresh\"}]", merge);
        // One row is merged and one is new. A single added row is enough for 201, and both rows
        // are in the answer.
        QCOMPARE(a.status, 201);
        QCOMPARE(a.rows().size(), 2);
        // Ignoring duplicates leaves the row as it was.
        a = send(QStringLiteral("POST"), QStringLiteral("/rest/v1/customers"), {}, "{\"id\":777,\"name\":\"Ignored\"}",
                 {{"Prefer", "resolution=ignore-duplicates"}});
        // The status is 201 although nothing was added, so it cannot show that the row was
        // ignored. The read after it does.
        QCOMPARE(a.status, 201);
        QCOMPARE(m_backend->rows(QStringLiteral("customers"), m_shop1).last().toObject().value(QStringLiteral("name")).toString(),
                 QStringLiteral("Fresh"));

        // Delete with a filter, answering the deleted rows.
        a = send(QStringLiteral("DELETE"), QStringLiteral("/rest/v1/customers"), QStringLiteral("select=name&id=in.(777,") + id + u')', {}, rep);
        // The answer lists both deleted rows, which also removes what this test added to the
        // table.
        QCOMPARE(a.status, 200);
        QCOMPARE(a.rows().size(), 2);
        a = send(QStringLiteral("GET"), QStringLiteral("/rest/v1/customers"), QStringLiteral("id=in.(777,") + id + u')');
        QCOMPARE(a.rows().size(), 0);
        // Views are read-only.
        a = send(QStringLiteral("PATCH"), QStringLiteral("/rest/v1/items_readable"), QStringLiteral("id=eq.") + kApple, "{\"note\":\"x\"}");
        // Only the refusal is asserted, not its exact status.
        QVERIFY(a.status >= 400);
    }

    // Every write gets a stamp strictly above the one before, so pulls by updated_at miss nothing.
    void updatedAtMonotonic()
    {
        QStringList stamps;
        // Fifteen writes in quick succession can fall into the same tick of the clock, where plain
        // clock readings would repeat.
        for (int i = 0; i < 15; ++i) {
            const Answer a = send(QStringLiteral("PATCH"), QStringLiteral("/rest/v1/items"), QStringLiteral("select=updated_at&id=eq.") + kDates,
                                  QByteArray("{\"note\":\"n") + QByteArray::number(i) + "\"}", {{"Prefer", "return=representation"}});
            QCOMPARE(a.status, 200);
            stamps << a.rows().first().toObject().value(QStringLiteral("updated_at")).toString();
        }
        // The last write goes to another table and past HTTP, so the stamps have to rise across
        // tables and ways of writing.
        m_backend->insertRows(m_shop1, QStringLiteral("categories"), QJsonArray{QJsonObject{{"name", "Later"}}});
        stamps << m_backend->rows(QStringLiteral("categories"), m_shop1).last().toObject().value(QStringLiteral("updated_at")).toString();
        // Compared as parsed times, since texts with fractions of different length need not sort
        // in time order.
        for (int i = 1; i < stamps.size(); ++i)
            QVERIFY2(*DevTime::parse(stamps.at(i)) > *DevTime::parse(stamps.at(i - 1)), qPrintable(stamps.join(u' ')));
        QVERIFY(stamps.first().endsWith(QStringLiteral("+00:00")));
        // A pull from a stamp sees exactly the later writes.
        const Answer a = send(QStringLiteral("GET"), QStringLiteral("/rest/v1/categories"),
                              QStringLiteral("select=name&updated_at=gt.") + stamps.at(stamps.size() - 2));
        // The filter starts from the stamp of the last PATCH, so just the category written after
        // it is left. Equal stamps would have lost it.
        QCOMPARE(json(a.rows()), QByteArray("[{\"name\":\"Later\"}]"));
    }

    // A client that got no answer sends the same call again with the same operation id. The test
    // follows what the id must guarantee: one row per id and shop, the first answer on a repeat,
    // and no trace of a call that was refused.
    void idempotentResend()
    {
        const QByteArray call = "{\"p_client_op_id\":\"op-42\",\"p_name\":\"Daw Mya\",\"p_customer_type\":\"RETAIL\"}";
        const Answer first = send(QStringLiteral("POST"), QStringLiteral("/rest/v1/rpc/create_customer_v1"), {}, call);
        QCOMPARE(first.status, 200);
        const Answer again = send(QStringLiteral("POST"), QStringLiteral("/rest/v1/rpc/create_customer_v1"), {}, call);
        // The whole body is compared, so the repeat must give the stored answer, including the id
        // and stamps of the first row.
        QCOMPARE(again.body, first.body);
        // Counts in the table itself, because an answer that looks right could still hide a second
        // row.
        auto count = [this](const QString& shop) {
            int n = 0;
            for (const QJsonValue& v : m_backend->rows(QStringLiteral("customers"), shop))
                n += v.toObject().value(QStringLiteral("name")).toString() == u"Daw Mya";
            return n;
        };
        QCOMPARE(count(m_shop1), 1);
        // The same op id in another shop is another operation; a new op id makes a new row.
        QCOMPARE(send(QStringLiteral("POST"), QStringLiteral("/rest/v1/rpc/create_customer_v1"), {}, call, {}, m_token2).status, 200);
        QCOMPARE(count(m_shop2), 1);
        // The name is the same and the id is new, so a second customer is expected: the repeat is
        // recognised by the id and not by the content.
        send(QStringLiteral("POST"), QStringLiteral("/rest/v1/rpc/create_customer_v1"), {},
             "{\"p_client_op_id\":\"op-43\",\"p_name\":\"Daw Mya\"}");
        QCOMPARE(count(m_shop1), 2);

        // A refused call changes nothing and does not use up its op id.
        bool refuse = true;
        // A function made for this test, whose outcome the flag switches between two calls with
        // the same operation id.
        m_backend->registerRpc(
            QStringLiteral("half_write_v1"),
            [&refuse](RpcContext& ctx, const QJsonObject&) -> QJsonValue {
                // The row is written before the refusal on purpose, so that the refusal has
                // something to undo.
                ctx.insertRow(QStringLiteral("customers"), QJsonObject{{"name", "Half"}});
                if (refuse)
                    ctx.refuse(400, QStringLiteral("P0001"), QStringLiteral("DEBT_EXCEEDED"), QStringLiteral("balance 0"));
                return QJsonObject{{"ok", true}};
            },
            true);
        const QByteArray half = "{\"p_client_op_id\":\"op-half\"}";
        Answer a = send(QStringLiteral("POST"), QStringLiteral("/rest/v1/rpc/half_write_v1"), {}, half);
        QCOMPARE(a.status, 400);
        // The four values given to ctx.refuse() return as status, code, message and details. The
        // hint was not given and must be null.
        QCOMPARE(a.code(), QStringLiteral("P0001"));
        QCOMPARE(a.json.object().value(QStringLiteral("message")).toString(), QStringLiteral("DEBT_EXCEEDED"));
        QCOMPARE(a.json.object().value(QStringLiteral("details")).toString(), QStringLiteral("balance 0"));
        QVERIFY(a.json.object().value(QStringLiteral("hint")).isNull());
        const auto halves = [this] {
            int n = 0;
            for (const QJsonValue& v : m_backend->rows(QStringLiteral("customers"), m_shop1))
                n += v.toObject().value(QStringLiteral("name")).toString() == u"Half";
            return n;
        };
        // The customer inserted before the refusal is gone, so the call and its writes succeed or
        // fail together.
        QCOMPARE(halves(), 0);
        // The same call is sent again, now allowed. Had the refused attempt been stored under its
        // id, the old refusal would come back and the count would stay 0.
        refuse = false;
        QCOMPARE(send(QStringLiteral("POST"), QStringLiteral("/rest/v1/rpc/half_write_v1"), {}, half).status, 200);
        QCOMPARE(halves(), 1);

        // Offline writes need their op id: without it no function matches (404 PGRST202), as
        // for unknown functions.
        a = send(QStringLiteral("POST"), QStringLiteral("/rest/v1/rpc/create_customer_v1"), {}, "{\"p_name\":\"x\"}");
        // A missing argument looks like an unknown function, as PostgREST picks a function by the
        // names of its arguments.
        QCOMPARE(a.status, 404);
        QCOMPARE(a.code(), QStringLiteral("PGRST202"));
        a = send(QStringLiteral("POST"), QStringLiteral("/rest/v1/rpc/no_such_fn"), {}, "{}");
        QCOMPARE(a.status, 404);
        QCOMPARE(a.code(), QStringLiteral("PGRST202"));
        // A void function answers 204.
        QCOMPARE(send(QStringLiteral("POST"), QStringLiteral("/rest/v1/rpc/resync_identity_sequences"), {}, "{}").status, 204);
    }

    // Looks at the same rows as the other shop, as a deactivated member and as a user without a
    // shop. Reads and filtered writes of foreign rows find nothing, while inserts and calls
    // without an active shop are refused.
    void shopIsolation()
    {
        // No filter is given, so the shop limit must come from the server. This needs the second
        // shop to hold just its one seeded item.
        QCOMPARE(names(QString(), m_token2), QStringList{QStringLiteral("Other shop item")});
        // Another shop's rows cannot be changed or deleted, even by key.
        Answer a = send(QStringLiteral("PATCH"), QStringLiteral("/rest/v1/items"), QStringLiteral("id=eq.") + kApple,
                        "{\"name_mm\":\"stolen\"}", {{"Prefer", "return=representation"}}, m_token2);
        QCOMPARE(a.status, 200);
        // The other shop's row is invisible to the filter, so the update succeeds on zero rows
        // instead of being refused.
        QCOMPARE(a.rows().size(), 0);
        a = send(QStringLiteral("DELETE"), QStringLiteral("/rest/v1/items"), QStringLiteral("id=eq.") + kApple, {}, {}, m_token2);
        // A delete without a matching row also answers 204. The read as the owner that follows
        // shows that the item is still there.
        QCOMPARE(a.status, 204);
        QVERIFY(names(QStringLiteral("id=eq.") + kApple).contains(QStringLiteral("Apple")));
        // Upserting over another shop's key is refused.
        a = send(QStringLiteral("POST"), QStringLiteral("/rest/v1/items"), {},
                 QByteArray("{\"id\":\"") + kApple.toUtf8() + "\",\"name_mm\":\"stolen\"}",
                 {{"Prefer", "resolution=merge-duplicates"}}, m_token2);
        // Either status is fine: what matters is that the write is refused and the name stays.
        QVERIFY(a.status == 403 || a.status == 409);
        QVERIFY(names(QStringLiteral("id=eq.") + kApple).contains(QStringLiteral("Apple")));
        // Deactivated members and users without a shop see nothing and write nothing.
        for (const QString& token : {m_tokenInactive, m_tokenNoShop}) {
            // The read must succeed with no rows. A refusal would show up here, because names()
            // puts the HTTP status into the list.
            QCOMPARE(names(QString(), token), QStringList{});
            a = send(QStringLiteral("POST"), QStringLiteral("/rest/v1/items"), {}, "{\"name_mm\":\"x\"}", {}, token);
            QCOMPARE(a.status, 403);
            a = send(QStringLiteral("POST"), QStringLiteral("/rest/v1/rpc/create_customer_v1"), {},
                     "{\"p_client_op_id\":\"op-x\",\"p_name\":\"x\"}", {}, token);
            QCOMPARE(a.status, 403);
        }
        // A deactivated member can still read their own access.
        a = send(QStringLiteral("POST"), QStringLiteral("/rest/v1/rpc/get_my_access"), {}, "{}", {}, m_tokenInactive);
        // Needed so that a client can tell a deactivated member why everything looks empty.
        QCOMPARE(a.json.object().value(QStringLiteral("is_active")), QJsonValue(false));
    }

    // The key is checked before the token, so the first two rows are refused although they carry a
    // valid token.
    void refusedCallers_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        // These two answers have no code, which the comparison sees as an empty string. An empty
        // message, further down, means that the text is not checked.
        QTest::newRow("no key") << "" << "<default>" << 401 << "" << "No API key found in request";
        QTest::newRow("wrong key") << "other" << "<default>" << 401 << "" << "Invalid API key";
        QTest::newRow("no token") << "<default>" << "" << 401 << "PGRST302" << "Anonymous access is disabled";
        // A client that has no session may send its key as the token. That counts as anonymous and
        // not as a broken token, hence the same answer as for no token.
        QTest::newRow("key as token") << "<default>" << "test-key" << 401 << "PGRST302" << "Anonymous access is disabled";
        QTest::newRow("garbage token") << "<default>" << "abc.def.ghi" << 401 << "PGRST301" << "";
        // Expiry has its own code, different from that of a token that cannot be verified, so a
        // client knows that a refresh can help.
        QTest::newRow("expired token") << "<default>" << "<expired>" << 401 << "PGRST303" << "JWT expired";
        QTest::newRow("foreign signature") << "<default>" << "<foreign>" << 401 << "PGRST301" << "";
    }
    void refusedCallers()
    {
        QFETCH(QString, key);
        QFETCH(QString, token);
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, message);
        // A real, active member, so that the token is the one thing wrong in the rows that mint
        // their own.
        const QString userId = m_backend->rows(QStringLiteral("profiles"), m_shop1).first().toObject().value(QStringLiteral("id")).toString();
        // The negative lifetime makes a token that expired ten seconds ago but is otherwise
        // correct.
        if (token == u"<expired>")
            token = m_backend->accessTokenFor(userId, QStringLiteral("aal1"), -10);
        if (token == u"<foreign>") {
            // Another server signs with a secret of its own, so the token has the right form and
            // the right user and fails on the signature alone.
            DevBackend other(DevBackend::Options{});
            QVERIFY(other.start());
            token = other.accessTokenFor(userId);
        }
        // Table reads and function calls are both tried, so the check has to come before the
        // request is passed on to either.
        for (const QString& path : {QStringLiteral("/rest/v1/items"), QStringLiteral("/rest/v1/rpc/get_my_access")}) {
            const Answer a = send(*m_backend, path.contains(QStringLiteral("rpc")) ? QStringLiteral("POST") : QStringLiteral("GET"),
                                  path, {}, "{}", {}, token, key);
            QCOMPARE(a.status, status);
            QCOMPARE(a.code(), code);
            if (!message.isEmpty())
                QCOMPARE(a.json.object().value(QStringLiteral("message")).toString(), message);
            // The refusals without a code are about the key and carry no such header, so it is
            // checked just for token errors.
            if (!code.isEmpty())
                QVERIFY(a.headers.value("www-authenticate").startsWith("Bearer error=\"invalid_token\""));
        }
    }

    // Follows one account from a failed sign-in through a session to the refresh. The names and
    // places of the error fields depend on the version header, so requests with and without it are
    // both used.
    void authFlow()
    {
        // With this header the error name is found under "code". The request for the unconfirmed
        // address is sent without it and finds the name under "error_code".
        const QList<QPair<QByteArray, QByteArray>> v{{"X-Supabase-Api-Version", "2024-01-01"}};
        // The empty token keeps send() from adding the default one: a sign-in is made with the key
        // alone.
        Answer a = send(QStringLiteral("POST"), QStringLiteral("/auth/v1/token"), QStringLiteral("grant_type=password"),
                        "{\"email\":\"one@example.com\",\"password\":\"wrong\"}", v, QString());
        QCOMPARE(a.status, 400);
        QCOMPARE(a.code(), QStringLiteral("invalid_credentials"));
        QCOMPARE(a.headers.value("x-sb-error-code"), QByteArray("invalid_credentials"));
        // The password is right here, so the refusal can come just from the unconfirmed address.
        m_backend->createUser(QStringLiteral("new@example.com"), QStringLiteral("pw-new-123"), false);
        a = send(QStringLiteral("POST"), QStringLiteral("/auth/v1/token"), QStringLiteral("grant_type=password"),
                 "{\"email\":\"new@example.com\",\"password\":\"pw-new-123\"}", {}, QString());
        QCOMPARE(a.status, 400);
        QCOMPARE(a.json.object().value(QStringLiteral("error_code")).toString(), QStringLiteral("email_not_confirmed"));

        a = send(QStringLiteral("POST"), QStringLiteral("/auth/v1/token"), QStringLiteral("grant_type=password"),
                 "{\"email\":\"One@Example.com\",\"password\":\"pw-one-123\"}", v, QString());
        // The address was typed with capitals and must still find the account. The user in the
        // answer has it in small letters.
        QCOMPARE(a.status, 200);
        const QJsonObject session = a.json.object();
        QCOMPARE(session.value(QStringLiteral("token_type")).toString(), QStringLiteral("bearer"));
        QCOMPARE(session.value(QStringLiteral("user")).toObject().value(QStringLiteral("email")).toString(), QStringLiteral("one@example.com"));
        const QString access = session.value(QStringLiteral("access_token")).toString();
        const QString refresh = session.value(QStringLiteral("refresh_token")).toString();
        // The token from the sign-in is used on a table read, which ties the sign-in to the row
        // rules: it has to lead to the first shop.
        QCOMPARE(names(QStringLiteral("id=eq.") + kApple, access), QStringList{QStringLiteral("Apple")});
        a = send(QStringLiteral("GET"), QStringLiteral("/auth/v1/user"), {}, {}, v, access);
        QCOMPARE(a.json.object().value(QStringLiteral("id")), session.value(QStringLiteral("user")).toObject().value(QStringLiteral("id")));

        // Refresh rotates the token; the old one cannot be used again.
        const QByteArray body = QByteArray("{\"refresh_token\":\"") + refresh.toUtf8() + "\"}";
        a = send(QStringLiteral("POST"), QStringLiteral("/auth/v1/token"), QStringLiteral("grant_type=refresh_token"), body, v, QString());
        QCOMPARE(a.status, 200);
        // The session goes on with the new token, so a client has to store it before the old one
        // is of no more use.
        QVERIFY(a.json.object().value(QStringLiteral("refresh_token")).toString() != refresh);
        a = send(QStringLiteral("POST"), QStringLiteral("/auth/v1/token"), QStringLiteral("grant_type=refresh_token"), body, v, QString());
        QCOMPARE(a.status, 400);
        QCOMPARE(a.code(), QStringLiteral("refresh_token_already_used"));
        a = send(QStringLiteral("GET"), QStringLiteral("/auth/v1/user"), {}, {}, v, QStringLiteral("bad.token.here"));
        // The auth endpoint answers 403 for a token it cannot read, where the REST endpoints
        // answer 401.
        QCOMPARE(a.status, 403);
        QCOMPARE(a.code(), QStringLiteral("bad_jwt"));
    }

    // Follows one object through upload, conflict, overwrite, listing and deletion. Refusals
    // arrive as HTTP 400, or are read from the body, where statusCode holds the real status as
    // text.
    void storage()
    {
        const QString base = QStringLiteral("/storage/v1/object/item-photos/items/a.jpg");
        // The Content-Type given here replaces the JSON default of send(), and it is what a later
        // download must return.
        Answer a = send(QStringLiteral("POST"), base, {}, "JPEGDATA", {{"Content-Type", "image/jpeg"}});
        QCOMPARE(a.status, 200);
        QCOMPARE(a.json.object().value(QStringLiteral("Key")).toString(), QStringLiteral("item-photos/items/a.jpg"));
        a = send(QStringLiteral("POST"), base, {}, "OTHER", {{"Content-Type", "image/jpeg"}});
        // HTTP says 400 and the body says 409. A client that looks at the HTTP status alone cannot
        // tell a conflict from other errors.
        QCOMPARE(a.status, 400);
        QCOMPARE(a.json.object().value(QStringLiteral("statusCode")).toString(), QStringLiteral("409"));
        // With x-upsert the bytes and the content type are both replaced, as the next read shows.
        a = send(QStringLiteral("POST"), base, {}, "NEWER", {{"Content-Type", "image/png"}, {"x-upsert", "true"}});
        QCOMPARE(a.status, 200);
        a = send(QStringLiteral("GET"), base);
        QCOMPARE(a.body, QByteArray("NEWER"));
        QCOMPARE(a.headers.value("content-type"), QByteArray("image/png"));
        // The public address takes no token. The path is in items/, one of the folders that are
        // served that way.
        a = send(QStringLiteral("GET"), QStringLiteral("/storage/v1/object/public/item-photos/items/a.jpg"), {}, {}, {}, QString());
        QCOMPARE(a.body, QByteArray("NEWER"));
        a = send(QStringLiteral("POST"), QStringLiteral("/storage/v1/object/item-photos/items/b.jpg"), {}, "X", {}, QString());
        QCOMPARE(a.json.object().value(QStringLiteral("statusCode")).toString(), QStringLiteral("403"));
        a = send(QStringLiteral("POST"), QStringLiteral("/storage/v1/object/list/item-photos"), {}, "{\"prefix\":\"items\",\"limit\":100}");
        // One entry, so the upload of b.jpg without a token left nothing behind.
        QCOMPARE(a.rows().size(), 1);
        QCOMPARE(a.rows().first().toObject().value(QStringLiteral("name")).toString(), QStringLiteral("a.jpg"));
        a = send(QStringLiteral("POST"), QStringLiteral("/storage/v1/object/list/item-photos"), {}, "{\"prefix\":\"\"}");
        QCOMPARE(a.rows().first().toObject().value(QStringLiteral("name")).toString(), QStringLiteral("items"));
        // A null id is how a folder is told from an object in a listing.
        QVERIFY(a.rows().first().toObject().value(QStringLiteral("id")).isNull());
        a = send(QStringLiteral("DELETE"), base);
        QCOMPARE(a.json.object().value(QStringLiteral("message")).toString(), QStringLiteral("Successfully deleted"));
        // Read again after the deletion: a missing object is once more HTTP 400 with the real 404
        // in the body.
        a = send(QStringLiteral("GET"), base);
        QCOMPARE(a.status, 400);
        QCOMPARE(a.json.object().value(QStringLiteral("statusCode")).toString(), QStringLiteral("404"));
    }

    // Keys that would lead out of the bucket's folder, or that are not well formed, must be
    // refused before a file is written.
    void storageKeysStayInside_data()
    {
        QTest::addColumn<QByteArray>("rawPath");
        // From items/ two steps up is the storage folder, so escape.txt would land beside the
        // bucket. The checks below look there and one level higher.
        QTest::newRow("dot-dot") << QByteArray("/storage/v1/object/item-photos/items/%2E%2E/%2E%2E/escape.txt");
        // A backslash separates folders on Windows, so it has to be refused as well and not stored
        // as part of a name.
        QTest::newRow("backslash") << QByteArray("/storage/v1/object/item-photos/items%5C..%5C..%5Cescape.txt");
        QTest::newRow("absolute") << QByteArray("/storage/v1/object/item-photos//tmp/escape.txt");
        QTest::newRow("empty segment") << QByteArray("/storage/v1/object/item-photos/a//b.txt");
        QTest::newRow("other bucket") << QByteArray("/storage/v1/object/other/escape.txt");
    }
    void storageKeysStayInside()
    {
        QFETCH(QByteArray, rawPath);
        // fromEncoded() takes the path as it is written. Passed through send() as plain text it
        // would not be sure to reach the server in this form.
        QNetworkRequest req(QUrl::fromEncoded(m_backend->url().toUtf8() + rawPath));
        req.setRawHeader("apikey", m_backend->key().toUtf8());
        req.setRawHeader("Authorization", "Bearer " + m_token1.toUtf8());
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain"));
        QNetworkReply* reply = m_net.post(req, QByteArray("X"));
        QSignalSpy done(reply, &QNetworkReply::finished);
        QVERIFY(done.wait(5000));
        // An ordinary 400 is required for every row, and then the disk is checked, since a refusal
        // could still come after the write.
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 400);
        reply->deleteLater();
        QDir dir(m_backend->dataDir());
        QVERIFY(!dir.exists(QStringLiteral("escape.txt")));
        QVERIFY(!dir.exists(QStringLiteral("storage/escape.txt")));
        // The temporary folder is shared with other programs and earlier runs, so a file older
        // than a minute is not held against this one.
        QVERIFY(!QFile::exists(QStringLiteral("/tmp/escape.txt")) || QFileInfo(QStringLiteral("/tmp/escape.txt")).lastModified().secsTo(QDateTime::currentDateTime()) > 60);
    }

    // Faults are set for a path and used up by the requests to it. The test goes through an error
    // answer, a connection dropped before the work, one dropped after it, and a delay.
    void faults()
    {
        DevBackend::Fault f;
        // The next two requests to the path get the error and the third is served normally, as the
        // loop and the line after it show.
        f.count = 2;
        f.status = 503;
        f.code = QStringLiteral("PGRST001");
        f.message = QStringLiteral("Database client error");
        m_backend->injectFault(QStringLiteral("/rest/v1/items"), f);
        QCOMPARE(send(QStringLiteral("GET"), QStringLiteral("/rest/v1/categories")).status, 200);  // other paths are untouched
        for (int i = 0; i < 2; ++i) {
            const Answer a = send(QStringLiteral("GET"), QStringLiteral("/rest/v1/items"));
            QCOMPARE(a.status, 503);
            QCOMPARE(a.code(), QStringLiteral("PGRST001"));
        }
        QCOMPARE(send(QStringLiteral("GET"), QStringLiteral("/rest/v1/items")).status, 200);

        // A dropped answer reaches the caller as a failed read, and nothing is applied.
        DevBackend::Fault drop;
        // No count is set. One request is dropped and the next one goes through, so a fault lasts
        // for a single request unless told otherwise.
        drop.dropConnection = true;
        m_backend->injectFault(QStringLiteral("/rest/v1/rpc/create_customer_v1"), drop);
        // Taken here because earlier tests have left customers behind. The checks below count from
        // this number.
        const int before = m_backend->rows(QStringLiteral("customers"), m_shop1).size();
        Answer a = send(QStringLiteral("POST"), QStringLiteral("/rest/v1/rpc/create_customer_v1"), {},
                        "{\"p_client_op_id\":\"op-drop\",\"p_name\":\"Dropped\"}");
        // The caller sees a network error and no status, so it cannot know whether the write
        // happened. That is why the operation id is sent again.
        QVERIFY(a.error != QNetworkReply::NoError);
        QCOMPARE(m_backend->rows(QStringLiteral("customers"), m_shop1).size(), before);
        a = send(QStringLiteral("POST"), QStringLiteral("/rest/v1/rpc/create_customer_v1"), {},
                 "{\"p_client_op_id\":\"op-drop\",\"p_name\":\"Dropped\"}");
        QCOMPARE(a.status, 200);
        // The dropped call was not applied, so its id is still free and the repeat does the work
        // for the first time.
        QCOMPARE(m_backend->rows(QStringLiteral("customers"), m_shop1).size(), before + 1);

        // An answer lost after the write was applied: the resend with the same op id gets the first answer.
        drop.applyBeforeDrop = true;
        // The same fault with one more flag: now the row is written and just the answer is lost.
        m_backend->injectFault(QStringLiteral("/rest/v1/rpc/create_customer_v1"), drop);
        const QByteArray call = "{\"p_client_op_id\":\"op-lost\",\"p_name\":\"Lost answer\"}";
        a = send(QStringLiteral("POST"), QStringLiteral("/rest/v1/rpc/create_customer_v1"), {}, call);
        QVERIFY(a.error != QNetworkReply::NoError);
        // The count has already grown by one for the lost call, although the caller saw an error.
        // It must stay there after the repeat.
        QCOMPARE(m_backend->rows(QStringLiteral("customers"), m_shop1).size(), before + 2);
        a = send(QStringLiteral("POST"), QStringLiteral("/rest/v1/rpc/create_customer_v1"), {}, call);
        QCOMPARE(a.status, 200);
        QCOMPARE(a.json.object().value(QStringLiteral("name")).toString(), QStringLiteral("Lost answer"));
        QCOMPARE(m_backend->rows(QStringLiteral("customers"), m_shop1).size(), before + 2);

        DevBackend::Fault slow;
        slow.delayMs = 300;
        m_backend->injectFault(QStringLiteral("/rest/v1/categories"), slow);
        QElapsedTimer t;
        t.start();
        a = send(QStringLiteral("GET"), QStringLiteral("/rest/v1/categories"));
        QCOMPARE(a.status, 200);
        // Slightly less than the 300 ms asked for, as timers may fire a little early.
        QVERIFY(t.elapsed() >= 290);
        QVERIFY(m_backend->requestCount(QStringLiteral("/rest/v1/rpc/create_customer_v1")) >= 1);
    }

    // Runs on its own server, because it compares whole totals and changes a price. Three reads
    // with writes in between show that the report follows each write.
    void salesReport()
    {
        DevBackend::Options o;
        DevBackend b(o);
        QVERIFY(b.start());
        const QString shop = b.createShop(QStringLiteral("S"), b.createUser(QStringLiteral("s@x.com"), QStringLiteral("pw-s-1234")));
        // createShop() returns the shop's id, so the user is looked up through the profiles of the
        // new shop.
        const QString token = b.accessTokenFor(b.rows(QStringLiteral("profiles"), shop).first().toObject().value(QStringLiteral("id")).toString());
        const QString item = QStringLiteral("10000000-0000-4000-8000-000000000001");
        // An item without a purchase price, for which no profit can be worked out at first.
        const QString free = QStringLiteral("10000000-0000-4000-8000-000000000002");
        b.insertRows(shop, QStringLiteral("items"),
                     QJsonArray{QJsonObject{{"id", item}, {"name_mm", "Tea"}, {"category", "Drinks"}, {"purchase_price", 10}},
                                QJsonObject{{"id", free}, {"name_mm", "Gift"}, {"category", "Other"}}});
        // Quantity and total are free here. A reversed sale has to stay out of the report.
        auto sale = [](const QString& itemId, double qty, double total, const char* at, bool reversed = false) {
            return QJsonObject{{"item_id", itemId}, {"direction", "OUT"}, {"reason", "SALE"}, {"qty", qty},
                               {"line_total", total}, {"moved_at", at}, {"is_reversed", reversed},
                               {"id", QUuid::createUuid().toString(QUuid::WithoutBraces)}};
        };
        // On 1 May, Tea counts 2 for 50 and 1 for 25: quantity 3, revenue 75, and a profit of 75 -
        // 3 × 10 = 45. The reversed sale of 5 for 99 and the one at 20:00 UTC do not count.
        b.insertRows(shop, QStringLiteral("stock_movements"),
                     QJsonArray{sale(item, 2, 50, "2026-05-01T10:00:00Z"), sale(item, 1, 25, "2026-05-01T12:00:00Z"),
                                sale(item, 1, 25, "2026-05-01T20:00:00Z"),  // 2 May in Myanmar time
                                sale(item, 5, 99, "2026-05-01T11:00:00Z", true), sale(free, 1, 7, "2026-05-01T09:00:00Z")});
        const Answer a = send(b, QStringLiteral("GET"), QStringLiteral("/rest/v1/v_sales_report"),
                              QStringLiteral("select=day,name_mm,qty,revenue,profit&day=gte.2026-05-01&day=lte.2026-05-01&order=name_mm"),
                              {}, {}, token);
        QCOMPARE(a.status, 200);
        // Gift has a revenue of 7 and a null profit: without a purchase price it is unknown, not 0
        // and not 7.
        QCOMPARE(json(a.rows()), QByteArray("[{\"day\":\"2026-05-01\",\"name_mm\":\"Gift\",\"profit\":null,\"qty\":1,\"revenue\":7},"
                                            "{\"day\":\"2026-05-01\",\"name_mm\":\"Tea\",\"profit\":45,\"qty\":3,\"revenue\":75}]"));

        // Reads between writes see every write: a new sale, a new item and a price change.
        const QString cake = QStringLiteral("10000000-0000-4000-8000-000000000003");
        b.insertRows(shop, QStringLiteral("items"), QJsonArray{QJsonObject{{"id", cake}, {"name_mm", "Cake"}, {"purchase_price", 5}}});
        // Tea grows to quantity 4 and revenue 100, so its profit is 60. Cake sells 2 for 30 at a
        // cost of 5 each, which leaves 20.
        b.insertRows(shop, QStringLiteral("stock_movements"),
                     QJsonArray{sale(item, 1, 25, "2026-05-01T13:00:00Z"), sale(cake, 2, 30, "2026-05-01T14:00:00Z")});
        // These rows come after a first read of the same day, so a result kept from that read
        // would be wrong here.
        const Answer after = send(b, QStringLiteral("GET"), QStringLiteral("/rest/v1/v_sales_report"),
                                  QStringLiteral("select=name_mm,qty,revenue,profit&day=eq.2026-05-01&order=name_mm"), {}, {}, token);
        QCOMPARE(after.status, 200);
        QCOMPARE(json(after.rows()), QByteArray("[{\"name_mm\":\"Cake\",\"profit\":20,\"qty\":2,\"revenue\":30},"
                                                "{\"name_mm\":\"Gift\",\"profit\":null,\"qty\":1,\"revenue\":7},"
                                                "{\"name_mm\":\"Tea\",\"profit\":60,\"qty\":4,\"revenue\":100}]"));
        const Answer priced = send(b, QStringLiteral("PATCH"), QStringLiteral("/rest/v1/items"), QStringLiteral("id=eq.") + free,
                                   "{\"purchase_price\":2}", {}, token);
        // Both success codes will do, as the content of the answer is not used.
        QVERIFY2(priced.status == 200 || priced.status == 204, qPrintable(QString::number(priced.status)));
        const Answer repriced = send(b, QStringLiteral("GET"), QStringLiteral("/rest/v1/v_sales_report"),
                                     QStringLiteral("select=name_mm,profit&name_mm=eq.Gift"), {}, {}, token);
        // The sale is older than the price, and yet the profit becomes 7 - 2 = 5: it is worked out
        // from the item's current price when the report is read.
        QCOMPARE(json(repriced.rows()), QByteArray("[{\"name_mm\":\"Gift\",\"profit\":5}]"));
    }

    // Pages of the sales report view over a day range, as the report reads them (bounds as local
    // date-times, newest day first, then the item), with the report's filters, absent values and
    // other orders: each answer holds the view's rows of the caller's shop in the asked order.
    void salesReportPages_data()
    {
        // Each expected entry is the day of the month and the item. Eight lines fall into the
        // range: three on 3 May, two on 2 May and three on 1 May.
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        // The bounds are date-times while the column is a date. The upper bound is midnight at the
        // start of 3 May, and the lines of that day still have to be included.
        const QString range = QStringLiteral("day=gte.2026-05-01T00:00:00.000&day=lte.2026-05-03T00:00:00.000&");
        const QString newest = QStringLiteral("order=day.desc.nullslast,item_id.asc");
        QTest::newRow("newest day first, then item") << range + newest
                                                     << QStringList{"03 Cola", "03 Cake", "03 Gift", "02 Tea", "02 Cake", "01 Tea", "01 Cola", "01 Gift"};
        // Skips the first two of the eight lines, so the page starts in the middle of a day and
        // runs into the next.
        QTest::newRow("a page") << range + newest + "&limit=3&offset=2" << QStringList{"03 Gift", "02 Tea", "02 Cake"};
        // Two lines are left after six, fewer than the limit, which tells a reader that it has
        // reached the end.
        QTest::newRow("the last, short page") << range + newest + "&limit=3&offset=6" << QStringList{"01 Cola", "01 Gift"};
        // An offset equal to the number of lines gives an empty page and not an error, as no count
        // was asked for.
        QTest::newRow("past the end") << range + newest + "&limit=3&offset=8" << QStringList{};
        QTest::newRow("category") << range + "category=eq.Drinks&" + newest << QStringList{"03 Cola", "02 Tea", "01 Tea", "01 Cola"};
        QTest::newRow("category and sub-category") << range + "category=eq.Drinks&sub_category=eq.Soda&" + newest
                                                   << QStringList{"03 Cola", "01 Cola"};
        // Picks Tea without naming the category, so the filter must work without the one that
        // usually goes with it.
        QTest::newRow("sub-category alone") << range + "sub_category=eq.Hot&" + newest << QStringList{"02 Tea", "01 Tea"};
        // Cake has no category. It is found with is.null, and none of the filters on a category
        // name return it.
        QTest::newRow("absent category") << range + "category=is.null&" + newest << QStringList{"03 Cake", "02 Cake"};
        QTest::newRow("oldest first, item descending") << range + "order=day.asc,item_id.desc"
                                                       << QStringList{"01 Gift", "01 Cola", "01 Tea", "02 Cake", "02 Tea", "03 Gift", "03 Cake", "03 Cola"};
        // Cake leads with its absent category, then come the Drinks and then Gift in Other. Within
        // a category the newest day comes first, so the days start again for each.
        QTest::newRow("absent categories first") << range + "order=category.asc.nullsfirst,day.desc,item_id.asc"
                                                 << QStringList{"03 Cake", "02 Cake", "03 Cola", "02 Tea", "01 Tea", "01 Cola", "03 Gift", "01 Gift"};
        QTest::newRow("one day by name") << "day=eq.2026-05-03&order=name_mm" << QStringList{"03 Cake", "03 Cola", "03 Gift"};
        // Strictly after 1 May, so the three lines of that day are gone. The bounds here are plain
        // dates.
        QTest::newRow("after the first day") << "day=gt.2026-05-01&day=lte.2026-05-03&" + newest
                                             << QStringList{"03 Cola", "03 Cake", "03 Gift", "02 Tea", "02 Cake"};
        QTest::newRow("one item by name pattern") << range + "name_mm=ilike.*ak*&" + newest << QStringList{"03 Cake", "02 Cake"};
    }
    void salesReportPages()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        // Shared by all rows of the table, which is possible because the paged reads change
        // nothing.
        DevBackend& b = pagesBackend();
        const Answer a = send(b, QStringLiteral("GET"), QStringLiteral("/rest/v1/v_sales_report"), QStringLiteral("select=day,name_mm&") + query,
                              {}, {}, m_pagesToken);
        QCOMPARE(a.status, 200);
        // Day and name are joined into one text such as "03 Cola", so a failed comparison shows
        // the sequence at a glance.
        QStringList rows;
        for (const QJsonValue& v : a.rows())
            rows << v.toObject().value(QStringLiteral("day")).toString().right(2) + u' ' + v.toObject().value(QStringLiteral("name_mm")).toString();
        QCOMPARE(rows, expected);
        // The quantities and money of a row stay the view's: two sales of Cake on 2 May.
        const Answer cake = send(b, QStringLiteral("GET"), QStringLiteral("/rest/v1/v_sales_report"),
                                 QStringLiteral("select=qty,revenue,profit&day=eq.2026-05-02&name_mm=eq.Cake"), {}, {}, m_pagesToken);
        // Two sales at 20 make 40, less two purchases at 5. The sales are one line and not two, so
        // the page above counts Cake once for that day.
        QCOMPARE(json(cake.rows()), QByteArray("[{\"profit\":30,\"qty\":2,\"revenue\":40}]"));
    }

    // Pages of one kind of movement in a time range, with ties on the time, as history and
    // reports read them: each order and window gives the rows as the database would.
    void movementKindPages_data()
    {
        // s1 and s2 have the same time and differ in the key alone, so the cases with a second
        // sort column show which way it is applied.
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("newest first, then key") << "reason=eq.SALE&order=moved_at.desc,id.desc" << QStringList{"s3", "s2", "s1"};
        // The page border falls inside the tie: the first page would end with s3, and this one
        // must give s2 and not s1.
        QTest::newRow("a page") << "reason=eq.SALE&order=moved_at.desc,id.desc&limit=1&offset=1" << QStringList{"s2"};
        QTest::newRow("oldest first, then key") << "reason=eq.SALE&order=moved_at.asc,id.asc" << QStringList{"s1", "s2", "s3"};
        // Time and key run in opposite directions, so a single walk through one index in one
        // direction cannot give this order.
        QTest::newRow("newest first, key ascending") << "reason=eq.SALE&order=moved_at.desc,id.asc" << QStringList{"s3", "s1", "s2"};
        QTest::newRow("by key alone") << "reason=eq.SALE&order=id.desc" << QStringList{"s3", "s2", "s1"};
        // The movement without a kind is missing: a comparison with an absent value is unknown,
        // even for "not equal".
        QTest::newRow("other kinds") << "reason=neq.SALE&order=moved_at.asc" << QStringList{"p1"};
        QTest::newRow("no kind") << "reason=is.null&order=moved_at.asc" << QStringList{"n1"};
        // All kinds in one sequence: the tied s2 and s1 at 10:00, then n1 at 10:15, p1 at 10:30
        // and s3 at 11:00.
        QTest::newRow("every kind, by time then key") << "order=moved_at.asc,id.desc" << QStringList{"s2", "s1", "n1", "p1", "s3"};
    }
    void movementKindPages()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        DevBackend& b = pagesBackend();
        // The start of the range is included and its end is not. s0, an hour before it, and s4 on
        // the next day are therefore missing from every case.
        const Answer a = send(b, QStringLiteral("GET"), QStringLiteral("/rest/v1/stock_movements"),
                              QStringLiteral("select=note&moved_at=gte.2026-06-01T00:00:00Z&moved_at=lt.2026-06-02T00:00:00Z&") + query, {}, {},
                              m_pagesToken);
        QCOMPARE(a.status, 200);
        QStringList notes;
        for (const QJsonValue& v : a.rows())
            notes << v.toObject().value(QStringLiteral("note")).toString();
        QCOMPARE(notes, expected);
    }

    // The data folder keeps users, rows, the signing secret and the stamps across a restart.
    void keptAcrossRestart()
    {
        // The folder outlives the first server, so the second has nothing but its contents to
        // start from.
        QTemporaryDir dir;
        DevBackend::Options o;
        o.dataDir = dir.path();
        o.key = QStringLiteral("k");
        QString token, shop, lastStamp;
        {
            // The block ends the first server before the second opens the same folder.
            DevBackend b(o);
            QVERIFY(b.start());
            const QString user = b.createUser(QStringLiteral("keep@x.com"), QStringLiteral("pw-keep-1"));
            shop = b.createShop(QStringLiteral("Kept"), user);
            b.insertRows(shop, QStringLiteral("categories"), QJsonArray{QJsonObject{{"name", "Stays"}}});
            // Minted before the restart and used after it, so it is accepted just when the signing
            // secret was kept.
            token = b.accessTokenFor(user);
            lastStamp = b.rows(QStringLiteral("categories"), shop).last().toObject().value(QStringLiteral("updated_at")).toString();
        }
        // Created with the same options. Nothing is seeded here, so whatever is found was read
        // from the folder.
        DevBackend b(o);
        QVERIFY(b.start());
        const Answer a = send(b, QStringLiteral("GET"), QStringLiteral("/rest/v1/categories"), QStringLiteral("select=id,name"), {}, {}, token);
        QCOMPARE(a.status, 200);
        QCOMPARE(json(a.rows()), QByteArray("[{\"id\":1,\"name\":\"Stays\"}]"));
        const Answer signIn = send(b, QStringLiteral("POST"), QStringLiteral("/auth/v1/token"), QStringLiteral("grant_type=password"),
                                   "{\"email\":\"keep@x.com\",\"password\":\"pw-keep-1\"}", {}, QString());
        QCOMPARE(signIn.status, 200);
        b.insertRows(shop, QStringLiteral("categories"), QJsonArray{QJsonObject{{"name", "Next"}}});
        const QJsonObject next = b.rows(QStringLiteral("categories"), shop).last().toObject();
        // The next id is 2, so the numbering goes on where it stopped and does not give out an id
        // again.
        QCOMPARE(next.value(QStringLiteral("id")).toInt(), 2);
        // A client that remembers the last stamp from before the restart must still see this row
        // when it asks for newer ones.
        QVERIFY(*DevTime::parse(next.value(QStringLiteral("updated_at")).toString()) > *DevTime::parse(lastStamp));
    }

    // The change feed: a joined channel hears the committed changes of its own shop only.
    void realtime()
    {
        // Speaks the socket protocol by hand, without the app's own client, and counts frames.
        // Each QTRY_COMPARE on the count waits for the frame that the next lines read.
        QString wsUrl = m_backend->url();
        wsUrl.replace(QStringLiteral("http://"), QStringLiteral("ws://"));
        QWebSocket ws;
        QList<QJsonArray> frames;
        connect(&ws, &QWebSocket::textMessageReceived, this,
                [&frames](const QString& t) { frames << QJsonDocument::fromJson(t.toUtf8()).array(); });
        // Version 2.0.0 of the Phoenix protocol sends arrays: join reference, message reference,
        // topic, event and payload, which is why the checks read index 3 and 4.
        ws.open(QUrl(wsUrl + QStringLiteral("/realtime/v1/websocket?apikey=test-key&vsn=2.0.0")));
        QTRY_COMPARE(ws.state(), QAbstractSocket::ConnectedState);
        auto push = [&ws](const QJsonArray& frame) { ws.sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact))); };
        // Two subscriptions on one channel: every change of items, but just deletions of
        // categories.
        const QJsonObject config{{"postgres_changes", QJsonArray{QJsonObject{{"event", "*"}, {"schema", "public"}, {"table", "items"}},
                                                                  QJsonObject{{"event", "DELETE"}, {"schema", "public"}, {"table", "categories"}}}}};
        push(QJsonArray{"1", "1", "realtime:app-realtime-sync", "phx_join", QJsonObject{{"config", config}, {"access_token", m_token1}}});
        // A join gives two frames: the reply with the ids of the subscriptions, and a message that
        // the listening has begun. Writes before the second could be missed.
        QTRY_COMPARE(frames.size(), 2);
        QCOMPARE(frames[0].at(3).toString(), QStringLiteral("phx_reply"));
        const QJsonArray subs = frames[0].at(4).toObject().value(QStringLiteral("response")).toObject().value(QStringLiteral("postgres_changes")).toArray();
        QCOMPARE(subs.size(), 2);
        // Kept to check later that a change names the subscription it was sent for.
        const qint64 itemsSub = subs.at(0).toObject().value(QStringLiteral("id")).toInteger();
        QCOMPARE(frames[1].at(4).toObject().value(QStringLiteral("message")).toString(), QStringLiteral("Subscribed to PostgreSQL"));
        // The heartbeat belongs to the connection and not to a channel, so it has no join
        // reference and its own topic.
        push(QJsonArray{QJsonValue::Null, "2", "phoenix", "heartbeat", QJsonObject{}});
        QTRY_COMPARE(frames.size(), 3);
        QCOMPARE(frames[2].at(4).toObject().value(QStringLiteral("status")).toString(), QStringLiteral("ok"));

        // Another shop's write is not heard; an insert (not a delete) of categories is not heard.
        send(QStringLiteral("POST"), QStringLiteral("/rest/v1/items"), {}, "{\"name_mm\":\"elsewhere\"}", {}, m_token2);
        send(QStringLiteral("POST"), QStringLiteral("/rest/v1/categories"), {}, "{\"name\":\"heard not\"}");
        send(QStringLiteral("PATCH"), QStringLiteral("/rest/v1/items"), QStringLiteral("id=eq.") + kBanana, "{\"note\":\"rt\"}");
        // The fourth frame is the third write. Frames arrive in order, so had one of the first two
        // writes been sent, it would stand here in place of the update.
        QTRY_COMPARE(frames.size(), 4);
        const QJsonObject payload = frames[3].at(4).toObject();
        QCOMPARE(frames[3].at(3).toString(), QStringLiteral("postgres_changes"));
        QCOMPARE(payload.value(QStringLiteral("ids")).toArray(), QJsonArray{itemsSub});
        const QJsonObject data = payload.value(QStringLiteral("data")).toObject();
        QCOMPARE(data.value(QStringLiteral("type")).toString(), QStringLiteral("UPDATE"));
        QCOMPARE(data.value(QStringLiteral("record")).toObject().value(QStringLiteral("note")).toString(), QStringLiteral("rt"));
        // The old record holds the key and nothing else, so a listener cannot learn from it what a
        // column was before.
        QCOMPARE(data.value(QStringLiteral("old_record")).toObject(), (QJsonObject{{"id", kBanana}}));

        // An expired token cannot join.
        push(QJsonArray{"5", "5", "realtime:other", "phx_join",
                        QJsonObject{{"config", config}, {"access_token", m_backend->accessTokenFor(QUuid::createUuid().toString(QUuid::WithoutBraces), QStringLiteral("aal1"), -5)}}});
        QTRY_COMPARE(frames.size(), 5);
        // The refusal is a reply on the channel, and the reason says that the token expired. The
        // connection itself stays open until it is closed below.
        QVERIFY(frames[4].at(4).toObject().value(QStringLiteral("response")).toObject().value(QStringLiteral("reason")).toString().contains(QStringLiteral("expired")));
        ws.close();

        // A wrong key is turned away.
        QWebSocket bad;
        bad.open(QUrl(wsUrl + QStringLiteral("/realtime/v1/websocket?apikey=nope&vsn=2.0.0")));
        QTRY_COMPARE(bad.state(), QAbstractSocket::UnconnectedState);
    }

    // Sets up a shop through HTTP alone, which is how a test in another process can do it. The ids
    // pass from one answer into the next request.
    void testEndpoints()
    {
        DevBackend::Options o;
        o.testEndpoints = true;
        DevBackend b(o);
        QVERIFY(b.start());
        // Sends the server's key and no token: these endpoints have to work before there is a user
        // to sign in.
        auto post = [&](const QString& path, const QJsonObject& body) {
            return send(b, QStringLiteral("POST"), path, {}, QJsonDocument(body).toJson(QJsonDocument::Compact), {}, QString());
        };
        const QString user = post(QStringLiteral("/__test/users"), {{"email", "t@x.com"}, {"password", "pw-t-1234"}})
                                 .json.object().value(QStringLiteral("id")).toString();
        const QString shop = post(QStringLiteral("/__test/shops"), {{"name", "T"}, {"admin_user_id", user}})
                                 .json.object().value(QStringLiteral("id")).toString();
        QCOMPARE(post(QStringLiteral("/__test/rows/categories"), {{"shop_id", shop}, {"rows", QJsonArray{QJsonObject{{"name", "Tools"}}}}}).status, 204);
        // Gives a token for the user without a sign-in, so the password from the first request is
        // not needed again.
        const QString token = post(QStringLiteral("/__test/token"), {{"user_id", user}}).json.object().value(QStringLiteral("access_token")).toString();
        const Answer a = send(b, QStringLiteral("GET"), QStringLiteral("/rest/v1/categories"), QStringLiteral("select=name"), {}, {}, token);
        QCOMPARE(a.body, QByteArray("[{\"name\":\"Tools\"}]"));
        // Off by default.
        QCOMPARE(send(QStringLiteral("POST"), QStringLiteral("/__test/users"), {}, "{}").status, 404);
    }

    // The command-line program starts on a free port, seeds the demo shop and answers.
    void commandLine()
    {
        // The path is relative to the folder of the test program, so it depends on how the build
        // folders are laid out.
        const QString exe = QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/devbackend/devbackend");
        if (!QFileInfo::exists(exe))
            QSKIP("devbackend executable not built");
        QTemporaryDir dir;
        QProcess p;
        // Port 0 lets the system choose, so parallel runs do not collide. The real address has to
        // be read from the output.
        p.start(exe, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), dir.path(), QStringLiteral("--key"),
                      QStringLiteral("k"), QStringLiteral("--seed"), QStringLiteral("demo"), QStringLiteral("--admin-password"),
                      QStringLiteral("demo-pass-1")});
        QByteArray out;
        // The output may come in pieces. The macro evaluates its condition again and again, and
        // each time it adds what has arrived.
        QTRY_VERIFY_WITH_TIMEOUT((out += p.readAllStandardOutput()).contains("listening on"), 15000);
        // Takes everything from the address to the end of the output, so the address has to be the
        // last thing printed. The accounts are checked in the same text and must come before it.
        const QString url = QString::fromUtf8(out.mid(out.indexOf("http://")).trimmed());
        QVERIFY(out.contains("admin: admin@demo.local / demo-pass-1"));
        QNetworkRequest req(QUrl(url + QStringLiteral("/auth/v1/token?grant_type=password")));
        req.setRawHeader("apikey", "k");
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        QNetworkReply* reply = m_net.post(req, "{\"email\":\"admin@demo.local\",\"password\":\"demo-pass-1\"}");
        QSignalSpy done(reply, &QNetworkReply::finished);
        QVERIFY(done.wait(10000));
        const QString token = QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("access_token")).toString();
        reply->deleteLater();
        // An empty token would make the next request fail in a less clear way, so it is checked
        // here.
        QVERIFY(!token.isEmpty());
        QNetworkRequest items(QUrl(url + QStringLiteral("/rest/v1/items_readable?select=id&limit=1000")));
        items.setRawHeader("apikey", "k");
        items.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        reply = m_net.get(items);
        QSignalSpy done2(reply, &QNetworkReply::finished);
        QVERIFY(done2.wait(10000));
        // The demo shop has 200 items. The limit of 1000 lies well above that, so the number is
        // not cut off by the page.
        QCOMPARE(QJsonDocument::fromJson(reply->readAll()).array().size(), 200);
        reply->deleteLater();
        // The process is killed and not stopped in an orderly way, so what the second start needs
        // must already be on disk. Waiting for the end frees the folder.
        p.kill();
        p.waitForFinished(5000);

        // A later start on the same folder prints the same accounts again; they are kept owner-only.
        const QFileInfo kept(QDir(dir.path()).filePath(QStringLiteral("demo_accounts.json")));
        QVERIFY(kept.exists());
        // Masks the read and write rights of group and others. None of them may be left, as the
        // file holds the passwords of the accounts.
        QCOMPARE(kept.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                       QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        // The admin password is not given this time. The same one must still be printed, so it can
        // come just from the folder.
        QProcess again;
        again.start(exe, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), dir.path(), QStringLiteral("--key"),
                          QStringLiteral("k"), QStringLiteral("--seed"), QStringLiteral("demo")});
        QByteArray out2;
        QTRY_VERIFY_WITH_TIMEOUT((out2 += again.readAllStandardOutput()).contains("listening on"), 15000);
        QVERIFY(out2.contains("admin: admin@demo.local / demo-pass-1"));
        // The staff password is not known to the test, so just the beginning of the line is
        // compared.
        QVERIFY(out2.contains("staff: staff@demo.local / "));
        again.kill();
        again.waitForFinished(5000);
    }
};

TOLVANE_TEST_MAIN(TestDevBackend)
#include "tst_dev_backend.moc"
