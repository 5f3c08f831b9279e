// A debt is never hidden: a credit sale or an added debt that reaches a customer deleted
// meanwhile on another device brings the customer back, with the debt, on the stand-in (over a
// real socket) and in the local copy of the device that deleted them, whose sync page names them.
// A payment at the counter that leaves no debt brings no one back.

#include "data/connectivity_service.h"
#include "data/local_db.h"
#include "data/outbox.h"
#include "data/sync_engine.h"
#include "dev_backend.h"
#include "features/sync/sync_page.h"
#include "ground/row_value.h"
#include "platform/backend/backend_client.h"
#include "support/test_support.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>

// Plays one customer's deletion and a late write against a shared backend, once for each data row.
// Device A syncs, deletes the customer and syncs again; device B then sends a sale or an added
// debt. The backend's row is checked first, then device A syncs once more and its local row, its
// list of names and its sync page must agree with it. The backend and both clients last for the
// whole run, while the shop, its rows and the local database are made anew for each data row.
class TstDebtBroughtBack : public QObject {
    Q_OBJECT

    std::unique_ptr<DevBackend> m_backend;
    // Declared after the backend, so both clients are destroyed before it.
    std::unique_ptr<BackendClient> m_deviceA;  // the app's own client: deletes, then syncs
    std::unique_ptr<BackendClient> m_deviceB;  // the cashier's device, coming back online
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_admin, m_cashier, m_shop, m_customer, m_item;

    // A new id on each call, so no two writes in a run share an operation id.
    static QString opId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

    // Compares the column as text, so a column holding a number or flag reads as empty and cannot
    // be looked up this way. No match gives an empty string.
    QString idOf(const QString& table, const QString& column, const QString& value)
    {
        for (const QJsonValue& v : m_backend->rows(table, m_shop))
            if (v.toObject().value(column).toString() == value)
                return RowValue::text(v.toObject().value(QStringLiteral("id")));
        return {};
    }

    // Reads the backend afresh on each call. A customer that is not found gives an empty object,
    // which reads as debt 0 and not deleted; no data row expects that pair, so the comparisons
    // fail.
    QJsonObject serverCustomer()
    {
        for (const QJsonValue& v : m_backend->rows(QStringLiteral("customers"), m_shop))
            if (RowValue::text(v.toObject().value(QStringLiteral("id"))) == m_customer)
                return v.toObject();
        return {};
    }

private slots:
    void initTestCase()
    {
        m_backend = std::make_unique<DevBackend>(DevBackend::Options{});
        QVERIFY2(m_backend->start(), qPrintable(m_backend->errorText()));
        m_admin = m_backend->createUser(QStringLiteral("owner@example.com"), QStringLiteral("pw-owner-1"));
        m_cashier = m_backend->createUser(QStringLiteral("cashier@example.com"), QStringLiteral("pw-cashier-1"));
        m_deviceA = std::make_unique<BackendClient>(m_backend->url(), m_backend->key());
        m_deviceB = std::make_unique<BackendClient>(m_backend->url(), m_backend->key());
        BackendClient::setShared(m_deviceA.get());
    }

    // Runs while m_deviceA still exists, so the shared pointer is cleared before its client goes.
    void cleanupTestCase() { BackendClient::setShared(nullptr); }

    void init()
    {
        // A new shop for each data row keeps the lookups by name, which read only m_shop, from
        // finding rows of an earlier one.
        m_shop = m_backend->createShop(QStringLiteral("Shop ") + QUuid::createUuid().toString(), m_admin);
        m_backend->addMember(m_shop, m_cashier);
        m_deviceA->setAccessToken(m_backend->accessTokenFor(m_admin));
        m_deviceB->setAccessToken(m_backend->accessTokenFor(m_cashier));
        // U Tun Tun starts at 0, so the final debt is exactly what device B's write adds. Daw Hla
        // owes money but is never deleted, so she must not appear among those brought back.
        m_backend->insertRows(m_shop, QStringLiteral("customers"),
                              QJsonArray{QJsonObject{{"name", "U Tun Tun"}, {"debt", 0}, {"is_deleted", false}},
                                         QJsonObject{{"name", "Daw Hla"}, {"debt", 49000}, {"is_deleted", false}}});
        m_customer = idOf(QStringLiteral("customers"), QStringLiteral("name"), QStringLiteral("U Tun Tun"));
        m_backend->insertRows(m_shop, QStringLiteral("items"),
                              QJsonArray{QJsonObject{{"name_mm", "Rice 1 pyi"}, {"sale_price", 4700}, {"purchase_price", 4000}}});
        m_item = idOf(QStringLiteral("items"), QStringLiteral("name_mm"), QStringLiteral("Rice 1 pyi"));

        m_dir = std::make_unique<QTemporaryDir>();
        // The path must be set before init() opens the database. Replacing m_dir above removes the
        // previous directory, whose database cleanup() has already closed.
        LocalDb::instance().setPath(m_dir->filePath(QStringLiteral("local.db")));
        LocalDb::instance().init();
        SyncEngine::_reset();
        ConnectivityService::setWorkOffline(false);
        ConnectivityService::reportSuccess();
        LocalDb::instance().setMeta(QStringLiteral("shop_id"), m_shop);
        SyncEngine::_setMemberShop(m_shop);
        Outbox::refreshCounts();
    }

