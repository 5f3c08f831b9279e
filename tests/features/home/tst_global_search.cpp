// Global search against a stand-in that cuts answers at 500 rows and hands out ties at random:
// 1,200 items, 1,100 customers and 1,300 receipts read whole; the 20-row sections with their
// "n more"; soft-deleted rows never shown; no items (and no item read) without the Stock tab;
// the debounce; opening an item closes the page first; a receipt numbered "A/B:1" reprinted
// through a file in the app's own folder while every receipt row ignores taps; offline, the
// local copy. The page is driven and photographed in its start, result and no-match states.

#include "data/db.h"
#include "data/local_query.h"
#include "data/paged_reader.h"
#include "data/safe_file_name.h"
#include "documents/myanmar_pdf_text.h"
#include "features/home/global_search_page.h"
#include "ground/iso_time.h"
#include "ground/row_value.h"
#include "shop/search/global_search_index.h"
#include "support/offline_writes_bed.h"
#include "support/output_doubles.h"
#include "support/page_driving.h"
#include "support/page_shots.h"
#include "support/test_support.h"
#include "widgets/card_list_model.h"
#include "widgets/card_list_view.h"
#include "widgets/empty_state.h"
#include "widgets/modal_overlay.h"
#include "widgets/page_push.h"
#include "widgets/page_stack.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>

using Kind = GlobalSearchIndex::Kind;

namespace {

constexpr int kCap = 500;

}  // namespace

class TstGlobalSearch : public QObject {
    Q_OBJECT
    OfflineWritesBed bed{OfflineWritesBed::cappedWithRandomTies(kCap)};
    QTemporaryDir m_dir;
    QStringList m_opened;
    QList<Row> m_customersOpened;

    GlobalSearchPage::Options allKinds()
    {
        GlobalSearchPage::Options o;
        o.onOpenItem = [this](const QString& id) { m_opened << id; };
        o.canSeeCustomers = true;
        o.canSeeReceipts = true;
        o.onOpenCustomer = [this](const Row& c) { m_customersOpened << c; };
        return o;
    }

    std::unique_ptr<GlobalSearchPage> openPage(GlobalSearchPage::Options options, QSize size = QSize(420, 860))
    {
        auto page = std::make_unique<GlobalSearchPage>(std::move(options));
        QSignalSpy loaded(page.get(), &GlobalSearchPage::loadFinished);
        page = PageDriving::shown(std::move(page), size);
        if (loaded.isEmpty() && !loaded.wait(60000))
            qWarning("global search load did not finish");
        return page;
    }

    // Types the query and waits for it to settle.
    static void search(GlobalSearchPage* page, const QString& text)
    {
        page->searchField()->setText(text);
        QTRY_COMPARE(page->query(), text.trimmed().toLower());
        QTest::qWait(50);
    }

