// The expense book against the stand-in backend: its figures (search, category, sorts, totals),
// a new expense online and offline (one write per press), edits and deletes that go straight to
// the backend and that the local copy follows, and the failures of those direct writes: offline,
// a row removed on the backend, a row still made on this device.

#include "support/test_support.h"

#include "core/theme/app_theme.h"
#include "data/db.h"
#include "data/db_query.h"
#include "data/db_query_builder.h"
#include "data/direct_row_update.h"
#include "data/local_db.h"
#include "data/local_query.h"
#include "features/expense/expense_dialog.h"
#include "features/expense/expense_page.h"
#include "ground/f.h"
#include "ground/failures.h"
#include "ground/row_value.h"
#include "platform/backend/backend_client.h"
#include "shop/expenses/expense_book.h"
#include "support/offline_writes_bed.h"
#include "support/output_doubles.h"
#include "support/page_driving.h"
#include "support/page_shots.h"
#include "support/pdf_pages.h"
#include "support/row_heights.h"
#include "widgets/busy_button.h"
#include "widgets/card_list_model.h"
#include "widgets/card_list_view.h"
#include "widgets/confirm_dialog.h"
#include "widgets/modal_overlay.h"
#include "widgets/ui_guard.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

Row expenseTestRow(const char* title, const char* category, double amount, const char* date, const char* note = "")
{
    Row r{{"title", title}, {"amount", amount}, {"expense_date", date}, {"note", note}};
    if (category)
        r.insert(QStringLiteral("category"), category);
    return r;
}

QStringList expenseTestTitles(const Rows& rows)
{
    QStringList out;
    for (const Row& r : rows)
        out << r.value(QStringLiteral("title")).toString();
    return out;
}

}  // namespace

class TestExpenseBook : public QObject {
    Q_OBJECT
    OfflineWritesBed bed;

    std::unique_ptr<ExpensePage> openPage(QSize size = QSize(420, 860))
    {
        auto page = PageDriving::shown(std::make_unique<ExpensePage>(), size);
        QSignalSpy loaded(page.get(), &ExpensePage::loadFinished);
        [&] { QVERIFY(loaded.count() > 0 || loaded.wait(20000)); }();
        return page;
    }

    QString today() const { return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")); }

    // An expense on the stand-in, pulled into the local copy; answers its id.
    QString putExpense(const QString& title, double amount)
    {
        bed.backend().insertRows(bed.shopId(), QStringLiteral("expenses"),
                                 QJsonArray{QJsonObject{{"title", title}, {"category", "Fuel"}, {"amount", amount},
                                                        {"expense_date", today()}, {"spent_at", "2026-01-01T08:00:00Z"},
                                                        {"is_deleted", false}}});
        bed.sync({QStringLiteral("expenses")});
        for (const QJsonValue& v : bed.serverRows(QStringLiteral("expenses")))
            if (v[QStringLiteral("title")].toString() == title)
                return RowValue::text(v[QStringLiteral("id")]);
        return {};
    }

    Row localRow(const QString& id) { return LocalDb::instance().readRow(QStringLiteral("expenses"), id).value_or(Row()); }

    QJsonObject serverRow(const QString& id)
    {
        for (const QJsonValue& v : bed.serverRows(QStringLiteral("expenses")))
            if (RowValue::text(v[QStringLiteral("id")]) == id)
                return v.toObject();
        return {};
    }

    Row pageRow(ExpensePage& page, const QString& title)
    {
        for (const Row& r : page.rows())
            if (r.value(QStringLiteral("title")).toString() == title)
                return r;
        return {};
    }

    // Fills the open dialog and presses Save; waits for the page's save to end.
    void fillAndSave(ExpensePage& page, ExpenseDialog* dialog, const QString& title, const QString& amount, int presses = 1)
    {
        dialog->titleEdit()->clear();
        PageDriving::typeText(dialog->titleEdit(), title);
        dialog->amountEdit()->clear();
        PageDriving::typeText(dialog->amountEdit(), amount);
        QSignalSpy saved(&page, &ExpensePage::saveFinished);
        for (int i = 0; i < presses; ++i)
            QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QVERIFY(saved.count() > 0 || saved.wait(10000));
        QTest::qWait(100);
    }

private slots:
    void initTestCase()
    {
        AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium);
        QVERIFY(bed.start());
        Db::setLocalRunner(localQueryRunner());
    }
    void init()
    {
        PageDriving::setLanguage(QStringLiteral("en"));
        bed.freshShop();
        OfflineWritesBed::goOnline();
        bed.backend().clearFaults();
    }

