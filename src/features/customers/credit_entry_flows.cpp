/*
 * Runs the credit-entry dialog for adding debt, paying debt and paying one sale, and writes what
 * the user submits. Each public coroutine has a plain function build the dialog's setup and its
 * submit function, then waits for CreditEntryDialog::run(). All three share creditFlowSubmit(),
 * which does the write, shows the message, reloads the page behind and decides whether the dialog
 * may close. The page may be destroyed while a write is pending, so it is held there by a guarded
 * pointer.
 */
#include "features/customers/credit_entry_flows.h"

#include "data/offline_writes.h"
#include "ground/f.h"
#include "ground/row_value.h"
#include "l10n/zawgyi.h"
#include "shop/customers/credit_texts.h"
#include "shop/customers/customer_profile_data.h"
#include "widgets/credit_entry_dialog.h"
#include "widgets/transient_bar.h"
#include "widgets/ui_guard.h"

#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace {

// The write of one entry with its messages and reloads; answers whether the dialog may close.
CreditEntryDialog::Submit creditFlowSubmit(QWidget* page, bool add, QJsonValue id, std::optional<QString> saleId,
                                           std::function<QString(const QString& typed)> note,
                                           CreditEntryFlows::Reload reload)
{
    // Both pointers turn null when their widget is destroyed. The window is looked up now because
    // a destroyed page can no longer be asked for it; messages then go to the window instead.
    const QPointer<QWidget> guard(page);
    const QPointer<QWidget> window(page ? page->window() : nullptr);
    // This lambda is a coroutine, and its captures live in the function object rather than in the
    // coroutine's frame. The Submit must therefore stay alive until the task it returned has
    // finished.
    return [guard, window, add, id, saleId, note, reload](double amount, QString typed) -> QCoro::Task<bool> {
        QWidget* anchor = guard ? guard.data() : window.data();
        std::exception_ptr error;
        WriteResult result;
        try {
            // The note is built inside the try, so a failure there is reported like a failed
            // write.
            const QString noteText = note(typed);
            QCoro::Task<WriteResult> write = OfflineWrites::recordCustomerCreditTxn(add, id, noteText, amount, saleId);
            result = co_await std::move(write);
        } catch (...) {
            error = std::current_exception();
        }
        // Chosen again after the wait, since the page may have gone in the meantime.
        anchor = guard ? guard.data() : window.data();
        // A queued write counts as success as well: it shows its message, reloads the page and
        // lets the dialog close.
        if (!error) {
            if (result.queued)
                TransientBar::show(anchor, CreditTexts::queued());
            if (guard && reload)
                reload();
            co_return true;
        }
        // The figures the user saw are out of date, so the page is reloaded. On the credit page
        // that reload also refreshes the open dialog, which lets the user correct the amount and
        // submit again.
        if (OfflineWrites::isDebtExceeded(error)) {
            TransientBar::show(anchor, CreditTexts::debtChanged(), TransientBar::Kind::Failure);
            if (guard && reload)
                reload();
        } else {
            UiGuard::showFailure(anchor, CreditTexts::saveError(), error);
        }
        // False keeps the dialog open with what was typed.
        co_return false;
    };
}

// A null or missing name is shown as a dash, so the title does not end after its colon.
QString creditFlowName(const Row& row)
{
    const QJsonValue v = row.value(QStringLiteral("name"));
    return v.isNull() || v.isUndefined() ? QStringLiteral("-") : RowValue::text(v);
}

}  // namespace

// Sale payments are made in whole kyat, so the debt is rounded down and can't be exceeded by a
// fraction. A remaining of 1500 with a debt of 1200.75 gives 1200. A debt that is not finite
// counts as 0, and a negative one gives a result below zero, which payCreditItem() treats as
// nothing to pay.
qint64 CreditEntryFlows::payableFor(qint64 remaining, double debt)
{
    const qint64 wholeDebt = std::isfinite(debt) ? qint64(std::floor(debt)) : 0;
    return std::min(remaining, wholeDebt);
}

// Remaining must stay the last line, since creditFlowPayItem() marks the last one. For a total of
// 10000 with 2000 refunded and 3000 paid, the lines end with 5000.
QList<Tx> CreditEntryFlows::payItemFigures(const Row& sale, double refunded, double paid, qint64 remaining)
{
    const QString total = F::mmk(sale.value(QStringLiteral("line_total")));
    const QString paidText = F::mmk(paid);
    const QString remainingText = F::mmk(remaining);
    QList<Tx> lines{Tx(QStringLiteral("Item total: ") + total, QStringLiteral("ပစ္စည်း စုစုပေါင်း: ") + total)};
    // What returns gave back is no longer owed: without its line the figures would not add up.
    if (refunded > 0)
        lines << CreditTexts::refunded(F::mmk(refunded));
    lines << Tx(QStringLiteral("Already paid: ") + paidText, QStringLiteral("ပေးပြီး: ") + paidText)
          << Tx(QStringLiteral("Remaining: ") + remainingText, QStringLiteral("ကျန်ငွေ: ") + remainingText);
    return lines;
}

