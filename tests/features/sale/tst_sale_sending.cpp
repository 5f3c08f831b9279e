// A sale on its way to the server is recorded once, whatever becomes of its answer. The sale
// screen runs in a child process of this test ("--sale-child"), against the stand-in backend that
// the test serves, and checks out a sale whose answer comes four seconds late; the child's window
// is then closed, or the child is killed, before the answer. The screen opened again settles the
// sale under its own operation: the server holds it once, the cart is empty, and CHECKOUT records
// nothing more. A sale told as possibly saved (its answer lost twice on a full disk) stays in the
// cart and goes out again under its own operation and receipt number; a sale the device already
// holds is not written a second time.

#include "support/test_support.h"

#include "data/connectivity_service.h"
#include "data/db.h"
#include "data/failure_words.h"
#include "data/local_db.h"
#include "data/local_query.h"
#include "data/offline_writes.h"
#include "data/sqlite_db.h"
#include "features/sale/sale_screen_state.h"
#include "features/sale/stock_out_page.h"
#include "ground/failures.h"
#include "ground/row_value.h"
#include "platform/backend/auth_client.h"
#include "platform/backend/auth_session.h"
#include "platform/preferences.h"
#include "platform/secure/memory_secure_store.h"
#include "shop/sales/cart_draft_store.h"
#include "shop/sales/sale_cart.h"
#include "shop/sales/sale_sending.h"
#include "support/full_disk_vfs.h"
#include "support/offline_writes_bed.h"
#include "support/page_driving.h"
#include "widgets/modal_overlay.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr int kChildWaitMs = 60000;
constexpr int kLateAnswerMs = 4000;

// The stand-in's answer to a checkout comes this late; the child is stopped before it arrives.
DevBackend::Fault lateAnswer()
{
    DevBackend::Fault slow;
    slow.delayMs = kLateAnswerMs;
    return slow;
}

QString env(const char* name) { return qEnvironmentVariable(name); }

void scan(StockOutPage* page, const QString& code)
{
    page->searchBox()->setFocus();
    QTest::keyClicks(page->searchBox(), code);
    QTest::keyClick(page->searchBox(), Qt::Key_Return);
}

// The child: the sale screen of the member of TOLVANE_CHILD_SESSION, in a window of its own, on
// the test's local database and preferences. It sells one Sugar, waits until the draft is
// stored, checks out, and says "processing" once the checkout runs; then its window is closed
// when a line comes on its input ("close") or it waits to be killed ("kill").
int runSaleChild()
{
    Preferences::setStore(std::make_unique<QSettings>(env("TOLVANE_CHILD_PREFS"), QSettings::IniFormat));
    LocalDb::instance().setPath(env("TOLVANE_CHILD_DB"));
    Db::setLocalRunner(localQueryRunner());
    BackendClient client(env("TOLVANE_CHILD_URL"), env("TOLVANE_CHILD_KEY"));
    BackendClient::setShared(&client);
    MemorySecureStore sessions;
    AuthClient auth(&client, &sessions, QStringLiteral("sb-test-auth-token"));
    auth.setAutoRefresh(false);
    AuthClient::setShared(&auth);
    const std::optional<AuthSession> session = AuthSession::fromJson(QJsonDocument::fromJson(env("TOLVANE_CHILD_SESSION").toUtf8()).object());
    if (!session)
        return 3;
    runTask(auth.adoptSession(*session, AuthEvent::SignedIn));
    ConnectivityService::setWorkOffline(false);
    ConnectivityService::reportSuccess();

    auto* page = new StockOutPage;
    page->setAttribute(Qt::WA_DeleteOnClose, false);
    page->resize(1366, 768);
    page->show();
    if (page->isLoading()) {
        QSignalSpy loaded(page, &StockOutPage::initialLoadFinished);
        loaded.wait(kChildWaitMs);
    }
    scan(page, QStringLiteral("8850002"));
    if (!QTest::qWaitFor([page] { return page->cart().lineCount() == 1; }, kChildWaitMs))
        return 4;
    QTest::qWait(1300);  // the draft is stored
    page->findChild<QPushButton*>(QStringLiteral("checkout"))->click();
    if (!QTest::qWaitFor([page] { return page->isProcessing(); }, kChildWaitMs))
        return 5;
    std::printf("processing\n");
    std::fflush(stdout);
    // Closed, as the window's close button does, once the test has seen the checkout reach the
    // server (it says so on the child's input): the answer is then on its way.
    std::thread closer;
    if (env("TOLVANE_CHILD_MODE") == u"close") {
        closer = std::thread([page] {
            std::string line;
            std::getline(std::cin, line);
            QMetaObject::invokeMethod(page, &QWidget::close, Qt::QueuedConnection);
        });
    }
    const int code = QApplication::exec();
    if (closer.joinable())
        closer.join();
    delete page;
    AuthClient::setShared(nullptr);
    BackendClient::setShared(nullptr);
    std::printf("closed\n");
    std::fflush(stdout);
    return code;
}

}  // namespace