    void figures()
    {
        const Rows rows{expenseTestRow("Office Rent", "Rent", 300000, "2024-01-31"),
                        expenseTestRow("Diesel", "Fuel ", 5000, "2024-01-02", "paid rent too"),
                        expenseTestRow("apple", nullptr, 1500.6, "2024-01-15"),
                        expenseTestRow("Banana", "Fuel", 200, ""),
                        expenseTestRow("Tea", "Food", 0, "2024-01-20")};
        QCOMPARE(expenseTestTitles(ExpenseBook::filtered(rows, QStringLiteral(" RENT "), QStringLiteral("ALL"), "DATE_DESC")),
                 (QStringList{"Office Rent", "Diesel"}));
        QCOMPARE(ExpenseBook::filtered(rows, QStringLiteral("   "), QStringLiteral("ALL"), "DATE_DESC").size(), 5);
        QCOMPARE(expenseTestTitles(ExpenseBook::filtered(rows, {}, QStringLiteral("Fuel"), "DATE_DESC")), (QStringList{"Banana"}));
        QCOMPARE(expenseTestTitles(ExpenseBook::filtered(rows, {}, QStringLiteral("ALL"), "DATE_DESC")).last(), QStringLiteral("Banana"));
        QCOMPARE(expenseTestTitles(ExpenseBook::filtered(rows, {}, QStringLiteral("ALL"), "DATE_ASC")).first(), QStringLiteral("Banana"));
        QCOMPARE(expenseTestTitles(ExpenseBook::filtered(rows, {}, QStringLiteral("ALL"), "TITLE_ASC")),
                 (QStringList{"apple", "Banana", "Diesel", "Office Rent", "Tea"}));
        QCOMPARE(expenseTestTitles(ExpenseBook::filtered(rows, {}, QStringLiteral("ALL"), "AMOUNT_ASC")).first(), QStringLiteral("Tea"));
        QCOMPARE(ExpenseBook::total(rows), qint64(300000 + 5000 + 1501 + 200));
        const auto totals = ExpenseBook::categoryTotals(rows);
        QCOMPARE(totals.size(), 5);
        QCOMPARE(totals[1], (QPair<QString, qint64>{"Fuel ", 5000}));
        QCOMPARE(totals[2], (QPair<QString, qint64>{"Other", 1501}));
        const QStringList categories = ExpenseBook::categories(rows);
        QCOMPARE(categories.count(QStringLiteral("Fuel")), 1);
        QVERIFY(!categories.contains(QStringLiteral("Fuel ")));
        QVERIFY(std::is_sorted(categories.begin(), categories.end()));
    }