QString CreditEntryFlows::noteOf(const QString& typed, const QString& fallback)
{
    // The second trim removes blanks left at the ends after the conversion, so that a note of
    // blanks still gets the fallback.
    const QString t = Zawgyi::normalise(typed.trimmed()).trimmed();
    return t.isEmpty() ? fallback : t;
}

namespace {

// What a builder hands to its coroutine: the dialog's contents and the function that writes the
// entry.
struct CreditFlowDialog {
    CreditEntryDialog::Setup setup;
    CreditEntryDialog::Submit submit;
};

// Builds the credit book's dialog for both directions. The name in the title is fixed on opening,
// while the balance line and the payment bound can change later through refreshBound.
CreditFlowDialog creditFlowUpdateDebt(QWidget* page, const Row& customer, bool add, std::function<Row()> current,
                                      CreditEntryFlows::Reload reload)
{
    const QString name = creditFlowName(customer);
    CreditFlowDialog d;
    d.setup.title = add ? Tx(QStringLiteral("Add debt: ") + name, QStringLiteral("ကြွေးတင်ရန်: ") + name)
                        : Tx(QStringLiteral("Pay debt: ") + name, QStringLiteral("ကြွေးဆပ်ရန်: ") + name);
    // An empty line is reserved because refreshBound writes to lines[0]; it must be in place
    // before the first call below.
    d.setup.lines.append(CreditEntryDialog::FigureLine{Tx{}, false});
    d.setup.noteLabel = Tx{"Note (optional)", "မှတ်ချက် (ရွေးချယ်နိုင်)"};
    d.setup.confirm = add ? Tx{"Add", "ကြွေးတင်"} : Tx{"Pay", "ကြွေးဆပ်"};
    // The debt shown, and a payment's bound, follow the customer as the book last read it: the
    // book reads again when another device's payment arrives.
    const Row opened = customer;
    d.setup.refreshBound = [opened, current, add](CreditEntryDialog::Setup& s) {
        const Row now = current ? current() : Row();
        // If the customer is no longer in the book, current() gives an empty row and the debt from
        // the time of opening is used.
        const double debt = F::asDouble((now.isEmpty() ? opened : now).value(QStringLiteral("debt")));
        s.lines[0].text = CreditTexts::balanceLine(debt);
        // Adding debt has no upper bound, so the bound and its message are set for payments only.
        if (!add) {
            s.bound = debt;
            s.boundMessage = CreditTexts::amountExceeds(F::mmk(std::max(0.0, debt)));
        }
    };
    // Fills in the balance and the bound before the dialog is first shown.
    d.setup.refreshBound(d.setup);
    // Written as the note when the user leaves the field blank. The text does not follow the app's
    // language.
    const QString fallback = add ? QStringLiteral("Manual add debt") : QStringLiteral("Manual pay debt");
    d.submit = creditFlowSubmit(page, add, customer.value(QStringLiteral("id")), std::nullopt,
                                [fallback](const QString& typed) { return CreditEntryFlows::noteOf(typed, fallback); },
                                std::move(reload));
    return d;
}

// Builds the profile's general payment dialog. It has no customer row of its own, so name and debt
// both come from current().
CreditFlowDialog creditFlowPayDebt(QWidget* page, const QJsonValue& id, std::function<Row()> current,
                                   CreditEntryFlows::Reload reload)
{
    const Row now = current ? current() : Row();
    const QString name = creditFlowName(now);
    CreditFlowDialog d;
    d.setup.title = Tx(QStringLiteral("Pay debt: ") + name, QStringLiteral("ကြွေးဆပ်ရန်: ") + name);
    d.setup.confirm = Tx{"Pay", "ကြွေးဆပ်"};
    // The bound follows the balance the profile read last, also one read while the dialog is open.
    d.setup.refreshBound = [current](CreditEntryDialog::Setup& s) {
        const double debt = F::asDouble((current ? current() : Row()).value(QStringLiteral("debt")));
        s.bound = debt;
        s.boundMessage = CreditTexts::amountExceeds(F::mmk(std::max(0.0, debt)));
    };
    d.setup.refreshBound(d.setup);
    // The typed text is ignored here and a fixed note is written. No sale id is passed, so the
    // payment is not tied to one sale.
    d.submit = creditFlowSubmit(
        page, false, id, std::nullopt, [](const QString&) { return QStringLiteral("Credit detail payment"); },
        std::move(reload));
    return d;
}

// Builds the dialog for paying one sale. payable is already capped by payableFor(), and it serves
// as the remaining figure, the prefilled amount and the bound, so the three agree.
CreditFlowDialog creditFlowPayItem(QWidget* page, const QJsonValue& id, const Row& sale, qint64 payable, double paid,
                                   double refunded, CreditEntryFlows::Reload reload)
{
    const std::optional<QString> item = CustomerProfileData::itemName(sale);
    // A sale whose item has no name gets the deleted-item text in the current language, and that
    // text goes into the default note too.
    const QString itemName = item ? *item : CreditTexts::deletedItem().text();
    const QString payableText = F::mmk(payable);
    CreditFlowDialog d;
    d.setup.title = Tx(QStringLiteral("Pay item: ") + itemName, QStringLiteral("ပစ္စည်းအလိုက် ရှင်းရန်: ") + itemName);
    const QList<Tx> figures = CreditEntryFlows::payItemFigures(sale, refunded, paid, payable);
    for (qsizetype i = 0; i < figures.size(); ++i)
        d.setup.lines.append(CreditEntryDialog::FigureLine{figures[i], i == figures.size() - 1});
    d.setup.amountLabel = Tx{"Pay Amount", "ပေးချေမည့် ပမာဏ"};
    d.setup.amountPrefill = F::numOnly(payable);
    d.setup.noteLabel = Tx{"Note", "မှတ်ချက်"};
    const QString defaultNote = QStringLiteral("Pay item: ") + itemName;
    d.setup.notePrefill = defaultNote;
    // No refreshBound is set for this dialog, so the bound stays as it was on opening.
    d.setup.bound = double(payable);
    d.setup.boundMessage = Tx(QStringLiteral("Max amount is ") + payableText,
                              QStringLiteral("အများဆုံး ") + payableText + QStringLiteral(" သာ ပေးနိုင်သည်"));
    d.setup.confirm = Tx{"Pay", "ကြွေးဆပ်"};
    // The sale's id is what ties the payment to this sale; the other two flows pass none. Clearing
    // the prefilled note still writes the default one.
    d.submit = creditFlowSubmit(page, false, id, RowValue::text(sale.value(QStringLiteral("id"))),
                                [defaultNote](const QString& typed) { return CreditEntryFlows::noteOf(typed, defaultNote); },
                                std::move(reload));
    return d;
}

}  // namespace

