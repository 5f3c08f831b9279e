// Values the hosted database refuses are refused by the stand-in too, in the same shape (status,
// code, message, details), and nothing of the call is written: amounts of a sale that are no
// number, whole numbers past a 4-byte integer column's range, and text holding U+0000. Sent
// over a real socket as the raw bodies a client could send.

#include "support/test_support.h"

#include "dev_backend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Seeded by initTestCase. Every sale line refers to this item, and the item PATCH rows address it
// by id.
const QString kTea = QStringLiteral("00000000-0000-4000-8000-000000000001");
// No seeded row has this id, so an item insert that went through would show up as an extra row in
// written().
const QString kNewItem = QStringLiteral("00000000-0000-4000-8000-0000000000a1");

// A cash sale of one tea at 500 with total and amount paid given as raw JSON.
QByteArray checkoutBody(const QByteArray& total, const QByteArray& paid, const QByteArray& qty = "1")
{
    // The amounts are spliced in unquoted, so the caller picks the JSON type: "abc" with its
    // quotes arrives as a string, [] as an array. The operation id is a hash of the three amounts
    // joined together, which gives sales with different amounts different ids although they share
    // receipt number R-1. There is no separator in the join, so 50 and 0 would hash like 5 and 00.
    return R"({"p_client_op_id":"op-)" + QByteArray::number(qHash(total + paid + qty)) +
           R"(","p_payload":{"receipt_no":"R-1","payment_type":"CASH","subtotal":500,"discount":0,"total":)" + total +
           R"(,"amount_paid":)" + paid + R"(,"created_at":"2026-03-01T09:00:00Z","lines":[{"item_id":")" + kTea.toUtf8() +
           R"(","name":"Tea","qty":)" + qty + R"(,"sale_price":500,"line_total":500}]}})";
}

// Takes further members without braces or a leading comma. Passing "alert_qty":2147483648 yields
// an object with id, name_mm and alert_qty; passing nothing leaves out the comma, so the JSON
// stays valid.
QByteArray itemBody(const QByteArray& fields)
{
    return R"({"id":")" + kNewItem.toUtf8() + R"(","name_mm":"Soap")" + (fields.isEmpty() ? QByteArray() : "," + fields) + "}";
}

}  // namespace

// One backend, shop and token serve all rows of both tests. Qt Test runs the slots in declaration
// order, and the edge cases leave their writes behind, so the refusal test compares the tables
// before and after each call instead of with a fixed content.
class TestDevRefusedValues : public QObject {
    Q_OBJECT

    std::unique_ptr<DevBackend> m_backend;
    QNetworkAccessManager m_net;
    QString m_shop;
    QString m_token;

    // Status stays 0 when no HTTP answer arrived, and body is empty when the answer is not a JSON
    // object, such as the empty body of a 204.
    struct Answer {
        int status = 0;
        QJsonObject body;
    };

    // Blocks until the reply has finished or ten seconds have passed. A timeout is not reported
    // separately: it gives a status of 0, which fails the callers' status checks.
    Answer send(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body,
                const QByteArray& prefer = {})
    {
        QNetworkRequest req(QUrl(m_backend->url() + pathAndQuery));
        req.setRawHeader("apikey", m_backend->key().toUtf8());
        req.setRawHeader("Authorization", "Bearer " + m_token.toUtf8());
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        if (!prefer.isEmpty())
            req.setRawHeader("Prefer", prefer);
        // Takes the verb as data, so POST and PATCH rows share one path.
        QNetworkReply* reply = m_net.sendCustomRequest(req, method, body);
        // The spy is attached before the finished check and no event loop runs in between, so the
        // signal cannot be missed. Without the check, a reply that was already finished would cost
        // the full wait.
        QSignalSpy done(reply, &QNetworkReply::finished);
        if (!reply->isFinished())
            done.wait(10000);
        Answer a;
        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        a.body = QJsonDocument::fromJson(reply->readAll()).object();
        // The spy still refers to the reply here, so deletion is left to the event loop.
        reply->deleteLater();
        return a;
    }

    // Every row of the tables a case could have written.
    QJsonArray written()
    {
        // Each append adds one table's rows as a single nested element, so a difference in any
        // table, or in the order of its rows, makes two snapshots unequal.
        QJsonArray all;
        for (const char* table : {"items", "customers", "stock_movements", "sales_receipts"})
            all.append(m_backend->rows(QLatin1String(table), m_shop));
        return all;
    }

private slots:
    void initTestCase()
    {
        m_backend = std::make_unique<DevBackend>(DevBackend::Options{});
        // When this fails, Qt Test skips the remaining test functions, so none of them talks to a
        // backend that did not start.
        QVERIFY2(m_backend->start(), qPrintable(m_backend->errorText()));
        // The order matters: the shop needs its owner's id, and the token and the seeded rows need
        // the user and the shop.
        const QString user = m_backend->createUser(QStringLiteral("owner@example.com"), QStringLiteral("secret-pass-1"));
        m_shop = m_backend->createShop(QStringLiteral("Corner Shop"), user);
        m_token = m_backend->accessTokenFor(user);
        m_backend->insertRows(m_shop, QStringLiteral("items"),
                              QJsonArray{QJsonObject{{"id", kTea}, {"name_mm", "Tea"}, {"sale_price", 500}, {"alert_qty", 5}}});
        m_backend->insertRows(m_shop, QStringLiteral("customers"), QJsonArray{QJsonObject{{"id", 1}, {"name", "Daw Hla"}}});
    }