    // In Myanmar, a card of Latin text is as tall as its own lines, shorter than a card with a
    // Myanmar title: no gap under its last line.
    void cardsTakeTheirOwnHeight()
    {
        putExpense(QStringLiteral("Diesel"), 5000);
        putExpense(QString::fromUtf8("ဆီဖိုး"), 7000);
        PageDriving::setLanguage(QStringLiteral("my"));
        auto page = openPage(QSize(1366, 768));
        CardListView* list = page->list();
        QCOMPARE(list->model()->rowCount(), 2);
        int latin = -1;
        int myanmar = -1;
        for (int r = 0; r < 2; ++r)
            (list->model()->index(r, 0).data().toString() == QLatin1String("Diesel") ? latin : myanmar) = r;
        QVERIFY(latin >= 0 && myanmar >= 0);
        QVERIFY(RowHeights::own(list, latin) < RowHeights::own(list, myanmar));
        RowHeights::settle(list, latin);
        QCOMPARE(RowHeights::shown(list, latin), RowHeights::own(list, latin));
        QCOMPARE(RowHeights::shown(list, myanmar), RowHeights::own(list, myanmar));
        saveScreenshot(page.get(), QStringLiteral("expense_cards_own_height_my"));
        PageDriving::setLanguage(QStringLiteral("en"));
    }

    // An amount whole kyat cannot hold fails the totals; it never stands as a number.
    void amountPastWholeKyatFails_data()
    {
        QTest::addColumn<QJsonValue>("amount");
        QTest::newRow("1e300") << QJsonValue(1e300);
        QTest::newRow("past 2^53") << QJsonValue(-2e16);
    }
    void amountPastWholeKyatFails()
    {
        QFETCH(QJsonValue, amount);
        Row row = expenseTestRow("Rent", "Rent", 0, "2024-01-31");
        row.insert(QStringLiteral("amount"), amount);
        const Rows rows{expenseTestRow("Tea", "Food", 500, "2024-01-20"), row};
        for (const auto& total : {std::function<void()>([&] { ExpenseBook::total(rows); }),
                                  std::function<void()>([&] { ExpenseBook::categoryTotals(rows); })}) {
            const std::exception_ptr failure = failureOf(total);
            QVERIFY(failure);
            QVERIFY2(failureText(failure).contains(QStringLiteral("too large to count in kyat")), qPrintable(failureText(failure)));
        }
    }

    // A new expense online and offline; a double press on Save writes once.
    void addOnlineAndOffline()
    {
        auto page = openPage();
        ExpenseDialog* dialog = page->openExpenseDialog();
        QVERIFY(dialog);
        QTest::qWait(250);
        savePageShots(page.get(), QStringLiteral("expense_dialog"));
        fillAndSave(*page, dialog, QStringLiteral("Diesel"), QStringLiteral("၁,၅၀၀"), 2);
        QCOMPARE(bed.callsOf(QStringLiteral("insert_expense_v2")).size(), 1);
        QCOMPARE(bed.callsOf(QStringLiteral("insert_expense_v2"))[0].value(QStringLiteral("p_amount")).toDouble(), 1500.0);
        QTRY_VERIFY(!PageDriving::openOverlay(page.get()));
        // The book reloads after the save; under a loaded sanitizer build that takes a while.
        QTRY_COMPARE_WITH_TIMEOUT(expenseTestTitles(page->rows()), QStringList{"Diesel"}, 30000);
        QCOMPARE(page->totalLabel()->text(), QStringLiteral("1,500 MMK"));

        OfflineWritesBed::goOffline();
        dialog = page->openExpenseDialog();
        fillAndSave(*page, dialog, QStringLiteral("Lunch"), QStringLiteral("3000"));
        QCOMPARE(PageDriving::barText(page.get()), QStringLiteral("Saved on this device - will sync when back online"));
        QCOMPARE(bed.callsOf(QStringLiteral("insert_expense_v2")).size(), 1);
        const Row lunch = pageRow(*page, QStringLiteral("Lunch"));
        QVERIFY(ExpensePage::isQueued(lunch));
        // The queued row offers neither Edit nor Delete.
        const int card = page->model()->rowOfKey(lunch.value(QStringLiteral("id")).toVariant());
        QVERIFY(card >= 0);
        QVERIFY(page->model()->rowAt(card).buttons.isEmpty());
        QVERIFY(!page->openExpenseDialog(lunch));
        QTRY_VERIFY(!PageDriving::openOverlay(page.get()));
        savePageShots(page.get(), QStringLiteral("expense_book"));
    }