    ModalOverlay* overlay(QWidget* host)
    {
        for (int i = 0; i < 250; ++i) {
            for (ModalOverlay* o : host->window()->findChildren<ModalOverlay*>())
                if (!o->isClosing())
                    return o;
            QTest::qWait(20);
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(bed.start());
        PagedReader::setPageSize(kCap);
        Db::setLocalRunner(localQueryRunner());
        ShareService::setShared(std::make_unique<FolderShareService>(m_dir.path()));
        PrintService::setShared(std::make_unique<PdfFilePrintService>(m_dir.path()));
        bed.freshShop();
        OfflineWritesBed::goOnline();

        // 1,200 items: 25 hold "zeta" (in the name, brand, note or sub-category), 20 hold
        // "delta", and 5 deleted ones hold "zeta" too (flag true or the text "true").
        QJsonArray items;
        for (int i = 0; i < 1200; ++i) {
            QJsonObject o{{"name_mm", QStringLiteral("Item %1").arg(i, 4, 10, QLatin1Char('0'))}, {"category", "General"},
                          {"barcode", QStringLiteral("890%1").arg(i, 5, 10, QLatin1Char('0'))}};
            if (i % 48 == 0)  // 25 items
                o.insert(i % 96 == 0 ? QStringLiteral("brand") : QStringLiteral("note"), QStringLiteral("ZETA line"));
            if (i % 60 == 1)  // 20 items
                o.insert(QStringLiteral("sub_category"), QStringLiteral("Delta"));
            items.append(o);
        }
        for (int i = 0; i < 5; ++i)
            items.append(QJsonObject{{"name_mm", QStringLiteral("Zeta gone %1").arg(i)}, {"is_deleted", i % 2 ? QJsonValue("true") : QJsonValue(true)}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("items"), items);

        // 1,100 customers: 21 named "Omega ..." and 2 deleted Omegas.
        QJsonArray customers;
        for (int i = 0; i < 1100; ++i)
            customers.append(QJsonObject{{"name", i % 53 == 0 ? QStringLiteral("Omega %1").arg(i) : QStringLiteral("Customer %1").arg(i)},
                                         {"phone", QStringLiteral("09-7%1").arg(i, 6, 10, QLatin1Char('0'))},
                                         {"debt", i % 2 ? 1500 : 0}});
        customers.append(QJsonObject{{"name", "Omega deleted"}, {"is_deleted", true}});
        customers.append(QJsonObject{{"name", "Omega deleted too"}, {"is_deleted", "TRUE"}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("customers"), customers);

        // 1,300 receipts; one numbered "A/B:1" with a line to print.
        QJsonArray receipts;
        const QDateTime base = QDate::currentDate().addDays(-20).startOfDay().addSecs(9 * 3600);
        for (int i = 0; i < 1300; ++i)
            receipts.append(QJsonObject{{"receipt_no", QStringLiteral("R-%1").arg(i, 5, 10, QLatin1Char('0'))},
                                        {"customer_name", i % 100 == 0 ? QJsonValue("Omega buyer") : QJsonValue()},
                                        {"payment_type", "CASH"}, {"total", 1000 + i},
                                        {"created_at", IsoTime::format(base.addSecs((i / 10) * 600))}, {"lines", QJsonArray()}});
        receipts.append(QJsonObject{{"receipt_no", "A/B:1"}, {"payment_type", "CASH"}, {"subtotal", 2500}, {"total", 2500},
                                    {"created_at", IsoTime::format(base)},
                                    {"lines", QJsonArray{QJsonObject{{"name", "Tea"}, {"qty", 5}, {"sale_price", 500}, {"line_total", 2500}}}}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("sales_receipts"), receipts);
    }

    void cleanup()
    {
        bed.backend().clearFaults();
        OfflineWritesBed::goOnline();
        PageDriving::setLanguage(QStringLiteral("en"));
        m_opened.clear();
        m_customersOpened.clear();
    }

    void indexMatches_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("customers");
        QTest::addColumn<int>("receipts");
        QTest::newRow("empty matches nothing") << "" << 0 << 0 << 0;
        QTest::newRow("any case, anywhere in a field") << "ea" << 1 << 0 << 0;
        QTest::newRow("part of a phone, separators as stored") << "09-77" << 0 << 1 << 0;
        QTest::newRow("phone without its separator") << "0977" << 0 << 0 << 0;
        QTest::newRow("receipt by customer name") << "daw" << 0 << 1 << 1;
        QTest::newRow("not by amount") << "2500" << 0 << 0 << 0;
        QTest::newRow("barcode and note of items") << "885" << 1 << 0 << 0;
        QTest::newRow("no match across two fields") << "tea885" << 0 << 0 << 0;
    }
    void indexMatches()
    {
        QFETCH(QString, query);
        QFETCH(int, items);
        QFETCH(int, customers);
        QFETCH(int, receipts);
        GlobalSearchIndex index;
        index.setItems({Row{{"id", "b"}, {"name_mm", "Green TEA"}, {"barcode", "885"}},
                        Row{{"id", "a"}, {"name_mm", "Gone tea"}, {"is_deleted", "true"}}});
        index.setCustomers({Row{{"id", 2}, {"name", "Daw Mya"}, {"phone", "09-775 123"}}, Row{{"id", 1}, {"name", "U Ba"}}});
        index.setReceipts({Row{{"receipt_no", "R-1"}, {"customer_name", "Daw Mya"}, {"total", 2500}}});
        QCOMPARE(index.rows(Kind::items).size(), 1);
        QCOMPARE(index.rows(Kind::customers).first().value(QStringLiteral("id")).toInt(), 1);  // id order
        const QString key = GlobalSearchIndex::queryOf(query);
        QCOMPARE(int(index.match(Kind::items, key).found), items);
        QCOMPARE(int(index.match(Kind::customers, key).found), customers);
        QCOMPARE(int(index.match(Kind::receipts, key).found), receipts);
    }

    // A name typed with a Zawgyi keyboard finds the stored Unicode name.
    void zawgyiTypedQuery()
    {
        GlobalSearchIndex index;
        index.setCustomers({Row{{"id", 1}, {"name", QStringLiteral("\u1000\u1031\u102C\u1004\u103A")}}, Row{{"id", 2}, {"name", "U Ba"}}});
        QCOMPARE(int(index.match(Kind::customers, GlobalSearchIndex::queryOf(QStringLiteral(" \u1031\u1000\u102C"))).found), 1);
        QCOMPARE(int(index.match(Kind::customers, GlobalSearchIndex::queryOf(QStringLiteral("u ba"))).found), 1);
    }

    // Rows not deleted, in id order: numbers by value, texts by text, equal ids as read.
    void liveRowsInIdOrder_data()
    {
        QTest::addColumn<QList<QJsonValue>>("ids");
        QTest::addColumn<QStringList>("expected");  // the "n" of each row kept, in order
        QTest::newRow("read in id order") << QList<QJsonValue>{"a", "b", "c", "d"} << QStringList{"0", "1", "2", "3"};
        QTest::newRow("reversed") << QList<QJsonValue>{"d", "c", "b", "a"} << QStringList{"3", "2", "1", "0"};
        QTest::newRow("numbers by value") << QList<QJsonValue>{10, 2, 1, 33} << QStringList{"2", "1", "0", "3"};
        QTest::newRow("equal ids keep their order") << QList<QJsonValue>{"b", "a", "b", "a", "c"}
                                                    << QStringList{"1", "3", "0", "2", "4"};
        QTest::newRow("sorted but the last") << QList<QJsonValue>{"b", "c", "d", "a"} << QStringList{"3", "0", "1", "2"};
        QTest::newRow("one row") << QList<QJsonValue>{"x"} << QStringList{"0"};
        QTest::newRow("none") << QList<QJsonValue>{} << QStringList{};
    }
    void liveRowsInIdOrder()
    {
        QFETCH(QList<QJsonValue>, ids);
        QFETCH(QStringList, expected);
        // A deleted row goes before each row; it never shows, wherever its id sorts.
        Rows rows;
        for (qsizetype n = 0; n < ids.size(); ++n) {
            rows << Row{{"id", ids[n]}, {"n", QString::number(n)}, {"is_deleted", false}};
            rows << Row{{"id", QStringLiteral("0")}, {"n", QStringLiteral("gone")}, {"is_deleted", n % 2 ? QJsonValue("true") : QJsonValue(true)}};
        }
        QStringList kept;
        for (const Row& row : GlobalSearchIndex::liveById(rows))
            kept << row.value(QStringLiteral("n")).toString();
        QCOMPARE(kept, expected);
    }

    void sectionsShowTwentyAndSayTheRest()
    {
        auto page = openPage(allKinds());
        QCOMPARE(page->index().rows(Kind::items).size(), 1200);
        QCOMPARE(page->index().rows(Kind::customers).size(), 1100);
        QCOMPARE(page->index().rows(Kind::receipts).size(), 1301);
        QVERIFY(page->searchField()->hasFocus());
        QCOMPARE(page->bodyStack()->currentWidget(), page->startState());
        savePageShots(page.get(), QStringLiteral("global_search_start"));

        search(page.get(), QStringLiteral("  ZETA "));
        QCOMPARE(int(page->section(Kind::items).found), 25);
        QCOMPARE(page->model(Kind::items)->rowCount(), 20);
        QCOMPARE(page->sectionMore(Kind::items)->text(), QStringLiteral("5 more"));
        QVERIFY(!page->sectionBox(Kind::customers)->isVisibleTo(page.get()));
        for (const CardRow& r : page->model(Kind::items)->rows())
            QVERIFY(!r.title.startsWith(QLatin1String("Zeta gone")));

        search(page.get(), QStringLiteral("omega"));
        QCOMPARE(int(page->section(Kind::customers).found), 21);
        QCOMPARE(page->model(Kind::customers)->rowCount(), 20);
        QCOMPARE(page->sectionMore(Kind::customers)->text(), QStringLiteral("1 more"));
        QCOMPARE(page->model(Kind::receipts)->rowCount(), 13);
        QCOMPARE(page->sectionMore(Kind::receipts)->text(), QString());
        for (const CardRow& r : page->model(Kind::customers)->rows())
            QVERIFY(!r.title.contains(QLatin1String("deleted")));
        savePageShots(page.get(), QStringLiteral("global_search_results"));

        search(page.get(), QStringLiteral("delta"));
        QCOMPARE(page->model(Kind::items)->rowCount(), 20);
        QCOMPARE(page->sectionMore(Kind::items)->text(), QString());

        search(page.get(), QStringLiteral("no such thing"));
        QCOMPARE(page->bodyStack()->currentWidget(), page->noMatchState());
        savePageShots(page.get(), QStringLiteral("global_search_no_match"));

        search(page.get(), QStringLiteral("   "));
        QCOMPARE(page->bodyStack()->currentWidget(), page->startState());
    }

    // Typing and clearing within the debounce changes nothing until the last timer fires.
    void debounceSettlesOnTheLastText()
    {
        auto page = openPage(allKinds());
        search(page.get(), QStringLiteral("omega"));
        page->searchField()->setText(QStringLiteral("zeta"));
        QTest::qWait(80);
        page->searchField()->clear();
        QTest::qWait(80);
        QCOMPARE(page->query(), QStringLiteral("omega"));
        QTRY_COMPARE(page->query(), QString());
        QCOMPARE(page->bodyStack()->currentWidget(), page->startState());
    }

    void noItemsWithoutTheStockTab()
    {
        GlobalSearchPage::Options o = allKinds();
        o.onOpenItem = {};
        bed.backend().clearRequests();
        auto page = openPage(std::move(o));
        for (const DevBackend::RecordedRequest& r : bed.backend().requests())
            QVERIFY2(!r.path.contains(QLatin1String("/items")), qPrintable(r.path));
        search(page.get(), QStringLiteral("zeta"));
        QCOMPARE(page->index().rows(Kind::items).size(), 0);
        QVERIFY(!page->sectionBox(Kind::items)->isVisibleTo(page.get()));
        QCOMPARE(page->bodyStack()->currentWidget(), page->noMatchState());
    }

    // The page closes before the shell opens the item; a customer opens over the page.
    void openingRows()
    {
        PageStack stack;
        stack.resize(420, 860);
        auto* root = new QWidget;
        stack.push(root);
        stack.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stack));
        int depthWhenOpened = -1;
        GlobalSearchPage::Options o = allKinds();
        o.onOpenItem = [&](const QString& id) {
            depthWhenOpened = stack.depth();
            m_opened << id;
        };
        auto* page = new GlobalSearchPage(std::move(o));
        QSignalSpy loaded(page, &GlobalSearchPage::loadFinished);
        PagePush::push(root, page);
        QVERIFY(loaded.wait(60000));
        QPointer<GlobalSearchPage> guard(page);
        search(page, QStringLiteral("omega"));
        const QModelIndex customer = page->list(Kind::customers)->model()->index(0, 0);
        emit page->list(Kind::customers)->cardClicked(customer);
        QCOMPARE(m_customersOpened.size(), 1);
        QVERIFY(m_customersOpened.first().value(QStringLiteral("name")).toString().startsWith(QLatin1String("Omega")));
        QVERIFY(m_customersOpened.first().contains(QStringLiteral("phone")));
        search(page, QStringLiteral("zeta"));
        const QString firstId = page->model(Kind::items)->rowAt(0).key.toString();
        emit page->list(Kind::items)->cardClicked(page->list(Kind::items)->model()->index(0, 0));
        QCOMPARE(m_opened, QStringList{firstId});
        QCOMPARE(depthWhenOpened, 1);
        QTRY_VERIFY(!guard);
    }

    void escCloses()
    {
        auto page = openPage(allKinds());
        QSignalSpy back(page.get(), &GlobalSearchPage::backRequested);
        QVERIFY(page->searchField()->hasFocus());
        QTest::keyClick(page->searchField(), Qt::Key_Escape);
        QCOMPARE(back.size(), 1);
    }

    // "A/B:1" goes out as a PDF named from its number with the separators dropped, in the own
    // folder; while it is being prepared every receipt row ignores taps.
    void receiptReprintsThroughASafeFile()
    {
        auto page = openPage(allKinds(), QSize(1366, 768));
        search(page.get(), QStringLiteral("a/b:1"));
        QCOMPARE(page->model(Kind::receipts)->rowCount(), 1);
        CardListView* receipts = page->list(Kind::receipts);
        emit receipts->cardClicked(receipts->model()->index(0, 0));
        ModalOverlay* sheet = overlay(page.get());
        QVERIFY(sheet);
        QVERIFY(page->preparingReceipt().has_value());
        QVERIFY(page->model(Kind::receipts)->rowAt(0).busy);
        savePageShots(page.get(), QStringLiteral("global_search_receipt_preparing"));
        // A second tap on a receipt row while one is prepared does nothing.
        search(page.get(), QStringLiteral("r-0000"));
        QVERIFY(page->model(Kind::receipts)->rowCount() > 1);
        const std::optional<QString> preparing = page->preparingReceipt();
        emit receipts->cardClicked(receipts->model()->index(1, 0));
        QTest::qWait(100);
        QCOMPARE(page->preparingReceipt(), preparing);
        QSignalSpy finished(page.get(), &GlobalSearchPage::shareFinished);
        auto* pdf = sheet->findChild<QPushButton*>(QStringLiteral("receiptShare.pdf"));
        QVERIFY(pdf);
        pdf->click();
        ModalOverlay* shareSheet = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((shareSheet = overlay(page.get())) && shareSheet != sheet, 20000);
        const QString expected = SafeFileName::tempPath(QStringLiteral("receipt_AB1"), QStringLiteral("pdf"));
        QVERIFY2(QFileInfo::exists(expected), qPrintable(expected));
        QVERIFY(SafeFileName::isOwnTempFile(expected));
        QVERIFY(!QFileInfo::exists(QDir(SafeFileName::tempDir()).filePath(QStringLiteral("receipt_A"))));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        shareSheet->close();
        QVERIFY(!page->preparingReceipt());
        QVERIFY(!page->model(Kind::receipts)->rowAt(0).busy);
    }

    void failedReadSaysSo()
    {
        bed.backend().injectFault(QStringLiteral("/rest/v1/customers"),
                                  DevBackend::Fault{.count = 1, .status = 500, .code = QStringLiteral("XX000"), .message = QStringLiteral("boom")});
        auto page = openPage(allKinds());
        QVERIFY(!page->isLoading());
        QTRY_VERIFY(PageDriving::barText(page.get()).startsWith(QStringLiteral("Load error: ")));
        search(page.get(), QStringLiteral("zeta"));
        QCOMPARE(page->bodyStack()->currentWidget(), page->noMatchState());
    }

    // Offline the rows come from the local copy.
    void offlineReadsTheLocalCopy()
    {
        OfflineWritesBed::goOnline();
        bed.sync({QStringLiteral("items"), QStringLiteral("customers"), QStringLiteral("sales_receipts")});
        OfflineWritesBed::goOffline();
        bed.backend().clearRequests();
        auto page = openPage(allKinds());
        QCOMPARE(bed.backend().requests().size(), 0);
        QCOMPARE(page->index().rows(Kind::items).size(), 1200);
        QCOMPARE(page->index().rows(Kind::customers).size(), 1100);
        search(page.get(), QStringLiteral("omega"));
        QCOMPARE(page->sectionMore(Kind::customers)->text(), QStringLiteral("1 more"));
    }
};

QTEST_MAIN(TstGlobalSearch)
#include "tst_global_search.moc"
