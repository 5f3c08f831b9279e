// The suppliers' credit book and detail page against the stand-in backend: the list's search,
// filter and sort; adding a supplier (a double click saves once), a delete with a balance; the
// credit entries online (a purchase on credit with a blank note sent as none, a whole payment, a
// payment above the debt refused); the detail page's direct edit online, for a supplier still
// queued, and for a row removed on the backend; and the detail page laid out whole at desktop
// sizes.

#include "support/test_support.h"

#include "core/theme/app_theme.h"
#include "data/db.h"
#include "data/local_db.h"
#include "data/local_query.h"
#include "data/offline_writes.h"
#include "features/supplier/supplier_credit_detail_page.h"
#include "features/supplier/supplier_credit_page.h"
#include "features/supplier/supplier_form_dialog.h"
#include "ground/f.h"
#include "ground/failures.h"
#include "ground/row_value.h"
#include "platform/backend/backend_client.h"
#include "shop/suppliers/supplier_book.h"
#include "support/offline_writes_bed.h"
#include "support/output_doubles.h"
#include "support/page_driving.h"
#include "support/page_shots.h"
#include "support/pane_layout.h"
#include "support/pdf_pages.h"
#include "support/row_heights.h"
#include "widgets/busy_button.h"
#include "widgets/card_list_model.h"
#include "widgets/card_list_view.h"
#include "widgets/confirm_dialog.h"
#include "widgets/credit_entry_dialog.h"
#include "widgets/modal_overlay.h"
#include "widgets/ui_guard.h"

#include <algorithm>

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

// Runs the book's credit entry to its end and marks when it has ended (the dialog closed).
QCoro::Task<> supplierTestEntry(QPointer<SupplierCreditPage> page, Row supplier, bool isAdd, std::shared_ptr<bool> ended)
{
    // The page is held by a QPointer and looked at before use. If it is gone, the flag is still
    // set, so a test waiting for the end does not hang. Page, supplier and flag are taken by value
    // because the coroutine outlasts the call that started it, and a reference could then point at
    // a variable that no longer exists.
    if (page)
        co_await page->updateDebt(std::move(supplier), isAdd);
    *ended = true;
}

// Keeps the order of the rows, so comparing with a list of names checks the sorting as well as the
// content.
QStringList supplierTestNames(const Rows& rows)
{
    QStringList out;
    for (const Row& r : rows)
        out << r.value(QStringLiteral("name")).toString();
    return out;
}

}  // namespace

// Drives the book and the detail page through their own dialogs and buttons. A case puts a
// supplier on the backend with putSupplier(), opens a page, waits for its load, presses, and waits
// for the page's finished signal before looking. It then compares several places: the page's rows,
// the message bar, the rows on the backend, and the calls the bed recorded. A change that reaches
// one of them and not the others is what these cases are there to find. The bed is shared by all
// cases; init() gives each a new shop.
class TestSupplierCredit : public QObject {
    Q_OBJECT
    OfflineWritesBed bed;

    std::unique_ptr<SupplierCreditPage> openBook()
    {
        auto page = PageDriving::shown(std::make_unique<SupplierCreditPage>(true));
        // Offline, the local read may end inside the first show, before a spy could see it.
        QSignalSpy loaded(page.get(), &SupplierCreditPage::loadFinished);
        // Passes without waiting when the page says it is no longer loading. The lambda gives
        // QVERIFY a void function to return from; after a failure the page is still handed back,
        // with the case marked failed.
        [&] { QVERIFY(!page->isLoading() || loaded.count() > 0 || loaded.wait(20000)); }();
        return page;
    }

    // A supplier on the stand-in with a unique name, pulled into the local copy; answers its row.
    Row putSupplier(const QString& name, double debt)
    {
        // No id is given here, so the row is read back afterwards to learn the one it has on the
        // backend.
        bed.backend().insertRows(bed.shopId(), QStringLiteral("suppliers"),
                                 QJsonArray{QJsonObject{{"name", name}, {"debt", debt}, {"phone", "09 123"}, {"is_deleted", false}}});
        // Without this pull a page opened offline would not find the supplier in the local copy.
        bed.sync({QStringLiteral("suppliers")});
        return serverSupplier(name);
    }

    // Answers the first row with that name, so the cases put a random part in the names they look
    // up. An unknown name gives an empty row, not an error.
    Row serverSupplier(const QString& name)
    {
        for (const QJsonValue& v : bed.serverRows(QStringLiteral("suppliers")))
            if (v[QStringLiteral("name")].toString() == name)
                return v.toObject();
        return {};
    }

    // Counts every row of that name without looking at is_deleted, so a second copy made by
    // mistake shows up as 2.
    int suppliersNamed(const QString& name)
    {
        int n = 0;
        for (const QJsonValue& v : bed.serverRows(QStringLiteral("suppliers")))
            n += v[QStringLiteral("name")].toString() == name;
        return n;
    }