    void cleanup()
    {
        SyncEngine::_reset();
        LocalDb::instance().close();
    }

    void debtReachingADeletedCustomer_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<double>("debt");
        QTest::addColumn<bool>("broughtBack");
        QTest::newRow("credit sale") << "sale" << 4700.0 << true;
        // 4700 sold less 2000 paid leaves 2700.
        QTest::newRow("credit sale, part paid") << "part-paid sale" << 2700.0 << true;
        QTest::newRow("added debt") << "add" << 4700.0 << true;
        QTest::newRow("credit sale paid in full") << "paid sale" << 0.0 << false;
    }
    void debtReachingADeletedCustomer()
    {
        QFETCH(QString, write);
        QFETCH(double, debt);
        QFETCH(bool, broughtBack);

        // Device A has the customer, then deletes them (they owe nothing yet).
        runTask(SyncEngine::syncNow());
        QVERIFY(LocalDb::instance().readRow(QStringLiteral("customers"), m_customer));
        // The deletion is a patch of the is_deleted flag, so the row stays and can still be read
        // below.
        runTask(m_deviceA->rpc(QStringLiteral("update_customer_v1"),
                               QJsonObject{{"p_client_op_id", opId()}, {"p_id", m_customer}, {"p_patch", QJsonObject{{"is_deleted", true}}}}));
        // Device A must hold the deletion locally first; otherwise the last sync would have no
        // deleted customer to bring back.
        runTask(SyncEngine::syncNow());
        QVERIFY(LocalDb::instance().readRow(QStringLiteral("customers"), m_customer)->value(QStringLiteral("is_deleted")).toBool());

        // Device B sold to them offline before it heard of the deletion, and now sends it.
        if (write == u"add") {
            runTask(m_deviceB->rpc(QStringLiteral("record_customer_credit_txn_v2"),
                                   QJsonObject{{"p_client_op_id", opId()}, {"p_customer_id_text", m_customer},
                                               {"p_amount", 4700}, {"p_kind", "ADD"}}));
        } else {
            // The plain credit sale pays 0, leaving the whole 4700 owed.
            const double paid = write == u"part-paid sale" ? 2000 : write == u"paid sale" ? 4700 : 0;
            const QJsonObject line{{"item_id", m_item}, {"name", "Rice 1 pyi"}, {"qty", 1}, {"sale_price", 4700}, {"line_total", 4700}};
            // The payment type is CREDIT even when 4700 of 4700 is paid, so that row shows that
            // the debt left over decides the return, not the kind of sale.
            const QJsonObject payload{{"receipt_no", "B-0001"}, {"payment_type", "CREDIT"}, {"customer_id", m_customer},
                                      {"customer_name", "U Tun Tun"}, {"lines", QJsonArray{line}}, {"subtotal", 4700},
                                      {"discount", 0}, {"total", 4700}, {"amount_paid", paid}};
            runTask(m_deviceB->rpc(QStringLiteral("checkout_v1"), QJsonObject{{"p_client_op_id", opId()}, {"p_payload", payload}}));
        }

        // On the server: the debt, and the customer back in the list when there is one.
        const QJsonObject server = serverCustomer();
        QCOMPARE(server.value(QStringLiteral("debt")).toDouble(), debt);
        QCOMPARE(server.value(QStringLiteral("is_deleted")).toBool(), !broughtBack);

        // Device A's next pull brings the customer back with the debt, and its sync page says so.
        runTask(SyncEngine::syncNow());
        const std::optional<Row> local = LocalDb::instance().readRow(QStringLiteral("customers"), m_customer);
        QVERIFY(local);
        QCOMPARE(local->value(QStringLiteral("is_deleted")).toBool(), !broughtBack);
        QCOMPARE(local->value(QStringLiteral("debt")).toDouble(), debt);
        // The whole list is compared, so an extra or repeated name fails too.
        QCOMPARE(SyncEngine::customersBroughtBack().value(),
                 broughtBack ? QStringList{QStringLiteral("U Tun Tun")} : QStringList{});

        SyncPage page;
        page.resize(480, 720);
        page.show();
        // Loading ends through the event loop, so the label is read only after waiting for it.
        QTRY_VERIFY(!page.isLoading());
        // isVisible() is true only when the page itself is shown, which is why show() comes first.
        QCOMPARE(page.broughtBackLabel()->isVisible(), broughtBack);
        if (broughtBack) {
            QVERIFY2(page.broughtBackLabel()->text().contains(QStringLiteral("U Tun Tun")), qPrintable(page.broughtBackLabel()->text()));
            saveScreenshot(&page, QStringLiteral("sync_page_customer_brought_back"));
        }
    }
};

TOLVANE_TEST_MAIN(TstDebtBroughtBack)
#include "tst_debt_brought_back.moc"
