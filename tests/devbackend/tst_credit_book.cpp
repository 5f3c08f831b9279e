// The customers and their credit book against the stand-in backend over a real socket, with a
// row cap and page size of 50 and ties handed out at random:
// - a customer with 120 credit sales, general payments and payments against single sales: every
//   sale's remaining amount and the figures equal a full computation, and the ageing agrees;
//   paying one sale and the debt online and offline (queued, lowered locally, applied once after
//   the sync); a "DEBT_EXCEEDED" refusal after another device's payment shows its message,
//   reloads, and leaves the dialog open; a failed payments read keeps the earlier figures;
// - the credit book lists a customer stored without is_deleted and counts its debt; with 450
//   owing customers no ageing request carries more than 200 ids;
// - a new customer with term 30 whose term write fails, saved again: one customer, term 30; a
//   blank phone is null on the device and on the stand-in after the sync;
// - a customer made offline, listed offline, opened after reconnecting: the profile loads;
// - deleting from each page with a debt of 0 and of 1.
// Screenshots of the three pages, the three credit dialogs, both customer dialogs and the refusal.

#include "support/test_support.h"

#include "data/db.h"
#include "data/local_db.h"
#include "data/local_id.h"
#include "data/local_query.h"
#include "data/offline_writes.h"
#include "data/outbox.h"
#include "data/paged_reader.h"
#include "features/customers/credit_page.h"
#include "features/customers/customer_form_dialog.h"
#include "features/customers/customer_profile_page.h"
#include "features/customers/customer_receipts_section.h"
#include "features/customers/customers_page.h"
#include "ground/f.h"
#include "ground/failures.h"
#include "ground/row_value.h"
#include "platform/backend/backend_client.h"
#include "platform/share_service.h"
#include "shop/customers/credit_aging_service.h"
#include "support/offline_writes_bed.h"
#include "support/output_doubles.h"
#include "support/page_driving.h"
#include "support/page_shots.h"
#include "support/pdf_pages.h"
#include "widgets/busy_button.h"
#include "widgets/card_list_view.h"
#include "widgets/confirm_dialog.h"
#include "widgets/credit_entry_dialog.h"
#include "widgets/filter_chip_row.h"
#include "widgets/modal_overlay.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QTemporaryDir>
#include <QUuid>
#include <QUrl>

#include <algorithm>

namespace {

// Drives the customer list, the credit book and the customer profile through their dialogs, then
// compares what the pages show with the rows the test backend holds. One bed serves the whole run
// and is seeded once with a customer who has many sales and payments, so what a slot pays, adds or
// deletes is still there for the slots after it, and a few of them count on that. Most steps
// follow one pattern: start an action, drive the dialog it opens, wait for the next load signal,
// then check both page and backend. Expected balances are worked out from the raw rows, not taken
// from the app's own services.
constexpr int kCap = 50;

// Ten o'clock local time on that day, written as UTC text. Two calls with the same day count give
// the same string, and the seed rows use this to put several sales at one moment.
QString isoDaysAgo(int days, int minute = 0)
{
    return QDateTime(QDate::currentDate().addDays(-days), QTime(10, minute)).toUTC().toString(Qt::ISODateWithMs);
}

// Waits until an overlay holding a confirm dialog has finished opening and isn't on its way out,
// so a click can't land during the animation. If several qualify, the last one found is returned.
// After 5 seconds without a match the result is null, so callers check it before use.
ConfirmDialog* openConfirm(QWidget* page)
{
    ConfirmDialog* found = nullptr;
    (void)QTest::qWaitFor([&] {
        // The search starts at the page's window, not at the page, so a dialog hosted by an
        // overlay outside the page's own subtree is found too.
        for (ConfirmDialog* d : page->window()->findChildren<ConfirmDialog*>()) {
            auto* o = qobject_cast<ModalOverlay*>(d->parentWidget());
            if (o && !o->isClosing() && o->progress() >= 1.0)
                found = d;
        }
        return found != nullptr;
    }, 5000);
    return found;
}

// The predicate stores the dialog as it tests for it, so the result of the wait itself can be
// dropped: a null return already means that 5 seconds passed without one.
CreditEntryDialog* entryDialog(QWidget* page)
{
    CreditEntryDialog* d = nullptr;
    (void)QTest::qWaitFor([&] { return (d = CreditEntryDialog::openIn(page)) != nullptr; }, 5000);
    return d;
}

CustomerFormDialog* formDialog(QWidget* page)
{
    CustomerFormDialog* d = nullptr;
    (void)QTest::qWaitFor([&] { return (d = CustomerFormDialog::openIn(page)) != nullptr; }, 5000);
    return d;
}

// An overlay that has begun to close counts as gone, so the caller needn't sit through its closing
// animation. A false return means a dialog stayed open, for example because its save was refused.
bool noOverlay(QWidget* page)
{
    return QTest::qWaitFor([&] {
        for (ModalOverlay* o : page->window()->findChildren<ModalOverlay*>())
            if (!o->isClosing())
                return false;
        return true;
    }, 5000);
}

// The count is the total since the spy was made, not the number of further loads. A slot that has
// seen the first load and then saves waits for 2, after the next save for 3, and so on. A step
// added in the middle that reloads the page moves the later counts up by one.
bool waitLoaded(QSignalSpy& spy, int count = 1)
{
    return QTest::qWaitFor([&] { return spy.size() >= count; }, 20000);
}

// The stand-in's sale movements of a customer, oldest first as the book spreads payments.
bool saleBefore(const QJsonObject& a, const QJsonObject& b)
{
    const QString ta = a.value(QStringLiteral("moved_at")).toString();
    const QString tb = b.value(QStringLiteral("moved_at")).toString();
    // The moments are parsed before they are ordered, so the order follows time and not spelling.
    // Equal texts skip this and fall through to the ids.
    if (ta != tb)
        return QDateTime::fromString(ta, Qt::ISODateWithMs) < QDateTime::fromString(tb, Qt::ISODateWithMs);
    const QJsonValue ia = a.value(QStringLiteral("id"));
    const QJsonValue ib = b.value(QStringLiteral("id"));
    // Ties go by id, as numbers when both are numbers: 9 comes before 10, while as text "10" would
    // come before "9". With three sales to a moment in the seed, this decides which of them a
    // general payment reaches first.
    if (ia.isDouble() && ib.isDouble())
        return ia.toInteger() < ib.toInteger();
    return RowValue::text(ia) < RowValue::text(ib);
}

}  // namespace

// The slots run in the order they are declared, and the customer rows and balances carry over
// between them. Before moving, removing or running a slot alone, see which earlier slot made the
// rows or took the payments it relies on.
class TstCreditBook : public QObject {
    Q_OBJECT
    OfflineWritesBed bed{OfflineWritesBed::cappedWithRandomTies(kCap)};
    // Set in initTestCase as the text form of the backend's id. The first slot pays down this
    // customer's debt, so later slots see a different balance from the seeded one.
    QString m_big;   // the customer with 120 credit sales
    // Stays empty until creditBookReadsNullFlagsAndChunksIds adds the customer. The screenshot
    // slot opens a profile with this id, so it has to run after that one.
    QString m_late;  // a customer with one sale 40 days overdue