class TstSaleSending : public QObject {
    Q_OBJECT
    OfflineWritesBed bed;
    QTemporaryDir m_dir;
    QTemporaryDir m_prefs;
    MemorySecureStore m_sessions;
    std::unique_ptr<AuthClient> m_auth;

    QString dbPath() const { return m_dir.filePath(QStringLiteral("till.db")); }

    int serverCountOf(const QString& receiptNo)
    {
        int n = 0;
        for (const QJsonValue& v : bed.serverRows(QStringLiteral("sales_receipts")))
            n += v.toObject().value(QStringLiteral("receipt_no")).toString() == receiptNo ? 1 : 0;
        return n;
    }

    void syncAll()
    {
        bed.sync({QStringLiteral("items"), QStringLiteral("stock_movements"), QStringLiteral("customers"),
                  QStringLiteral("sales_receipts")});
    }

    std::unique_ptr<StockOutPage> openPage()
    {
        auto page = PageDriving::shown(std::make_unique<StockOutPage>(), QSize(1366, 768));
        if (page->isLoading()) {
            QSignalSpy loaded(page.get(), &StockOutPage::initialLoadFinished);
            loaded.wait(10000);
        }
        return page;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        FullDiskVfs::install(m_dir.path());
        useFreshPreferences(m_prefs);
        QVERIFY(bed.start());
        Db::setLocalRunner(localQueryRunner());
        m_auth = std::make_unique<AuthClient>(BackendClient::shared(), &m_sessions, QStringLiteral("sb-test-auth-token"));
        m_auth->setAutoRefresh(false);
        AuthClient::setShared(m_auth.get());
        bed.freshShop();
        // The till's copy lies where the full disk is, and where the child opens it too.
        LocalDb::instance().setPath(dbPath());
        LocalDb::instance().setMeta(QStringLiteral("shop_id"), bed.shopId());
        runTask(m_auth->adoptSession(*AuthSession::fromJson(bed.backend().sessionFor(bed.userId())), AuthEvent::SignedIn));
        bed.backend().insertRows(
            bed.shopId(), QStringLiteral("items"),
            QJsonArray{QJsonObject{{"id", bed.itemId(1)}, {"name_mm", "Tea"}, {"barcode", "8850001"}, {"sale_price", 500}},
                       QJsonObject{{"id", bed.itemId(2)}, {"name_mm", "Sugar"}, {"barcode", "8850002"}, {"sale_price", 1000}}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("stock_movements"),
                                 QJsonArray{QJsonObject{{"item_id", bed.itemId(1)}, {"direction", "IN"}, {"qty", 100}, {"reason", "PURCHASE"}},
                                            QJsonObject{{"item_id", bed.itemId(2)}, {"direction", "IN"}, {"qty", 100}, {"reason", "PURCHASE"}}});
        OfflineWritesBed::goOnline();
        syncAll();
    }

    void cleanup()
    {
        FullDiskVfs::setFull(false);
        bed.backend().clearFaults();
        CartDraftStore(bed.userId()).remove();
        OfflineWritesBed::goOnline();
    }

    void cleanupTestCase()
    {
        AuthClient::setShared(nullptr);
        LocalDb::instance().close();
    }

    void stoppedDuringSlowCheckout_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("window closed") << QStringLiteral("close");
        QTest::newRow("killed") << QStringLiteral("kill");
    }