    void refusedAsTheDatabaseRefuses_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("prefer");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        // Held as a JSON value so that a row can expect either null or a string.
        QTest::addColumn<QJsonValue>("details");

        const QByteArray post = "POST";
        const QByteArray patch = "PATCH";
        const QString checkout = QStringLiteral("/rest/v1/rpc/checkout_v1");
        const QString numeric = QStringLiteral("invalid input syntax for type numeric: \"%1\"");
        const QJsonValue none = QJsonValue::Null;
        // The json member is what goes on the wire, the text member what the message must quote.
        // Strings lose their JSON quotes there, while true, [] and {} appear as written.
        const struct {
            const char* tag;
            QByteArray json;
            const char* text;
        } notNumbers[] = {
            {"text", R"("abc")", "abc"},   {"Infinity", R"("Infinity")", "Infinity"}, {"1e400", R"("1e400")", "1e400"},
            {"true", "true", "true"},      {"empty array", "[]", "[]"},               {"empty object", "{}", "{}"},
            {"grouped", R"("1,000")", "1,000"},
        };
        // Each value is tried in both amounts, with a valid number in the other one, so the
        // refusal can only come from the amount under test. Seven values make fourteen rows.
        for (const auto& n : notNumbers) {
            // The values must be streamed in the column order above. A plain literal such as the
            // code is stored as a QString, which is why the code column has that type while bodies
            // are explicit byte arrays.
            QTest::addRow("sale total %s", n.tag) << post << checkout << checkoutBody(n.json, "0") << QByteArray()
                                                  << "22P02" << numeric.arg(QLatin1String(n.text)) << none;
            QTest::addRow("amount paid %s", n.tag) << post << checkout << checkoutBody("500", n.json) << QByteArray()
                                                   << "22P02" << numeric.arg(QLatin1String(n.text)) << none;
        }
        QTest::newRow("line quantity array") << post << checkout << checkoutBody("500", "0", "[1]") << QByteArray()
                                             << "22P02" << numeric.arg(QStringLiteral("[1]")) << none;

        const QString integer = QStringLiteral("value \"%1\" is out of range for type integer");
        const QString items = QStringLiteral("/rest/v1/items");
        // A 4-byte integer ends at 2147483647, so this is the first value too large; the next row
        // sends the first one too small.
        QTest::newRow("alert_qty 2^31 inserted") << post << items << itemBody(R"("alert_qty":2147483648)") << QByteArray()
                                                 << "22003" << integer.arg(QStringLiteral("2147483648")) << none;
        QTest::newRow("alert_qty -2^31 - 1 inserted") << post << items << itemBody(R"("alert_qty":-2147483649)") << QByteArray()
                                                      << "22003" << integer.arg(QStringLiteral("-2147483649")) << none;
        // The upsert form: an array body, a conflict target in the query, and the only row that
        // sends a Prefer header.
        QTest::newRow("alert_qty 2^31 restored") << post << items + QStringLiteral("?on_conflict=id")
                                                 << "[" + itemBody(R"("alert_qty":2147483648)") + "]"
                                                 << QByteArray("resolution=merge-duplicates") << "22003"
                                                 << integer.arg(QStringLiteral("2147483648")) << none;
        // The same number as a JSON string must give the same message as the bare number.
        QTest::newRow("pack_size 2^31 as text") << post << items << itemBody(R"("pack_size":"2147483648")") << QByteArray()
                                                << "22003" << integer.arg(QStringLiteral("2147483648")) << none;
        // The low 32 bits of 4294967296 are all zero, so a backend that merely cut the value down
        // would store 0 instead of refusing it.
        QTest::newRow("alert_qty 2^32 changed") << patch << items + QStringLiteral("?id=eq.") + kTea
                                                << QByteArray(R"({"alert_qty":4294967296})") << QByteArray() << "22003"
                                                << integer.arg(QStringLiteral("4294967296")) << none;
        QTest::newRow("credit_term_days 2^31 changed")
            << patch << QStringLiteral("/rest/v1/customers?id=eq.1") << QByteArray(R"({"credit_term_days":2147483648})")
            << QByteArray() << "22003" << integer.arg(QStringLiteral("2147483648")) << none;