    // Expenses saved one right after the other through the page's Add Expense button, with a note
    // and without: each reaches the backend with its own note (none for a blank one), both stand
    // in the book, and nothing of the first save's dialog outlives it.
    void savedInARow_data()
    {
        QTest::addColumn<QString>("firstNote");
        QTest::addColumn<QString>("secondNote");
        QTest::newRow("a note, then none") << "paid at the counter" << "";
        QTest::newRow("none, then a note") << "" << "meter 42";
        QTest::newRow("a note on both") << "paid at the counter" << "meter 42";
        QTest::newRow("none on either") << "" << "";
    }
    void savedInARow()
    {
        QFETCH(QString, firstNote);
        QFETCH(QString, secondNote);
        auto page = openPage();
        const QList<std::tuple<QString, QString, QString>> expenses{{"Electric bill", "1000", firstNote},
                                                                    {"Water bill", "500", secondNote}};
        for (const auto& [title, amount, note] : expenses) {
            QTest::mouseClick(page->addButton(), Qt::LeftButton);
            QTRY_VERIFY(PageDriving::openOverlay(page.get()));
            auto* dialog = PageDriving::openOverlay(page.get())->findChild<ExpenseDialog*>();
            QVERIFY(dialog);
            PageDriving::typeText(dialog->titleEdit(), title);
            PageDriving::typeText(dialog->amountEdit(), amount);
            PageDriving::typeText(dialog->noteEdit(), note);
            QSignalSpy saved(page.get(), &ExpensePage::saveFinished);
            QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
            QVERIFY(saved.count() > 0 || saved.wait(10000));
        }
        QTRY_VERIFY(!PageDriving::openOverlay(page.get()));
        const QList<QJsonObject> calls = bed.callsOf(QStringLiteral("insert_expense_v2"));
        QCOMPARE(calls.size(), 2);
        for (int i = 0; i < 2; ++i) {
            const auto& [title, amount, note] = expenses[i];
            QCOMPARE(calls[i].value(QStringLiteral("p_title")).toString(), title);
            const QJsonValue sentNote = calls[i].value(QStringLiteral("p_note"));
            QCOMPARE(sentNote, note.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(note));
        }
        // The book reloads after each save; the newest load brings both.
        QTRY_COMPARE_WITH_TIMEOUT(page->filtered().size(), 2, 30000);
        QTRY_COMPARE(page->totalLabel()->text(), QStringLiteral("1,500 MMK"));
    }