    // The app stops while its sale's answer is on the way: opened again, the screen settles the
    // sale under its operation instead of offering it as unfinished, and it is on the server once.
    void stoppedDuringSlowCheckout()
    {
        QFETCH(QString, mode);
        const qsizetype before = bed.serverRows(QStringLiteral("sales_receipts")).size();
        const qsizetype callsBefore = bed.callsOf(QStringLiteral("checkout_v1")).size();
        bed.backend().injectFault(QStringLiteral("/rest/v1/rpc/checkout_v1"), lateAnswer());

        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("TOLVANE_CHILD_PREFS"), m_prefs.filePath(QStringLiteral("prefs.ini")));
        e.insert(QStringLiteral("TOLVANE_CHILD_DB"), dbPath());
        e.insert(QStringLiteral("TOLVANE_CHILD_URL"), bed.backend().url());
        e.insert(QStringLiteral("TOLVANE_CHILD_KEY"), bed.backend().key());
        e.insert(QStringLiteral("TOLVANE_CHILD_SESSION"),
                 QString::fromUtf8(QJsonDocument(bed.backend().sessionFor(bed.userId())).toJson(QJsonDocument::Compact)));
        e.insert(QStringLiteral("TOLVANE_CHILD_MODE"), mode);
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(e);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--sale-child")});
        QVERIFY(child.waitForStarted(kChildWaitMs));
        // The child talks to the stand-in served here: wait with the event loop running.
        QByteArray said;
        QVERIFY2(QTest::qWaitFor([&] {
                     said += child.readAllStandardOutput();
                     return said.contains("processing") || child.state() == QProcess::NotRunning;
                 }, kChildWaitMs),
                 "the child never checked out");
        QVERIFY2(said.contains("processing"), qPrintable(QStringLiteral("the child ended with %1").arg(child.exitCode())));
        // Stopped once the stand-in has the checkout: its answer is then on its way.
        QVERIFY2(QTest::qWaitFor([&] { return bed.callsOf(QStringLiteral("checkout_v1")).size() > callsBefore; }, kChildWaitMs),
                 "the checkout never reached the server");
        if (mode == u"kill") {
            QTest::qWait(int(QRandomGenerator::global()->bounded(0, 2000)));
            QVERIFY(child.state() == QProcess::Running);
            child.kill();
        } else {
            child.write("close\n");
        }
        QVERIFY(QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, kChildWaitMs));
        said += child.readAllStandardOutput();
        if (mode == u"close") {
            QCOMPARE(child.exitStatus(), QProcess::NormalExit);
            QVERIFY2(said.contains("closed"), said.constData());
        }
        QCOMPARE(bed.callsOf(QStringLiteral("checkout_v1")).size(), callsBefore + 1);
        const QString opId = bed.callsOf(QStringLiteral("checkout_v1")).last().value(QStringLiteral("p_client_op_id")).toString();
        const QString receiptNo = bed.callsOf(QStringLiteral("checkout_v1"))
                                      .last()
                                      .value(QStringLiteral("p_payload"))
                                      .toObject()
                                      .value(QStringLiteral("receipt_no"))
                                      .toString();
        QCOMPARE(serverCountOf(receiptNo), 1);  // the stand-in ran it before its late answer

        // Started again.
        Preferences::store().sync();
        // Killed, the draft stored at checkout names the sale; closed, the closing save names it
        // too, unless the write ended on the way out (queued, say) and took the draft back.
        const std::optional<CartSnapshot> draft = CartDraftStore(bed.userId()).load();
        QVERIFY(draft || mode == u"close");
        if (draft) {
            QVERIFY(draft->sending);
            QCOMPARE(draft->sending->opId, opId);
            QCOMPARE(draft->sending->receiptNo, receiptNo);
        }
        auto page = openPage();
        QTRY_VERIFY_WITH_TIMEOUT(!page->isProcessing() && page->cart().isEmpty(), 10000);
        QTest::qWait(300);
        QVERIFY(page->cart().isEmpty());
        QVERIFY(!CartDraftStore(bed.userId()).load());
        // Every call of it went under the one operation.
        for (const QJsonObject& call : bed.callsOf(QStringLiteral("checkout_v1")).mid(callsBefore))
            QCOMPARE(call.value(QStringLiteral("p_client_op_id")).toString(), opId);
        page->findChild<QPushButton*>(QStringLiteral("checkout"))->click();
        QTest::qWait(500);
        QCOMPARE(bed.serverRows(QStringLiteral("sales_receipts")).size(), before + 1);
        QCOMPARE(serverCountOf(receiptNo), 1);
        saveScreenshot(page.get(), QStringLiteral("sale_settled_after_") + mode);
    }

    void heldHereIsNotWrittenAgain_data()
    {
        QTest::addColumn<bool>("online");
        QTest::newRow("queued offline") << false;
        QTest::newRow("sent online") << true;
    }

    // A sale sent under its operation that this device already holds (queued, or accepted and
    // mirrored) is not written again when it is sent once more: no second row in the queue or the
    // copy, and no second call. A sale the device does not hold goes out under its operation.
    void heldHereIsNotWrittenAgain()
    {
        QFETCH(bool, online);
        if (!online)
            OfflineWritesBed::goOffline();
        const CartSnapshot::Sending sending = runTask(SaleSending::begin(QDateTime::currentDateTime()));
        QCOMPARE(OfflineWrites::checkoutHeld(sending.opId), OfflineWrites::CheckoutHeld::nothing);
        OfflineWrites::CheckoutInput sale;
        sale.paymentType = QStringLiteral("CASH");
        CheckoutLine line;
        line.itemId = bed.itemId(1);
        line.name = QStringLiteral("Tea");
        line.qty = 1;
        line.salePrice = 500;
        line.lineTotal = 500;
        sale.lines = {line};
        sale.subtotal = sale.total = 500;
        const qsizetype calls = bed.callsOf(QStringLiteral("checkout_v1")).size();
        QCOMPARE(runTask(SaleSending::send(sale, sending, false)).queued, !online);
        QCOMPARE(OfflineWrites::checkoutHeld(sending.opId),
                 online ? OfflineWrites::CheckoutHeld::mirrored : OfflineWrites::CheckoutHeld::queued);
        const auto localReceipts = [&] {
            return LocalDb::instance()._database().scalar(
                QStringLiteral("SELECT count(*) FROM sales_receipts WHERE receipt_no = ?"), {sending.receiptNo});
        };
        QCOMPARE(std::get<qint64>(localReceipts()), qint64(1));
        QCOMPARE(runTask(SaleSending::send(sale, sending, true)).queued, !online);
        QCOMPARE(std::get<qint64>(localReceipts()), qint64(1));
        QCOMPARE(bed.callsOf(QStringLiteral("checkout_v1")).size(), calls + (online ? 1 : 0));
        if (!online) {
            OfflineWritesBed::goOnline();
            syncAll();
        }
        QCOMPARE(serverCountOf(sending.receiptNo), 1);
        QCOMPARE(bed.callsOf(QStringLiteral("checkout_v1")).last().value(QStringLiteral("p_client_op_id")).toString(), sending.opId);
    }

    void possiblySavedGoesOutUnderItsOwnOperation_data()
    {
        QTest::addColumn<bool>("firstTaken");
        QTest::newRow("the first call taken") << true;
        QTest::newRow("the first call not taken") << false;
    }

    // Told as possibly saved, the sale stays in the cart and in the draft with its operation and
    // number; CHECKOUT records it again under them (queued, since the lost answers left the till
    // offline), and once synced the server holds it once.
    void possiblySavedGoesOutUnderItsOwnOperation()
    {
        QFETCH(bool, firstTaken);
        auto state = std::make_unique<SaleScreenState>();
        runTask(state->loadInitialData());
        state->cart().resetSale();
        const Row sugar = state->catalogue().at(state->catalogue().indexOfId(bed.itemId(2)));
        QVERIFY(state->addLine(sugar, 2, 1000, QString(), std::nullopt));
        const qsizetype callsBefore = bed.callsOf(QStringLiteral("checkout_v1")).size();
        DevBackend::Fault lost;
        lost.dropConnection = true;
        lost.applyBeforeDrop = firstTaken;
        bed.backend().injectFault(QStringLiteral("/rest/v1/rpc/checkout_v1"), lost);
        lost.applyBeforeDrop = false;
        bed.backend().injectFault(QStringLiteral("/rest/v1/rpc/checkout_v1"), lost);
        QSignalSpy notices(state.get(), &SaleScreenState::notice);
        FullDiskVfs::setFull(true);
        const SaleScreenState::CheckoutRecord failed = runTask(state->recordSale());
        FullDiskVfs::setFull(false);
        QCOMPARE(failed.outcome, SaleScreenState::CheckoutRecord::Outcome::Failed);
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.at(0).at(0).toString(),
                 QStringLiteral("Sale could not be completed: ")
                     + FailureWords::unsettledWrite(std::make_exception_ptr(DiskFull(QString()))).en);
        QCOMPARE(state->cart().lineCount(), 1);
        QVERIFY(state->cart().sending());
        const std::optional<CartSnapshot> draft = CartDraftStore(bed.userId()).load();
        QVERIFY(draft && draft->sending == state->cart().sending());
        QCOMPARE(serverCountOf(failed.receiptNo), firstTaken ? 1 : 0);

        // Changed while its outcome is unknown, it is not sent under its operation (the server
        // would answer for the sale as it was while the screen showed the changed one)...
        const qsizetype callsBeforeChange = bed.callsOf(QStringLiteral("checkout_v1")).size();
        QVERIFY(state->addLine(sugar, 1, 1000, QString(), std::nullopt));
        const SaleScreenState::CheckoutRecord changed = runTask(state->recordSale());
        QCOMPARE(changed.outcome, SaleScreenState::CheckoutRecord::Outcome::Refused);
        QVERIFY2(notices.last().at(0).toString().contains(failed.receiptNo), qPrintable(notices.last().at(0).toString()));
        QCOMPARE(bed.callsOf(QStringLiteral("checkout_v1")).size(), callsBeforeChange);
        QCOMPARE(OfflineWrites::checkoutHeld(state->cart().sending()->opId), OfflineWrites::CheckoutHeld::nothing);
        // ... and put back as it was, it goes out again under it.
        state->cart().resetSale();
        QVERIFY(state->addLine(sugar, 2, 1000, QString(), std::nullopt));
        state->cart().setSending(draft->sending);

        const SaleScreenState::CheckoutRecord record = runTask(state->recordSale());
        QCOMPARE(record.outcome, SaleScreenState::CheckoutRecord::Outcome::Recorded);
        QCOMPARE(record.receiptNo, failed.receiptNo);
        runTask(state->endCheckout());
        // The lost answers left the till offline: the sale waits in the queue under its operation
        // until the next sync sends it.
        OfflineWritesBed::goOnline();
        syncAll();
        const QList<QJsonObject> calls = bed.callsOf(QStringLiteral("checkout_v1")).mid(callsBefore);
        QCOMPARE(calls.size(), 3);
        for (const QJsonObject& call : calls) {
            QCOMPARE(call.value(QStringLiteral("p_client_op_id")).toString(), draft->sending->opId);
            QCOMPARE(call.value(QStringLiteral("p_payload")).toObject().value(QStringLiteral("receipt_no")).toString(), failed.receiptNo);
        }
        QCOMPARE(serverCountOf(failed.receiptNo), 1);
        QVERIFY(state->cart().isEmpty());
        QVERIFY(!state->cart().sending());
        QVERIFY(!CartDraftStore(bed.userId()).load());
    }

    // A customer added at the counter whose insert's answer is lost after the server made it is
    // told as possibly saved; Add pressed again finds that customer instead of making another,
    // and the sale takes it.
    void customerAddedOnceAfterALostAnswer()
    {
        auto page = openPage();
        page->cart().resetSale();
        DevBackend::Fault lost;
        lost.dropConnection = true;
        lost.applyBeforeDrop = true;
        lost.bodyContains = "Daw Mya";
        bed.backend().injectFault(QStringLiteral("/rest/v1/customers"), lost);
        const auto customersNamed = [this](const QString& name) {
            int n = 0;
            for (const QJsonValue& v : bed.serverRows(QStringLiteral("customers")))
                n += v.toObject().value(QStringLiteral("name")).toString() == name ? 1 : 0;
            return n;
        };

        QTest::mouseClick(page->findChild<QWidget*>(QStringLiteral("addCustomer")), Qt::LeftButton);
        QLineEdit* name = nullptr;
        QTRY_VERIFY((name = PageDriving::openOverlay(page.get()) ? PageDriving::openOverlay(page.get())->findChild<QLineEdit*>(
                                                                          QStringLiteral("customerName"))
                                                                    : nullptr) != nullptr);
        auto* phone = PageDriving::openOverlay(page.get())->findChild<QLineEdit*>(QStringLiteral("customerPhone"));
        QTest::keyClicks(name, QStringLiteral("Daw Mya"));
        QTest::keyClicks(phone, QStringLiteral("09 777"));
        auto* add = PageDriving::openOverlay(page.get())->findChild<QPushButton*>(QStringLiteral("addButton"));
        add->click();
        QTRY_COMPARE_WITH_TIMEOUT(PageDriving::barText(page.get()),
                                  QStringLiteral("Add customer error: ") + FailureWords::answerLost().en, 10000);
        QCOMPARE(customersNamed(QStringLiteral("Daw Mya")), 1);
        QTRY_VERIFY(add->isEnabled());
        saveScreenshot(page.get(), QStringLiteral("sale_add_customer_possibly_saved"));

        OfflineWritesBed::goOnline();
        add->click();
        QTRY_VERIFY_WITH_TIMEOUT(page->cart().customer().has_value(), 10000);
        QCOMPARE(RowValue::text(page->cart().customer()->value(QStringLiteral("name"))), QStringLiteral("Daw Mya"));
        QCOMPARE(RowValue::text(page->cart().customer()->value(QStringLiteral("phone"))), QStringLiteral("09 777"));
        QCOMPARE(customersNamed(QStringLiteral("Daw Mya")), 1);
        QTRY_VERIFY(!PageDriving::openOverlay(page.get()));
        page->cart().resetSale();
    }
};

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    if (argc >= 2 && qstrcmp(argv[1], "--sale-child") == 0)
        return runSaleChild();
    TstSaleSending tc;
    QTEST_SET_MAIN_SOURCE_PATH
    const int failed = QTest::qExec(&tc, argc, argv);
    settleBeforeExit();
    return failed;
}

#include "tst_sale_sending.moc"
