// The backend client against the local stand-in backend over a real loopback socket.
#include "dev_backend.h"
#include "ground/failures.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/network_transport.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <algorithm>

#include <memory>

namespace {

// "name=value" texts (split at the first "=") to parameter pairs.
BackendClient::Params paramsOf(const QStringList& texts)
{
    BackendClient::Params params;
    for (const QString& text : texts) {
        // Splitting at the first "=" leaves later ones in the value: "debt=gte.800" gives the pair
        // debt and gte.800. A text with no "=" would become both name and value, since left(-1)
        // and mid(0) each return the whole text.
        const qsizetype eq = text.indexOf(QLatin1Char('='));
        params.append({text.left(eq), text.mid(eq + 1)});
    }
    return params;
}

// Keeps the order of the answer, so the callers check sorting as well as membership. A value that
// is no array gives an empty list and a row without an id counts as 0, so a test expecting no rows
// must check isArray() first.
QList<int> idsOf(const QJsonValue& rows)
{
    QList<int> ids;
    for (const QJsonValue& row : rows.toArray())
        ids.append(row.toObject().value(QStringLiteral("id")).toInt());
    return ids;
}

// phone, type and deleted are QJsonValue rather than text or bool so that a row can carry a real
// JSON null, which the null filters and the nulls-last orders below depend on.
QJsonObject customer(int id, const QString& name, const QJsonValue& phone, double debt, const QJsonValue& type,
                     const QJsonValue& deleted, const QString& createdAt)
{
    return QJsonObject{{"id", id},          {"name", name},       {"phone", phone},           {"debt", debt},
                       {"customer_type", type}, {"is_deleted", deleted}, {"created_at", createdAt}};
}


}  // namespace

// One backend and one set of seeded rows serve the whole run, and Qt Test calls the slots in the
// order they are declared. restFilters and restOrders expect exactly the five seeded customers, so
// they must stay ahead of resentOfflineWriteAnswersTheFirstAnswer, which adds a sixth to shop A
// and leaves it there.
class TstBackendClient : public QObject {
    Q_OBJECT

    std::unique_ptr<DevBackend> m_backend;
    std::unique_ptr<BackendClient> m_client;  // signed in as the admin of shop A
    QString m_shopA;
    QString m_shopB;
    QString m_userA;
    QString m_userB;

    // An empty user id gives a client with the backend's key but no access token, which is the
    // signed-out case in tokens(). Tests that change a client's transport or drop it take their
    // own from here, so m_client stays usable for the others.
    std::unique_ptr<BackendClient> clientFor(const QString& userId)
    {
        auto client = std::make_unique<BackendClient>(m_backend->url(), m_backend->key());
        if (!userId.isEmpty())
            client->setAccessToken(m_backend->accessTokenFor(userId));
        return client;
    }

private slots:
    // Runs once before the tests; when a check in here fails, Qt Test runs none of them. Users
    // come before shops because each shop is created for its owner's id, and rows come last
    // because they need the shop's id.
    void initTestCase()
    {
        m_backend = std::make_unique<DevBackend>(DevBackend::Options{});
        QVERIFY2(m_backend->start(), qPrintable(m_backend->errorText()));
        m_userA = m_backend->createUser(QStringLiteral("a@example.com"), QStringLiteral("secret-a-1"));
        m_userB = m_backend->createUser(QStringLiteral("b@example.com"), QStringLiteral("secret-b-1"));
        m_shopA = m_backend->createShop(QStringLiteral("Shop A"), m_userA);
        m_shopB = m_backend->createShop(QStringLiteral("Shop B"), m_userB);
        const QJsonValue null(QJsonValue::Null);
        // The values are picked so that each filter separates some rows from others: customer 2
        // has no phone and no debt, customer 3 has null for both type and deleted, customer 4 is
        // deleted and has a decimal debt. Names hold a comma, quotes, brackets and Myanmar
        // letters. Changing a value here changes the expected ids in restFilters_data and
        // restOrders_data.
        m_backend->insertRows(
            m_shopA, QStringLiteral("customers"),
            QJsonArray{customer(1, QStringLiteral("Aung Aung"), QStringLiteral("09111"), 5000, QStringLiteral("regular"), false,
                                QStringLiteral("2024-05-01T03:00:00.000Z")),
                       customer(2, QStringLiteral("Ma Hla, Jr."), null, 0, QStringLiteral("wholesale"), false,
                                QStringLiteral("2024-05-01T10:00:00.000Z")),
                       customer(3, QStringLiteral("Ko \"Tun\" (north)"), QStringLiteral("09333"), 12000, null, null,
                                QStringLiteral("2024-05-02T00:00:00.000Z")),
                       customer(4, QStringLiteral("Daw Khin"), QStringLiteral("09444"), 250.5, QStringLiteral("regular"), true,
                                QStringLiteral("2024-05-03T12:30:00.000Z")),
                       customer(5, QString::fromUtf8("ဦးမောင်"), QStringLiteral("09555"), 800, QStringLiteral("wholesale"), false,
                                QStringLiteral("2024-05-04T08:00:00.000Z"))});
        m_backend->insertRows(m_shopA, QStringLiteral("categories"),
                              QJsonArray{QJsonObject{{"id", 1}, {"name", "Drinks"}, {"is_active", true}},
                                         QJsonObject{{"id", 2}, {"name", "Snacks"}, {"is_active", true}}});
        // "Loose" has no category, which lets restEmbeds tell an outer embed from an inner one.
        m_backend->insertRows(m_shopA, QStringLiteral("subcategories"),
                              QJsonArray{QJsonObject{{"id", 1}, {"name", "Soda"}, {"category_id", 1}, {"is_active", true}},
                                         QJsonObject{{"id", 2}, {"name", "Chips"}, {"category_id", 2}, {"is_active", true}},
                                         QJsonObject{{"id", 3}, {"name", "Loose"}, {"category_id", null}, {"is_active", false}}});
        m_client = clientFor(m_userA);
        // Rows seeded with their own keys: move the key sequences past them, as after a restore.
        runTask(m_client->rpc(QStringLiteral("resync_identity_sequences")));
    }

