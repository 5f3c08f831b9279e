// The credit books' shared dialogs and filter block: the entry dialog's amount checks (commas,
// Myanmar digits, a bound held with a binary fraction), its busy state, one write per press, a
// failed write returning it to editing, and a click outside while saving that still lets the
// write finish; the party-delete confirmation with and without its balance line and the
// refusal's one button; the chips, sort and Clear of the filter block.

#include "support/test_support.h"

#include "core/theme/app_theme.h"
#include "l10n/app_language.h"
#include "support/page_driving.h"
#include "widgets/busy_button.h"
#include "widgets/confirm_dialog.h"
#include "widgets/credit_entry_dialog.h"
#include "widgets/filter_chip_row.h"
#include "widgets/modal_overlay.h"
#include "widgets/party_delete.h"

#include <QComboBox>
#include <QCoroSignal>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

// Shows a page tall enough to hold an overlay and hands its ownership to the caller. Its layout
// and label are children of the page, so they go with it when the pointer is released.
std::unique_ptr<QWidget> makeCreditPage()
{
    auto page = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(page.get());
    layout->addWidget(new QLabel(QStringLiteral("Credit book"), page.get()));
    page->resize(480, 720);
    page->show();
    (void)QTest::qWaitForWindowExposed(page.get());
    return page;
}

// Runs the event loop until the page has an open entry dialog, for at most three seconds. On a
// timeout the last lookup stands, so the result is null and the caller has to check it before use.
CreditEntryDialog* waitForEntryDialog(QWidget* page)
{
    CreditEntryDialog* found = nullptr;
    (void)QTest::qWaitFor([&] { return (found = CreditEntryDialog::openIn(page)) != nullptr; }, 3000);
    return found;
}

// A submit the test finishes by hand: it records each call and waits for finish(answer).
struct HeldSubmit : QObject {
    Q_OBJECT
public:
    // Filled when a submit starts, while finished counts the submits that got their answer.
    // Comparing the two tells a write still held from one that ran to its end.
    QList<double> amounts;
    QStringList notes;
    int finished = 0;
    // The answer is a signal and is not stored, so it reaches just the submits already waiting. A
    // test has to see the call recorded before it calls this.
    void finish(bool answer) { emit release(answer); }
    // The returned function keeps a bare pointer to this object, so the object has to outlive
    // every submit started through it.
    CreditEntryDialog::Submit fn()
    {
        // The arguments are copied into the coroutine, but the captured pointer stays in the
        // lambda object. That object must therefore live until the coroutine ends, because
        // finished is reached through it after the wait.
        return [this](double amount, QString note) -> QCoro::Task<bool> {
            amounts << amount;
            notes << note;
            const bool answer = co_await qCoro(this, &HeldSubmit::release);
            ++finished;
            co_return answer;
        };
    }
signals:
    void release(bool answer);
};

// Finds a confirm dialog in the page's window whose overlay is not on its way out, waiting up to
// three seconds. Null means none came up. If several qualify, the last one found is returned.
ConfirmDialog* openConfirm(QWidget* page)
{
    ConfirmDialog* found = nullptr;
    (void)QTest::qWaitFor([&] {
        for (ConfirmDialog* d : page->window()->findChildren<ConfirmDialog*>()) {
            // A dialog just answered can still be in the tree while its overlay closes. Skipping
            // it keeps a second question in the same test from picking up the first one's dialog.
            // A parent that is no overlay gives null here, and the dialog then counts as open.
            auto* o = qobject_cast<ModalOverlay*>(d->parentWidget());
            if (!o || !o->isClosing())
                found = d;
        }
        return found != nullptr;
    }, 3000);
    return found;
}

}  // namespace

