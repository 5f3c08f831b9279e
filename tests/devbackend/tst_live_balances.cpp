// The books follow what the user just did, against the stand-in backend over a real socket:
// - a write announces the tables it changed, once per burst, after its transaction;
// - a watch reloads its page once after a burst, and not while the page is hidden;
// - the credit book, the customer list, the customer profile, the supplier book and the supplier
//   detail page show a balance changed by a write through OfflineWrites (online and queued)
//   without being refreshed by hand;
// - a return on a credit sale stands on the sale's line: its pieces and refund, what remains
//   and the most a payment against the sale may take, in the profile and in its statement.

#include "support/test_support.h"

#include "data/db.h"
#include "data/local_query.h"
#include "data/offline_writes.h"
#include "data/paged_reader.h"
#include "data/table_changes.h"
#include "data/table_watch.h"
#include "features/customers/credit_page.h"
#include "features/customers/customer_profile_page.h"
#include "features/customers/customers_page.h"
#include "features/supplier/supplier_credit_detail_page.h"
#include "features/supplier/supplier_credit_page.h"
#include "ground/f.h"
#include "ground/row_value.h"
#include "platform/share_service.h"
#include "support/offline_writes_bed.h"
#include "support/output_doubles.h"
#include "support/page_driving.h"
#include "support/page_shots.h"
#include "support/pdf_pages.h"
#include "widgets/card_list_view.h"
#include "widgets/credit_entry_dialog.h"
#include "widgets/lazy_card_list_model.h"
#include "widgets/modal_overlay.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUuid>

#include <functional>
#include <memory>

namespace {

QString liveUnique(const char* prefix)
{
    return QString::fromLatin1(prefix) + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
}

bool liveLoaded(QSignalSpy& spy, int count = 1)
{
    return QTest::qWaitFor([&] { return spy.size() >= count; }, 20000);
}

}  // namespace

class TstLiveBalances : public QObject {
    Q_OBJECT
    OfflineWritesBed bed;

    QString idOf(const QString& table, const QString& name)
    {
        for (const QJsonValue& v : bed.serverRows(table))
            if (v.toObject().value(QStringLiteral("name")).toString() == name)
                return RowValue::text(v.toObject().value(QStringLiteral("id")));
        return {};
    }
    QString addParty(const QString& table, const QString& name, double debt)
    {
        bed.backend().insertRows(bed.shopId(), table,
                                 QJsonArray{QJsonObject{{"name", name}, {"debt", debt}, {"is_deleted", false}}});
        return idOf(table, name);
    }
    void syncParties()
    {
        bed.sync({QStringLiteral("items"), QStringLiteral("customers"), QStringLiteral("suppliers"),
                  QStringLiteral("stock_movements"), QStringLiteral("credit_payments"),
                  QStringLiteral("supplier_credit_payments"), QStringLiteral("sales_receipts"),
                  QStringLiteral("sales_returns")});
    }

private slots:
    void initTestCase()
    {
        setPageShotsTheme(false);
        QVERIFY(bed.start());
        Db::setLocalRunner(localQueryRunner());
        bed.freshShop();
        OfflineWritesBed::goOnline();
        bed.backend().insertRows(bed.shopId(), QStringLiteral("items"),
                                 QJsonArray{QJsonObject{{"id", bed.itemId(1)}, {"name_mm", "ဆီ 1L"}, {"category", "Oil"},
                                                        {"sale_price", 6700}}});
    }

    void cleanup()
    {
        OfflineWritesBed::goOnline();
        for (ModalOverlay* o : qApp->findChildren<ModalOverlay*>())
            o->close();
        QTest::qWait(50);
    }

