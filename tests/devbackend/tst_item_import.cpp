// Importing items from a CSV file on the Stock tab against the stand-in backend: a file mixing
// good lines, every skip reason, Myanmar digits, grouping commas and a Zawgyi name (the preview's
// texts, then the items, their opening stock and the categories on the server); a line past the
// backend's quantity range skipped in the preview, with no negative stock anywhere; the same
// kind of file offline, then synced; numbers the backend refuses skipped offline, so that every
// item added reaches the server; the template imported as it is; no import after a failed
// item load; and a file of many new categories that has the category lists read once, not once
// per category. Screenshots of the preview and of the progress line on the page.

#include "support/test_support.h"

#include "core/services/shop_profile_service.h"
#include "data/db.h"
#include "data/local_db.h"
#include "data/local_query.h"
#include "data/outbox.h"
#include "data/paged_reader.h"
#include "features/stock/item_import_flow.h"
#include "features/stock/stock_page.h"
#include "shop/catalogue/category_service.h"
#include "shop/catalogue/item_csv_import.h"
#include "support/offline_writes_bed.h"
#include "support/local_rows.h"
#include "support/output_doubles.h"
#include "support/page_driving.h"
#include "support/page_shots.h"
#include "support/stand_in_session.h"
#include "widgets/modal_overlay.h"

#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QToolButton>
#include <QUrlQuery>

namespace {

// The open panel with the object name, not one on its way out.
QWidget* itemImportOpenPanel(QWidget* page, const QString& name, int timeoutMs = 5000)
{
    QWidget* found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (QWidget* w : page->window()->findChildren<QWidget*>(name)) {
                auto* overlay = qobject_cast<ModalOverlay*>(w->parentWidget());
                if (overlay && !overlay->isClosing() && overlay->progress() >= 1.0)
                    found = w;
            }
            return found != nullptr;
        },
        timeoutMs);
    return found;
}

QStringList itemImportLabels(QWidget* panel, const QString& name)
{
    QStringList out;
    for (QLabel* l : panel->findChildren<QLabel*>(name))
        out << l->text();
    return out;
}

// The line on the page that shows how far the writes are.
QWidget* itemImportStrip(QWidget* page)
{
    return page->findChild<QWidget*>(QStringLiteral("importProgress"));
}

void itemImportOverlaysGone(QWidget* page)
{
    (void)QTest::qWaitFor([&] { return page->window()->findChildren<ModalOverlay*>().isEmpty(); }, 5000);
}

QAction* itemImportEntry(StockPage* page, const QString& name)
{
    for (QAction* a : page->importButton()->menu()->actions())
        if (a->objectName() == name)
            return a;
    return nullptr;
}

}  // namespace

class TstItemImport : public QObject {
    Q_OBJECT
    OfflineWritesBed bed;
    QTemporaryDir m_dir;
    FolderShareService* m_share = nullptr;
    QByteArray m_file;
    int m_picks = 0;

    static StaffAccess admin()
    {
        StaffAccess a;
        a.role = QStringLiteral("admin");
        return a;
    }

    std::unique_ptr<StockPage> stockPage()
    {
        auto p = std::make_unique<StockPage>(admin(), StockPage::Services{});
        QSignalSpy loaded(p.get(), &StockPage::itemsLoaded);
        auto shown = PageDriving::shown(std::move(p));
        if (loaded.isEmpty())
            loaded.wait(10000);
        return shown;
    }

    QJsonObject serverItem(const QString& name)
    {
        for (const QJsonValue v : bed.serverRows(QStringLiteral("items")))
            if (v.toObject().value(QStringLiteral("name_mm")).toString() == name)
                return v.toObject();
        return {};
    }

    double serverStock(const QString& itemId)
    {
        double qty = 0;
        for (const QJsonValue v : bed.serverRows(QStringLiteral("stock_movements"))) {
            const QJsonObject m = v.toObject();
            if (m.value(QStringLiteral("item_id")).toString() == itemId)
                qty += (m.value(QStringLiteral("direction")).toString() == u"IN" ? 1 : -1) * m.value(QStringLiteral("qty")).toDouble();
        }
        return qty;
    }