    // Nothing saved for a blank title or an amount that is not above 0; the dialog stays.
    void refusedInput_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("amount");
        QTest::newRow("blank title") << "   " << "100";
        QTest::newRow("zero") << "Tea" << "0";
        QTest::newRow("negative") << "Tea" << "-5";
        QTest::newRow("no number") << "Tea" << "abc";
    }
    void refusedInput()
    {
        QFETCH(QString, title);
        QFETCH(QString, amount);
        auto page = openPage();
        ExpenseDialog* dialog = page->openExpenseDialog();
        QSignalSpy saved(page.get(), &ExpensePage::saveFinished);
        PageDriving::typeInto(dialog->titleEdit(), title);
        PageDriving::typeInto(dialog->amountEdit(), amount);
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QTest::qWait(300);
        QVERIFY(PageDriving::openOverlay(page.get()));
        QVERIFY(!dialog->isSaving());
        QVERIFY(bed.callsOf(QStringLiteral("insert_expense_v2")).isEmpty());
    }

    // An edit and a delete online reach the backend and the local copy follows at once, so
    // offline readers no longer count the old row. An edit moves expense_date, never spent_at.
    void editAndDeleteOnline()
    {
        const QString id = putExpense(QStringLiteral("Diesel"), 5000);
        auto page = openPage();
        ExpenseDialog* dialog = page->openExpenseDialog(pageRow(*page, QStringLiteral("Diesel")));
        QVERIFY(dialog);
        QCOMPARE(dialog->amountEdit()->text(), QStringLiteral("5000"));
        const QDateTime yesterday = QDate::currentDate().addDays(-1).startOfDay();
        dialog->setDate(yesterday);
        fillAndSave(*page, dialog, QStringLiteral("Petrol"), QStringLiteral("6000"));
        const QJsonObject server = serverRow(id);
        QCOMPARE(server.value(QStringLiteral("title")).toString(), QStringLiteral("Petrol"));
        QCOMPARE(server.value(QStringLiteral("amount")).toDouble(), 6000.0);
        QCOMPARE(server.value(QStringLiteral("expense_date")).toString(), ExpenseBook::dateOnly(yesterday));
        QCOMPARE(server.value(QStringLiteral("spent_at")).toString().left(10), QStringLiteral("2026-01-01"));
        const Row local = localRow(id);
        QCOMPARE(local.value(QStringLiteral("title")).toString(), QStringLiteral("Petrol"));
        QCOMPARE(local.value(QStringLiteral("amount")).toDouble(), 6000.0);
        QCOMPARE(local.value(QStringLiteral("expense_date")).toString(), ExpenseBook::dateOnly(yesterday));

        const Row petrol = pageRow(*page, QStringLiteral("Petrol"));
        QSignalSpy deleted(page.get(), &ExpensePage::deleteFinished);
        UiGuard::launch(page.get(), QString(), [&page, petrol] { return page->deleteExpense(petrol); });
        QTRY_VERIFY(PageDriving::openOverlay(page.get()));
        QTest::qWait(250);
        qobject_cast<ConfirmDialog*>(PageDriving::openOverlay(page.get())->panel())->confirmButton()->click();
        QVERIFY(deleted.wait(10000));
        QVERIFY(serverRow(id).value(QStringLiteral("is_deleted")).toBool());
        QVERIFY(localRow(id).value(QStringLiteral("is_deleted")).toBool());
        QVERIFY(page->rows().isEmpty());
        const Rows offlineRead = runTask(Db::from(QStringLiteral("expenses"), true)
                                             .select(QStringLiteral("id,title"))
                                             .orFilter(QStringLiteral("is_deleted.is.null,is_deleted.eq.false"))
                                             .rows());
        QVERIFY(offlineRead.isEmpty());
    }

    // Direct writes that cannot be made are failures: offline, a row removed on the backend (the
    // answer holds no row) and a record still made on this device. The dialog stays open with
    // what was typed.
    void failedEdits()
    {
        const QString id = putExpense(QStringLiteral("Diesel"), 5000);
        auto page = openPage();
        OfflineWritesBed::goOffline();
        ExpenseDialog* dialog = page->openExpenseDialog(pageRow(*page, QStringLiteral("Diesel")));
        fillAndSave(*page, dialog, QStringLiteral("Petrol"), QStringLiteral("6000"));
        QVERIFY(PageDriving::barText(page.get()).startsWith(QStringLiteral("Save error: ")));
        QVERIFY(PageDriving::openOverlay(page.get()));
        QVERIFY(!dialog->isSaving());
        QCOMPARE(dialog->titleEdit()->text(), QStringLiteral("Petrol"));
        PageDriving::openOverlay(page.get())->close();
        QTRY_VERIFY(!PageDriving::openOverlay(page.get()));

        OfflineWritesBed::goOnline();
        BackendClient::Params filter{{QStringLiteral("id"), QStringLiteral("eq.") + id}};
        runTask(BackendClient::shared()->restDelete(QStringLiteral("expenses"), filter));
        dialog = page->openExpenseDialog(pageRow(*page, QStringLiteral("Diesel")));
        fillAndSave(*page, dialog, QStringLiteral("Petrol"), QStringLiteral("6000"));
        QVERIFY(PageDriving::barText(page.get()).startsWith(QStringLiteral("Save error: ")));
        QCOMPARE(localRow(id).value(QStringLiteral("title")).toString(), QStringLiteral("Diesel"));

        const auto stillLocal = failureOf([] {
            runTask(DirectRowUpdate::apply(QStringLiteral("expenses"), QStringLiteral("local:1b4e28ba-2fa1-11d2-883f-0016d3cca427"),
                                           QJsonObject{{"title", "x"}}));
        });
        QVERIFY(stillLocal);
    }

    // The shown expenses leave as the A4 report: the range on the date line, the total of what the
    // search leaves, and the button stays pressable while a report is being made (two presses, two
    // reports). A failing share shows the bar and leaves the page as it was.
    void reportFromTheBook()
    {
        putExpense(QStringLiteral("Diesel"), 5000);
        putExpense(QStringLiteral("Rent"), 120000);
        putExpense(QStringLiteral("Diesel top-up"), 2500);
        auto page = openPage();
        QCOMPARE(page->filtered().size(), 3);
        PageDriving::typeText(page->searchInput(), QStringLiteral("diesel"));
        QTRY_COMPARE(page->filtered().size(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading() && page->pdfButton()->isEnabled(), 60000);

        QTemporaryDir saved;
        auto* share = new FolderShareService(saved.path());
        ShareService::setShared(std::unique_ptr<ShareService>(share));
        QSignalSpy exported(page.get(), &ExpensePage::exportFinished);
        QTest::mouseClick(page->pdfButton(), Qt::LeftButton);
        QVERIFY(page->pdfButton()->isEnabled());
        QTest::mouseClick(page->pdfButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(exported.count(), 2, 300000);  // a sanitizer build under load takes long for PDFs
        QCOMPARE(share->saved.size(), 2);
        QVERIFY(QFileInfo(share->saved.last()).fileName().startsWith(QStringLiteral("varnhedge_expense_report_")));
        PdfPages pdf(PdfPages::readFile(share->saved.last()));
        QCOMPARE(pdf.count(), 1);
        const QString text = pdf.text(0);
        QVERIFY2(text.contains(QStringLiteral("Expense Report")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Date: ") + F::date(page->range().first) + QStringLiteral(" to ")
                              + F::date(page->range().last)));
        QVERIFY(text.contains(QStringLiteral("Total Expense: 7,500 MMK")));
        QVERIFY(!text.contains(QStringLiteral("120,000")));
        pdf.savePngs(QStringLiteral("expense_report_from_book"));

        ShareService::setShared(std::make_unique<RefusingShareService>());
        // The book reloads when the stand-in tells of the expenses put in above; on a slow machine
        // that lands only now, and the button waits for the reload (a click before it is ignored).
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading() && page->pdfButton()->isEnabled(), 60000);
        const Rows before = page->filtered();
        QTest::mouseClick(page->pdfButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(PageDriving::barText(page.get()).startsWith(QStringLiteral("PDF export error: ")), 300000);  // as long as a loaded sanitizer build may need
        QVERIFY(PageDriving::barText(page.get()).contains(QStringLiteral("Disk full")));
        QCOMPARE(page->filtered(), before);
        QCOMPARE(page->searchInput()->text(), QStringLiteral("diesel"));
        QCOMPARE(page->totalLabel()->text(), QStringLiteral("7,500 MMK"));
        QTRY_VERIFY(page->pdfButton()->isEnabled());  // (a reload of the book may still be running)
        savePageShots(page.get(), QStringLiteral("expense_book_export_error"));
        ShareService::setShared(nullptr);

        page->searchInput()->clear();
        PageDriving::typeText(page->searchInput(), QStringLiteral("zzz-nothing"));
        QTRY_VERIFY(page->filtered().isEmpty());
        QVERIFY(!page->pdfButton()->isEnabled());
    }
};

TOLVANE_TEST_MAIN(TestExpenseBook)
#include "tst_expense_book.moc"