    // Each write names the tables its local step changed, in one announcement after it ended,
    // whether the backend took it or it was queued.
    void writesAnnounceTheirTables_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("write");
        QTest::addColumn<QStringList>("tables");
        const QStringList customer{QStringLiteral("customers"), QStringLiteral("credit_payments")};
        const QStringList supplier{QStringLiteral("suppliers"), QStringLiteral("supplier_credit_payments")};
        QTest::newRow("customer payment, online") << true << "customer" << customer;
        QTest::newRow("customer payment, queued") << false << "customer" << customer;
        QTest::newRow("supplier payment, queued") << false << "supplier" << supplier;
        QTest::newRow("expense, queued") << false << "expense" << QStringList{QStringLiteral("expenses")};
    }
    void writesAnnounceTheirTables()
    {
        QFETCH(bool, online);
        QFETCH(QString, write);
        QFETCH(QStringList, tables);
        const QString customer = addParty(QStringLiteral("customers"), liveUnique("Ann "), 500);
        const QString supplier = addParty(QStringLiteral("suppliers"), liveUnique("Sup "), 500);
        syncParties();
        QTest::qWait(20);  // the sync's own announcement goes out first
        if (!online)
            OfflineWritesBed::goOffline();
        QSignalSpy announced(&TableChanges::instance(), &TableChanges::changed);
        if (write == u"customer")
            runTask(OfflineWrites::recordCustomerCreditTxn(false, customer, QStringLiteral("cash"), 100));
        else if (write == u"supplier")
            runTask(OfflineWrites::recordSupplierCreditTxn(false, supplier, std::nullopt, 100));
        else
            runTask(OfflineWrites::addExpense(QStringLiteral("Tea"), 300, QStringLiteral("Food"), std::nullopt,
                                              QDateTime::currentDateTime()));
        QTRY_COMPARE(announced.size(), 1);
        QTest::qWait(50);
        QCOMPARE(announced.size(), 1);  // once for the whole write
        const QSet<QString> got = announced.first().first().value<QSet<QString>>();
        for (const QString& t : tables)
            QVERIFY2(got.contains(t), qPrintable(t));
    }

    // A burst of changes reloads once; a change to a table the page does not show reloads
    // nothing; while the page is hidden nothing is read, and showing it reads once.
    void watchReloadsOnceAndOnlyWhenShown()
    {
        auto page = PageDriving::shown(std::make_unique<QWidget>());
        int reloads = 0;
        auto* watch = new TableWatch(page.get(), {QStringLiteral("customers")}, [&reloads] { ++reloads; }, 30);
        TableChanges::note(QStringLiteral("items"));
        QTest::qWait(80);
        QCOMPARE(reloads, 0);
        for (int i = 0; i < 5; ++i) {
            TableChanges::note(QStringLiteral("customers"));
            QTest::qWait(5);
        }
        QTRY_COMPARE(reloads, 1);
        QTest::qWait(80);
        QCOMPARE(reloads, 1);

        page->hide();
        TableChanges::note(QStringLiteral("customers"));
        TableChanges::note(QStringLiteral("customers"));
        QTest::qWait(80);
        QCOMPARE(reloads, 1);
        QVERIFY(watch->isPending());
        page->show();
        QTRY_COMPARE(reloads, 2);
        QTest::qWait(80);
        QCOMPARE(reloads, 2);
        QVERIFY(!watch->isPending());
    }

    // A page that shows a balance: after a payment written through OfflineWrites, online or
    // queued, it shows the new balance without a refresh by hand.
    void pagesFollowWrites_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("online");
        for (const char* page : {"credit book", "customer list", "customer profile", "supplier book", "supplier detail"}) {
            QTest::addRow("%s, online", page) << QString::fromLatin1(page) << true;
            QTest::addRow("%s, queued", page) << QString::fromLatin1(page) << false;
        }
    }
    void pagesFollowWrites()
    {
        QFETCH(QString, page);
        QFETCH(bool, online);
        const bool supplierSide = page.startsWith(u"supplier");
        const QString table = supplierSide ? QStringLiteral("suppliers") : QStringLiteral("customers");
        const QString name = liveUnique("Daw ");
        const QString id = addParty(table, name, 79300);
        QVERIFY(!id.isEmpty());
        syncParties();
        if (!online)
            OfflineWritesBed::goOffline();

        // The page, and how it shows the party's balance.
        std::unique_ptr<QWidget> widget;
        std::function<double()> shown;
        const auto debtIn = [id](const QList<CustomerIndex::Entry>& entries) {
            for (const CustomerIndex::Entry& e : entries)
                if (RowValue::text(e.row.value(QStringLiteral("id"))) == id)
                    return e.debt;
            return -1.0;
        };
        const Row opening{{"id", id}, {"name", name}};
        QSignalSpy* loads = nullptr;
        std::unique_ptr<QSignalSpy> spy;
        if (page == u"credit book") {
            auto* p = new CreditPage;
            spy = std::make_unique<QSignalSpy>(p, &CreditPage::loadFinished);
            shown = [p, debtIn] { return debtIn(p->customers()); };
            widget.reset(p);
        } else if (page == u"customer list") {
            auto* p = new CustomersPage;
            spy = std::make_unique<QSignalSpy>(p, &CustomersPage::loadFinished);
            shown = [p, debtIn] { return debtIn(p->customers()); };
            widget.reset(p);
        } else if (page == u"customer profile") {
            auto* p = new CustomerProfilePage(opening);
            spy = std::make_unique<QSignalSpy>(p, &CustomerProfilePage::loadFinished);
            shown = [p] { return F::asDouble(p->customer().value(QStringLiteral("debt"))); };
            widget.reset(p);
        } else if (page == u"supplier book") {
            auto* p = new SupplierCreditPage(true);
            spy = std::make_unique<QSignalSpy>(p, &SupplierCreditPage::loadFinished);
            shown = [p, id] {
                for (const Row& r : p->suppliers())
                    if (RowValue::text(r.value(QStringLiteral("id"))) == id)
                        return F::asDouble(r.value(QStringLiteral("debt")));
                return -1.0;
            };
            widget.reset(p);
        } else {
            auto* p = new SupplierCreditDetailPage(opening, true);
            spy = std::make_unique<QSignalSpy>(p, &SupplierCreditDetailPage::loadFinished);
            shown = [p] { return F::asDouble(p->supplier().value(QStringLiteral("debt"))); };
            widget.reset(p);
        }
        loads = spy.get();
        widget = PageDriving::shown(std::move(widget), QSize(1366, 768));
        QVERIFY(liveLoaded(*loads));
        QCOMPARE(shown(), 79300.0);

        if (supplierSide)
            runTask(OfflineWrites::recordSupplierCreditTxn(false, id, std::nullopt, 3600));
        else
            runTask(OfflineWrites::recordCustomerCreditTxn(false, id, QStringLiteral("cash"), 3600));
        QTRY_COMPARE_WITH_TIMEOUT(shown(), 75700.0, 10000);
        QCOMPARE(PageDriving::barText(widget.get()), QString());
    }

    // A credit sale of 4 pieces at 6,700 with 10,000 paid against it; 2 pieces come back for a
    // refund of 13,400 through the stand-in. The sale's line shows the return and 3,400 still
    // owed, a payment against it may take 3,400 at most, and the statement says the same.
    void returnOnACreditSaleShowsOnItsLine()
    {
        const QString name = liveUnique("Ko ");
        const QString customer = addParty(QStringLiteral("customers"), name, 0);
        bed.backend().insertRows(
            bed.shopId(), QStringLiteral("stock_movements"),
            QJsonArray{QJsonObject{{"item_id", bed.itemId(1)}, {"direction", "IN"}, {"reason", "PURCHASE"}, {"qty", 20}},
                       QJsonObject{{"item_id", bed.itemId(1)}, {"direction", "OUT"}, {"reason", "SALE"}, {"qty", 4},
                                   {"unit_price", 6700}, {"line_total", 26800}, {"payment_type", "CREDIT"},
                                   {"customer_id", customer.toLongLong()},
                                   {"due_date", QDate::currentDate().addDays(-3).toString(Qt::ISODate)},
                                   {"moved_at", QDateTime::currentDateTimeUtc().addDays(-10).toString(Qt::ISODateWithMs)}}});
        QString saleId;
        for (const QJsonValue& v : bed.serverRows(QStringLiteral("stock_movements")))
            if (RowValue::text(v[QStringLiteral("customer_id")]) == customer)
                saleId = RowValue::text(v[QStringLiteral("id")]);
        QVERIFY(!saleId.isEmpty());
        runTask(OfflineWrites::recordCustomerCreditTxn(true, customer, QStringLiteral("sale"), 26800));
        runTask(OfflineWrites::recordCustomerCreditTxn(false, customer, QStringLiteral("part"), 10000, saleId));
        syncParties();

        auto page = PageDriving::shown(std::make_unique<CustomerProfilePage>(Row{{"id", customer}, {"name", name}}),
                                       QSize(1366, 768));
        QSignalSpy loads(page.get(), &CustomerProfilePage::loadFinished);
        QVERIFY(liveLoaded(loads));
        QCOMPARE(page->data().sales.size(), 1);
        QCOMPARE(page->data().remainingFor(page->data().sales.first()), 16800);

        QJsonObject args{{"p_sale_movement_id", saleId}, {"p_qty", 2}, {"p_refund_amount", 13400}, {"p_note", "broken"}};
        runTask(BackendClient::shared()->rpc(QStringLiteral("process_return_v1"), args));
        syncParties();  // the sync that follows the return; the page reads again by itself

        // A read that began before the return may still land first; the one after the sync follows.
        QTRY_VERIFY_WITH_TIMEOUT(page->data().returnedQtyFor(page->data().sales.first()) == 2.0
                                     && F::asDouble(page->customer().value(QStringLiteral("debt"))) == 3400.0,
                                 10000);
        const Row sale = page->data().sales.first();
        QCOMPARE(page->data().refundFor(sale), 13400.0);
        QCOMPARE(page->data().remainingFor(sale), 3400);
        QCOMPARE(page->data().paidFor(sale), 10000.0);
        QCOMPARE(F::asDouble(page->customer().value(QStringLiteral("debt"))), 3400.0);
        auto* model = qobject_cast<LazyCardListModel*>(page->historyList()->model());
        QVERIFY(model);
        const QStringList lines = model->cardAt(0).lines;
        QVERIFY2(lines.contains(QStringLiteral("Returned: 2 • Refund: 13,400 MMK")), qPrintable(lines.join(u'|')));
        QVERIFY2(lines.join(u'|').contains(QStringLiteral("Remaining: 3,400 MMK")), qPrintable(lines.join(u'|')));
        savePageShots(page.get(), QStringLiteral("profile_sale_with_return"));

        // The payment against the sale offers, and takes, no more than what remains.
        (void)page->payCreditItem(sale);
        CreditEntryDialog* dialog = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (dialog = CreditEntryDialog::openIn(page.get())) != nullptr; }, 5000));
        QCOMPARE(dialog->amountEdit()->text(), QStringLiteral("3,400"));
        QCOMPARE(dialog->setup().bound.value_or(-1), 3400.0);
        dialog->cancelButton()->click();

        // The statement's line agrees.
        QTemporaryDir saved;
        auto* share = new FolderShareService(saved.path());
        ShareService::setShared(std::unique_ptr<ShareService>(share));
        QSignalSpy exported(page.get(), &CustomerProfilePage::exportFinished);
        QTRY_VERIFY(page->pdfButton()->isEnabled());
        QTest::mouseClick(page->pdfButton(), Qt::LeftButton);
        QVERIFY(exported.count() > 0 || exported.wait(30000));
        QCOMPARE(share->saved.size(), 1);
        PdfPages pdf(PdfPages::readFile(share->saved.last()));
        const QString flat = pdf.flatText(0);
        for (const char* expected : {"(2returned)", "(refund13,400MMK)", "10,000MMK", "3,400MMK", "Credit"})
            QVERIFY2(flat.contains(QString::fromLatin1(expected)), expected);
        pdf.savePngs(QStringLiteral("customer_statement_with_return"));
    }
};

TOLVANE_TEST_MAIN(TstLiveBalances)
#include "tst_live_balances.moc"