    QStringList serverCategories()
    {
        QStringList names;
        for (const QJsonValue v : bed.serverRows(QStringLiteral("categories")))
            names << v.toObject().value(QStringLiteral("name")).toString();
        names.sort();
        return names;
    }

    // Starts the import from the header menu; the preview opens.
    QWidget* startImport(StockPage* page)
    {
        QAction* entry = itemImportEntry(page, QStringLiteral("importCsv"));
        if (!entry)
            return nullptr;
        entry->trigger();
        return itemImportOpenPanel(page, QStringLiteral("importPreview"));
    }

    void addAndWait(StockPage* page, QWidget* preview)
    {
        QSignalSpy done(page, &StockPage::actionFinished);
        auto* add = preview->findChild<QPushButton*>(QStringLiteral("previewAdd"));
        QVERIFY(add);
        add->click();
        QVERIFY(QTest::qWaitFor([&] { return !done.isEmpty(); }, 60000));
        itemImportOverlaysGone(page);
    }

private slots:
    void initTestCase()
    {
        setPageShotsTheme(false);
        QVERIFY(bed.start());
        Db::setLocalRunner(localQueryRunner());
        auto share = std::make_unique<FolderShareService>(m_dir.path());
        m_share = share.get();
        ShareService::setShared(std::move(share));
        ItemImportFlow::setFilePicker([this](QWidget*) -> std::optional<QByteArray> {
            ++m_picks;
            return m_file;
        });
    }

    void init()
    {
        bed.freshShop();
        OfflineWritesBed::goOnline();
        ShopProfile profile;
        profile.shopId = bed.shopId();
        profile.defaultAlertQty = 7;
        ShopProfileService::notifier().set(profile);
        m_picks = 0;
    }

    void cleanup()
    {
        bed.backend().clearFaults();
        PageDriving::setLanguage(QStringLiteral("en"));
    }

