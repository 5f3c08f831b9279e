// Reads that turn a backend answer into rows, outside the query facade's own queries, against a
// server that answers something other than a list of rows: an object, null, a bare number, a
// list of numbers, a list that mixes a row with a number. Each read fails, naming the resource;
// none yields an empty list or rows that are not rows.
#include "core/services/shop_service.h"
#include "ground/failures.h"
#include "platform/backend/backend_client.h"
#include "shop/catalogue/price_history_service.h"
#include "shop/reports/report_service.h"
#include "support/loopback_http_server.h"
#include "support/test_support.h"

#include <QDateTime>

#include <functional>

namespace {

struct Reader {
    const char* name;
    QByteArray path;
    std::function<qsizetype()> read;  // the number of rows read
};

const QList<Reader>& readers()
{
    static const QList<Reader> list{
        {"roles", "/rest/v1/shop_roles", [] { return runTask(ShopService::listRoles()).size(); }},
        {"staff", "/rest/v1/profiles", [] { return runTask(ShopService::listStaff()).size(); }},
        {"staff per role", "/rest/v1/profiles", [] { return qsizetype(runTask(ShopService::staffRoleCounts()).size()); }},
        {"sell price history", "/rest/v1/item_price_history",
         [] { return runTask(PriceHistoryService::loadSellPrices(QStringLiteral("5"))).size(); }},
        {"sales report", "/rest/v1/v_sales_report",
         [] {
             const QDateTime now = QDateTime::currentDateTime();
             return runTask(ReportService().load(now.addDays(-7), now)).size();
         }},
    };
    return list;
}

}  // namespace

class TestNonRowAnswers : public QObject {
    Q_OBJECT
    LoopbackHttpServer m_server;
    std::unique_ptr<BackendClient> m_client;

private slots:
    void initTestCase()
    {
        m_client = std::make_unique<BackendClient>(m_server.url(), QStringLiteral("test-key"));
        m_client->setAccessToken(QStringLiteral("aaaa.bbbb.cccc"));
        BackendClient::setShared(m_client.get());
    }
    void cleanupTestCase() { BackendClient::setShared(nullptr); }

    void answerThatIsNotRowsFails_data()
    {
        QTest::addColumn<int>("reader");
        QTest::addColumn<QByteArray>("body");
        const QList<QPair<const char*, QByteArray>> bodies{{"an object", R"({"message":"moved"})"},
                                                          {"null", "null"},
                                                          {"a number", "42"},
                                                          {"a list of numbers", "[1,2]"},
                                                          {"a row and a number", R"([{"id":"1"},3])"}};
        for (int r = 0; r < readers().size(); ++r)
            for (const auto& [what, body] : bodies)
                QTest::addRow("%s, %s", readers()[r].name, what) << r << body;
    }
    void answerThatIsNotRowsFails()
    {
        QFETCH(int, reader);
        QFETCH(QByteArray, body);
        const Reader& r = readers()[reader];
        LoopbackHttpServer::Response answer;
        answer.body = body;
        m_server.respond(r.path, answer);
        qsizetype rows = -1;
        const std::exception_ptr failure = failureOf([&] { rows = r.read(); });
        QVERIFY2(failure, qPrintable(QStringLiteral("read %1 rows").arg(rows)));
        QVERIFY2(failureText(failure).contains(QStringLiteral("something other than rows")), qPrintable(failureText(failure)));
    }

    // The same readers take a real list of rows as it is.
    void rowsAreRead_data()
    {
        QTest::addColumn<int>("reader");
        for (int r = 0; r < readers().size(); ++r)
            QTest::addRow("%s", readers()[r].name) << r;
    }
    void rowsAreRead()
    {
        QFETCH(int, reader);
        const Reader& r = readers()[reader];
        LoopbackHttpServer::Response answer;
        answer.body = R"([{"id":"1","role_id":"r1"},{"id":"2","role_id":"r2"}])";
        m_server.respond(r.path, answer);
        QCOMPARE(r.read(), qsizetype(2));
    }
};

TOLVANE_TEST_MAIN(TestNonRowAnswers)
#include "tst_non_row_answers.moc"