    // Qt Test calls this after every data row as well as after every plain test, so a fault that
    // no request used up cannot reach the next row. Stored rows are not put back here.
    void cleanup() { m_backend->clearFaults(); }

    // Each row holds the filters to send and the ids expected back, in ascending order because
    // restFilters sorts by id.
    void restFilters_data()
    {
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<QList<int>>("ids");
        using L = QList<int>;
        QTest::newRow("eq") << QStringList{"debt=eq.0"} << L{2};
        // Customer 3 has a null type. In SQL a comparison with null is not true, so the row is
        // missing here although its type is not "regular".
        QTest::newRow("neq leaves nulls out") << QStringList{"customer_type=neq.regular"} << L{2, 5};
        QTest::newRow("gt") << QStringList{"debt=gt.800"} << L{1, 3};
        QTest::newRow("gte") << QStringList{"debt=gte.800"} << L{1, 3, 5};
        QTest::newRow("lt") << QStringList{"debt=lt.800"} << L{2, 4};
        // The operator ends at the first dot and the value keeps its own: lte with 250.5, not with
        // 250. Customer 4 owes exactly 250.5 and would be lost if the decimals were cut off.
        QTest::newRow("lte decimal") << QStringList{"debt=lte.250.5"} << L{2, 4};
        // The same name is sent twice and both filters must hold, so the parameters have to stay a
        // list of pairs; a map would keep one of them. Of the debts 5000, 0, 12000, 250.5 and 800,
        // the first and the last two lie in the range.
        QTest::newRow("two filters on one column") << QStringList{"debt=gte.100", "debt=lt.10000"} << L{1, 4, 5};
        QTest::newRow("like") << QStringList{"name=like.*Aung*"} << L{1};
        QTest::newRow("ilike") << QStringList{"name=ilike.*aung*"} << L{1};
        QTest::newRow("is null") << QStringList{"phone=is.null"} << L{2};
        QTest::newRow("is true") << QStringList{"is_deleted=is.true"} << L{4};
        // Customer 3 is the one with a null flag; false and true both count as not null.
        QTest::newRow("not is null") << QStringList{"is_deleted=not.is.null"} << L{1, 2, 4, 5};
        QTest::newRow("in numbers") << QStringList{"id=in.(1,3,5)"} << L{1, 3, 5};
        // The quotes keep the comma inside the first name from splitting the list, which therefore
        // has two entries and not three.
        QTest::newRow("in quoted comma") << QStringList{"name=in.(\"Ma Hla, Jr.\",\"Daw Khin\")"} << L{2, 4};
        // After C++ unescaping the text is name=in.("Ko \"Tun\" (north)"), so a backslash guards
        // each inner quote, and the outer quotes keep the bracket in the name from closing the
        // list.
        QTest::newRow("in quoted escapes") << QStringList{"name=in.(\"Ko \\\"Tun\\\" (north)\")"} << L{3};
        QTest::newRow("not in") << QStringList{"id=not.in.(1,2)"} << L{3, 4, 5};
        // Negating a comparison with null gives null again, so customer 3 stays out just as with
        // neq.
        QTest::newRow("not eq") << QStringList{"customer_type=not.eq.regular"} << L{2, 5};
        // Outside a list or an or group a comma has no special meaning, so the value needs no
        // quotes.
        QTest::newRow("plain value keeps its comma") << QStringList{"name=eq.Ma Hla, Jr."} << L{2};
        QTest::newRow("myanmar") << QStringList{QString::fromUtf8("name=eq.ဦးမောင်")} << L{5};
        QTest::newRow("or") << QStringList{"or=(debt.gt.10000,phone.is.null)"} << L{2, 3};
        // Customer 1 matches by id. Of the two wholesale customers only 5 owes more than 100;
        // customer 2 owes nothing and fails the inner and.
        QTest::newRow("or with nested and") << QStringList{"or=(id.eq.1,and(debt.gt.100,customer_type.eq.wholesale))"} << L{1, 5};
        QTest::newRow("or with quoted value") << QStringList{"or=(name.eq.\"Ma Hla, Jr.\",id.eq.5)"} << L{2, 5};
        // The or group is one condition, joined to the other parameter by and. The group lets
        // through 1, 2, 3 and 5, then debt above 0 takes out customer 2.
        QTest::newRow("or and a filter") << QStringList{"or=(is_deleted.is.null,is_deleted.eq.false)", "debt=gt.0"} << L{1, 3, 5};
        // 16:30 at +06:30 is 10:00 UTC, the very moment customer 2 was created. gte must include
        // that row and lt in the next case must leave it out, so an offset that is ignored or a
        // shifted boundary shows up in one of the two.
        QTest::newRow("time with offset, from") << QStringList{"created_at=gte.2024-05-01T16:30:00+06:30"} << L{2, 3, 4, 5};
        QTest::newRow("time with offset, before") << QStringList{"created_at=lt.2024-05-01T16:30:00+06:30"} << L{1};
        QTest::newRow("window") << QStringList{"offset=1", "limit=2"} << L{2, 3};
        // A window behind the last row is answered with an empty array, not with a refusal.
        QTest::newRow("window past the end") << QStringList{"offset=10", "limit=5"} << L{};
        QTest::newRow("limit") << QStringList{"limit=3"} << L{1, 2, 3};
    }
    void restFilters()
    {
        QFETCH(QStringList, params);
        QFETCH(QList<int>, ids);
        BackendClient::Params all{{QStringLiteral("select"), QStringLiteral("id,name")}};
        all += paramsOf(params);
        // Without an order the database may return rows in any sequence. The fixed order makes the
        // comparison of lists and the offset and limit cases repeatable.
        all.append({QStringLiteral("order"), QStringLiteral("id.asc.nullslast")});
        const QJsonValue rows = runTask(m_client->restGet(QStringLiteral("customers"), all));
        // idsOf turns a value that is no array into an empty list, so without this check the case
        // expecting no ids would pass on a wrong kind of answer.
        QVERIFY(rows.isArray());
        QCOMPARE(idsOf(rows), ids);
        // Shows that select narrows the columns: debt, phone and the rest must be absent. keys()
        // returns the names sorted, so the expected list has to be in alphabetical order too.
        for (const QJsonValue& row : rows.toArray())
            QCOMPARE(row.toObject().keys(), (QStringList{"id", "name"}));
    }