    void onlineMixedFile()
    {
        bed.backend().insertRows(bed.shopId(), QStringLiteral("items"),
                                 QJsonArray{QJsonObject{{"id", bed.itemId(1)}, {"name_mm", "Coffee"}, {"brand", "Nescafe"},
                                                        {"barcode", "222"}, {"category", "Drinks"}}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("categories"),
                                 QJsonArray{QJsonObject{{"name", "Drinks"}, {"is_active", true}}});
        const QString zawgyi = QStringLiteral("ျမန္မာ");  // Unicode "မြန်မာ"
        m_file = QStringLiteral(
                     "Item Name;Category;Sale Price;Brand;Barcode;Opening Qty;Alert Qty;Cost\n"
                     "Green tea;Drinks;\"1,500\";;111;၄၈;;900\n"          // 2 grouping commas, Myanmar digits, no alert
                     "%1;Snacks;၂၀၀;;;12;3;\n"                           // 3 a Zawgyi name
                     ";Drinks;100;;;;;\n"                                // 4 no name
                     "Milk;;100;;;;;\n"                                  // 5 no category
                     "Bread;Bakery;abc;;;;;\n"                           // 6 no sale price
                     "COFFEE;drinks;900;nescafe;;;;\n"                   // 7 already exists
                     "Sugar;Food;100;;222;;;\n"                          // 8 barcode already used
                     "Huge;drinks;50;;;2147483648;;\n"                   // 9 past the backend's range
                     "Water;drinks;300;;;0;2;\n")                        // 10 no opening stock
                     .arg(zawgyi)
                     .toUtf8();
        auto page = stockPage();
        QVERIFY(page->itemsLoadSucceeded());
        QWidget* preview = startImport(page.get());
        QVERIFY(preview);
        QCOMPARE(m_picks, 1);
        QCOMPARE(itemImportLabels(preview, QStringLiteral("importHeadline")), QStringList{"3 items will be added."});
        QCOMPARE(itemImportLabels(preview, QStringLiteral("importSkipCaption")), QStringList{"6 lines skipped:"});
        QCOMPARE(itemImportLabels(preview, QStringLiteral("importSkipLine")),
                 (QStringList{"Line 4 (-): no name", "Line 5 (Milk): no category", "Line 6 (Bread): no sale price",
                              "Line 7 (COFFEE): item already exists", "Line 8 (Sugar): barcode already used",
                              "Line 9 (Huge): Opening Qty 2147483648 is out of range"}));
        QCOMPARE(preview->findChild<QPushButton*>(QStringLiteral("previewAdd"))->text(), QStringLiteral("Add 3"));
        saveScreenshot(page->window(), QStringLiteral("item_import_preview_en"));

        // The progress dialog while the backend is slow to make the new category.
        DevBackend::Fault slow;
        slow.delayMs = 400;
        slow.count = 4;
        bed.backend().injectFault(QStringLiteral("/rest/v1/rpc/upsert_category_v1"), slow);
        QSignalSpy done(page.get(), &StockPage::actionFinished);
        preview->findChild<QPushButton*>(QStringLiteral("previewAdd"))->click();
        // The writes' progress stands on the page, over nothing.
        QWidget* progress = itemImportStrip(page.get());
        QVERIFY(progress);
        QTRY_VERIFY_WITH_TIMEOUT(progress->isVisible(), 10000);
        QVERIFY(!PageDriving::openOverlay(page.get()));
        const QString adding = itemImportLabels(progress, QStringLiteral("importProgressText")).value(0);
        QVERIFY2(adding.startsWith(QStringLiteral("Adding ")) && adding.endsWith(QStringLiteral(" of 3…")), qPrintable(adding));
        saveScreenshot(page->window(), QStringLiteral("item_import_progress_en"));
        QVERIFY(QTest::qWaitFor([&] { return !done.isEmpty(); }, 60000));
        itemImportOverlaysGone(page.get());
        QCOMPARE(PageDriving::barText(page.get()), QStringLiteral("3 items added."));
        // Online too the items went into the queue, none of them waiting for the server: the
        // sync that follows sends them.
        QVERIFY(bed.callsOf(QStringLiteral("create_item_v2")).isEmpty());
        QCOMPARE(Outbox::pendingCount().value(), 3);
        bed.sync({QStringLiteral("items"), QStringLiteral("stock_movements"), QStringLiteral("categories")});

        const QJsonObject tea = serverItem(QStringLiteral("Green tea"));
        QCOMPARE(tea.value(QStringLiteral("sale_price")).toDouble(), 1500.0);
        QCOMPARE(tea.value(QStringLiteral("purchase_price")).toDouble(), 900.0);
        QCOMPARE(tea.value(QStringLiteral("alert_qty")).toInt(), 7);  // the shop's default
        QCOMPARE(tea.value(QStringLiteral("barcode")).toString(), QStringLiteral("111"));
        QCOMPARE(serverStock(tea.value(QStringLiteral("id")).toString()), 48.0);
        const QJsonObject snack = serverItem(QStringLiteral("မြန်မာ"));
        QVERIFY(!snack.isEmpty());
        QCOMPARE(snack.value(QStringLiteral("sale_price")).toDouble(), 200.0);
        QCOMPARE(serverStock(snack.value(QStringLiteral("id")).toString()), 12.0);
        const QJsonObject water = serverItem(QStringLiteral("Water"));
        QCOMPARE(serverStock(water.value(QStringLiteral("id")).toString()), 0.0);
        // Skipped past the range: never sent, no item, and no stock anywhere went negative.
        QVERIFY(serverItem(QStringLiteral("Huge")).isEmpty());
        QCOMPARE(bed.callsOf(QStringLiteral("create_item_v2")).size(), 3);
        for (const QJsonValue v : bed.serverRows(QStringLiteral("stock_movements")))
            QVERIFY(v.toObject().value(QStringLiteral("qty")).toDouble() >= 0);
        QCOMPARE(bed.callsOf(QStringLiteral("create_item_v2")).last().value(QStringLiteral("p_opening_qty")).toInteger(), 0);
        // "drinks" resolves to the saved "Drinks"; each new category once.
        QCOMPARE(serverCategories(), (QStringList{"Drinks", "Snacks"}));
        // The page reloaded with the new items.
        QTRY_COMPARE(page->items().size(), 4);
    }

    void offlineThenSynced()
    {
        bed.backend().insertRows(bed.shopId(), QStringLiteral("items"),
                                 QJsonArray{QJsonObject{{"id", bed.itemId(1)}, {"name_mm", "Coffee"}, {"category", "Drinks"}}});
        bed.sync({QStringLiteral("items"), QStringLiteral("stock_movements"), QStringLiteral("categories")});
        OfflineWritesBed::goOffline();
        m_file = QByteArrayLiteral("name,category,sale_price,opening_qty\nCoffee,Drinks,500,1\nTea,Drinks,700,5\nSoap,Home,300,\n");
        auto page = stockPage();
        QVERIFY(page->itemsLoadSucceeded());
        QWidget* preview = startImport(page.get());
        QVERIFY(preview);
        QCOMPARE(itemImportLabels(preview, QStringLiteral("importSkipLine")), QStringList{"Line 2 (Coffee): item already exists"});
        addAndWait(page.get(), preview);
        QCOMPARE(PageDriving::barText(page.get()), QStringLiteral("2 items added."));
        QVERIFY(serverItem(QStringLiteral("Tea")).isEmpty());  // queued
        OfflineWritesBed::goOnline();
        bed.sync({QStringLiteral("items"), QStringLiteral("stock_movements"), QStringLiteral("categories")});
        const QJsonObject tea = serverItem(QStringLiteral("Tea"));
        QVERIFY(!tea.isEmpty());
        QCOMPARE(serverStock(tea.value(QStringLiteral("id")).toString()), 5.0);
        QVERIFY(!serverItem(QStringLiteral("Soap")).isEmpty());
        QCOMPARE(serverCategories(), (QStringList{"Drinks", "Home"}));
    }

    // Numbers the backend refuses are skipped in the preview with their reasons, offline as
    // online: the items that are added all reach the server, and no write fails for good.
    void offlineNumbersTheBackendRefuses()
    {
        OfflineWritesBed::goOffline();
        m_file = QByteArrayLiteral("name,category,sale_price,opening_qty,alert_qty,purchase_price\n"
                                   "QA,C,700,2147483648,-5,-100\n"
                                   "QB,C,1e308,1,1,1\n"
                                   "QC,C,700,1,1,1e20\n"
                                   "QD,C,9007199254740993,1,1,1\n"
                                   "QE,C,700,1,1,1\n");
        auto page = stockPage();
        QVERIFY(page->itemsLoadSucceeded());
        QWidget* preview = startImport(page.get());
        QVERIFY(preview);
        QCOMPARE(itemImportLabels(preview, QStringLiteral("importHeadline")), QStringList{"1 items will be added."});
        QCOMPARE(itemImportLabels(preview, QStringLiteral("importSkipCaption")), QStringList{"4 lines skipped:"});
        QCOMPARE(itemImportLabels(preview, QStringLiteral("importSkipLine")),
                 (QStringList{"Line 2 (QA): opening_qty 2147483648 is out of range",
                              "Line 3 (QB): sale_price 1e308 is out of range",
                              "Line 4 (QC): purchase_price 1e20 is out of range",
                              "Line 5 (QD): sale_price 9007199254740993 is out of range"}));
        saveScreenshot(page->window(), QStringLiteral("item_import_preview_out_of_range_en"));
        addAndWait(page.get(), preview);
        QCOMPARE(PageDriving::barText(page.get()), QStringLiteral("1 items added."));
        OfflineWritesBed::goOnline();
        bed.sync({QStringLiteral("items"), QStringLiteral("stock_movements"), QStringLiteral("categories")});
        QStringList names;
        for (const QJsonValue v : bed.serverRows(QStringLiteral("items")))
            names << v.toObject().value(QStringLiteral("name_mm")).toString();
        QCOMPARE(names, QStringList{QStringLiteral("QE")});
        QCOMPARE(Outbox::failedCount().value(), 0);
        QCOMPARE(Outbox::pendingCount().value(), 0);
    }

    // The template leaves through the share service and imports as it is.
    void templateImportsAsItIs()
    {
        auto page = stockPage();
        QSignalSpy done(page.get(), &StockPage::actionFinished);
        itemImportEntry(page.get(), QStringLiteral("csvTemplate"))->trigger();
        QVERIFY(QTest::qWaitFor([&] { return !done.isEmpty(); }, 5000));
        QFile saved(m_dir.filePath(QStringLiteral("items_template.csv")));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        m_file = saved.readAll();
        QVERIFY(m_file.startsWith("\xEF\xBB\xBF"));
        QWidget* preview = startImport(page.get());
        QVERIFY(preview);
        QCOMPARE(itemImportLabels(preview, QStringLiteral("importHeadline")), QStringList{"1 items will be added."});
        addAndWait(page.get(), preview);
        bed.sync({QStringLiteral("items"), QStringLiteral("stock_movements"), QStringLiteral("categories")});
        const QJsonObject cola = serverItem(QStringLiteral("Coca-Cola 330ml"));
        QCOMPARE(cola.value(QStringLiteral("barcode")).toString(), QStringLiteral("8851959132012"));
        QCOMPARE(cola.value(QStringLiteral("brand")).toString(), QStringLiteral("Coca-Cola"));
        QCOMPARE(cola.value(QStringLiteral("sub_category")).toString(), QStringLiteral("Soft drinks"));
        QCOMPARE(cola.value(QStringLiteral("unit")).toString(), QStringLiteral("can"));
        QCOMPARE(cola.value(QStringLiteral("alert_qty")).toInt(), 12);
        QVERIFY(cola.value(QStringLiteral("note")).isNull());
        QCOMPARE(serverStock(cola.value(QStringLiteral("id")).toString()), 48.0);
    }

    // After a failed item load the page knows no items: importing would add every existing item
    // again, so it shows the load error and imports nothing.
    void noImportAfterFailedLoad()
    {
        bed.backend().insertRows(bed.shopId(), QStringLiteral("items"),
                                 QJsonArray{QJsonObject{{"id", bed.itemId(1)}, {"name_mm", "Coffee"}, {"category", "Drinks"}}});
        m_file = QByteArrayLiteral("name,category,sale_price\nCoffee,Drinks,500\n");
        DevBackend::Fault refused = StandInSession::refused(500, QStringLiteral("XX000"), QStringLiteral("boom"));
        refused.count = 100;
        bed.backend().injectFault(QStringLiteral("/rest/v1/items"), refused);
        auto page = stockPage();
        QVERIFY(!page->itemsLoadSucceeded());
        QSignalSpy done(page.get(), &StockPage::actionFinished);
        itemImportEntry(page.get(), QStringLiteral("importCsv"))->trigger();
        QVERIFY(QTest::qWaitFor([&] { return !done.isEmpty(); }, 5000));
        QCOMPARE(m_picks, 0);
        QVERIFY(PageDriving::barText(page.get()).startsWith(QStringLiteral("Stock load error: ")));
        QVERIFY(bed.callsOf(QStringLiteral("create_item_v2")).isEmpty());
        // Once the items load, the import runs and finds the item.
        bed.backend().clearFaults();
        QSignalSpy loaded(page.get(), &StockPage::itemsLoaded);
        page->syncButton()->click();
        QVERIFY(loaded.wait(10000));
        QVERIFY(page->itemsLoadSucceeded());
        PageDriving::setLanguage(QStringLiteral("my"));
        QWidget* preview = startImport(page.get());
        QVERIFY(preview);
        QCOMPARE(itemImportLabels(preview, QStringLiteral("importHeadline")), QStringList{"ပစ္စည်း 0 ခု ထည့်ပါမည်။"});
        QCOMPARE(itemImportLabels(preview, QStringLiteral("importSkipLine")), QStringList{"လိုင်း 2 (Coffee) - ပစ္စည်း ရှိပြီးသား"});
        QVERIFY(!preview->findChild<QPushButton*>(QStringLiteral("previewAdd")));
        saveScreenshot(page->window(), QStringLiteral("item_import_preview_nothing_my"));
        preview->findChild<QPushButton*>(QStringLiteral("previewCancel"))->click();
        itemImportOverlaysGone(page.get());
    }

    // A file past 10 MB or 50,000 lines is refused with its message, before any preview.
    void oversizedFilesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("message");
        QByteArray big("name,category,sale_price\n");
        const QByteArray line("Tea with a long name,Drinks,100\n");
        while (big.size() <= ItemCsvImport::kMaxFileBytes)
            big += line;
        QTest::newRow("past 10 MB") << big << QStringLiteral("That file is too large to import (10.0 MB).");
        QByteArray many("name,category,sale_price\n");
        for (int i = 0; i < 50000; ++i)
            many += "T" + QByteArray::number(i) + ",D,1\n";
        QTest::newRow("50,001 lines") << many << QStringLiteral("That file has too many lines to import (50001).");
    }
    void oversizedFilesAreRefused()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, message);
        m_file = file;
        auto page = stockPage();
        QSignalSpy done(page.get(), &StockPage::actionFinished);
        itemImportEntry(page.get(), QStringLiteral("importCsv"))->trigger();
        QVERIFY(QTest::qWaitFor([&] { return !done.isEmpty(); }, 20000));
        QVERIFY2(PageDriving::barText(page.get()).startsWith(message), qPrintable(PageDriving::barText(page.get())));
        QVERIFY(page->window()->findChildren<QWidget*>(QStringLiteral("importPreview")).isEmpty());
        QVERIFY(bed.callsOf(QStringLiteral("create_item_v2")).isEmpty());
    }

    // A UTF-8 file of Myanmar names with a stray byte reads as Latin-1: the preview warns, names
    // the line, and shows the names as they would be stored. Plain UTF-8 brings no warning.
    void garbledNamesAreShown_data()
    {
        QTest::addColumn<bool>("strayByte");
        QTest::newRow("UTF-8 with a stray byte") << true;
        QTest::newRow("clean UTF-8") << false;
    }
    void garbledNamesAreShown()
    {
        QFETCH(bool, strayByte);
        m_file = QStringLiteral("name,category,sale_price\nမြန်မာ ဆန်,စားစရာ,1500\nကော်ဖီ,သောက်စရာ,900\n").toUtf8();
        if (strayByte)
            m_file.insert(m_file.indexOf("900"), '\x96');  // a Windows dash pasted into the price
        auto page = stockPage();
        QWidget* preview = startImport(page.get());
        QVERIFY(preview);
        const QStringList warning = itemImportLabels(preview, QStringLiteral("importGarbledWarning"));
        const QStringList shown = itemImportLabels(preview, QStringLiteral("importGarbledName"));
        if (!strayByte) {
            QVERIFY(warning.isEmpty());
            QVERIFY(shown.isEmpty());
        } else {
            QCOMPARE(warning.size(), 1);
            QVERIFY2(warning.first().startsWith(QStringLiteral("Names may be garbled")), qPrintable(warning.first()));
            QVERIFY(warning.first().contains(QStringLiteral("(line 3)")));
            const QByteArray firstName = QStringLiteral("မြန်မာ ဆန်").toUtf8();
            QCOMPARE(shown.first(), QStringLiteral("• ") + QString::fromLatin1(firstName));
            saveScreenshot(page->window(), QStringLiteral("item_import_garbled_en"));
        }
        preview->findChild<QPushButton*>(QStringLiteral("previewCancel"))->click();
        itemImportOverlaysGone(page.get());
    }

    // The file is read and planned under a progress dialog, off the UI thread; the writes can be
    // stopped from the page's progress line between two items, keeping the items already added
    // and saying how many.
    void readingShowsProgressAndWritesCanStop()
    {
        QByteArray file("name,category,sale_price,note\n");
        const QByteArray note(150, 'n');
        for (int i = 1; i <= 40000; ++i)
            file += "Item " + QByteArray::number(i) + ",Cat " + QByteArray::number(i % 5) + ",100," + note + "\n";
        m_file = file;
        auto page = stockPage();
        itemImportEntry(page.get(), QStringLiteral("importCsv"))->trigger();
        // The reading dialog, however briefly it stays.
        QWidget* reading = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (QWidget* w : page->window()->findChildren<QWidget*>(QStringLiteral("importReading")))
                    if (itemImportLabels(w, QStringLiteral("importReadingText")).value(0).startsWith(QStringLiteral("Reading the file")))
                        reading = w;
                return reading != nullptr;
            },
            10000));
        QVERIFY(!reading->findChild<QPushButton*>(QStringLiteral("importStop")));
        saveScreenshot(page->window(), QStringLiteral("item_import_reading_en"));
        QWidget* preview = itemImportOpenPanel(page.get(), QStringLiteral("importPreview"), 60000);
        QVERIFY(preview);
        QCOMPARE(itemImportLabels(preview, QStringLiteral("importHeadline")), QStringList{"40000 items will be added."});

        DevBackend::Fault slow;
        slow.delayMs = 150;
        slow.count = 40000;
        bed.backend().injectFault(QStringLiteral("/rest/v1/rpc/create_item_v2"), slow);
        QSignalSpy done(page.get(), &StockPage::actionFinished);
        preview->findChild<QPushButton*>(QStringLiteral("previewAdd"))->click();
        QWidget* progress = itemImportStrip(page.get());
        QVERIFY(progress);
        QTRY_VERIFY_WITH_TIMEOUT(progress->isVisible(), 20000);
        QVERIFY(QTest::qWaitFor([&] { return Outbox::pendingCount().value() >= 3; }, 20000));
        saveScreenshot(page->window(), QStringLiteral("item_import_stoppable_en"));
        // Another file is refused while these items are written, with words that say why.
        itemImportEntry(page.get(), QStringLiteral("importCsv"))->trigger();
        QCOMPARE(PageDriving::barText(page.get()), ItemImportFlow::stillRunningText().text());
        QCOMPARE(m_picks, 1);
        progress->findChild<QPushButton*>(QStringLiteral("importStop"))->click();
        QVERIFY(QTest::qWaitFor([&] { return !done.isEmpty(); }, 20000));
        // The closing bar is read as soon as it shows: on a busy machine the overlays' closing
        // can outlast it.
        QString bar;
        QTRY_VERIFY_WITH_TIMEOUT(!(bar = PageDriving::barText(page.get())).isEmpty(), 20000);
        itemImportOverlaysGone(page.get());
        // Queued, online too.
        const int added = Outbox::pendingCount().value();
        QVERIFY(added >= 3 && added < 40000);
        QCOMPARE(bar, QStringLiteral("Import stopped: %1 items added, %2 not tried.").arg(added).arg(40000 - added));
        QVERIFY(bed.callsOf(QStringLiteral("create_item_v2")).isEmpty());
    }

    // Offline with the device's disk full: the items that still fit are added and queued, the
    // rest fail, and the closing message says why, once, in the member's language.
    void fullDiskIsNamedOnce_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");  // %1 added, %2 failed
        QTest::newRow("English") << "en"
                                 << "%1 items added, %2 could not be added. The device's disk is full: free some space on "
                                    "it, then try again.";
        QTest::newRow("Myanmar") << "my"
                                 << "ပစ္စည်း %1 ခု ထည့်ပြီး၊ %2 ခု မထည့်နိုင်ပါ။ ဤစက်၏ disk ပြည့်နေပါသည်- နေရာလွတ် အချို့ "
                                    "ရှင်းပြီးမှ ထပ်မံကြိုးစားပါ။";
    }
    void fullDiskIsNamedOnce()
    {
        QFETCH(QString, language);
        QFETCH(QString, message);
        constexpr int kLines = 40;
        QByteArray file("name,category,sale_price,opening_qty,note\n");
        for (int i = 1; i <= kLines; ++i)
            file += "Item " + QByteArray::number(i) + ",Drinks,100,5," + QByteArray(1500, 'n') + "\n";
        m_file = file;
        OfflineWritesBed::goOffline();
        auto page = stockPage();
        PageDriving::setLanguage(language);
        QWidget* preview = startImport(page.get());
        QVERIFY(preview);
        // The disk fills: the local database may grow by a few pages more, no further.
        SqliteDb& db = LocalDb::instance()._database();
        const qint64 pages = std::get<qint64>(db.scalar(QStringLiteral("PRAGMA page_count")));
        db.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 6));
        addAndWait(page.get(), preview);
        db.exec(QStringLiteral("PRAGMA max_page_count = 1073741823"));
        const int added = int(localRowsOf(QStringLiteral("items")).size());
        QVERIFY(added < kLines);
        QCOMPARE(Outbox::pendingCount().value(), added + 1);  // each added item queued, after its category
        QCOMPARE(PageDriving::barText(page.get()), message.arg(added).arg(kLines - added));
        saveScreenshot(page->window(), QStringLiteral("item_import_full_disk_") + language);
    }

    // Staff see no import menu.
    void staffHaveNoImport()
    {
        StaffAccess staff;
        staff.role = QStringLiteral("staff");
        StockPage page(staff, StockPage::Services{});
        QVERIFY(!page.importButton());
    }

    // A file of twenty new categories makes them in one go: the category lists, each a read over
    // every item of the shop, are read again once after the import rather than once per new
    // category (in a shop of many items each such read held the preview for seconds).
    void newCategoriesReadTheCatalogueOnce_data()
    {
        QTest::addColumn<bool>("online");
        QTest::newRow("online") << true;
        QTest::newRow("offline") << false;
    }
    void newCategoriesReadTheCatalogueOnce()
    {
        QFETCH(bool, online);
        constexpr int kNew = 20;
        m_file = QByteArrayLiteral("name,category,sale_price\n");
        for (int i = 0; i < kNew; ++i)
            m_file += QStringLiteral("Item %1,Shelf %1,100\n").arg(i).toUtf8();
        if (!online)
            OfflineWritesBed::goOffline();
        auto page = stockPage();
        QVERIFY(page->itemsLoadSucceeded());
        QWidget* preview = startImport(page.get());
        QVERIFY(preview);

        // The category lists' reads of the items, here and at the stand-in.
        int localReads = 0;
        const Db::LocalRunner local = localQueryRunner();
        Db::setLocalRunner([&localReads, local](const QuerySpec& spec) {
            if (spec.table == u"items" && spec.select.startsWith(u"category"))
                ++localReads;
            return local(spec);
        });
        const auto restore = qScopeGuard([] { Db::setLocalRunner(localQueryRunner()); });
        const auto remoteReads = [this] {
            int n = 0;
            for (const DevBackend::RecordedRequest& r : bed.backend().requests())
                if (r.path == u"/rest/v1/items" &&
                    QUrlQuery(QString::fromLatin1(r.query)).queryItemValue(QStringLiteral("select"), QUrl::FullyDecoded).startsWith(u"category"))
                    ++n;
            return n;
        };
        bed.backend().clearRequests();
        const int announcedBefore = CategoryService::changed().value();
        addAndWait(page.get(), preview);
        QCOMPARE(PageDriving::barText(page.get()), QStringLiteral("20 items added."));
        QTRY_VERIFY_WITH_TIMEOUT(page->categories().contains(QStringLiteral("Shelf 19")), 20000);

        QCOMPARE(CategoryService::changed().value() - announcedBefore, 1);
        const int reads = localReads + remoteReads();
        QVERIFY2(reads < kNew, qPrintable(QStringLiteral("%1 reads of the category lists").arg(reads)));
    }
};

TOLVANE_TEST_MAIN(TstItemImport)
#include "tst_item_import.moc"