// The coroutines below only wait: what they show is built by the plain functions above.

QCoro::Task<> CreditEntryFlows::updateDebt(QWidget* page, Row customer, bool add, Reload reload, std::function<Row()> current)
{
    // d is a local of this coroutine, so the setup and the submit function stay alive until the
    // dialog has closed.
    const CreditFlowDialog d = creditFlowUpdateDebt(page, customer, add, std::move(current), std::move(reload));
    QCoro::Task<> shown = CreditEntryDialog::run(page, d.setup, d.submit);
    co_await std::move(shown);
}

QCoro::Task<> CreditEntryFlows::payDebt(QWidget* page, QJsonValue id, std::function<Row()> current, Reload reload)
{
    const CreditFlowDialog d = creditFlowPayDebt(page, id, std::move(current), std::move(reload));
    QCoro::Task<> shown = CreditEntryDialog::run(page, d.setup, d.submit);
    co_await std::move(shown);
}

QCoro::Task<> CreditEntryFlows::payCreditItem(QWidget* page, QJsonValue id, Row sale, qint64 remaining, double paid,
                                              double refunded, double debt, Reload reload)
{
    // Checked before a dialog is built: with 500 left on the sale but a debt of 0.40, the payable
    // is 0 and the user gets the message instead.
    const qint64 payable = payableFor(remaining, debt);
    if (payable <= 0) {
        const Tx paidUp{"This item is already fully paid", "ဤပစ္စည်းအတွက် ငွေအပြည့် ရှင်းပြီးဖြစ်သည်"};
        TransientBar::show(page, paidUp);
        co_return;
    }
    const CreditFlowDialog d = creditFlowPayItem(page, id, sale, payable, paid, refunded, std::move(reload));
    QCoro::Task<> shown = CreditEntryDialog::run(page, d.setup, d.submit);
    co_await std::move(shown);
}