        const QString nul = QStringLiteral("unsupported Unicode escape sequence");
        // The doubled backslash makes the expected text contain the six characters of the escape,
        // not a NUL. In the raw string bodies below the escape is likewise sent as six characters,
        // and only decoding the JSON turns it into U+0000.
        const QJsonValue nulDetails = QStringLiteral("\\u0000 cannot be converted to text.");
        QTest::newRow("NUL in a name") << post << items << QByteArray(R"({"id":")" + kNewItem.toUtf8() + R"(","name_mm":"So\u0000ap"})")
                                       << QByteArray() << "22P05" << nul << nulDetails;
        QTest::newRow("NUL in a note changed") << patch << QStringLiteral("/rest/v1/customers?id=eq.1")
                                               << QByteArray(R"({"note":"\u0000"})") << QByteArray() << "22P05" << nul << nulDetails;
        // Here the NUL sits inside a nested object instead of directly in a column's text.
        QTest::newRow("NUL in a custom field") << post << items << itemBody(R"("custom_fields":{"size":"L\u0000"})")
                                               << QByteArray() << "22P05" << nul << nulDetails;
        QTest::newRow("NUL in a function's text") << post << QStringLiteral("/rest/v1/rpc/create_customer_v1")
                                                  << QByteArray(R"({"p_client_op_id":"op-nul","p_name":"Daw\u0000 Mya"})")
                                                  << QByteArray() << "22P05" << nul << nulDetails;
    }
    void refusedAsTheDatabaseRefuses()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, prefer);
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(QJsonValue, details);
        // Taken anew for each row, just before the call.
        const QJsonArray before = written();
        const Answer a = send(method, path, body, prefer);
        QVERIFY2(a.status == 400, qPrintable(QStringLiteral("HTTP %1 %2").arg(a.status).arg(
                                      QString::fromUtf8(QJsonDocument(a.body).toJson(QJsonDocument::Compact)))));
        QCOMPARE(a.body.value(QStringLiteral("code")).toString(), code);
        QCOMPARE(a.body.value(QStringLiteral("message")).toString(), message);
        // An absent member reads as undefined, which is not equal to null, so details has to be
        // present even where null is expected.
        QCOMPARE(a.body.value(QStringLiteral("details")), details);
        QVERIFY(a.body.contains(QStringLiteral("hint")));
        // Comparing all four tables also catches a call that answers 400 after writing part of its
        // work, such as a stock movement without its receipt.
        QCOMPARE(written(), before);
    }

    // The edges of what the columns and functions take still go through.
    void takenAtTheEdges_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        // The PATCH rows expect 204, the function calls 200.
        QTest::addColumn<int>("status");
        // With the next row this covers both ends of the range, 2147483647 and -2147483648, the
        // lower one sent as text.
        QTest::newRow("alert_qty 2^31 - 1") << QByteArray("PATCH") << QStringLiteral("/rest/v1/items?id=eq.") + kTea
                                            << QByteArray(R"({"alert_qty":2147483647})") << 204;
        QTest::newRow("alert_qty -2^31 as text") << QByteArray("PATCH") << QStringLiteral("/rest/v1/items?id=eq.") + kTea
                                                 << QByteArray(R"({"alert_qty":"-2147483648"})") << 204;
        // Raw UTF-8, a surrogate pair and U+0001 together show that only U+0000 is refused, not
        // escapes or control characters in general.
        QTest::newRow("Myanmar and emoji text") << QByteArray("PATCH") << QStringLiteral("/rest/v1/customers?id=eq.1")
                                                << QByteArray(R"({"note":"ဒေါ်လှ \ud83d\ude00 \u0001"})") << 204;
        // Spaces around a number and an empty string are both accepted as amounts.
        QTest::newRow("sale amounts as text") << QByteArray("POST") << QStringLiteral("/rest/v1/rpc/checkout_v1")
                                              << checkoutBody(R"(" 500 ")", R"("")") << 200;
        // 5e2 is 500 and +.5e1 is 5, so an exponent, a leading plus and a missing digit before the
        // point are all accepted.
        QTest::newRow("sale amounts with exponents") << QByteArray("POST") << QStringLiteral("/rest/v1/rpc/checkout_v1")
                                                     << checkoutBody(R"("5e2")", R"("+.5e1")") << 200;
    }
    void takenAtTheEdges()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        const Answer a = send(method, path, body);
        QVERIFY2(a.status == status, qPrintable(QStringLiteral("HTTP %1 %2").arg(a.status).arg(
                                         QString::fromUtf8(QJsonDocument(a.body).toJson(QJsonDocument::Compact)))));
    }
};

// Supplies a main with a QCoreApplication, enough for the event loop the network calls need,
// without a display. The moc include below is required because the Q_OBJECT class is defined in a
// source file.
QTEST_GUILESS_MAIN(TestDevRefusedValues)
#include "tst_dev_refused_values.moc"