    void restOrders_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QList<int>>("ids");
        // PostgreSQL puts nulls first in a descending order unless told otherwise, so customer 2,
        // who has no phone, ends up last only because of nullslast.
        QTest::newRow("desc, nulls last") << "phone.desc.nullslast" << QList<int>{5, 4, 3, 1, 2};
        QTest::newRow("asc, nulls last") << "phone.asc.nullslast" << QList<int>{1, 3, 4, 5, 2};
        // The first key groups regular (1, 4), wholesale (2, 5) and null (3); the second sorts by
        // falling id inside each group, giving 4, 1, then 5, 2, then 3.
        QTest::newRow("two keys") << "customer_type.asc.nullslast,id.desc.nullslast" << QList<int>{4, 1, 5, 2, 3};
        QTest::newRow("time newest first") << "created_at.desc.nullslast" << QList<int>{5, 4, 3, 2, 1};
    }
    void restOrders()
    {
        QFETCH(QString, order);
        QFETCH(QList<int>, ids);
        const QJsonValue rows = runTask(m_client->restGet(
            QStringLiteral("customers"), {{QStringLiteral("select"), QStringLiteral("id")}, {QStringLiteral("order"), order}}));
        QCOMPARE(idsOf(rows), ids);
    }

    // An embed follows category_id and places the parent row as an object under the table's name.
    // Without !inner a row lacking a parent is kept and gets null there, as "Loose" shows.
    void restEmbeds()
    {
        const QJsonValue rows = runTask(m_client->restGet(
            QStringLiteral("subcategories"),
            {{QStringLiteral("select"), QStringLiteral("name,categories(name)")}, {QStringLiteral("order"), QStringLiteral("name.asc")}}));
        const QJsonArray expected{
            QJsonObject{{"name", "Chips"}, {"categories", QJsonObject{{"name", "Snacks"}}}},
            QJsonObject{{"name", "Loose"}, {"categories", QJsonValue::Null}},
            QJsonObject{{"name", "Soda"}, {"categories", QJsonObject{{"name", "Drinks"}}}}};
        QCOMPARE(rows.toArray(), expected);

        // An inner embed with a filter on it keeps only the matching parents.
        const QJsonValue inner = runTask(m_client->restGet(
            QStringLiteral("subcategories"),
            {{QStringLiteral("select"), QStringLiteral("name,categories!inner(name)")},
             {QStringLiteral("categories.name"), QStringLiteral("eq.Drinks")}}));
        // No order is needed here because a single row is left: "Chips" has another category and
        // "Loose" has none.
        QCOMPARE(inner.toArray(), (QJsonArray{QJsonObject{{"name", "Soda"}, {"categories", QJsonObject{{"name", "Drinks"}}}}}));
    }

    // 42703 is PostgreSQL's own code for an undefined column, while the PGRST codes belong to the
    // REST layer in front of it. The client has to pass both kinds on unchanged.
    void restRefusals_data()
    {
        QTest::addColumn<QString>("resource");
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::newRow("unknown column") << "customers" << QStringList{"nope=eq.1"} << 400 << "42703";
        QTest::newRow("unknown table") << "no_such_table" << QStringList{} << 404 << "PGRST205";
        QTest::newRow("bad operator") << "customers" << QStringList{"id=zz.1"} << 400 << "PGRST100";
    }
    void restRefusals()
    {
        QFETCH(QString, resource);
        QFETCH(QStringList, params);
        try {
            runTask(m_client->restGet(resource, paramsOf(params)));
            // Reached when the call succeeds, which would otherwise let the test pass without
            // having checked anything.
            QFAIL("no refusal");
        } catch (const BackendRefusal& r) {
            QTEST(r.status(), "status");
            QTEST(r.code(), "code");
            QVERIFY(!r.message().isEmpty());
        }
    }

    // The steps build on one another: the id from the first insert is updated, merged and deleted
    // further down, so they cannot be reordered or split into separate tests as they stand.
    void restWrites()
    {
        // Insert one row, then two; each answers the stored rows.
        const QJsonValue one = runTask(m_client->restInsert(
            QStringLiteral("suppliers"), QJsonObject{{"name", "Golden Rice"}, {"phone", "0912"}}, {{"select", "id,name,phone"}}));
        QCOMPARE(one.toArray().size(), 1);
        // The inserted object names no id, so a positive one must have been given out by the
        // backend.
        const int id = one.toArray().at(0).toObject().value("id").toInt();
        QVERIFY(id > 0);
        QCOMPARE(one.toArray().at(0).toObject().value("name").toString(), QStringLiteral("Golden Rice"));
        // An array body inserts all its objects in one request. No select is passed this time, and
        // the rows still come back.
        const QJsonValue two = runTask(m_client->restInsert(
            QStringLiteral("suppliers"), QJsonArray{QJsonObject{{"name", "Oil Co"}}, QJsonObject{{"name", "Soap Co"}}}));
        QCOMPARE(two.toArray().size(), 2);

        // Update by filter answers only the changed row.
        const QJsonValue changed = runTask(m_client->restUpdate(
            QStringLiteral("suppliers"), QJsonObject{{"note", "pays monthly"}}, {{"id", QStringLiteral("eq.%1").arg(id)}}));
        QCOMPARE(idsOf(changed), QList<int>{id});
        QCOMPARE(changed.toArray().at(0).toObject().value("note").toString(), QStringLiteral("pays monthly"));
        // The update named only the note, so the phone from the insert must still be there.
        QCOMPARE(changed.toArray().at(0).toObject().value("phone").toString(), QStringLiteral("0912"));

        // Upsert merges into the existing row and keeps the columns it does not name.
        const QJsonValue merged = runTask(m_client->restUpsert(
            QStringLiteral("suppliers"), QJsonArray{QJsonObject{{"id", id}, {"name", "Golden Rice Ltd"}}}, QStringLiteral("id")));
        QCOMPARE(idsOf(merged), QList<int>{id});
        const QJsonValue after = runTask(m_client->restGet(
            QStringLiteral("suppliers"), {{"select", "name,note"}, {"id", QStringLiteral("eq.%1").arg(id)}}));
        // The upsert sent just id and name. The new name together with the old note shows a merge
        // rather than a replaced row.
        QCOMPARE(after.toArray(), (QJsonArray{QJsonObject{{"name", "Golden Rice Ltd"}, {"note", "pays monthly"}}}));

        // Delete answers the removed rows; a second delete matches nothing.
        const QString idFilter = QStringLiteral("eq.%1").arg(id);
        QCOMPARE(idsOf(runTask(m_client->restDelete(QStringLiteral("suppliers"), {{"id", idFilter}}))), QList<int>{id});
        // Matching nothing is not an error for a filtered delete; it answers an empty array.
        QCOMPARE(runTask(m_client->restDelete(QStringLiteral("suppliers"), {{"id", idFilter}})).toArray(), QJsonArray{});

        // A duplicate key is a conflict with the key in its details.
        try {
            // Id 1 is the seeded "Aung Aung". A plain insert must refuse it, where the upsert
            // above would have merged into it.
            runTask(m_client->restInsert(QStringLiteral("customers"), QJsonObject{{"id", 1}, {"name", "Again"}}));
            QFAIL("no refusal");
        } catch (const BackendRefusal& r) {
            QCOMPARE(r.status(), 409);
            // 23505 is PostgreSQL's code for a unique violation.
            QCOMPARE(r.code(), QStringLiteral("23505"));
        }
    }

    void rpcAnswers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QJsonValue>("answer");
        QTest::newRow("object") << "t_object" << QJsonValue(QJsonObject{{"ok", true}, {"n", 2}});
        QTest::newRow("array") << "t_array" << QJsonValue(QJsonArray{1, "two", QJsonValue::Null});
        QTest::newRow("number") << "t_number" << QJsonValue(42);
        QTest::newRow("text") << "t_text" << QJsonValue(QStringLiteral("ဟုတ်"));
        QTest::newRow("null") << "t_null" << QJsonValue(QJsonValue::Null);
        // A function without a result must look the same to the caller as one that returns null,
        // hence the equal expected values in these two rows.
        QTest::newRow("void") << "t_void" << QJsonValue(QJsonValue::Null);
    }
    void rpcAnswers()
    {
        QFETCH(QString, name);
        QFETCH(QJsonValue, answer);
        // For t_void the handler gives Undefined, while the client is expected to answer Null.
        // QJsonValue treats the two as different, so the comparison below would notice an
        // Undefined being passed through.
        const QJsonValue reply = name == QLatin1String("t_void") ? QJsonValue(QJsonValue::Undefined) : answer;
        // The reply is captured by copy because the handler belongs to the backend and stays
        // registered after this function has returned.
        m_backend->registerRpc(name, [reply](RpcContext&, const QJsonObject&) { return reply; });
        QCOMPARE(runTask(m_client->rpc(name, QJsonObject{{"p_x", 1}})), answer);
    }

    void rpcArgumentsArrive()
    {
        QJsonObject seen;
        QString shop;
        m_backend->registerRpc(QStringLiteral("t_echo"), [&](RpcContext& ctx, const QJsonObject& args) -> QJsonValue {
            seen = args;
            shop = ctx.shopId();
            return args;
        });
        // The arguments mix what is easily damaged on the way: non-Latin letters with a plus sign,
        // an object nested in an array, a time with microseconds, and an explicit null that must
        // arrive as null instead of being left out.
        const QJsonObject args{{"p_name", QString::fromUtf8("မောင် + Co")}, {"p_lines", QJsonArray{QJsonObject{{"qty", 2}}}},
                               {"p_at", "2024-05-01T10:00:00.123456Z"}, {"p_none", QJsonValue::Null}};
        QCOMPARE(runTask(m_client->rpc(QStringLiteral("t_echo"), args)), QJsonValue(args));
        QCOMPARE(seen, args);
        // No argument names a shop, so the handler can know it only from the context of the
        // signed-in caller.
        QCOMPARE(shop, m_shopA);
    }

    void rpcRefusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        // The name is a single blank, so it is present as an argument but still refused by the
        // function's own check.
        QTest::newRow("raised by the function") << "create_customer_v1"
                                                << QJsonObject{{"p_client_op_id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"p_name", " "}}
                                                << 400 << "P0001" << "A customer needs a name";
        QTest::newRow("debt marker") << "t_debt" << QJsonObject{} << 400 << "P0001" << "DEBT_EXCEEDED";
        // The empty message means that the wording is not compared; status and code are enough for
        // this case.
        QTest::newRow("unknown function") << "no_such_function_v9" << QJsonObject{} << 404 << "PGRST202" << "";
    }
    void rpcRefusals()
    {
        QFETCH(QString, name);
        QFETCH(QJsonObject, args);
        QFETCH(QString, message);
        // Registered anew for every data row, though only the debt row calls it, so that each row
        // can run on its own.
        m_backend->registerRpc(QStringLiteral("t_debt"), [](RpcContext& ctx, const QJsonObject&) -> QJsonValue {
            ctx.refuse(400, QStringLiteral("P0001"), QStringLiteral("DEBT_EXCEEDED"), QStringLiteral("limit 5000"),
                       QStringLiteral("take a payment first"));
        });
        try {
            runTask(m_client->rpc(name, args));
            QFAIL("no refusal");
        } catch (const BackendRefusal& r) {
            QTEST(r.status(), "status");
            QTEST(r.code(), "code");
            if (!message.isEmpty())
                QCOMPARE(r.message(), message);
            // Only the handler above sets known details and a hint. They are checked because a
            // refusal must carry all four texts separately, not folded into the message.
            if (name == QLatin1String("t_debt")) {
                QCOMPARE(r.details(), QStringLiteral("limit 5000"));
                QCOMPARE(r.hint(), QStringLiteral("take a payment first"));
            }
        }
    }

    void resentOfflineWriteAnswersTheFirstAnswer()
    {
        const QJsonObject args{{"p_client_op_id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                               {"p_name", "Walk-in Daw Mya"}};
        const QJsonValue first = runTask(m_client->rpc(QStringLiteral("create_customer_v1"), args));
        // Same arguments, and so the same p_client_op_id, as when a write is sent again because
        // its first answer got lost. The id makes the function return the stored answer instead of
        // adding a second customer.
        const QJsonValue again = runTask(m_client->rpc(QStringLiteral("create_customer_v1"), args));
        QVERIFY(first.toObject().value("id").toInt() > 0);
        QCOMPARE(again, first);
        // Equal answers alone would not rule out a second row with a hidden difference, so the
        // rows themselves are counted.
        const QJsonValue rows = runTask(m_client->restGet(
            QStringLiteral("customers"), {{"select", "id"}, {"name", QStringLiteral("eq.Walk-in Daw Mya")}}));
        QCOMPARE(rows.toArray().size(), 1);
    }

    void storageRoundTrip()
    {
        const QString bucket = QStringLiteral("item-photos");
        // Blanks and Myanmar letters must be percent-encoded in the request address, while the
        // slashes must go on separating folders.
        const QString path = QString::fromUtf8("items/test shop/ကော်ဖီ 1.jpg");
        // The explicit length 15 covers 14 bytes and the literal's closing zero, so the body has a
        // zero byte in it as well as bytes that are not valid UTF-8. Handling it as text anywhere
        // would damage it. The padding brings it to 70015 bytes.
        const QByteArray bytes = QByteArray("\xFF\xD8\xFF\xE0 jpeg body", 15) + QByteArray(70000, 'x');
        const QJsonObject up = runTask(m_client->upload(bucket, path, bytes, QStringLiteral("image/jpeg")));
        QCOMPARE(up.value("Key").toString(), bucket + QLatin1Char('/') + path);
        QCOMPARE(runTask(m_client->download(bucket, path)), bytes);

        const QJsonArray listed = runTask(m_client->list(bucket, QStringLiteral("items/test shop/")));
        QCOMPARE(listed.size(), 1);
        // Listed names are relative to the folder asked for, unlike the upload's Key, which holds
        // the bucket and the full path.
        QCOMPARE(listed.at(0).toObject().value("name").toString(), QString::fromUtf8("ကော်ဖီ 1.jpg"));

        // The same path again needs upsert.
        try {
            runTask(m_client->upload(bucket, path, "other", QStringLiteral("image/jpeg")));
            QFAIL("no refusal");
        } catch (const BackendRefusal& r) {
            QCOMPARE(r.status(), 409);
        }
        // The last argument turns on upsert. The download after it must give the new content, so
        // an old copy being served would be noticed.
        runTask(m_client->upload(bucket, path, "other", QStringLiteral("image/jpeg"), true));
        QCOMPARE(runTask(m_client->download(bucket, path)), QByteArray("other"));

        // The public address serves the object without a request of the client.
        QNetworkAccessManager manager;
        // A bare manager sends neither the key nor a token, so the object has to be readable
        // without them. The reply is declared after its manager and is therefore destroyed first.
        std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(m_client->publicUrl(bucket, path)))));
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(reply->readAll(), QByteArray("other"));

        const QJsonArray removed = runTask(m_client->remove(bucket, {path}));
        QCOMPARE(removed.size(), 1);
        try {
            runTask(m_client->download(bucket, path));
            QFAIL("no refusal");
        } catch (const BackendRefusal& r) {
            QCOMPARE(r.status(), 404);
        }
    }

    void shopsSeeOnlyTheirOwnRows()
    {
        auto other = clientFor(m_userB);
        // Rows of another shop are invisible rather than forbidden: the answer is an empty array,
        // even when the filter names an id that exists in shop A.
        QCOMPARE(runTask(other->restGet(QStringLiteral("customers"), {{"select", "id"}})).toArray(), QJsonArray{});
        QCOMPARE(runTask(other->restGet(QStringLiteral("customers"), {{"select", "id"}, {"id", "eq.1"}})).toArray(), QJsonArray{});
        // Writes aimed at shop A's rows change nothing.
        QCOMPARE(runTask(other->restUpdate(QStringLiteral("customers"), QJsonObject{{"name", "taken"}}, {{"id", "eq.1"}})).toArray(),
                 QJsonArray{});
        QCOMPARE(runTask(other->restDelete(QStringLiteral("customers"), {{"id", "eq.2"}})).toArray(), QJsonArray{});
        // An empty answer to the writes shows only what shop B was told. Reading the two targeted
        // rows as shop A shows that the name was not changed and that customer 2 is still there.
        const QJsonValue mine = runTask(m_client->restGet(QStringLiteral("customers"), {{"select", "name"}, {"id", "in.(1,2)"}, {"order", "id.asc"}}));
        QCOMPARE(mine.toArray(), (QJsonArray{QJsonObject{{"name", "Aung Aung"}}, QJsonObject{{"name", "Ma Hla, Jr."}}}));
        // An RPC runs in the caller's own shop.
        QString shop;
        m_backend->registerRpc(QStringLiteral("t_shop"), [&shop](RpcContext& ctx, const QJsonObject&) -> QJsonValue {
            shop = ctx.shopId();
            return QJsonValue::Null;
        });
        runTask(other->rpc(QStringLiteral("t_shop")));
        QCOMPARE(shop, m_shopB);
    }

    // which selects the token: 0 for none, 1 for one that has run out, 2 for one whose content was
    // altered.
    void tokens_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<int>("status");
        QTest::newRow("signed out") << 0 << 401;
        QTest::newRow("expired") << 1 << 401;
        QTest::newRow("forged") << 2 << 401;
    }
    void tokens()
    {
        QFETCH(int, which);
        auto client = clientFor({});
        // The negative lifetime makes a token that is correctly signed but already past its end,
        // so expiry is the one reason to refuse it.
        if (which == 1)
            client->setAccessToken(m_backend->accessTokenFor(m_userA, QStringLiteral("aal1"), -30));
        // The letter is added to the last part of the token, its signature, which then no longer
        // matches.
        if (which == 2)
            client->setAccessToken(m_backend->accessTokenFor(m_userA) + QStringLiteral("x"));
        try {
            runTask(client->restGet(QStringLiteral("customers"), {{"select", "id"}}));
            QFAIL("no refusal");
        } catch (const BackendRefusal& r) {
            QTEST(r.status(), "status");
            // The three cases give different codes of one family, so the shared beginning is
            // compared here and the exact code just for the expired token.
            QVERIFY(r.code().startsWith(QStringLiteral("PGRST30")));
            if (which == 1) {
                QCOMPARE(r.message(), QStringLiteral("JWT expired"));
                QVERIFY(r.code() == QStringLiteral("PGRST303") || r.code() == QStringLiteral("PGRST301"));
            }
        }
        // The key alone is checked by the gateway.
        BackendClient wrongKey(m_backend->url(), QStringLiteral("not-the-key"));
        QVERIFY_THROWS_EXCEPTION(BackendRefusal, runTask(wrongKey.restGet(QStringLiteral("customers"), {})));
    }

    void faults_data()
    {
        QTest::addColumn<bool>("drop");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("phrase");  // NetworkFailure text; empty: a BackendRefusal
        // Status 0 means that no HTTP answer is expected at all, so the client has to report a
        // NetworkFailure. A refusal needs an answer from the backend.
        QTest::newRow("dropped connection") << true << 0 << 0 << "Connection closed";
        // The wait of 100 ms stays below the 400 ms timeout set in faults(), so the drop is
        // noticed first. The next case waits 2000 ms and runs into the timeout instead.
        QTest::newRow("dropped after a wait") << true << 100 << 0 << "Connection closed";
        QTest::newRow("no answer in time") << false << 2000 << 0 << "timed out";
        QTest::newRow("database unreachable is a refusal") << false << 0 << 503 << "";
    }
    void faults()
    {
        QFETCH(bool, drop);
        QFETCH(int, delayMs);
        QFETCH(int, status);
        QFETCH(QString, phrase);
        DevBackend::Fault fault;
        fault.dropConnection = drop;
        fault.delayMs = delayMs;
        fault.status = status;
        fault.code = status ? QStringLiteral("PGRST001") : QString();
        fault.message = status ? QStringLiteral("Database client error") : QString();
        m_backend->injectFault(QStringLiteral("/rest/v1/rpc/checkout_v1"), fault);

        // A client of its own, because the short timeout must not stay behind on m_client for the
        // later tests.
        auto client = clientFor(m_userA);
        auto transport = std::make_shared<NetworkTransport>();
        transport->setTimeout(std::chrono::milliseconds(400));
        client->setTransport(transport);
        // Must come right before the call, so that the count below covers this request alone and
        // not those of earlier rows.
        m_backend->clearRequests();
        // The call names the function's published parameters: one naming others finds no
        // function, and the fault waits for a call that does.
        const QJsonObject args{{"p_client_op_id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"p_payload", QJsonObject{}}};
        const std::exception_ptr error = failureOf([&] { runTask(client->rpc(QStringLiteral("checkout_v1"), args)); });
        // A write is never sent twice on its own, even when its connection dropped.
        QCOMPARE(m_backend->requestCount(QStringLiteral("/rest/v1/rpc/checkout_v1")), 1);
        QVERIFY(error);
        try {
            // Rethrowing lets the catch clauses sort the failure by type. Each clause then checks
            // phrase, so a timeout reported as a refusal, or the other way round, fails the test
            // instead of passing in the wrong branch.
            std::rethrow_exception(error);
        } catch (const NetworkFailure& f) {
            QVERIFY2(!phrase.isEmpty(), qPrintable(f.message()));
            QVERIFY2(f.message().contains(phrase, Qt::CaseInsensitive), qPrintable(f.message()));
        } catch (const BackendRefusal& r) {
            QVERIFY2(phrase.isEmpty(), qPrintable(r.message()));
            QCOMPARE(r.status(), 503);
            QCOMPARE(r.code(), QStringLiteral("PGRST001"));
            QCOMPARE(r.message(), QStringLiteral("Database client error"));
        }
        // The fault hit one call only: the same client goes on working.
        QCOMPARE(runTask(client->restGet(QStringLiteral("customers"), {{"select", "id"}, {"id", "eq.1"}})).toArray().size(), 1);
    }

    // A client dropped while its request is on the way (a page or a test ending): the request
    // ends as a network failure, and nothing of the gone client is read when the answer comes.
    void clientGoneWhileItsRequestIsOnTheWay_data()
    {
        QTest::addColumn<bool>("text");
        QTest::newRow("read as text") << true;
        QTest::newRow("read as JSON") << false;
    }
    void clientGoneWhileItsRequestIsOnTheWay()
    {
        QFETCH(bool, text);
        DevBackend::Fault fault;
        // The answer is held back for 300 ms, which keeps the request open while the client is
        // destroyed below.
        fault.delayMs = 300;
        m_backend->injectFault(QStringLiteral("/rest/v1/customers"), fault);
        auto client = clientFor(m_userA);
        const QList<QPair<QString, QString>> params{{"select", "id"}};
        // A QCoro task starts running when it is created, so the request is under way before the
        // reset. Two optionals are needed because the text and JSON calls return different task
        // types; one of them is filled in each case.
        std::optional<QCoro::Task<QByteArray>> asText;
        std::optional<QCoro::Task<QJsonValue>> asJson;
        if (text)
            asText.emplace(client->restGetText(QStringLiteral("customers"), params));
        else
            asJson.emplace(client->restGet(QStringLiteral("customers"), params));
        // The order is the point of the test: the task exists, its client goes away, and only then
        // is the task waited for.
        client.reset();
        const std::exception_ptr error = failureOf([&] {
            if (asText)
                runTask(std::move(*asText));
            else
                runTask(std::move(*asJson));
        });
        // Rethrowing an empty exception_ptr is undefined behaviour, so this check has to come
        // first.
        QVERIFY(error);
        QVERIFY_THROWS_EXCEPTION(NetworkFailure, std::rethrow_exception(error));
    }

    void plusInTimeReachesTheServer()
    {
        m_backend->clearRequests();
        runTask(m_client->restGet(QStringLiteral("customers"),
                                  {{"select", "id"}, {"created_at", QStringLiteral("gte.2024-05-01T16:30:00.5+06:30")}}));
        const QList<DevBackend::RecordedRequest> requests = m_backend->requests();
        QCOMPARE(requests.size(), 1);
        // A bare plus in a query is commonly read as a blank, which would spoil the offset.
        // "+06:30" therefore has to travel as %2B06%3A30, and the next check makes sure that no
        // unencoded plus is left anywhere in the query.
        QVERIFY2(requests[0].query.contains("%2B06%3A30"), requests[0].query.constData());
        QVERIFY(!requests[0].query.contains('+'));
        QCOMPARE(requests[0].headers.value("apikey"), m_backend->key().toUtf8());
    }

    // A big answer (a page of a big shop's rows) is read while the window goes on answering: no
    // pause between two turns of its event loop comes near the time that reading takes.
    void bigAnswerIsReadWhileTheWindowAnswers()
    {
        constexpr int kBigAnswerRows = 600000;
        // Many short values: reading them costs far more than carrying their few megabytes.
        QJsonArray rows;
        for (int i = 0; i < kBigAnswerRows; ++i)
            rows.append(QJsonObject{{"id", i}, {"qty", i % 7}, {"sold", i % 13}, {"price", i % 100}, {"cost", i % 90}});
        const QByteArray body = QJsonDocument(rows).toJson(QJsonDocument::Compact);
        // Drops the large source array before the measurement, since only its encoded bytes are
        // needed from here on.
        rows = QJsonArray();
        QElapsedTimer reading;
        reading.start();
        // Decoding the body directly on this thread gives the yardstick for the pauses further
        // down. Measuring it on the same machine in the same run avoids a fixed limit that a slow
        // computer would miss.
        QJsonValue read = BackendClient::decodeBody(body);
        const qint64 readingMs = reading.elapsed();
        QCOMPARE(read.toArray().size(), kBigAnswerRows);
        read = QJsonValue();

        // A server on a thread of its own that answers any request with those rows.
        QThread serving;
        serving.start();
        auto* server = new QTcpServer;
        server->moveToThread(&serving);
        quint16 port = 0;
        // Sockets must be used on the thread their object lives on, so the setup runs there. The
        // blocking call returns once the lambda has finished, which makes the reference to port
        // valid and its value ready to read; on the same thread it would deadlock.
        QMetaObject::invokeMethod(
            server,
            [server, body, &port] {
                QObject::connect(server, &QTcpServer::newConnection, server, [server, body] {
                    QTcpSocket* socket = server->nextPendingConnection();
                    auto request = std::make_shared<QByteArray>();
                    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, request, body] {
                        request->append(socket->readAll());
                        // A request can arrive in several pieces. The blank line ends its headers,
                        // and a GET has no body after them, so the answer can go out from that
                        // point.
                        if (!request->contains("\r\n\r\n"))
                            return;
                        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    });
                });
                // When listening fails, port keeps its 0 and the check after the guard stops the
                // test.
                if (server->listen(QHostAddress::LocalHost))
                    port = server->serverPort();
            },
            Qt::BlockingQueuedConnection);
        // Set up before the first check, so the thread is also stopped when a check returns early.
        // The server is deleted on its own thread while that thread's event loop still runs; then
        // the loop is ended and waited for, because destroying a running QThread aborts the
        // program.
        const auto stopServing = qScopeGuard([&serving, server] {
            QMetaObject::invokeMethod(server, [server] { delete server; }, Qt::BlockingQueuedConnection);
            serving.quit();
            serving.wait();
        });
        QVERIFY(port != 0);
        BackendClient client(QStringLiteral("http://127.0.0.1:%1").arg(port), QStringLiteral("key"));

        qint64 longestMs = 0;
        QElapsedTimer sinceTurn;
        sinceTurn.start();
        QTimer turns;
        turns.setInterval(2);
        // restart() returns the time since the previous turn and begins the next measurement in
        // one step. The 2 ms timer fires late whenever something holds the event loop, so the
        // longest gap is the longest pause.
        connect(&turns, &QTimer::timeout, &turns, [&] { longestMs = std::max(longestMs, sinceTurn.restart()); });
        turns.start();
        const QJsonValue answer = runTask(client.restGet(QStringLiteral("items"), {{"select", "id,qty,sold,price,cost"}}));
        // The timer may not fire again between the end of a long blocking step and the return of
        // runTask, so the last stretch is added by hand.
        longestMs = std::max(longestMs, sinceTurn.elapsed());  // up to the answer's hand-over
        turns.stop();
        QCOMPARE(answer.toArray().size(), kBigAnswerRows);
        // If decoding takes 900 ms, a client decoding on this thread would pause about that long
        // and fail, while the limit is 450 ms. The half leaves room for ordinary scheduling
        // delays.
        QVERIFY2(longestMs < readingMs / 2,
                 qPrintable(QStringLiteral("a pause of %1 ms; reading the answer takes %2 ms").arg(longestMs).arg(readingMs)));
    }
};

TOLVANE_TEST_MAIN(TstBackendClient)
#include "tst_backend_client.moc"