    // Returns the id of the first row with this name, or an empty string if there is none.
    // Customer names in the slots must therefore differ, or a lookup yields the earlier customer.
    QString customerIdOf(const QString& name)
    {
        for (const QJsonValue& v : bed.serverRows(QStringLiteral("customers")))
            if (v.toObject().value(QStringLiteral("name")).toString() == name)
                return RowValue::text(v.toObject().value(QStringLiteral("id")));
        return {};
    }
    // An unknown id gives an empty object, whose fields read as undefined: is_deleted is then
    // false and the debt isn't a number. Slots get the id from a customer they have just added.
    QJsonObject serverCustomer(const QString& id)
    {
        for (const QJsonValue& v : bed.serverRows(QStringLiteral("customers")))
            if (RowValue::text(v.toObject().value(QStringLiteral("id"))) == id)
                return v.toObject();
        return {};
    }
    // Writes the row straight to the backend with the debt as given, without any sale behind it,
    // and looks the new id up by name. The device's own copy doesn't hold the customer until a
    // sync.
    QString addCustomer(const QString& name, double debt, bool withDeletedFlag = true)
    {
        QJsonObject row{{"name", name}, {"debt", debt}};
        // With the flag off the field is left out altogether, which is not the same as false: a
        // filter that asks for is_deleted equal to false would miss such a row.
        if (withDeletedFlag)
            row.insert(QStringLiteral("is_deleted"), false);
        bed.backend().insertRows(bed.shopId(), QStringLiteral("customers"), QJsonArray{row});
        return customerIdOf(name);
    }

    // The whole-kyat remaining of each sale by the rule, worked out here independently.
    QHash<QString, qint64> expectedRemaining(const QString& customer)
    {
        QList<QJsonObject> sales;
        for (const QJsonValue& v : bed.serverRows(QStringLiteral("stock_movements"))) {
            const QJsonObject o = v.toObject();
            if (RowValue::text(o.value(QStringLiteral("customer_id"))) == customer &&
                o.value(QStringLiteral("payment_type")).toString() == QLatin1String("CREDIT"))
                sales << o;
        }
        // The order matters as soon as the general payments run out, since the sales before that
        // point are paid and those after it are still owed.
        std::sort(sales.begin(), sales.end(), saleBefore);
        qint64 pool = 0;
        QHash<QString, qint64> direct;
        for (const QJsonValue& v : bed.serverRows(QStringLiteral("credit_payments"))) {
            const QJsonObject p = v.toObject();
            // Rows of kind ADD raise the debt but belong to no sale, so they take no part in the
            // spreading. The hand-added 500 and the opening debt of the seed are both skipped
            // here.
            if (RowValue::text(p.value(QStringLiteral("customer_id"))) != customer || p.value(QStringLiteral("kind")) != QLatin1String("PAY"))
                continue;
            const QString sale = RowValue::text(p.value(QStringLiteral("stock_movement_id")));
            const qint64 amount = qint64(RowValue::number(p.value(QStringLiteral("amount"))));
            // A payment that names a sale counts for that sale alone, one without a sale joins the
            // pool that is shared out below.
            if (sale.isEmpty())
                pool += amount;
            else
                direct[sale] += amount;
        }
        QHash<QString, qint64> out;
        for (const QJsonObject& s : sales) {
            const QString id = RowValue::text(s.value(QStringLiteral("id")));
            // Payments against the sale itself come off first. If they exceed the line total the
            // sale stops at 0, and the excess doesn't flow back into the pool.
            qint64 left = std::max<qint64>(0, qint64(RowValue::number(s.value(QStringLiteral("line_total")))) - direct.value(id));
            // The pool then pays from the oldest sale on. With sales of 100 and 110, 50 paid
            // against the first and a pool of 120, the first has 50 left and takes 50, the second
            // takes the other 70 and keeps 40 owed.
            const qint64 take = std::min(left, pool);
            left -= take;
            pool -= take;
            out.insert(id, left);
        }
        return out;
    }

    // Compares each credit sale of the profile with the independent computation, then the overdue
    // sum and the longest delay with the ageing service. Valid for the seeded big customer only,
    // and only after a load that took in the latest payments. A failing check here leaves this
    // helper and marks the slot failed, but the calling slot goes on.
    void checkProfileAgainstTheRule(CustomerProfilePage* page)
    {
        const QHash<QString, qint64> expected = expectedRemaining(m_big);
        // The 120 credit sales and the single cash sale. Both exceed a page of 50, so a reader
        // that stopped after the first page would show up here.
        QCOMPARE(page->data().sales.size(), 121);
        QCOMPARE(page->data().creditPurchaseCount(), 120);
        qint64 overdue = 0;
        // Starts at -1 so that a customer with nothing overdue matches the service's empty value,
        // which the last check also reads as -1. A 0 here would claim a sale overdue by zero days.
        int maxDays = -1;
        for (const Row& s : page->data().sales) {
            if (!CustomerProfileData::isCredit(s))
                continue;
            const QString id = RowValue::text(s.value(QStringLiteral("id")));
            QVERIFY2(expected.contains(id), qPrintable(id));
            QCOMPARE(page->data().remainingFor(s), expected.value(id));
            // No value means the profile doesn't hold the sale overdue. The days come from the
            // profile, but the amount added is the computed one, so the total below doesn't lean
            // on the profile's own remaining figures.
            if (const std::optional<int> days = page->data().overdueDaysFor(s)) {
                overdue += expected.value(id);
                maxDays = std::max(maxDays, *days);
            }
        }
        // The ageing of the same customer agrees.
        const QList<CustomerAging> aged = runTask(CreditAgingService::load());
        const auto it = std::find_if(aged.cbegin(), aged.cend(),
                                     [this](const CustomerAging& a) { return RowValue::text(a.id) == m_big; });
        QVERIFY(it != aged.cend());
        QCOMPARE(it->overdueAmount, overdue);
        QCOMPARE(it->maxOverdueDays.value_or(-1), maxDays);
    }