    // Looks in the rows the page holds and not on the backend, so it tells what the book has taken
    // in. An empty row means the supplier is not listed, which deleteWithDebt checks for.
    Row bookRow(SupplierCreditPage& page, const QString& name)
    {
        for (const Row& r : page.suppliers())
            if (r.value(QStringLiteral("name")).toString() == name)
                return r;
        return {};
    }

private slots:
    void initTestCase()
    {
        AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium);
        QVERIFY(bed.start());
        Db::setLocalRunner(localQueryRunner());
    }
    // Undoes what an earlier case may have left: another language, a broken connection, or a fault
    // set on the backend. The new shop keeps its suppliers out of the lists that are checked
    // whole, such as the one in addByDoubleClick.
    void init()
    {
        PageDriving::setLanguage(QStringLiteral("en"));
        bed.freshShop();
        OfflineWritesBed::goOnline();
        bed.backend().clearFaults();
    }

    // In Myanmar, the card of a supplier named in Latin letters is as tall as its own lines,
    // shorter than the card of a supplier named in Myanmar: no gap under its last line.
    void cardsTakeTheirOwnHeight()
    {
        putSupplier(QStringLiteral("Golden Land"), 0);
        putSupplier(QString::fromUtf8("ရွှေမြေ"), 0);
        PageDriving::setLanguage(QStringLiteral("my"));
        auto page = openBook();
        CardListView* list = page->list();
        QCOMPARE(list->model()->rowCount(), 2);
        // -1 stands for not found, and the check after the loop relies on it.
        int latin = -1;
        int myanmar = -1;
        // The condition picks which of the two variables gets the row number. If both rows fell on
        // the same side, the other variable would stay -1 and the check below would fail.
        for (int r = 0; r < 2; ++r)
            (list->model()->index(r, 0).data().toString() == QLatin1String("Golden Land") ? latin : myanmar) = r;
        QVERIFY(latin >= 0 && myanmar >= 0);
        // Comparing the heights the two cards need comes first: if they were equal, the checks of
        // the shown heights could not tell a card's own height from a shared one.
        QVERIFY(RowHeights::own(list, latin) < RowHeights::own(list, myanmar));
        // The shown height is read after the list has settled, since it may still be on its way to
        // the final one.
        RowHeights::settle(list, latin);
        QCOMPARE(RowHeights::shown(list, latin), RowHeights::own(list, latin));
        QCOMPARE(RowHeights::shown(list, myanmar), RowHeights::own(list, myanmar));
        saveScreenshot(page.get(), QStringLiteral("supplier_cards_own_height_my"));
        PageDriving::setLanguage(QStringLiteral("en"));
    }

    // Calls the list's rules and the form's patch directly, with no page and no backend, so a
    // failure here points at the rules themselves.
    void listRules()
    {
        // The debts cover the edges: zero, above zero, below zero and missing. The last row is
        // marked deleted by the text "TRUE" and not by a boolean.
        const Rows rows{Row{{"name", "banana"}, {"debt", 0}, {"phone", "09 555"}},
                        Row{{"name", "Apple"}, {"debt", 1250}, {"note", "Rice"}},
                        Row{{"name", "Cherry"}, {"debt", -5}},
                        Row{{"name", "Durian"}},
                        Row{{"name", "Gone"}, {"debt", 9}, {"is_deleted", "TRUE"}}};
        const Rows listed = SupplierBook::listed(rows);
        // Five rows go in and four come out, so the text "TRUE" counts as deleted.
        QCOMPARE(listed.size(), 4);
        // Letter case is ignored in the order: banana stands between Apple and Cherry, where a
        // plain comparison of characters would put it after Durian.
        QCOMPARE(supplierTestNames(SupplierBook::filtered(listed, {}, "ALL", "NAME_ASC")),
                 (QStringList{"Apple", "banana", "Cherry", "Durian"}));
        // DEBT means a debt above zero, so Cherry with -5 is left out.
        QCOMPARE(supplierTestNames(SupplierBook::filtered(listed, {}, "DEBT", "NAME_ASC")), QStringList{"Apple"});
        // CLEAR takes what DEBT leaves: banana with 0, Cherry with -5 and Durian with no debt at
        // all. No listed supplier falls between the two filters.
        QCOMPARE(SupplierBook::filtered(listed, {}, "CLEAR", "NAME_ASC").size(), 3);
        // The search is trimmed, ignores case and looks in the note too: " RICE " finds Apple
        // through its note "Rice".
        QCOMPARE(supplierTestNames(SupplierBook::filtered(listed, QStringLiteral(" RICE "), "ALL", "NAME_ASC")), QStringList{"Apple"});
        QCOMPARE(supplierTestNames(SupplierBook::filtered(listed, QStringLiteral("555"), "ALL", "NAME_ASC")), QStringList{"banana"});
        QCOMPARE(supplierTestNames(SupplierBook::filtered(listed, {}, "ALL", "DEBT_DESC")).first(), QStringLiteral("Apple"));
        // Cherry's -5 comes first going up, before the 0 of banana and before Durian, whose
        // missing debt must not sort as the lowest.
        QCOMPARE(supplierTestNames(SupplierBook::filtered(listed, {}, "ALL", "DEBT_ASC")).first(), QStringLiteral("Cherry"));

        const Row stored{{"name", "A"}, {"phone", "1"}};
        // The patch carries the fields that differ from the stored row. The name is the same, and
        // the note is absent on both sides, so the phone is sent alone.
        const QJsonObject onlyPhone = SupplierFormDialog::patchOf(stored, SupplierFormDialog::Form{"A", QStringLiteral("2"), std::nullopt});
        QCOMPARE(onlyPhone, (QJsonObject{{"phone", "2"}}));
        // An emptied field is sent as an explicit null. Left out of the patch, it would look like
        // a field nobody touched and the old phone would stay.
        const QJsonObject cleared = SupplierFormDialog::patchOf(stored, SupplierFormDialog::Form{"A", std::nullopt, std::nullopt});
        QCOMPARE(cleared, (QJsonObject{{"phone", QJsonValue::Null}}));
        // An unchanged form gives an empty patch, which lets a caller see that there is nothing to
        // write.
        QVERIFY(SupplierFormDialog::patchOf(stored, SupplierFormDialog::Form{"A", QStringLiteral("1"), std::nullopt}).isEmpty());
    }

    // A double click on Save makes one supplier; blank texts are none.
    void addByDoubleClick()
    {
        auto page = openBook();
        // Eight characters of a random id make the name unique, so looking it up on the backend
        // cannot find another case's supplier.
        const QString name = QStringLiteral("Supplier ") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
        SupplierFormDialog* dialog = page->addOrEditSupplier();
        QVERIFY(dialog);
        QTest::qWait(250);
        PageDriving::typeText(dialog->nameEdit(), name);
        savePageShots(page.get(), QStringLiteral("supplier_form"));
        QSignalSpy written(page.get(), &SupplierCreditPage::writeFinished);
        // A double click followed by one more click presses the button again while the first save
        // may still be on its way.
        QTest::mouseDClick(dialog->saveButton(), Qt::LeftButton);
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QVERIFY(written.count() > 0 || written.wait(10000));
        // The wait gives a second save, if one had been started, time to reach the backend before
        // the calls are counted.
        QTest::qWait(300);
        QCOMPARE(bed.callsOf(QStringLiteral("create_supplier_v1")).size(), 1);
        QCOMPARE(suppliersNamed(name), 1);
        // The phone was left empty in the form, and it is stored as null and not as an empty text.
        QVERIFY(serverSupplier(name).value(QStringLiteral("phone")).isNull());
        QTRY_VERIFY(!PageDriving::openOverlay(page.get()));
        // The shop is new, so the whole list can be compared: one name, and the book holds it
        // without being opened again.
        QCOMPARE(supplierTestNames(page->suppliers()), QStringList{name});
    }

    // A supplier still owed money is deleted after the warning naming the balance.
    void deleteWithDebt()
    {
        const QString name = QStringLiteral("Owed ") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
        putSupplier(name, 1250);
        auto page = openBook();
        savePageShots(page.get(), QStringLiteral("supplier_book"));
        QSignalSpy written(page.get(), &SupplierCreditPage::writeFinished);
        const Row row = bookRow(*page, name);
        // The delete is a coroutine that stops at the question. It is launched and not run to its
        // end here, because the test itself has to press the button it is waiting for.
        UiGuard::launch(page.get(), QString(), [&page, row] { return page->deleteSupplier(row); });
        QTRY_VERIFY(PageDriving::openOverlay(page.get()));
        QTest::qWait(250);
        // The cast makes sure that the panel in the overlay is the confirm dialog before its label
        // and button are used.
        auto* confirm = qobject_cast<ConfirmDialog*>(PageDriving::openOverlay(page.get())->panel());
        QVERIFY(confirm);
        QVERIFY(confirm->messageLabel()->text().contains(QStringLiteral("This supplier is still owed 1,250 MMK.")));
        savePageShots(page.get(), QStringLiteral("supplier_delete_confirm"));
        confirm->confirmButton()->click();
        QVERIFY(written.wait(10000));
        // The supplier is marked deleted and its row stays on the backend, which is why it can
        // still be found by name here, while the book drops it.
        QVERIFY(serverSupplier(name).value(QStringLiteral("is_deleted")).toBool());
        QVERIFY(bookRow(*page, name).isEmpty());
        QCOMPARE(PageDriving::barText(page.get()), QStringLiteral("Supplier deleted"));
    }

    void creditEntries_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("isAdd");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("message");  // the bar after the press; empty: none
        QTest::addColumn<bool>("written");     // false: refused in the dialog, nothing sent
        QTest::addColumn<double>("debtAfter");
        // Worked from a debt of 1,000: 1,000 + 1,500 = 2,500. The note is three spaces, which must
        // count as no note.
        QTest::newRow("credit purchase, blank note") << true << true << "1,500" << "   " << QString() << true << 2500.0;
        // The upper edge of a payment: exactly the debt is allowed and leaves 0. The next row goes
        // one above it and is refused, with the debt unchanged.
        QTest::newRow("payment of the whole debt") << true << false << "1,000" << "cash" << QString() << true << 0.0;
        QTest::newRow("payment above the debt")
            << true << false << "1,001" << "" << QStringLiteral("Amount exceeds current debt (1,000 MMK)") << false << 1000.0;
        const QString queued = QStringLiteral("Saved on this device - will sync when back online");
        // Offline the same sums hold in the local copy: 1,000 - 400 = 600 here, and 1,000 + 250 =
        // 1,250 in the next row.
        QTest::newRow("payment offline") << false << false << "400" << "cash" << queued << true << 600.0;
        QTest::newRow("credit purchase offline") << false << true << "250" << "" << queued << true << 1250.0;
    }

    // A credit entry from the book for a supplier owed 1,000: what the dialog refuses sends
    // nothing and stays open; a written entry closes the dialog, the book shows the new debt (the
    // local copy's, offline) and the backend holds one entry, also after a second sync.
    void creditEntries()
    {
        QFETCH(bool, online);
        QFETCH(bool, isAdd);
        QFETCH(QString, amount);
        QFETCH(QString, note);
        QFETCH(QString, message);
        QFETCH(bool, written);
        QFETCH(double, debtAfter);
        const QString name = QStringLiteral("Credit ") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
        // The id is turned into text, so that it can be compared with ids in calls and rows
        // whichever JSON type they have.
        const QString id = RowValue::text(putSupplier(name, 1000).value(QStringLiteral("id")));
        QVERIFY(!id.isEmpty());
        if (!online)
            OfflineWritesBed::goOffline();
        auto page = openBook();
        const Row row = bookRow(*page, name);
        QCOMPARE(F::asDouble(row.value(QStringLiteral("debt"))), 1000.0);
        // Counts the credit calls for this supplier alone and is asked several times below: before
        // the sync, after it and after a refusal.
        const auto entries = [&] {
            int n = 0;
            for (const QJsonObject& call : bed.callsOf(QStringLiteral("record_supplier_credit_txn_v3")))
                n += RowValue::text(call.value(QStringLiteral("p_supplier_id_text"))) == id;
            return n;
        };

        QSignalSpy writes(page.get(), &SupplierCreditPage::writeFinished);
        // The flag is shared with the coroutine. A failing check ends this function early, and a
        // plain local would then be written to after it is gone.
        auto ended = std::make_shared<bool>(false);
        UiGuard::launch(page.get(), QString(), [p = QPointer<SupplierCreditPage>(page.get()), row, isAdd, ended] {
            return supplierTestEntry(p, row, isAdd, ended);
        });
        CreditEntryDialog* dialog = nullptr;
        // The dialog comes up from inside the launched coroutine, so it is polled for. The
        // predicate also stores the pointer, which the rest of the test uses.
        QVERIFY(QTest::qWaitFor([&] { return (dialog = CreditEntryDialog::openIn(page.get())) != nullptr; }, 5000));
        QTest::qWait(250);
        QCOMPARE(dialog->titleLabel()->text(), (isAdd ? QStringLiteral("Add purchase debt: ") : QStringLiteral("Pay supplier: ")) + name);
        PageDriving::typeText(dialog->amountEdit(), amount);
        PageDriving::typeText(dialog->noteEdit(), note);
        if (!online)
            savePageShots(page.get(), isAdd ? QStringLiteral("supplier_add_debt") : QStringLiteral("supplier_pay"));
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);

        if (!written) {
            // Read straight after the click, with no waiting: the refusal is made in the dialog,
            // before anything is sent.
            QCOMPARE(PageDriving::barText(page.get()), message);
            // The same dialog is still open, free to use and with its amount in place, so the user
            // can correct the number and need not start over.
            QCOMPARE(CreditEntryDialog::openIn(page.get()), dialog);
            QVERIFY(!dialog->isBusy() && dialog->amountEdit()->isEnabled());
            QCOMPARE(dialog->amountEdit()->text(), amount);
            // The entry ends when the dialog does. Cancelling lets the coroutine finish before the
            // page is destroyed, and shows that a refusal followed by Cancel counts as no write.
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
            QTRY_VERIFY(*ended);
            QCOMPARE(writes.count(), 0);
            QCOMPARE(entries(), 0);
            QCOMPARE(serverSupplier(name).value(QStringLiteral("debt")).toDouble(), 1000.0);
            return;
        }

        QVERIFY(writes.count() > 0 || writes.wait(10000));
        QTRY_VERIFY(*ended);
        QVERIFY(!CreditEntryDialog::openIn(page.get()));
        QCOMPARE(PageDriving::barText(page.get()), message);
        // Offline this debt cannot be the backend's, which still says 1,000 a few lines down; it
        // is the local copy's, with the entry already applied.
        QCOMPARE(F::asDouble(bookRow(*page, name).value(QStringLiteral("debt"))), debtAfter);
        // An offline entry has made no call yet: it is queued, and the sync below sends it.
        QCOMPARE(entries(), online ? 1 : 0);
        if (!online) {
            QCOMPARE(serverSupplier(name).value(QStringLiteral("debt")).toDouble(), 1000.0);
            OfflineWritesBed::goOnline();
            // The first sync sends the queued entry and pulls the rows. The second must find
            // nothing left to send, so the number of calls stays at 1.
            bed.sync({QStringLiteral("suppliers"), QStringLiteral("supplier_credit_payments")});
            bed.sync({QStringLiteral("suppliers"), QStringLiteral("supplier_credit_payments")});
            QCOMPARE(entries(), 1);
        }
        QCOMPARE(serverSupplier(name).value(QStringLiteral("debt")).toDouble(), debtAfter);
        const QJsonObject call = bed.callsOf(QStringLiteral("record_supplier_credit_txn_v3")).last();
        QCOMPARE(call.value(QStringLiteral("p_kind")).toString(), isAdd ? QStringLiteral("ADD") : QStringLiteral("PAY"));
        // The expected amount is read by the dialog's own parser, because the text typed may hold
        // separators: "1,500" goes out as 1500.
        QCOMPARE(call.value(QStringLiteral("p_amount")).toDouble(), CreditEntryDialog::readAmount(amount));
        // A blank note is no note, on the wire and in the stored entry.
        const QJsonValue sentNote = call.value(QStringLiteral("p_note"));
        // Spaces and an empty text both have to arrive as null; "cash" arrives trimmed.
        QVERIFY(note.trimmed().isEmpty() ? sentNote.isNull() : sentNote.toString() == note.trimmed());
        // The stored entries are picked by supplier, so that exactly one can be asked for: a call
        // sent once could still have been written twice.
        QJsonArray stored;
        for (const QJsonValue& v : bed.serverRows(QStringLiteral("supplier_credit_payments")))
            if (RowValue::text(v[QStringLiteral("supplier_id")]) == id)
                stored.append(v);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.at(0)[QStringLiteral("note")].isNull(), note.trimmed().isEmpty());

        // The book read again after the sync shows the backend's debt, the entry applied once.
        QSignalSpy loaded(page.get(), &SupplierCreditPage::loadFinished);
        // Reads the book anew, so the figure no longer rests on what the page worked out at the
        // press. An entry still added on top of the backend's debt would show here: a payment of
        // 400 would give 200 and not 600.
        UiGuard::launch(page.get(), QString(), [p = QPointer<SupplierCreditPage>(page.get())] { return p->loadSuppliers(); });
        QVERIFY(loaded.count() > 0 || loaded.wait(10000));
        QCOMPARE(F::asDouble(bookRow(*page, name).value(QStringLiteral("debt"))), debtAfter);
    }

    // A refused amount's message goes once the entry is put right and written: the page shows
    // no error after a success.
    void successClearsTheEarlierError()
    {
        const QString name = QStringLiteral("Fix ") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
        putSupplier(name, 1000);
        auto page = openBook();
        QSignalSpy writes(page.get(), &SupplierCreditPage::writeFinished);
        auto ended = std::make_shared<bool>(false);
        // The row is copied out of the book, so the entry works with the debt of 1,000 that the
        // book showed.
        const Row row = bookRow(*page, name);
        UiGuard::launch(page.get(), QString(), [p = QPointer<SupplierCreditPage>(page.get()), row, ended] {
            return supplierTestEntry(p, row, false, ended);
        });
        CreditEntryDialog* dialog = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (dialog = CreditEntryDialog::openIn(page.get())) != nullptr; }, 5000));
        QTest::qWait(250);
        // 1,200 is above the debt of 1,000, so the first press is refused and puts its message in
        // the bar.
        PageDriving::typeText(dialog->amountEdit(), QStringLiteral("1,200"));
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        QCOMPARE(PageDriving::barText(page.get()), QStringLiteral("Amount exceeds current debt (1,000 MMK)"));
        // The second amount takes the place of the first in the same dialog: the backend's 400 at
        // the end is 1,000 - 600.
        PageDriving::typeText(dialog->amountEdit(), QStringLiteral("600"));
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        // The refusal gave no writeFinished, so a signal counted here comes from the second press.
        QVERIFY(writes.count() > 0 || writes.wait(10000));
        QTRY_VERIFY(*ended);
        QTest::qWait(100);  // well inside the 4 seconds the refusal's bar would stay
        QCOMPARE(PageDriving::barText(page.get()), QString());
        QCOMPARE(serverSupplier(name).value(QStringLiteral("debt")).toDouble(), 400.0);
        savePageShots(page.get(), QStringLiteral("supplier_pay_after_refusal"));
    }

    // The detail page's totals add the rows as stored and round once: two purchases of 73.5
    // are 147, not 148.
    void detailTotalsRoundOnce_data()
    {
        QTest::addColumn<QList<double>>("purchases");
        QTest::addColumn<QList<double>>("payments");
        QTest::addColumn<qint64>("purchaseTotal");
        QTest::addColumn<qint64>("paidTotal");
        // 73.5 + 73.5 = 147. Rounding each first would give 74 + 74 = 148, and the payments 37 +
        // 37 = 74 in place of 73.
        QTest::newRow("two halves") << QList<double>{73.5, 73.5} << QList<double>{36.5, 36.5} << qint64(147) << qint64(73);
        // The error goes the other way here: 0.4 three times is 1.2 and rounds to 1, while
        // rounding each first would give 0. The single payment of 0.5 shows that a half goes up to
        // 1.
        QTest::newRow("three tenths") << QList<double>{0.4, 0.4, 0.4} << QList<double>{0.5} << qint64(1) << qint64(1);
        QTest::newRow("whole amounts") << QList<double>{300, 1200} << QList<double>{50, 25} << qint64(1500) << qint64(75);
    }
    void detailTotalsRoundOnce()
    {
        QFETCH(QList<double>, purchases);
        QFETCH(QList<double>, payments);
        QFETCH(qint64, purchaseTotal);
        QFETCH(qint64, paidTotal);
        const QString name = QStringLiteral("Round ") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
        // The supplier's own debt is 0, so the totals can come only from the movements and
        // payments inserted below.
        const Row stored = putSupplier(name, 0);
        const QJsonValue id = stored.value(QStringLiteral("id"));
        QJsonArray moves;
        // One purchase a day from the first of the month. The date pattern has a fixed 0 before
        // the digit, so it holds for up to nine rows.
        for (int i = 0; i < purchases.size(); ++i)
            moves.append(QJsonObject{{"item_id", bed.itemId(1)}, {"direction", "IN"}, {"reason", "PURCHASE"}, {"qty", 1},
                                     {"cost_price", purchases[i]}, {"line_total", purchases[i]}, {"supplier_id", id},
                                     {"moved_at", QStringLiteral("2026-01-0%1T08:00:00Z").arg(i + 1)}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("stock_movements"), moves);
        QJsonArray paid;
        for (int i = 0; i < payments.size(); ++i)
            paid.append(QJsonObject{{"supplier_id", id}, {"amount", payments[i]}, {"kind", "PAY"},
                                    {"paid_at", QStringLiteral("2026-02-0%1T08:00:00Z").arg(i + 1)}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("supplier_credit_payments"), paid);
        auto page = PageDriving::shown(std::make_unique<SupplierCreditDetailPage>(stored, true));
        QSignalSpy loaded(page.get(), &SupplierCreditDetailPage::loadFinished);
        QVERIFY(loaded.count() > 0 || loaded.wait(10000));
        QCOMPARE(page->purchaseTotal(), purchaseTotal);
        QCOMPARE(page->paidTotal(), paidTotal);
        // The label is checked as well as the numbers, because it could be built from unrounded
        // sums of its own.
        const QString figures = page->findChild<QLabel*>(QStringLiteral("supplierFigures"))->text();
        QVERIFY2(figures.contains(QStringLiteral("Purchase total: ") + F::mmk(double(purchaseTotal))), qPrintable(figures));
        QVERIFY2(figures.contains(QStringLiteral("Paid total: ") + F::mmk(double(paidTotal))), qPrintable(figures));
    }

    // The detail page: its figures, the cost for the admin only, and the edit online, of a
    // supplier still queued, and of a row removed on the backend.
    void detailPage()
    {
        const QString name = QStringLiteral("Detail ") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
        const Row stored = putSupplier(name, 300);
        const QString id = RowValue::text(stored.value(QStringLiteral("id")));
        bed.backend().insertRows(bed.shopId(), QStringLiteral("items"),
                                 QJsonArray{QJsonObject{{"id", bed.itemId(1)}, {"name_mm", "Cola"}, {"category", "Drinks"}}});
        // Two purchases of the same item: one of 300 on credit, and one of 100 marked as reversed.
        // The page must list the first alone, so one row and a total of 300 are expected.
        bed.backend().insertRows(
            bed.shopId(), QStringLiteral("stock_movements"),
            QJsonArray{QJsonObject{{"item_id", bed.itemId(1)}, {"direction", "IN"}, {"reason", "PURCHASE"}, {"qty", 2},
                                   {"cost_price", 150}, {"line_total", 300}, {"supplier_id", stored.value(QStringLiteral("id"))},
                                   {"payment_type", "CREDIT"}, {"moved_at", "2026-01-02T08:00:00Z"}},
                       QJsonObject{{"item_id", bed.itemId(1)}, {"direction", "IN"}, {"reason", "PURCHASE"}, {"qty", 1},
                                   {"cost_price", 100}, {"line_total", 100}, {"supplier_id", stored.value(QStringLiteral("id"))},
                                   {"is_reversed", true}, {"moved_at", "2026-01-01T08:00:00Z"}}});
        // The kind is given once in small letters: "pay" must count towards the paid total, and
        // the ADD of 70 must not, which leaves 50.
        bed.backend().insertRows(bed.shopId(), QStringLiteral("supplier_credit_payments"),
                                 QJsonArray{QJsonObject{{"supplier_id", stored.value(QStringLiteral("id"))}, {"amount", 50}, {"kind", "pay"},
                                                        {"paid_at", "2026-01-03T08:00:00Z"}},
                                            QJsonObject{{"supplier_id", stored.value(QStringLiteral("id"))}, {"amount", 70}, {"kind", "ADD"},
                                                        {"paid_at", "2026-01-03T09:00:00Z"}}});
        // Purchases and both totals are the same for admin and staff; what differs is the cost in
        // the row's second line.
        for (const bool admin : {true, false}) {
            auto page = PageDriving::shown(std::make_unique<SupplierCreditDetailPage>(stored, admin));
            QSignalSpy loaded(page.get(), &SupplierCreditDetailPage::loadFinished);
            QVERIFY(loaded.count() > 0 || loaded.wait(10000));
            QCOMPARE(page->purchases().size(), 1);
            QCOMPARE(page->purchaseTotal(), qint64(300));
            QCOMPARE(page->paidTotal(), qint64(50));
            QCOMPARE(page->purchasesModel()->rowAt(0).lines.at(1).contains(QStringLiteral(" • Cost: ")), admin);
            savePageShots(page.get(), admin ? QStringLiteral("supplier_detail_admin") : QStringLiteral("supplier_detail_staff"));
        }

        auto page = PageDriving::shown(std::make_unique<SupplierCreditDetailPage>(stored, true));
        QSignalSpy loaded(page.get(), &SupplierCreditDetailPage::loadFinished);
        QVERIFY(loaded.count() > 0 || loaded.wait(10000));
        SupplierFormDialog* dialog = page->editSupplier();
        // The phone alone is changed, so the save has one field to send.
        PageDriving::typeInto(dialog->phoneEdit(), QStringLiteral("09 777"));
        QSignalSpy edited(page.get(), &SupplierCreditDetailPage::editFinished);
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QVERIFY(edited.wait(10000));
        QCOMPARE(serverSupplier(name).value(QStringLiteral("phone")).toString(), QStringLiteral("09 777"));
        // The local copy is read with no sync in between: the edit has to write the new phone
        // there too, or an offline page would go on showing the old one.
        QCOMPARE(LocalDb::instance().readRow(QStringLiteral("suppliers"), id)->value(QStringLiteral("phone")).toString(),
                 QStringLiteral("09 777"));
        QTRY_VERIFY(!PageDriving::openOverlay(page.get()));

        // Removed on the backend: the answer holds no row, the dialog stays with an error.
        BackendClient::Params filter{{QStringLiteral("id"), QStringLiteral("eq.") + id}};
        // The row is taken away altogether and not marked deleted, so the update that follows
        // matches nothing on the backend.
        runTask(BackendClient::shared()->restDelete(QStringLiteral("suppliers"), filter));
        dialog = page->editSupplier();
        PageDriving::typeInto(dialog->phoneEdit(), QStringLiteral("09 888"));
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        // The spy already holds the signal of the first edit, so its count would say nothing;
        // wait() asks for a new one. editFinished therefore comes after a failed save as well.
        QVERIFY(edited.wait(10000));
        QVERIFY(PageDriving::barText(page.get()).startsWith(QStringLiteral("Save error: ")));
        QVERIFY(PageDriving::openOverlay(page.get()));
        // The dialog has left its saving state, so the user can try again or close it with the
        // text still there.
        QVERIFY(!dialog->isSaving());
    }

    // A purchase's quantity beside its total gives away the unit cost: a member who may not see
    // costs gets the line totals blank on the detail page and in its PDF; the purchase total and
    // the debt, which the figures need to add up, stay.
    void staffSeeNoPurchaseLineTotals()
    {
        const QString tag = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
        // The debt equals the two purchases together, 5,000 + 2,400 = 7,400. One figure therefore
        // stands for both the debt and the purchase total.
        const Row stored = putSupplier(QStringLiteral("Costs ") + tag, 7400);
        bed.backend().insertRows(bed.shopId(), QStringLiteral("items"),
                                 QJsonArray{QJsonObject{{"id", bed.itemId(1)}, {"name_mm", "Soap"}, {"category", "Home"}}});
        const QJsonValue sid = stored.value(QStringLiteral("id"));
        // Quantity and total give the unit cost by division: 5,000 / 10 = 500 and 2,400 / 3 = 800.
        // Hiding the cost alone would not be enough.
        bed.backend().insertRows(
            bed.shopId(), QStringLiteral("stock_movements"),
            QJsonArray{QJsonObject{{"item_id", bed.itemId(1)}, {"direction", "IN"}, {"reason", "PURCHASE"}, {"qty", 10},
                                   {"cost_price", 500}, {"line_total", 5000}, {"supplier_id", sid},
                                   {"payment_type", "CREDIT"}, {"moved_at", "2026-01-02T08:00:00Z"}},
                       QJsonObject{{"item_id", bed.itemId(1)}, {"direction", "IN"}, {"reason", "PURCHASE"}, {"qty", 3},
                                   {"cost_price", 800}, {"line_total", 2400}, {"supplier_id", sid},
                                   {"payment_type", "CREDIT"}, {"moved_at", "2026-01-03T08:00:00Z"}}});
        // The folder outlives both passes of the loop and is removed with its files when the test
        // ends.
        QTemporaryDir saved;
        for (const bool admin : {true, false}) {
            // setShared() takes ownership, so the plain pointer is kept to read the list of saved
            // files. It is used within this pass only, since the next one sets another service.
            auto* share = new FolderShareService(saved.path());
            ShareService::setShared(std::unique_ptr<ShareService>(share));
            auto page = PageDriving::shown(std::make_unique<SupplierCreditDetailPage>(stored, admin));
            QSignalSpy loaded(page.get(), &SupplierCreditDetailPage::loadFinished);
            QVERIFY(loaded.count() > 0 || loaded.wait(10000));
            QCOMPARE(page->purchasesModel()->rowCount(), 2);
            QStringList totals;
            for (int i = 0; i < 2; ++i)
                totals << page->purchasesModel()->rowAt(i).lines.at(2).section(QStringLiteral(" • "), 0, 0);
            // Sorting makes the comparison independent of the order in which the page lists its
            // purchases.
            totals.sort();
            // Staff see a dash in place of each total, so the line keeps its shape and shows that
            // something is left out.
            QCOMPARE(totals, admin ? (QStringList{QStringLiteral("Total: ") + F::mmk(2400.0), QStringLiteral("Total: ") + F::mmk(5000.0)})
                                   : (QStringList{QStringLiteral("Total: -"), QStringLiteral("Total: -")}));
            // The sum stays visible to both. With two purchases it does not give away what either
            // of them cost.
            QVERIFY(page->figuresLabel()->text().contains(F::mmk(7400.0)));
            savePageShots(page.get(), admin ? QStringLiteral("supplier_line_totals_admin") : QStringLiteral("supplier_line_totals_staff"));
            QSignalSpy exported(page.get(), &SupplierCreditDetailPage::exportFinished);
            QTest::mouseClick(page->pdfButton(), Qt::LeftButton);
            QVERIFY(exported.count() > 0 || exported.wait(30000));
            // Reads the text out of the file that was really shared, so the PDF is checked on its
            // own and not through what the page shows.
            const QString text = PdfPages(PdfPages::readFile(share->saved.last())).text(0);
            QCOMPARE(text.contains(QStringLiteral("5,000 MMK")), admin);
            QCOMPARE(text.contains(QStringLiteral("2,400 MMK")), admin);
            QVERIFY(text.contains(QStringLiteral("7,400 MMK")));
        }
        // Takes the folder service out of shared use before its folder is removed at the end of
        // the test.
        ShareService::setShared(nullptr);
    }

    // At desktop sizes the detail page is one column: the supplier card, every purchase and every
    // credit entry (or the line saying there is none), with no divider to drag and no empty room
    // under a list.
    void detailLayoutAtDesktopSizes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("purchases");
        QTest::addColumn<int>("entries");
        QTest::addColumn<QString>("language");
        // Two window sizes with three fillings each: both lists empty, both with a few rows, and
        // one long list beside an empty one, where unused room under a list would show most.
        for (const QSize size : {QSize(1366, 768), QSize(800, 600)}) {
            const QString at = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
            QTest::addRow("%s, nothing yet", qPrintable(at)) << size << 0 << 0 << QStringLiteral("en");
            QTest::addRow("%s, one purchase, two entries", qPrintable(at)) << size << 1 << 2 << QStringLiteral("my");
            QTest::addRow("%s, six purchases", qPrintable(at)) << size << 6 << 0 << QStringLiteral("en");
        }
    }
    void detailLayoutAtDesktopSizes()
    {
        QFETCH(QSize, size);
        QFETCH(int, purchases);
        QFETCH(int, entries);
        QFETCH(QString, language);
        PageDriving::setLanguage(language);
        const Row stored = putSupplier(QStringLiteral("Layout ") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8), 300);
        const QJsonValue id = stored.value(QStringLiteral("id"));
        bed.backend().insertRows(bed.shopId(), QStringLiteral("items"),
                                 QJsonArray{QJsonObject{{"id", bed.itemId(1)}, {"name_mm", "Cola"}, {"category", "Drinks"}}});
        QJsonArray moves;
        // The day is padded to two digits, so the dates stay valid whatever number of purchases a
        // row asks for.
        for (int i = 0; i < purchases; ++i)
            moves.append(QJsonObject{{"item_id", bed.itemId(1)}, {"direction", "IN"}, {"reason", "PURCHASE"}, {"qty", 2},
                                     {"cost_price", 150}, {"line_total", 300}, {"supplier_id", id}, {"payment_type", "CREDIT"},
                                     {"moved_at", QStringLiteral("2026-01-%1T08:00:00Z").arg(i + 1, 2, 10, QLatin1Char('0'))}});
        QJsonArray payments;
        // Entries take turns, starting with a payment: with two of them, PAY 50 and ADD 51, both
        // kinds are laid out.
        for (int i = 0; i < entries; ++i)
            payments.append(QJsonObject{{"supplier_id", id}, {"amount", 50 + i}, {"kind", i % 2 ? "ADD" : "PAY"},
                                        {"paid_at", QStringLiteral("2026-02-%1T08:00:00Z").arg(i + 1, 2, 10, QLatin1Char('0'))}});
        // A list that the row leaves empty is not sent to the backend at all.
        if (!moves.isEmpty())
            bed.backend().insertRows(bed.shopId(), QStringLiteral("stock_movements"), moves);
        if (!payments.isEmpty())
            bed.backend().insertRows(bed.shopId(), QStringLiteral("supplier_credit_payments"), payments);

        // Placed in a window of that size, as the app's pages are: it cannot grow past it.
        QWidget window;
        window.resize(size);
        // The page belongs to the window, which deletes it at the end of the test, so no smart
        // pointer holds it.
        auto* page = new SupplierCreditDetailPage(stored, true, &window);
        // The window has no layout, so the page gets its size by hand.
        page->setGeometry(window.rect());
        // Made before the window is shown, so a load that ends while the test waits for the window
        // is recorded too.
        QSignalSpy loaded(page, &SupplierCreditDetailPage::loadFinished);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(loaded.count() > 0 || loaded.wait(10000));
        // The row counts come first: a list that had not been filled could pass the layout check
        // without having been tested.
        QCOMPARE(page->purchasesModel()->rowCount(), purchases);
        QCOMPARE(page->paymentsModel()->rowCount(), entries);
        QTest::qWait(100);
        saveScreenshot(&window, QStringLiteral("supplier_detail_layout_%1_%2_%3_%4x%5")
                                       .arg(purchases)
                                       .arg(entries)
                                       .arg(language)
                                       .arg(size.width())
                                       .arg(size.height()));
        // The helper answers a list of texts, and these become the failure message, so a broken
        // layout says what is wrong with it.
        const QStringList faults = paneLayoutFaults(page);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

    // The payment history names each entry in words, as the customer side does, never by its code.
    void paymentHistoryInWords_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("payment");
        QTest::addColumn<QString>("added");
        // The English row checks word and amount together; the Myanmar one stops after the
        // separator. Both work because the titles are compared by how they start.
        QTest::newRow("en") << "en" << "Payment • 4,750 MMK" << "Debt added • 300 MMK";
        QTest::newRow("my") << "my" << QStringLiteral("ပေးချေမှု • ") << QStringLiteral("ကြွေးတင်မှု • ");
    }
    void paymentHistoryInWords()
    {
        QFETCH(QString, language);
        QFETCH(QString, payment);
        QFETCH(QString, added);
        PageDriving::setLanguage(language);
        const Row stored = putSupplier(QStringLiteral("Words ") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8), 0);
        const QJsonValue id = stored.value(QStringLiteral("id"));
        bed.backend().insertRows(bed.shopId(), QStringLiteral("supplier_credit_payments"),
                                 QJsonArray{QJsonObject{{"supplier_id", id}, {"amount", 4750}, {"kind", "PAY"},
                                                        {"paid_at", "2026-01-03T08:00:00Z"}},
                                            QJsonObject{{"supplier_id", id}, {"amount", 300}, {"kind", "ADD"},
                                                        {"paid_at", "2026-01-04T08:00:00Z"}}});
        auto page = PageDriving::shown(std::make_unique<SupplierCreditDetailPage>(stored, true));
        QSignalSpy loaded(page.get(), &SupplierCreditDetailPage::loadFinished);
        QVERIFY(loaded.count() > 0 || loaded.wait(10000));
        QStringList titles;
        for (int i = 0; i < page->paymentsModel()->rowCount(); ++i)
            titles << page->paymentsModel()->rowAt(i).title;
        // Any of the titles may match, so the case does not depend on the order of the history.
        QVERIFY2(std::any_of(titles.begin(), titles.end(), [&](const QString& t) { return t.startsWith(payment); }),
                 qPrintable(titles.join(QStringLiteral(" | "))));
        QVERIFY2(std::any_of(titles.begin(), titles.end(), [&](const QString& t) { return t.startsWith(added); }),
                 qPrintable(titles.join(QStringLiteral(" | "))));
        // init() also sets English before each case, which covers a run that fails before it gets
        // here.
        PageDriving::setLanguage(QStringLiteral("en"));
    }

    // A supplier whose creation is still queued is edited through the offline write (a direct
    // update has no backend row to reach), which follows its creation to the backend.
    void detailEditOfQueuedSupplier()
    {
        // The connection goes before the supplier is made, so that its creation is queued; the
        // check on queued below makes sure of it.
        OfflineWritesBed::goOffline();
        const QString name = QStringLiteral("Queued ") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
        const CreatedWrite created = runTask(OfflineWrites::createSupplier(name, std::nullopt, std::nullopt));
        QVERIFY(created.result.queued);
        // The page is given just the id from the queued creation and the name, since the backend
        // has no row to read yet.
        auto made = std::make_unique<SupplierCreditDetailPage>(Row{{"id", created.id}, {"name", name}}, true);
        // The spy is set up before the page is shown, because an offline load reads the local copy
        // and may end inside the first show.
        QSignalSpy loaded(made.get(), &SupplierCreditDetailPage::loadFinished);
        auto page = PageDriving::shown(std::move(made));
        QVERIFY(loaded.count() > 0 || loaded.wait(10000));
        SupplierFormDialog* dialog = page->editSupplier();
        PageDriving::typeInto(dialog->noteEdit(), QStringLiteral("rice"));
        QSignalSpy edited(page.get(), &SupplierCreditDetailPage::editFinished);
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QVERIFY(edited.count() > 0 || edited.wait(10000));
        // An edit sent straight to the backend would end in the save error that detailPage checks
        // for; its absence shows that the edit took the queue.
        QVERIFY(!PageDriving::barText(page.get()).startsWith(QStringLiteral("Save error: ")));
        OfflineWritesBed::goOnline();
        bed.sync({QStringLiteral("suppliers")});
        // One row and not two: the edit has joined the queued creation and did not make a supplier
        // of its own. The note below shows that it was not lost either.
        QCOMPARE(suppliersNamed(name), 1);
        QCOMPARE(serverSupplier(name).value(QStringLiteral("note")).toString(), QStringLiteral("rice"));
    }

    // The statement from the detail page's PDF button: the listed purchases (a reversed receipt
    // left out), paid total and debt, the cost column for the admin only, the supplier's Myanmar
    // name with a "/" made safe in the file name. A failing share shows the bar and leaves the
    // page as it was; a supplier with nothing bought has nothing to state.
    void statementFromTheDetailPage()
    {
        const QString tag = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
        const QString name = QStringLiteral("ဦးမောင်/ဆန် ") + tag;
        // The debt agrees with the rows below: 5,000 bought less 4,750 paid leaves 250.
        const Row stored = putSupplier(name, 250);
        bed.backend().insertRows(bed.shopId(), QStringLiteral("items"),
                                 QJsonArray{QJsonObject{{"id", bed.itemId(1)}, {"name_mm", "ဆန်"}, {"category", "Food"}}});
        const QJsonValue sid = stored.value(QStringLiteral("id"));
        // The first purchase is 4 × 1,250 = 5,000. The reversed one is 9 × 7,000 = 63,000, a
        // figure that nothing else on the statement can produce, so finding it would prove that
        // the receipt got in.
        bed.backend().insertRows(
            bed.shopId(), QStringLiteral("stock_movements"),
            QJsonArray{QJsonObject{{"item_id", bed.itemId(1)}, {"direction", "IN"}, {"reason", "PURCHASE"}, {"qty", 4},
                                   {"cost_price", 1250}, {"line_total", 5000}, {"supplier_id", sid},
                                   {"payment_type", "CREDIT"}, {"moved_at", "2026-01-02T08:00:00Z"}},
                       QJsonObject{{"item_id", bed.itemId(1)}, {"direction", "IN"}, {"reason", "PURCHASE"}, {"qty", 9},
                                   {"cost_price", 7000}, {"line_total", 63000}, {"supplier_id", sid},
                                   {"is_reversed", true}, {"moved_at", "2026-01-01T08:00:00Z"}}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("supplier_credit_payments"),
                                 QJsonArray{QJsonObject{{"supplier_id", sid}, {"amount", 4750}, {"kind", "PAY"},
                                                        {"paid_at", "2026-01-03T08:00:00Z"}}});
        QTemporaryDir saved;
        for (const bool admin : {true, false}) {
            // Each pass has a service of its own, so its list of saved files starts empty and one
            // export must give exactly one.
            auto* share = new FolderShareService(saved.path());
            ShareService::setShared(std::unique_ptr<ShareService>(share));
            auto page = PageDriving::shown(std::make_unique<SupplierCreditDetailPage>(stored, admin));
            QSignalSpy loaded(page.get(), &SupplierCreditDetailPage::loadFinished);
            QVERIFY(loaded.count() > 0 || loaded.wait(10000));
            QVERIFY(page->pdfButton()->isEnabled());
            QSignalSpy exported(page.get(), &SupplierCreditDetailPage::exportFinished);
            QTest::mouseClick(page->pdfButton(), Qt::LeftButton);
            QVERIFY(exported.count() > 0 || exported.wait(30000));
            QCOMPARE(share->saved.size(), 1);
            // The "/" becomes "_", because it would otherwise be read as a folder. The Myanmar
            // letters, the space and the tag stay as they are.
            QCOMPARE(QFileInfo(share->saved.last()).fileName(), QStringLiteral("supplier_credit_ဦးမောင်_ဆန် ") + tag + QStringLiteral(".pdf"));
            PdfPages pdf(PdfPages::readFile(share->saved.last()));
            QCOMPARE(pdf.count(), 1);
            const QString text = pdf.text(0);
            QVERIFY2(text.contains(QStringLiteral("Supplier Credit")), qPrintable(text));
            QVERIFY(text.contains(QStringLiteral("Current Debt: 250 MMK")));
            // Expected for staff as well: with a single purchase, 5,000 is also the purchase
            // total, which stays when the line totals are blanked.
            QVERIFY(text.contains(QStringLiteral("5,000 MMK")));
            QVERIFY(text.contains(QStringLiteral("4,750 MMK")));
            QVERIFY(!text.contains(QStringLiteral("63,000")));
            // The heading is checked along with the amount, so that staff do not get an empty
            // column that hints at a hidden cost.
            QCOMPARE(text.contains(QStringLiteral("Cost")), admin);
            QCOMPARE(text.contains(QStringLiteral("1,250 MMK")), admin);
            pdf.savePngs(admin ? QStringLiteral("supplier_statement_admin") : QStringLiteral("supplier_statement_staff"));

            // The failing share is tried once, in the admin pass, on the page that has just
            // exported well.
            if (!admin)
                continue;
            // From here on another service is in use, so the pointer from the start of the pass
            // must not be touched again.
            ShareService::setShared(std::make_unique<RefusingShareService>());
            // The figures are noted before the press, to compare them after the failure.
            const QString figures = page->figuresLabel()->text();
            QTest::mouseClick(page->pdfButton(), Qt::LeftButton);
            QTRY_VERIFY(PageDriving::barText(page.get()).startsWith(QStringLiteral("PDF export error: ")));
            // The reason given by the share service reaches the user and is not replaced by a
            // general message.
            QVERIFY(PageDriving::barText(page.get()).contains(QStringLiteral("Disk full")));
            QCOMPARE(page->figuresLabel()->text(), figures);
            QCOMPARE(page->purchasesModel()->rowCount(), 1);
            QCOMPARE(page->paymentsModel()->rowCount(), 1);
            // The button must come back after a failure, or the export could not be tried again
            // without opening the page anew.
            QVERIFY(page->pdfButton()->isEnabled());
            savePageShots(page.get(), QStringLiteral("supplier_detail_export_error"));
        }
        ShareService::setShared(nullptr);

        // A supplier without purchases or payments. The button is off once the load has ended, so
        // waiting for the load matters: before it, the page could not know yet.
        const Row idle = putSupplier(QStringLiteral("Idle ") + tag, 0);
        auto page = PageDriving::shown(std::make_unique<SupplierCreditDetailPage>(idle, true));
        QSignalSpy loaded(page.get(), &SupplierCreditDetailPage::loadFinished);
        QVERIFY(loaded.count() > 0 || loaded.wait(10000));
        QVERIFY(!page->pdfButton()->isEnabled());
    }
};

// As the test class is declared in this source file, its moc output has to be included after it.
TOLVANE_TEST_MAIN(TestSupplierCredit)
#include "tst_supplier_credit.moc"