class TstCreditBookWidgets : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium); }
    // Runs before every test function and every data row. The expected texts are English, and
    // filterChipRow leaves the language on Myanmar.
    void init() { appLanguageNotifier().set(AppLanguage::en); }

    void amountChecks_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("bound");  // below 0: no bound
        // Held as an int, so the enum needs no metatype declaration to travel through the data
        // table.
        QTest::addColumn<int>("check");
        QTest::addColumn<double>("read");
        using C = CreditEntryDialog::Check;
        QTest::newRow("grouped") << QStringLiteral("1,500") << -1.0 << int(C::ok) << 1500.0;
        // The amount equals the bound here and still passes: the bound itself is allowed.
        QTest::newRow("myanmar digits") << QStringLiteral("၁၅၀၀") << 1500.0 << int(C::ok) << 1500.0;
        QTest::newRow("blank") << QStringLiteral("  ") << -1.0 << int(C::notPositive) << 0.0;
        QTest::newRow("letters") << QStringLiteral("abc") << -1.0 << int(C::notPositive) << 0.0;
        // The sign survives the reading: the result is -5, not 0, and the check is what refuses
        // it.
        QTest::newRow("negative") << QStringLiteral("-5") << -1.0 << int(C::notPositive) << -5.0;
        QTest::newRow("whole debt") << QStringLiteral("2500") << 2500.0 << int(C::ok) << 2500.0;
        QTest::newRow("one above") << QStringLiteral("2501") << 2500.0 << int(C::aboveBound) << 2501.0;
        // As doubles, 0.3 is one step above this bound, so a plain "greater than" would refuse
        // paying the whole sum. The check has to allow for that rounding.
        QTest::newRow("binary fraction bound") << QStringLiteral("0.3") << 0.29999999999999993 << int(C::ok) << 0.3;
        // The other side of that allowance: it must stay below 0.01, or 250.76 would pass against
        // 250.75.
        QTest::newRow("one hundredth above") << QStringLiteral("250.76") << 250.75 << int(C::aboveBound) << 250.76;
    }

    void amountChecks()
    {
        QFETCH(QString, typed);
        QFETCH(double, bound);
        QFETCH(int, check);
        QFETCH(double, read);
        const double amount = CreditEntryDialog::readAmount(typed);
        // For doubles QCOMPARE accepts a relative difference of about one in 10^12. Against an
        // expected 0 that leaves no room, so blank and lettered input must read as exactly 0.
        QCOMPARE(amount, read);
        // Turns the table's -1 into "no bound". A bound of 0 would stay a real bound.
        const std::optional<double> b = bound < 0 ? std::nullopt : std::optional<double>(bound);
        QCOMPARE(int(CreditEntryDialog::check(amount, b)), check);
    }

    // Refused amounts write nothing and keep the dialog; a checked one makes it busy until the
    // write answers: false returns it to editing with what was typed, true closes it.
    void entryDialogBusyAndAnswers()
    {
        auto page = makeCreditPage();
        HeldSubmit held;
        CreditEntryDialog::Setup setup;
        setup.title = Tx{"Pay debt: Ko Ko", "ကြွေးဆပ်ရန်: Ko Ko"};
        setup.lines = {{Tx{"Debt: 2,500 MMK", "ကြွေး: 2,500 MMK"}, false}, {Tx::same("Remaining: 2,500 MMK"), true}};
        setup.noteLabel = Tx{"Note (optional)", "မှတ်ချက် (ရွေးချယ်နိုင်)"};
        setup.bound = 2500;
        setup.boundMessage = Tx{"Amount exceeds current debt (2,500 MMK)", "x"};
        bool closed = false;
        // Captures nothing and takes all it needs as parameters, which the coroutine copies. The
        // page and the flag are passed as pointers and must still exist when it resumes.
        auto run = [](QWidget* p, CreditEntryDialog::Setup s, CreditEntryDialog::Submit f, bool* done) -> QCoro::Task<> {
            co_await CreditEntryDialog::run(p, s, f);
            *done = true;
        };
        // The task is dropped on purpose: a QCoro coroutine starts at once and goes on after its
        // task object is gone. The closed flag is how the test learns that it has ended.
        run(page.get(), setup, held.fn(), &closed);
        CreditEntryDialog* dialog = waitForEntryDialog(page.get());
        QVERIFY(dialog);
        QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Pay debt: Ko Ko"));
        QCOMPARE(dialog->lineLabels().size(), 2);

        PageDriving::typeInto(dialog->amountEdit(), QStringLiteral("0"));
        dialog->submit();
        QCOMPARE(PageDriving::barText(page.get()), QStringLiteral("Enter an amount greater than 0"));
        // The comma is dropped in reading, so this is 2501 against a bound of 2500.
        PageDriving::typeInto(dialog->amountEdit(), QStringLiteral("2,501"));
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        QCOMPARE(PageDriving::barText(page.get()), QStringLiteral("Amount exceeds current debt (2,500 MMK)"));
        QVERIFY(held.amounts.isEmpty() && !dialog->isBusy());

        PageDriving::typeInto(dialog->amountEdit(), QStringLiteral("2,500"));
        PageDriving::typeInto(dialog->noteEdit(), QStringLiteral("  cash  "));
        QTest::keyClick(dialog->amountEdit(), Qt::Key_Return);
        // Checked without waiting, so Return in the amount field has to reach the submit function
        // within the key press itself.
        QCOMPARE(held.amounts, QList<double>{2500.0});
        // The blanks around the typed note are trimmed before it is handed over.
        QCOMPARE(held.notes, QStringList{QStringLiteral("cash")});
        QVERIFY(dialog->isBusy());
        QVERIFY(!dialog->amountEdit()->isEnabled() && !dialog->noteEdit()->isEnabled());
        QVERIFY(!dialog->cancelButton()->isEnabled() && !dialog->confirmButton()->isEnabled());
        dialog->submit();  // a second press while busy does nothing
        QCOMPARE(held.amounts.size(), 1);

        held.finish(false);
        // The answer travels back through the waiting coroutines, so the return to editing is
        // polled for rather than expected at once.
        QTRY_VERIFY(!dialog->isBusy());
        QVERIFY(dialog->amountEdit()->isEnabled());
        QCOMPARE(dialog->amountEdit()->text(), QStringLiteral("2,500"));
        QVERIFY(!closed);

        // A second call gets through only because the failed write cleared the busy state. The
        // count of 2 also proves that a submit is waiting before the next answer is sent.
        dialog->submit();
        QCOMPARE(held.amounts.size(), 2);
        held.finish(true);
        QTRY_VERIFY(closed);
        // The caller may be resumed before the dialog has left the page, so its removal gets a
        // wait of its own.
        QTRY_VERIFY(!CreditEntryDialog::openIn(page.get()));
    }

    // A click outside while saving closes the dialog at once; the write runs to its end.
    void clickOutsideWhileSavingLetsTheWriteFinish()
    {
        auto page = makeCreditPage();
        HeldSubmit held;
        CreditEntryDialog::Setup setup;
        setup.title = Tx::same("Add debt: Ma Ma");
        setup.confirm = Tx{"Add", "ကြွေးတင်"};
        bool closed = false;
        auto run = [](QWidget* p, CreditEntryDialog::Setup s, CreditEntryDialog::Submit f, bool* done) -> QCoro::Task<> {
            co_await CreditEntryDialog::run(p, s, f);
            *done = true;
        };
        run(page.get(), setup, held.fn(), &closed);
        CreditEntryDialog* dialog = waitForEntryDialog(page.get());
        // This setup gives no note label, and the dialog then has no note field: noteEdit() is
        // null.
        QVERIFY(dialog && !dialog->noteEdit());
        PageDriving::typeInto(dialog->amountEdit(), QStringLiteral("700"));
        dialog->submit();
        QVERIFY(dialog->isBusy());
        auto* overlay = page->findChild<ModalOverlay*>();
        QVERIFY(overlay);
        // A point in the overlay's corner, clear of the dialog, so the click lands on the overlay
        // itself.
        QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(closed);
        // The order matters: the caller has already resumed while the write is still held, so
        // closing did not wait for it.
        QCOMPARE(held.finished, 0);
        held.finish(true);
        // Waiting here also keeps held alive until the coroutine that points to it has finished.
        QTRY_COMPARE(held.finished, 1);
    }

    void partyDeleteTexts_data()
    {
        QTest::addColumn<bool>("supplier");
        QTest::addColumn<bool>("owed");
        QTest::addColumn<QString>("message");
        // Shared by the two customer rows. The supplier row is written out in full because both
        // the list's name and the balance sentence differ.
        const QString hidden = QStringLiteral(
            " will be hidden from the customer list. Purchase and debt history stays in the database - nothing is "
            "hard-deleted.");
        QTest::newRow("customer, no balance") << false << false << QStringLiteral("Ko Ko") + hidden;
        QTest::newRow("customer owing")
            << false << true << QStringLiteral("Ko Ko") + hidden + QStringLiteral("\n\nThis customer still owes 1 MMK.");
        QTest::newRow("supplier owed")
            << true << true
            << QStringLiteral("Ko Ko will be hidden from the supplier list. Purchase and debt history stays in the "
                              "database - nothing is hard-deleted.\n\nThis supplier is still owed 1 MMK.");
    }

    void partyDeleteTexts()
    {
        QFETCH(bool, supplier);
        QFETCH(bool, owed);
        QFETCH(QString, message);
        const PartyDelete::Texts texts = supplier ? PartyDelete::supplierTexts() : PartyDelete::customerTexts();
        // An empty balance leaves out the whole last paragraph, blank line included, as the first
        // row expects.
        const ConfirmDialog::Question q = PartyDelete::question(
            texts, QStringLiteral("Ko Ko"), owed ? std::optional<QString>(QStringLiteral("1 MMK")) : std::nullopt);
        QCOMPARE(q.message.en, message);
        QCOMPARE(q.confirm.en, QStringLiteral("Delete"));
        QVERIFY(q.destructive && q.showCancel);
    }

    // The confirmation answers yes only through "Delete"; the refusal has one button.
    void partyDeleteDialogs()
    {
        auto page = makeCreditPage();
        // Empty means not answered yet, which a plain bool could not tell from a "no".
        std::optional<bool> answer;
        auto ask = [](QWidget* p, std::optional<bool>* out) -> QCoro::Task<> {
            *out = co_await PartyDelete::confirm(p, PartyDelete::customerTexts(), QStringLiteral("Ko Ko"), std::nullopt);
        };
        ask(page.get(), &answer);
        ConfirmDialog* dialog = openConfirm(page.get());
        QVERIFY(dialog);
        QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Delete Customer?"));
        QVERIFY(dialog->cancelButton()->isVisible());
        QTest::mouseClick(page->findChild<ModalOverlay*>(), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(answer.has_value());
        QVERIFY(!*answer);
        QTRY_VERIFY(!page->findChild<ModalOverlay*>());

        // Without the reset the next wait for an answer would be met at once by the old "no".
        answer.reset();
        ask(page.get(), &answer);
        dialog = openConfirm(page.get());
        QVERIFY(dialog);
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        QTRY_VERIFY(answer.has_value());
        QVERIFY(*answer);
        QTRY_VERIFY(!page->findChild<ModalOverlay*>());

        bool refused = false;
        auto refuse = [](QWidget* p, bool* done) -> QCoro::Task<> {
            co_await PartyDelete::refuse(p, QStringLiteral("Ko Ko"), QStringLiteral("1 MMK"));
            *done = true;
        };
        refuse(page.get(), &refused);
        dialog = openConfirm(page.get());
        QVERIFY(dialog);
        QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Debt still outstanding"));
        QCOMPARE(dialog->messageLabel()->text(),
                 QStringLiteral("Ko Ko still owes 1 MMK. Collect or write off the debt first - a hidden customer drops "
                                "out of the outstanding total."));
        QVERIFY(!dialog->cancelButton()->isVisible());
        QCOMPARE(dialog->confirmButton()->text(), QStringLiteral("OK"));
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        QTRY_VERIFY(refused);
    }

    void filterChipRow()
    {
        // The first chip and the first sort entry are the initial choice, as the checks on
        // filter() and sort() below show.
        FilterChipRow row({{QStringLiteral("ALL"), Tx{"All", "အားလုံး"}, FilterChipRow::Tone::accent},
                           {QStringLiteral("DEBT"), Tx{"Has Debt", "ကြွေးရှိ"}, FilterChipRow::Tone::warning},
                           {QStringLiteral("CLEAR"), Tx{"Cleared", "ကြွေးရှင်းပြီး"}, FilterChipRow::Tone::success}},
                          {{QStringLiteral("NAME_ASC"), Tx{"Name A-Z", "အမည် A-Z"}},
                           {QStringLiteral("DEBT_DESC"), Tx{"Debt High-Low", "ကြွေး များ→နည်း"}}});
        row.resize(300, 120);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QSignalSpy filters(&row, &FilterChipRow::filterChosen);
        QSignalSpy sorts(&row, &FilterChipRow::sortChosen);
        QSignalSpy clears(&row, &FilterChipRow::clearClicked);
        QCOMPARE(row.filter(), QStringLiteral("ALL"));
        QCOMPARE(row.sort(), QStringLiteral("NAME_ASC"));
        QTest::mouseClick(row.chipButton(QStringLiteral("DEBT")), Qt::LeftButton);
        QTest::mouseClick(row.chipButton(QStringLiteral("DEBT")), Qt::LeftButton);  // stays selected
        // Pressing the chip that is already selected is reported again, so two clicks give two
        // signals.
        QCOMPARE(filters.size(), 2);
        QCOMPARE(row.filter(), QStringLiteral("DEBT"));
        QVERIFY(row.chipButton(QStringLiteral("DEBT"))->property("selected").toBool());
        QVERIFY(!row.chipButton(QStringLiteral("ALL"))->property("selected").toBool());
        row.sortBox()->setCurrentIndex(1);
        // QComboBox sends activated only for a choice made by the user, not for setCurrentIndex,
        // so the test sends it by hand. Together the two steps must report one sort.
        emit row.sortBox()->activated(1);
        QCOMPARE(sorts.size(), 1);
        QCOMPARE(row.sort(), QStringLiteral("DEBT_DESC"));
        QTest::mouseClick(row.clearButton(), Qt::LeftButton);
        QCOMPARE(clears.size(), 1);
        row.setFilter(QStringLiteral("ALL"));
        row.setSort(QStringLiteral("NAME_ASC"));
        QCOMPARE(filters.size(), 2);  // setters tell nobody
        QCOMPARE(row.sortBox()->currentText(), QStringLiteral("Name A-Z"));
        // The row already exists when the language changes, so its chips and Clear button have to
        // take the new texts in place.
        appLanguageNotifier().set(AppLanguage::my);
        QCOMPARE(row.chipButton(QStringLiteral("CLEAR"))->text(), QStringLiteral("ကြွေးရှင်းပြီး"));
        QCOMPARE(row.clearButton()->text(), QStringLiteral("ရှင်းရန်"));
    }
};

// Two classes in this source declare Q_OBJECT, HeldSubmit and the test itself, so the moc output
// has to be included after both.
TOLVANE_TEST_MAIN(TstCreditBookWidgets)
#include "tst_credit_book_widgets.moc"