    // The local copy, as a device that synced holds it.
    void syncAll()
    {
        // All five tables are fetched, since the profile and the book read sales, payments and
        // receipts next to the customers. Slots call this before going offline or before relying
        // on the device's copy of a row that was put straight on the backend.
        bed.sync({QStringLiteral("items"), QStringLiteral("customers"), QStringLiteral("stock_movements"),
                  QStringLiteral("credit_payments"), QStringLiteral("sales_receipts")});
    }

private slots:
    // The order counts: the bed has to be started before a shop is made in it, and the shop before
    // rows are inserted. The customer has to exist before the sales and payments that carry its
    // id.
    void initTestCase()
    {
        setPageShotsTheme(false);
        QVERIFY(bed.start());
        // Equal to the backend's row cap, so the 121 sales come in three reads of 50, 50 and 21.
        // Ties ordered at random then make rows repeat or go missing at the page borders if a
        // query has no full ordering.
        PagedReader::setPageSize(kCap);
        Db::setLocalRunner(localQueryRunner());
        bed.freshShop();
        OfflineWritesBed::goOnline();
        bed.backend().insertRows(bed.shopId(), QStringLiteral("items"),
                                 QJsonArray{QJsonObject{{"id", bed.itemId(1)}, {"name_mm", "ဆန် 5kg"}, {"category", "Rice"},
                                                        {"sub_category", "Paw San"}}});
        // 120 credit sales, three to a moment (ties), the older half past due; 40 general payments
        // and 30 against single sales; two cash sales.
        QJsonArray sales;
        double owed = 0;
        for (int i = 0; i < 120; ++i) {
            // Totals run from 100 to 160 in steps of 10. Over the 120 sales this adds up to
            // 15,570: seventeen rounds of 910 and one more 100.
            const double total = 100 + (i % 7) * 10;
            owed += total;
            // The integer division gives three neighbours the same age: sales 0 to 2 are 180 days
            // old, 3 to 5 are 177, and the last three 63.
            const int age = 180 - (i / 3) * 3;
            // The due date is 30 days after the sale for even numbers and 90 days for odd ones. So
            // all even sales are past due, by 33 days or more, while the odd ones are past due
            // only up to number 89. From 90 on, at an age of 90 days or less, they fall due today
            // or later.
            sales.append(QJsonObject{{"item_id", bed.itemId(1)}, {"direction", "OUT"}, {"reason", "SALE"}, {"qty", 1},
                                     {"unit_price", total}, {"line_total", total}, {"payment_type", "CREDIT"},
                                     {"due_date", QDate::currentDate().addDays(-age + 30 + (i % 2) * 60).toString(Qt::ISODate)},
                                     {"moved_at", isoDaysAgo(age)}, {"is_reversed", false}});
        }
        sales.append(QJsonObject{{"item_id", bed.itemId(1)}, {"direction", "OUT"}, {"reason", "SALE"}, {"qty", 2},
                                 {"unit_price", 50}, {"line_total", 100}, {"payment_type", "CASH"}, {"moved_at", isoDaysAgo(1)}});
        m_big = addCustomer(QStringLiteral("Daw Big"), 0);
        QVERIFY(!m_big.isEmpty());
        // The sales were built before the customer existed, so the id is filled in now. toObject
        // gives a copy, so the changed object has to be assigned back through the reference or the
        // array would keep the rows without a customer.
        for (QJsonValueRef v : sales) {
            QJsonObject o = v.toObject();
            o.insert(QStringLiteral("customer_id"), m_big.toLongLong());
            v = o;
        }
        bed.backend().insertRows(bed.shopId(), QStringLiteral("stock_movements"), sales);
        QList<QJsonObject> stored;
        for (const QJsonValue& v : bed.serverRows(QStringLiteral("stock_movements")))
            if (v.toObject().value(QStringLiteral("payment_type")) == QLatin1String("CREDIT"))
                stored << v.toObject();
        // Read back from the backend because the payments below need the stored ids, and sorted so
        // that every fourth sale in age can be picked by index.
        std::sort(stored.begin(), stored.end(), saleBefore);
        QJsonArray payments;
        double paid = 0;
        for (int i = 0; i < 40; ++i) {
            payments.append(QJsonObject{{"customer_id", m_big.toLongLong()}, {"amount", 150}, {"kind", "PAY"},
                                        {"paid_at", isoDaysAgo(100 - i)}, {"note", "cash"}});
            paid += 150;
        }
        for (int i = 0; i < 30; ++i) {
            // The indexes run from 0 to 116, so 30 different sales get 50 each. The smallest sale
            // is 100, so none of them is paid beyond its total by this alone.
            payments.append(QJsonObject{{"customer_id", m_big.toLongLong()}, {"amount", 50}, {"kind", "PAY"},
                                        {"stock_movement_id", stored[i * 4].value(QStringLiteral("id"))},
                                        {"paid_at", isoDaysAgo(100)}, {"note", "item"}});
            paid += 50;
        }
        payments.append(QJsonObject{{"customer_id", m_big.toLongLong()}, {"amount", 500}, {"kind", "ADD"}, {"paid_at", isoDaysAgo(3)}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("credit_payments"), payments);
        // The names in the seed rows don't include a phone or an address, so these are written
        // through the app's own update call before the profile shows them.
        runTask(OfflineWrites::updateCustomer(m_big, QJsonObject{{"phone", "09 450 111 222"}, {"address", "Bago"}}));
        // The debt as the book holds it: sales and the hand-added debt less the payments.
        runTask(OfflineWrites::recordCustomerCreditTxn(true, m_big, QStringLiteral("opening"), owed + 500 - paid));
    }


    // Runs after each slot, also after one that stopped at a failed check, so that an injected
    // fault or the offline state doesn't reach the next one.
    void cleanup()
    {
        bed.backend().clearFaults();
        OfflineWritesBed::goOnline();
        for (ModalOverlay* o : qApp->findChildren<ModalOverlay*>())
            o->close();
        QTest::qWait(50);
    }

    void profileMatchesTheRuleAndTakesPayments()
    {
        // Built from an id and a name alone, the way a list row opens it. The title is checked
        // before the load is waited for, so it must come from the row that was passed in.
        auto page = PageDriving::shown(std::make_unique<CustomerProfilePage>(Row{{"id", m_big}, {"name", "Daw Big"}}));
        QSignalSpy loads(page.get(), &CustomerProfilePage::loadFinished);
        QCOMPARE(page->titleLabel()->text(), QStringLiteral("Daw Big"));
        QVERIFY(waitLoaded(loads));
        QCOMPARE(PageDriving::barText(page.get()), QString());
        QCOMPARE(page->data().payments.size(), 72);  // 40 + 30 + the hand-added 500 + the opening debt
        checkProfileAgainstTheRule(page.get());
        QCOMPARE(page->data().cashPurchaseCount(), 1);
        // Later checks are differences from this figure and not fixed amounts: 30 and 1,000 online
        // make 1,030, and the 200 taken offline makes 1,230.
        const double debtBefore = RowValue::number(page->customer().value(QStringLiteral("debt")));

        // Pay one sale: the first one still owed.
        Row target;
        // There is no break, so the last matching sale in the order of the list is the one kept.
        for (const Row& s : page->data().sales)
            if (CustomerProfileData::isCredit(s) && page->data().remainingFor(s) > 0)
                target = s;
        const qint64 before = page->data().remainingFor(target);
        (void)page->payCreditItem(target);
        // payCreditItem isn't waited for, as it can't finish before its dialog is answered. The
        // slot carries on and drives the dialog itself. The same goes for payDebt below.
        CreditEntryDialog* dialog = entryDialog(page.get());
        QVERIFY(dialog);
        // The dialog opens with the full remaining amount filled in, and the note is made from the
        // item's name.
        QCOMPARE(dialog->amountEdit()->text(), F::numOnly(before));
        QCOMPARE(dialog->noteEdit()->text(), QStringLiteral("Pay item: ဆန် 5kg"));
        PageDriving::typeInto(dialog->amountEdit(), QStringLiteral("30"));
        dialog->submit();
        QVERIFY(waitLoaded(loads, 2));
        QVERIFY(noOverlay(page.get()));
        // Exactly 30 less also shows that the payment was tied to this sale. As a general payment
        // it would have gone to the oldest sale still open.
        for (const Row& s : page->data().sales)
            if (s.value(QStringLiteral("id")) == target.value(QStringLiteral("id")))
                QCOMPARE(page->data().remainingFor(s), before - 30);
        // The profile could show the right figure from its own bookkeeping, so the request itself
        // is checked for the sale's id.
        QCOMPARE(bed.callsOf(QStringLiteral("record_customer_credit_txn_v2")).last().value(QStringLiteral("p_stock_movement_id")),
                 RowValue::text(target.value(QStringLiteral("id"))));
        checkProfileAgainstTheRule(page.get());

        // Pay the debt online.
        (void)page->payDebt();
        dialog = entryDialog(page.get());
        // For a payment of the whole debt the dialog has no note field, so noteEdit is null. The
        // note checked further down is one the page supplies.
        QVERIFY(dialog && !dialog->noteEdit());
        // Typed with a thousands separator. Were it read as 1, the debt below would have fallen by
        // 31 and not by 1,030.
        PageDriving::typeInto(dialog->amountEdit(), QStringLiteral("1,000"));
        dialog->submit();
        QVERIFY(waitLoaded(loads, 3));
        QCOMPARE(RowValue::number(page->customer().value(QStringLiteral("debt"))), debtBefore - 1030);
        QCOMPARE(bed.callsOf(QStringLiteral("record_customer_credit_txn_v2")).last().value(QStringLiteral("p_note")).toString(),
                 QStringLiteral("Credit detail payment"));

        // Offline: queued, lowered on the device, applied once after the sync.
        syncAll();
        OfflineWritesBed::goOffline();
        const int callsBefore = int(bed.callsOf(QStringLiteral("record_customer_credit_txn_v2")).size());
        (void)page->payDebt();
        dialog = entryDialog(page.get());
        PageDriving::typeInto(dialog->amountEdit(), QStringLiteral("200"));
        dialog->submit();
        QVERIFY(waitLoaded(loads, 4));
        QCOMPARE(PageDriving::barText(page.get()), QStringLiteral("Saved on this device - will sync when back online"));
        // The device already counts the 200 while the backend doesn't: the two figures differ by
        // exactly the queued payment until the sync.
        QCOMPARE(RowValue::number(page->customer().value(QStringLiteral("debt"))), debtBefore - 1230);
        QCOMPARE(RowValue::number(serverCustomer(m_big).value(QStringLiteral("debt"))), debtBefore - 1030);
        OfflineWritesBed::goOnline();
        bed.sync({QStringLiteral("customers"), QStringLiteral("credit_payments")});
        // The second sync is there to show that a payment already sent isn't sent again. The call
        // count may rise by one only, and the backend's debt fall by 200 only.
        bed.sync({QStringLiteral("customers"), QStringLiteral("credit_payments")});
        QCOMPARE(int(bed.callsOf(QStringLiteral("record_customer_credit_txn_v2")).size()), callsBefore + 1);
        QCOMPARE(RowValue::number(serverCustomer(m_big).value(QStringLiteral("debt"))), debtBefore - 1230);

        // Another device takes most of the debt; this dialog still bounds by the old figure.
        page->refreshButton()->click();
        // Refreshed after the sync so that the dialog about to open bounds its amount by the
        // current debt.
        QVERIFY(waitLoaded(loads, 5));
        const double now = RowValue::number(page->customer().value(QStringLiteral("debt")));
        (void)page->payDebt();
        dialog = entryDialog(page.get());
        QVERIFY(dialog);
        bed.backend().insertRows(bed.shopId(), QStringLiteral("customers"), QJsonArray{});
        // Written while the dialog is open, so the page doesn't know of it, and sized to leave
        // exactly 10 owed. The 500 typed next is within the dialog's old bound and thus reaches
        // the backend, which refuses it.
        runTask(OfflineWrites::recordCustomerCreditTxn(false, m_big, QStringLiteral("other device"), now - 10));
        PageDriving::typeInto(dialog->amountEdit(), QStringLiteral("500"));
        dialog->submit();
        QVERIFY(waitLoaded(loads, 6));
        QTRY_COMPARE(PageDriving::barText(page.get()),
                     QStringLiteral("This debt changed since the list was loaded - the balance has been refreshed, please "
                                    "check it and try again."));
        // The dialog must be usable again and still be the same one, so that what the user typed
        // isn't lost by the refusal.
        QTRY_VERIFY(!dialog->isBusy());
        QVERIFY(CreditEntryDialog::openIn(page.get()) == dialog);
        QCOMPARE(RowValue::number(page->customer().value(QStringLiteral("debt"))), 10.0);
        // The next submit checks against the balance read again.
        PageDriving::typeInto(dialog->amountEdit(), QStringLiteral("11"));
        dialog->submit();
        // Compared at once, without waiting: 11 against a balance of 10 is stopped by the page's
        // own check and never becomes a request, so the dialog isn't busy either.
        QCOMPARE(PageDriving::barText(page.get()), QStringLiteral("Amount exceeds current debt (10 MMK)"));
        QVERIFY(!dialog->isBusy());
    }

    // A failed payments read fails the load: the bar, and the earlier figures stay.
    void failedPaymentsReadKeepsTheFigures()
    {
        auto page = PageDriving::shown(std::make_unique<CustomerProfilePage>(Row{{"id", m_big}, {"name", "Daw Big"}}));
        QSignalSpy loads(page.get(), &CustomerProfilePage::loadFinished);
        QVERIFY(waitLoaded(loads));
        // Taken after a good load as the reference. More than 70 rows, so that an empty or
        // half-read list after the failure can't pass for the same one.
        const int payments = int(page->data().payments.size());
        const QString spent = page->figureValues()[0]->text();
        QVERIFY(payments > 70);
        DevBackend::Fault fault;
        fault.status = 500;
        fault.code = QStringLiteral("XX000");
        fault.message = QStringLiteral("payments unavailable");
        // Only the payments read is made to fail. The other reads succeed, so a page that took
        // over its results one by one would now show new sales with no payments, and so far too
        // much still owed.
        bed.backend().injectFault(QStringLiteral("/rest/v1/credit_payments"), fault);
        page->refreshButton()->click();
        // loadFinished also comes for a load that failed, so the spy's count goes up here as for
        // any other refresh.
        QVERIFY(waitLoaded(loads, 2));
        QVERIFY2(PageDriving::barText(page.get()).startsWith(QStringLiteral("Credit detail load error: ")),
                 qPrintable(PageDriving::barText(page.get())));
        QCOMPARE(int(page->data().payments.size()), payments);
        QCOMPARE(page->figureValues()[0]->text(), spent);
        // Nothing was written in between, so the figures kept from the first load must still equal
        // the computation over the backend's rows.
        checkProfileAgainstTheRule(page.get());
        savePageShots(page.get(), QStringLiteral("customer_profile"));
        // Another device's payment has paid every sale by now.
        page->statusChips()->chipButton(QStringLiteral("PAID"))->click();
        page->typeChips()->chipButton(QStringLiteral("CREDIT"))->click();
        // Typed in capitals, while the item is stored as "5kg", so the search has to ignore case.
        PageDriving::typeText(page->historySearch(), QStringLiteral("5KG"));
        QVERIFY(!page->filteredSalesHistory().isEmpty());
        savePageShots(page.get(), QStringLiteral("customer_profile_filtered"));
        // One click has to undo the status chip, the type chip and the search text together. With
        // any of them left on, the list would stay below 121 or the box would keep its text.
        page->clearButton()->click();
        QCOMPARE(page->filteredSalesHistory().size(), 121);
        QCOMPARE(page->historySearch()->text(), QString());
    }

    // A payment taken at a checkout of 45 credit lines is held as one entry per line (each
    // naming its line); the profile's payment list shows one row for the receipt, as the
    // statement does, beside a general payment of its own.
    void profilePaymentsOneRowPerReceipt()
    {
        const QString customer = addCustomer(QStringLiteral("Ko Lines"), 0);
        QVERIFY(!customer.isEmpty());
        // One moment for all lines and, further down, for their payments, as a checkout writes
        // them. A general payment a day later must not be drawn into the same row.
        const QString soldAt = isoDaysAgo(2);
        QJsonArray lines;
        for (int i = 0; i < 45; ++i)
            lines.append(QJsonObject{{"item_id", bed.itemId(1)}, {"direction", "OUT"}, {"reason", "SALE"}, {"qty", 1},
                                     {"unit_price", 100 + i}, {"line_total", 100 + i}, {"payment_type", "CREDIT"},
                                     {"customer_id", customer.toLongLong()}, {"moved_at", soldAt}, {"is_reversed", false}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("stock_movements"), lines);
        QStringList lineIds;
        for (const QJsonValue& v : bed.serverRows(QStringLiteral("stock_movements")))
            if (RowValue::text(v.toObject().value(QStringLiteral("customer_id"))) == customer)
                lineIds << RowValue::text(v.toObject().value(QStringLiteral("id")));
        QCOMPARE(lineIds.size(), 45);
        // 3,000 paid at the checkout, spread over the lines in whole kyat as the checkout writes it.
        QJsonArray payments;
        // 3,000 over 45 lines is 66 each with 30 kyat left over, so the first 30 lines get 67 and
        // the other 15 get 66: 2,010 and 990. The smallest line is 100, so no line is overpaid,
        // whichever order the ids came in.
        for (int i = 0; i < 45; ++i)
            payments.append(QJsonObject{{"customer_id", customer.toLongLong()}, {"amount", i < 30 ? 67 : 66}, {"kind", "PAY"},
                                        {"stock_movement_id", lineIds[i]}, {"note", "Paid at time of sale"},
                                        {"paid_at", soldAt}, {"tender", "CASH"}});
        payments.append(QJsonObject{{"customer_id", customer.toLongLong()}, {"amount", 500}, {"kind", "PAY"},
                                    {"paid_at", isoDaysAgo(1)}, {"note", "cash"}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("credit_payments"), payments);

        auto page = PageDriving::shown(std::make_unique<CustomerProfilePage>(Row{{"id", customer}, {"name", "Ko Lines"}}));
        QSignalSpy loads(page.get(), &CustomerProfilePage::loadFinished);
        QVERIFY(waitLoaded(loads));
        // The data keeps every entry, 45 and 1, since the remaining amount of each line depends on
        // them. Only the list shown to the user is drawn together, to two rows with the newer
        // payment first.
        QCOMPARE(page->data().payments.size(), 46);
        auto* list = page->paymentList()->findChild<CardListView*>(QStringLiteral("paymentList"));
        QVERIFY(list);
        QStringList titles;
        for (int i = 0; i < list->model()->rowCount(); ++i)
            titles << list->model()->index(i, 0).data(Qt::DisplayRole).toString();
        QCOMPARE(titles, (QStringList{QStringLiteral("Payment • 500 MMK"), QStringLiteral("Payment • 3,000 MMK")}));
        saveScreenshot(page.get(), QStringLiteral("customer_profile_payment_per_receipt_en_light_phone"));
    }

    // The profile's summary explains the debt: credit items 14,900, refunded by returns 5,800
    // and paid 5,000 leave the 4,100 owed, each on its own line, as in the pay dialog.
    void profileSummaryShowsRefunds()
    {
        const QString customer = addCustomer(QStringLiteral("Ma Refund"), 4100);
        QVERIFY(!customer.isEmpty());
        // The id is chosen here and not left to the backend, so that the return below can name the
        // sale without reading it back.
        const QString sale = QUuid::createUuid().toString(QUuid::WithoutBraces);
        bed.backend().insertRows(bed.shopId(), QStringLiteral("stock_movements"),
                                 QJsonArray{QJsonObject{{"id", sale}, {"item_id", bed.itemId(1)}, {"direction", "OUT"}, {"reason", "SALE"},
                                                        {"qty", 10}, {"unit_price", 1490}, {"line_total", 14900},
                                                        {"payment_type", "CREDIT"}, {"customer_id", customer.toLongLong()},
                                                        {"moved_at", isoDaysAgo(3)}, {"is_reversed", false}}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("sales_returns"),
                                 QJsonArray{QJsonObject{{"sale_movement_id", sale}, {"item_id", bed.itemId(1)}, {"qty", 4},
                                                        {"refund_amount", 5800}, {"customer_id", customer.toLongLong()},
                                                        {"returned_at", isoDaysAgo(2)}}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("credit_payments"),
                                 QJsonArray{QJsonObject{{"customer_id", customer.toLongLong()}, {"amount", 5000}, {"kind", "PAY"},
                                                        {"paid_at", isoDaysAgo(1)}, {"note", "cash"}}});
        auto page = PageDriving::shown(std::make_unique<CustomerProfilePage>(Row{{"id", customer}, {"name", "Ma Refund"}}));
        QSignalSpy loads(page.get(), &CustomerProfilePage::loadFinished);
        QVERIFY(waitLoaded(loads));
        QStringList lines;
        // Found by object name, as the number and order of the summary lines don't matter here,
        // only that each text is present.
        for (const QLabel* l : page->findChildren<QLabel*>(QStringLiteral("summaryLine")))
            lines << l->text();
        QVERIFY2(lines.contains(QStringLiteral("Credit item total: ") + F::mmk(14900.0)), qPrintable(lines.join(u'|')));
        QVERIFY2(lines.contains(QStringLiteral("Refunded (returns): ") + F::mmk(5800.0)), qPrintable(lines.join(u'|')));
        QVERIFY(lines.contains(QStringLiteral("Paid total: ") + F::mmk(5000.0)));
        saveScreenshot(page.get(), QStringLiteral("customer_profile_summary_refunds_en_light_phone"));
        PageDriving::setLanguage(QStringLiteral("my"));
        // The same page is read again after the language change, without a reload, so the labels
        // have to follow the language by themselves. They are looked up afresh in case the page
        // made new ones.
        lines.clear();
        for (const QLabel* l : page->findChildren<QLabel*>(QStringLiteral("summaryLine")))
            lines << l->text();
        QVERIFY2(lines.contains(QStringLiteral("ပြန်အမ်းပြီး (ပစ္စည်းပြန်): ") + F::mmk(5800.0)), qPrintable(lines.join(u'|')));
        // The slots that follow compare English texts, so the language is put back.
        PageDriving::setLanguage(QStringLiteral("en"));
    }

    // Another device's payment lands while the book's pay dialog is open: the dialog's debt
    // follows the balance the book reads again, and a payment of the old debt is refused by the
    // dialog's own check, in the new figure's words.
    void openPayDialogFollowsTheBalance()
    {
        // The random part makes the name unique, so the search below leaves exactly one row and
        // first() is surely this customer.
        const QString name = QStringLiteral("Ko Live ") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(6);
        const QString customer = addCustomer(name, 23000);
        QVERIFY(!customer.isEmpty());
        // The customer was put straight on the backend. This brings it into the device's copy,
        // which the later change then updates.
        syncAll();
        auto book = PageDriving::shown(std::make_unique<CreditPage>(), QSize(1366, 768));
        QSignalSpy bookLoads(book.get(), &CreditPage::loadFinished);
        QVERIFY(waitLoaded(bookLoads));
        PageDriving::typeText(book->searchBox(), name);
        QTRY_COMPARE(book->visibleRows().size(), 1);
        (void)book->updateDebt(book->visibleRows().first(), false);
        QVERIFY(entryDialog(book.get()));
        CreditEntryDialog* dialog = CreditEntryDialog::openIn(book.get());
        // The amount the dialog opened with, checked first so that the change to 20,000 below can
        // only come from the sync.
        QCOMPARE(dialog->lineLabels().first()->text(), QStringLiteral("Debt: ") + F::mmk(23000.0));

        // Another device takes 3,000; this device's copy hears of it at the next sync.
        runTask(BackendClient::shared()->rpc(
            QStringLiteral("record_customer_credit_txn_v2"),
            QJsonObject{{"p_client_op_id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"p_customer_id_text", customer},
                        {"p_amount", 3000}, {"p_kind", "PAY"}, {"p_note", "other device"}, {"p_paid_at", isoDaysAgo(0)},
                        {"p_tender", QJsonValue::Null}, {"p_stock_movement_id", QJsonValue::Null}}));
        // The payment went out by a direct call and not through the app's own write path, so
        // nothing on this device was lowered. The sync is the only way the new balance gets here.
        syncAll();
        // The submit has to wait for this: only once the dialog shows 20,000 is a payment of
        // 23,000 too much by its own check. Earlier it would have passed and gone to the backend.
        QTRY_COMPARE_WITH_TIMEOUT(dialog->lineLabels().first()->text(), QStringLiteral("Debt: ") + F::mmk(20000.0), 15000);
        saveScreenshot(book.get(), QStringLiteral("credit_pay_dialog_live_debt_en_light_desktop"));
        PageDriving::typeText(dialog->amountEdit(), QStringLiteral("23000"));
        dialog->submit();
        QTRY_COMPARE(PageDriving::barText(book.get()), QStringLiteral("Amount exceeds current debt (") + F::mmk(20000.0) + QStringLiteral(")"));
        QTest::keyClick(dialog->amountEdit(), Qt::Key_Escape);
        QVERIFY(noOverlay(book.get()));
    }

    // The profile's statement covers the history as filtered and says so; its receipts section
    // holds what the profile read. A failing share shows the bar and leaves the page as it was.
    void statementAndReceiptsFromTheProfile()
    {
        auto page = PageDriving::shown(std::make_unique<CustomerProfilePage>(Row{{"id", m_big}, {"name", "Daw Big"}}));
        QSignalSpy loads(page.get(), &CustomerProfilePage::loadFinished);
        QVERIFY(waitLoaded(loads));
        QCOMPARE(page->receipts()->receipts().size(), page->data().receipts.size());
        QVERIFY(page->pdfButton()->isEnabled());
        // The type chip drops the cash sale, so the filtered count is below the loaded one and the
        // statement has to say both numbers.
        page->typeChips()->chipButton(QStringLiteral("CREDIT"))->click();
        PageDriving::typeText(page->historySearch(), QStringLiteral("5KG"));
        const int shown = int(page->filteredSalesHistory().size());
        const int loaded = int(page->data().sales.size());
        QVERIFY(shown > 0 && shown < loaded);

        QTemporaryDir saved;
        // The share service owns the object once it is handed over. The plain pointer is kept only
        // to read the list of saved files and isn't used after another service is set below.
        auto* share = new FolderShareService(saved.path());
        ShareService::setShared(std::unique_ptr<ShareService>(share));
        QSignalSpy exported(page.get(), &CustomerProfilePage::exportFinished);
        QTest::mouseClick(page->pdfButton(), Qt::LeftButton);
        // The signal may come during the click itself, and wait only sees signals that come after
        // it is called. Without the count check an early export would run into the 30 second
        // limit.
        QVERIFY(exported.count() > 0 || exported.wait(30000));
        QCOMPARE(share->saved.size(), 1);
        QVERIFY(QFileInfo(share->saved.last()).fileName().startsWith(QStringLiteral("customer_profile_Daw")));
        PdfPages pdf(PdfPages::readFile(share->saved.last()));
        QVERIFY(pdf.count() >= 1);
        const QString flat = pdf.flatText(0);
        const QString heading = QStringLiteral("Purchase History (filtered: %1 of %2)").arg(shown).arg(loaded);
        // The page's text comes without spaces, so the spaces are taken out of the expected
        // heading as well.
        QVERIFY2(flat.contains(QString(heading).remove(QLatin1Char(' '))), qPrintable(flat.left(400)));
        pdf.savePngs(QStringLiteral("customer_statement_from_profile"));

        class RefusingShare : public ShareService {
        public:
            QCoro::Task<QString> saveAs(QWidget*, QByteArray, QString, QString) override
            {
                // The co_return after the throw is never reached, but it makes the function a
                // coroutine. The exception is then kept in the task and appears where the page
                // awaits it, as a real failed save would, and not at the call itself.
                throw StateError(QStringLiteral("Disk full"));
                co_return QString();
            }
            void copyPicture(const QImage&) override {}
            bool openContainingFolder(const QString&) override { return true; }
        };
        ShareService::setShared(std::make_unique<RefusingShare>());
        const QString spent = page->figureValues()[0]->text();
        QTest::mouseClick(page->pdfButton(), Qt::LeftButton);
        QTRY_VERIFY(PageDriving::barText(page.get()).startsWith(QStringLiteral("PDF export error: ")));
        QVERIFY(PageDriving::barText(page.get()).contains(QStringLiteral("Disk full")));
        // After the failure the filter, the figures and the button must be as before, so the user
        // can simply try again.
        QCOMPARE(int(page->filteredSalesHistory().size()), shown);
        QCOMPARE(page->figureValues()[0]->text(), spent);
        QVERIFY(page->pdfButton()->isEnabled());
        savePageShots(page.get(), QStringLiteral("customer_profile_export_error"));
    }

    // A customer stored without is_deleted is listed and counted; 450 owing customers are aged
    // in id lists of at most 200.
    void creditBookReadsNullFlagsAndChunksIds()
    {
        // The debt of 777 goes into the expected total below, so leaving this customer out shows
        // in the sum as well as in the list.
        const QString nullFlag = addCustomer(QStringLiteral("Ma Null Flag"), 777, false);
        // One customer with a credit sale 40 days overdue.
        m_late = addCustomer(QStringLiteral("Ko Late"), 300);
        bed.backend().insertRows(bed.shopId(), QStringLiteral("stock_movements"),
                                 QJsonArray{QJsonObject{{"item_id", bed.itemId(1)}, {"direction", "OUT"}, {"reason", "SALE"},
                                                        {"qty", 1}, {"unit_price", 300}, {"line_total", 300},
                                                        {"payment_type", "CREDIT"}, {"customer_id", m_late.toLongLong()},
                                                        {"due_date", QDate::currentDate().addDays(-40).toString(Qt::ISODate)},
                                                        {"moved_at", isoDaysAgo(50)}, {"is_reversed", false}}});
        addCustomer(QStringLiteral("Ko Hidden"), 999, true);
        // Added as a normal customer and then hidden, so its 999 must be missing from the total
        // and from the count.
        runTask(OfflineWrites::updateCustomer(customerIdOf(QStringLiteral("Ko Hidden")), QJsonObject{{"is_deleted", true}}));
        QJsonArray many;
        // With Ma Null Flag and Ko Late these make 450 owing customers, apart from those that
        // earlier slots left with a debt. The names are padded to three digits.
        for (int i = 0; i < 448; ++i)
            many.append(QJsonObject{{"name", QStringLiteral("Owing %1").arg(i, 3, 10, QLatin1Char('0'))}, {"debt", 10},
                                    {"is_deleted", false}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("customers"), many);
        double expected = 0;
        int owing = 0;
        for (const QJsonValue& v : bed.serverRows(QStringLiteral("customers"))) {
            const QJsonObject o = v.toObject();
            // A missing or null flag reads as false here and the customer counts, which is the
            // rule the page is held to.
            if (o.value(QStringLiteral("is_deleted")).toBool())
                continue;
            if (RowValue::number(o.value(QStringLiteral("debt"))) > 0) {
                expected += RowValue::number(o.value(QStringLiteral("debt")));
                ++owing;
            }
        }
        QVERIFY(owing >= 450);
        // Cleared just before the page is built, so that the requests looked at below are this
        // page's alone and not those of earlier loads.
        bed.backend().clearRequests();
        auto page = PageDriving::shown(std::make_unique<CreditPage>());
        QSignalSpy loads(page.get(), &CreditPage::loadFinished);
        QVERIFY(waitLoaded(loads));
        QCOMPARE(PageDriving::barText(page.get()), QString());
        QCOMPARE(page->totalOutstanding(), expected);
        QCOMPARE(page->owingCount(), owing);
        bool listed = false;
        for (const Row& r : page->visibleRows())
            listed = listed || RowValue::text(r.value(QStringLiteral("id"))) == nullFlag;
        QVERIFY(listed);
        int idLists = 0;
        for (const DevBackend::RecordedRequest& r : bed.backend().requests()) {
            // Decoded first, as brackets and commas may be percent-encoded in the recorded query
            // and would then be neither found nor counted.
            const QString query = QUrl::fromPercentEncoding(r.query);
            const int at = query.indexOf(QStringLiteral("customer_id=in.("));
            if (at < 0)
                continue;
            const int end = query.indexOf(u')', at);
            // One more id than there are commas: "in.(4,7,9" has two commas and three ids. The
            // text searched stops at the closing bracket, so commas in later parts of the query
            // don't count.
            const int ids = int(query.mid(at, end - at).count(u',')) + 1;
            QVERIFY2(ids <= 200, qPrintable(QString::number(ids)));
            ++idLists;
        }
        // 450 ids in lists of at most 200 make 200, 200 and 50. It is a lower bound, since a list
        // whose rows exceed one page is asked for again.
        QVERIFY(idLists >= 6);  // three chunks each of sales and payments
        // The ageing card and the overdue marks of the big customer.
        QCOMPARE(page->agingSummary().days31to60(), 300.0);
        QVERIFY(page->agingCard()->isVisible());
        PageDriving::typeText(page->searchBox(), QStringLiteral("ko late"));
        QCOMPARE(page->visibleRows().size(), 1);
        // The tag is the overdue mark, and the search has left Ko Late as the only row.
        QVERIFY(!page->listView()->model()->index(0, 0).data(CardRoles::TagRole).toString().isEmpty());
        page->clearFilters();
        page->filterTools()->chipButton(QStringLiteral("DEBT"))->click();
        QCOMPARE(page->filter(), QStringLiteral("DEBT"));
        savePageShots(page.get(), QStringLiteral("credit_book"));
        page->clearFilters();
        QCOMPARE(page->filter(), QStringLiteral("ALL"));
    }

    // Save after a failed term write: one customer, with its term.
    void termRetryMakesOneCustomer()
    {
        auto page = PageDriving::shown(std::make_unique<CustomersPage>());
        QSignalSpy loads(page.get(), &CustomersPage::loadFinished);
        QVERIFY(waitLoaded(loads));
        // Counted before the dialog is used, because other slots may have created customers
        // through the same call.
        const int creates = int(bed.callsOf(QStringLiteral("create_customer_v1")).size());
        page->addButton()->click();
        CustomerFormDialog* dialog = formDialog(page.get());
        QVERIFY(dialog && dialog->termEdit());
        PageDriving::typeText(dialog->nameEdit(), QStringLiteral("Ko Term"));
        PageDriving::typeInto(dialog->termEdit(), QStringLiteral("30"));
        DevBackend::Fault fault;
        fault.status = 400;
        fault.code = QStringLiteral("P0001");
        fault.message = QStringLiteral("term refused");
        // The new customer and its term are two separate requests. Only the second is made to
        // fail, so the customer already exists on the backend when the error is shown.
        bed.backend().injectFault(QStringLiteral("/rest/v1/rpc/update_customer_v1"), fault);
        dialog->submit();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->isBusy(), 10000);
        QVERIFY2(PageDriving::barText(page.get()).startsWith(QStringLiteral("Save error: ")),
                 qPrintable(PageDriving::barText(page.get())));
        // The dialog has to stay open, since it is what remembers that the customer was already
        // made.
        QCOMPARE(CustomerFormDialog::openIn(page.get()), dialog);
        // Nothing is retyped and the fault isn't cleared, so this counts on the fault being used
        // up by the first try. The dialog must now send the term alone: a second create would give
        // two rows named Ko Term.
        dialog->submit();
        QVERIFY(noOverlay(page.get()));
        QVERIFY(waitLoaded(loads, 2));
        QCOMPARE(int(bed.callsOf(QStringLiteral("create_customer_v1")).size()), creates + 1);
        int named = 0;
        for (const QJsonValue& v : bed.serverRows(QStringLiteral("customers")))
            if (v.toObject().value(QStringLiteral("name")) == QLatin1String("Ko Term")) {
                ++named;
                // Checked inside the loop, so that if there were two customers of that name each
                // would need the term, and the count below then tells them apart.
                QCOMPARE(RowValue::number(v.toObject().value(QStringLiteral("credit_term_days"))), 30.0);
            }
        QCOMPARE(named, 1);
    }

    // Offline: a blank phone is null on the device and on the stand-in after the sync; the
    // customer, listed offline and opened after reconnecting, loads by its new id.
    void offlineCustomerOpensAfterReconnecting()
    {
        // Offline before the page is built, so already the first load has to come from the
        // device's copy.
        OfflineWritesBed::goOffline();
        auto page = PageDriving::shown(std::make_unique<CustomersPage>());
        QSignalSpy loads(page.get(), &CustomersPage::loadFinished);
        QTRY_VERIFY(!page->isLoading());  // the device's copy may answer before the spy listens
        page->addButton()->click();
        CustomerFormDialog* dialog = formDialog(page.get());
        PageDriving::typeText(dialog->nameEdit(), QStringLiteral("Ma Offline"));
        // Spaces only, not an empty box: they have to be trimmed and then stored as null, not as
        // an empty text.
        PageDriving::typeInto(dialog->phoneEdit(), QStringLiteral("   "));
        dialog->submit();
        QVERIFY(noOverlay(page.get()));
        QVERIFY(waitLoaded(loads, 1));
        QCOMPARE(PageDriving::barText(page.get()), QStringLiteral("Saved on this device - will sync when back online"));
        PageDriving::typeText(page->searchBox(), QStringLiteral("offline"));
        const Rows shown = page->filtered();
        QCOMPARE(shown.size(), 1);
        const Row listed = shown.first();
        // Until the sync the customer has an id made on this device. The row is copied here and
        // keeps that id, also after the backend has given out its own.
        QVERIFY(LocalId::isLocal(RowValue::text(listed.value(QStringLiteral("id")))));
        QVERIFY(listed.value(QStringLiteral("phone")).isNull());
        // The queued request is the newest entry of the outbox. Its phone must be null too, or the
        // backend would end up with something other than what the device shows.
        QVERIFY(Outbox::all().last().payload.value(QStringLiteral("p_phone")).isNull());

        OfflineWritesBed::goOnline();
        bed.sync({QStringLiteral("customers")});
        const QString serverId = customerIdOf(QStringLiteral("Ma Offline"));
        QVERIFY(!serverId.isEmpty());
        QVERIFY(serverCustomer(serverId).value(QStringLiteral("phone")).isNull());
        // Opened with the row as it was listed offline, so still with the device's id. The profile
        // has to find the backend's id for it, which the check on the loaded customer proves.
        auto profile = PageDriving::shown(std::make_unique<CustomerProfilePage>(listed));
        QSignalSpy profileLoads(profile.get(), &CustomerProfilePage::loadFinished);
        QVERIFY(waitLoaded(profileLoads));
        QCOMPARE(PageDriving::barText(profile.get()), QString());
        QCOMPARE(RowValue::text(profile->customer().value(QStringLiteral("id"))), serverId);
        QCOMPARE(profile->customer().value(QStringLiteral("name")).toString(), QStringLiteral("Ma Offline"));
    }

    // Three pages by two debts. Only the customer list lets a customer with a debt be deleted,
    // after a warning, while the book and the profile refuse.
    void deletesAsEachPageSays_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<double>("debt");
        QTest::addColumn<bool>("refused");
        for (const char* where : {"list", "book", "profile"}) {
            QTest::addRow("%s, debt 0", where) << QString::fromLatin1(where) << 0.0 << false;
            QTest::addRow("%s, debt 1", where) << QString::fromLatin1(where) << 1.0 << (QLatin1String(where) != QLatin1String("list"));
        }
    }

    void deletesAsEachPageSays()
    {
        QFETCH(QString, where);
        QFETCH(double, debt);
        QFETCH(bool, refused);
        // The page and the debt make each name unique, which the id lookup by name needs. A debt
        // of 1 is printed as "1", without decimals.
        const QString name = QStringLiteral("Del %1 %2").arg(where).arg(debt);
        const QString id = addCustomer(name, debt);
        const Row row{{"id", id.toLongLong()}, {"name", name}, {"debt", debt}};
        std::unique_ptr<QWidget> page;
        // Each page type has its own deleteCustomer, so the call is kept in a function that holds
        // the plain page pointer. It stays valid only as long as the page does, so it has to be
        // called before the page is let go.
        std::function<void()> start;
        if (where == u"list") {
            auto* p = new CustomersPage;
            page.reset(p);
            start = [p, row] { (void)p->deleteCustomer(row); };
        } else if (where == u"book") {
            auto* p = new CreditPage;
            page.reset(p);
            start = [p, row] { (void)p->deleteCustomer(row); };
        } else {
            auto* p = new CustomerProfilePage(row);
            page.reset(p);
            start = [p] { (void)p->deleteCustomer(); };
        }
        page = PageDriving::shown(std::move(page));
        // Through the QWidget pointer there is no common load signal to wait for, so a fixed pause
        // gives the page time to settle.
        QTest::qWait(500);
        start();
        ConfirmDialog* dialog = openConfirm(page.get());
        QVERIFY(dialog);
        // The refusal uses the same kind of dialog, but its button only closes it. The customer
        // has to be still there on the backend afterwards.
        if (refused) {
            QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Debt still outstanding"));
            QCOMPARE(dialog->messageLabel()->text(),
                     name + QStringLiteral(" still owes 1 MMK. Collect or write off the debt first - a hidden customer "
                                           "drops out of the outstanding total."));
            if (where == u"book")
                saveScreenshot(page.get(), QStringLiteral("credit_delete_refusal_en_light_phone"));
            dialog->confirmButton()->click();
            QVERIFY(noOverlay(page.get()));
            QVERIFY(!serverCustomer(id).value(QStringLiteral("is_deleted")).toBool());
            return;
        }
        QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Delete Customer?"));
        // On the list the same question is asked either way, and the sentence about the debt may
        // appear only if there is one.
        QCOMPARE(dialog->messageLabel()->text().contains(QStringLiteral("This customer still owes 1 MMK.")), debt != 0);
        if (where == u"profile") {
            auto* profile = static_cast<CustomerProfilePage*>(page.get());
            // The spy is set up before the click, so the signal can't be missed. The profile has
            // nothing left to show after the delete and asks to go back, where the other two pages
            // stay and say so in the bar.
            QSignalSpy backRequested(profile, &CustomerProfilePage::backRequested);
            dialog->confirmButton()->click();
            QTRY_COMPARE(backRequested.size(), 1);
        } else {
            dialog->confirmButton()->click();
            QTRY_COMPARE(PageDriving::barText(page.get()), QStringLiteral("Customer deleted"));
        }
        // Tried repeatedly, as the page may report before the backend's row is seen to change.
        QTRY_VERIFY(serverCustomer(id).value(QStringLiteral("is_deleted")).toBool());
    }

    void screenshotsOfListAndDialogs()
    {
        auto list = PageDriving::shown(std::make_unique<CustomersPage>());
        QSignalSpy loads(list.get(), &CustomersPage::loadFinished);
        QVERIFY(waitLoaded(loads));
        savePageShots(list.get(), QStringLiteral("customer_list"));
        for (const char* lang : {"en", "my"}) {
            PageDriving::setLanguage(QString::fromLatin1(lang));
            list->addButton()->click();
            QVERIFY(formDialog(list.get()));
            QTest::qWait(300);
            saveScreenshot(list.get(), QStringLiteral("customer_add_dialog_%1").arg(QLatin1String(lang)));
            // Escape closes the dialog without saving, so the pictures leave no customer behind.
            QTest::keyClick(CustomerFormDialog::openIn(list.get())->nameEdit(), Qt::Key_Escape);
            QVERIFY(noOverlay(list.get()));
        }
        PageDriving::setLanguage(QStringLiteral("en"));
        list.reset();

        auto book = PageDriving::shown(std::make_unique<CreditPage>(), QSize(1366, 768));
        QSignalSpy bookLoads(book.get(), &CreditPage::loadFinished);
        QVERIFY(waitLoaded(bookLoads));
        PageDriving::typeText(book->searchBox(), QStringLiteral("Daw Big"));
        // The row is copied, as later steps switch the language and open dialogs while it is still
        // needed.
        const Row big = book->visibleRows().first();
        for (const char* lang : {"en", "my"}) {
            PageDriving::setLanguage(QString::fromLatin1(lang));
            (void)book->addOrEditCustomer(big);
            // In the book the customer dialog has no field for the term, unlike the one opened
            // from the customer list.
            QVERIFY(formDialog(book.get()) && !formDialog(book.get())->termEdit());
            QTest::qWait(300);
            saveScreenshot(book.get(), QStringLiteral("customer_edit_dialog_book_%1").arg(QLatin1String(lang)));
            QTest::keyClick(CustomerFormDialog::openIn(book.get())->nameEdit(), Qt::Key_Escape);
            QVERIFY(noOverlay(book.get()));
            // The same entry dialog serves both ways: true adds to the debt, false takes a
            // payment.
            for (bool add : {true, false}) {
                (void)book->updateDebt(big, add);
                QVERIFY(entryDialog(book.get()));
                QTest::qWait(300);
                saveScreenshot(book.get(), QStringLiteral("credit_%1_dialog_%2").arg(add ? "add_debt" : "pay_debt", lang));
                QTest::keyClick(CreditEntryDialog::openIn(book.get())->amountEdit(), Qt::Key_Escape);
                QVERIFY(noOverlay(book.get()));
            }
        }
        PageDriving::setLanguage(QStringLiteral("en"));
        book.reset();

        auto profile = PageDriving::shown(std::make_unique<CustomerProfilePage>(Row{{"id", m_late}, {"name", "Ko Late"}}),
                                          QSize(1366, 768));
        QSignalSpy profileLoads(profile.get(), &CustomerProfilePage::loadFinished);
        QVERIFY(waitLoaded(profileLoads));
        Row owed;
        for (const Row& s : profile->data().sales)
            if (profile->data().remainingFor(s) > 0)
                owed = s;
        (void)profile->payCreditItem(owed);
        CreditEntryDialog* dialog = entryDialog(profile.get());
        QVERIFY(dialog);
        // Ko Late's single sale of 300 has had no payment, so the whole amount is offered.
        QCOMPARE(dialog->amountEdit()->text(), QStringLiteral("300"));
        QTest::qWait(300);
        saveScreenshot(profile.get(), QStringLiteral("credit_pay_item_dialog_en"));
    }
};

// The class with Q_OBJECT is declared in this source file and not in a header, so the generated
// .moc has to be included at the end, after the class.
TOLVANE_TEST_MAIN(TstCreditBook)
#include "tst_credit_book.moc"
