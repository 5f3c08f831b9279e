/*
 * Runs the dialogs, questions and writes behind adding, editing and deleting a customer. Adding
 * and editing hand the customer dialog a save function that turns the typed values into a creation
 * or a patch, awaits the write and answers whether it went through; deleting first asks with a
 * text that fits the balance, then writes a patch. The page may be closed while any of these
 * waits, so the flows hold it through a QPointer and look at it again after waiting, before they
 * touch it. Failures come back as exceptions and are shown where each write is made.
 */
#include "features/customers/customer_records.h"

#include "data/offline_writes.h"
#include "features/customers/customer_form_dialog.h"
#include "ground/f.h"
#include "ground/failure_hook.h"
#include "ground/row_value.h"
#include "shop/customers/credit_texts.h"
#include "widgets/party_delete.h"
#include "widgets/transient_bar.h"
#include "widgets/ui_guard.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <cmath>
#include <memory>
#include <utility>

namespace {

// Where the messages of a flow go: the page while it is open, else the window it stood in.
QWidget* customerRecordsAnchor(const QPointer<QWidget>& page, const QPointer<QWidget>& window)
{
    // A QPointer turns null once its widget is destroyed, so this must be asked when the message
    // is due, not before the wait. The answer is null when the window is gone too.
    return page ? page.data() : window.data();
}

// Builds the new customer's row from the id the creation returned and the values just sent, so
// that a later Save has something to compare with without reading the customer back. Its term is 0
// because the creation sends none.
Row customerRecordsCreatedRow(const QString& id, const CustomerFormDialog::Values& v)
{
    // A missing phone or address becomes an explicit JSON null, so the key is there for
    // comparison.
    const auto orNull = [](const std::optional<QString>& t) { return t ? QJsonValue(*t) : QJsonValue(QJsonValue::Null); };
    return Row{{QStringLiteral("id"), id},
               {QStringLiteral("name"), v.name},
               {QStringLiteral("phone"), orNull(v.phone)},
               {QStringLiteral("address"), orNull(v.address)},
               {QStringLiteral("customer_type"), v.customerType},
               {QStringLiteral("credit_term_days"), 0}};
}

// Shared by both deletions, so that the list and the other two pages mark a customer in the same
// way.
QJsonObject customerRecordsSoftDelete() { return QJsonObject{{QStringLiteral("is_deleted"), true}}; }

// The delete question's texts for a balance: what the customer still owes, or, below 0, what the
// shop owes the customer; owed gets the money, none when the balance is 0.
PartyDelete::Texts customerRecordsDeleteTexts(double debt, std::optional<QString>* owed)
{
    // Starts from the wording for a customer who owes and changes it only below 0. A debt of -500
    // gives owed as the money text of 500, without the sign, because the words around it already
    // say who owes whom.
    PartyDelete::Texts texts = PartyDelete::customerTexts();
    *owed = debt != 0 ? std::optional<QString>(F::mmk(std::abs(debt))) : std::nullopt;
    if (debt < 0) {
        texts.owedBefore = CreditTexts::shopOwesBefore();
        const Tx after = CreditTexts::shopOwesAfter();
        // The English keeps the usual ending behind the shop's words, while the Burmese drops it
        // and closes the sentence with its own full stop.
        texts.owedAfter = Tx(after.en + texts.owedAfter.en, after.my + QStringLiteral("။"));
    }
    return texts;
}

}  // namespace

QCoro::Task<> CustomerRecords::addOrEdit(QWidget* page, std::optional<Row> row, bool withTerm, Reload reload)
{
    struct Created {
        std::optional<Row> row;  // the customer this dialog created, once it did
        bool queued = false;
    };
    // Shared because the dialog may call save several times: what the first call created must
    // still be known to the next one, and the copies of the save function all see the same state.
    auto created = std::make_shared<Created>();
    const QPointer<QWidget> guard(page);
    // Taken now, since a destroyed page can no longer be asked for its window.
    const QPointer<QWidget> window(page ? page->window() : nullptr);
    CustomerFormDialog::Save save = [guard, window, row, withTerm, reload,
                                     created](CustomerFormDialog::Values v) -> QCoro::Task<bool> {
        bool queued = false;
        try {
            if (!row) {
                // The term is worked out before anything is written. Without the term field it is
                // 0, which matches the created row.
                const int term = withTerm ? CustomerFormDialog::termOf(v.termText, std::nullopt) : 0;
                QJsonObject patch;
                if (!created->row) {
                    QCoro::Task<CreatedWrite> create =
                        OfflineWrites::createCustomer(v.name, v.phone, v.address, v.customerType);
                    const CreatedWrite made = co_await std::move(create);
                    // Kept before the term write starts. With a term of 30, a failure of that
                    // write leaves this row with 0, so the next Save skips the creation and
                    // patches 30 against 0. If the creation itself throws, the row stays empty and
                    // the next Save creates again.
                    created->row = customerRecordsCreatedRow(made.id, v);
                    created->queued = made.result.queued;
                    // A term of 0 is what the created row already holds, so the patch stays empty
                    // and the second write is left out.
                    if (term != 0)
                        patch.insert(QStringLiteral("credit_term_days"), term);
                } else {
                    // Save again after a failed term write: only what the customer still lacks.
                    patch = CustomerFormDialog::patchOf(*created->row, v,
                                                        withTerm ? std::optional<int>(term) : std::nullopt);
                }
                // Starts from the creation's own answer, so a creation queued during an earlier
                // Save is still reported when only the term is written now.
                queued = created->queued;
                if (!patch.isEmpty()) {
                    const QJsonValue createdId = created->row->value(QStringLiteral("id"));
                    QCoro::Task<WriteResult> update = OfflineWrites::updateCustomer(createdId, patch);
                    const WriteResult r = co_await std::move(update);
                    queued = queued || r.queued;
                    // Brings the kept row level with what was written, but only after the write
                    // succeeded; otherwise a retry would take the unsent fields as done.
                    for (auto it = patch.begin(); it != patch.end(); ++it)
                        created->row->insert(it.key(), it.value());
                }
            } else {
                // No term at all, rather than 0, is passed when the dialog has no term field.
                const std::optional<int> term =
                    withTerm ? std::optional<int>(CustomerFormDialog::termOf(v.termText, row)) : std::nullopt;
                const QJsonObject patch = CustomerFormDialog::patchOf(*row, v, term);
                const QJsonValue rowId = row->value(QStringLiteral("id"));
                QCoro::Task<WriteResult> update = OfflineWrites::updateCustomer(rowId, patch);
                const WriteResult r = co_await std::move(update);
                queued = r.queued;
            }
        } catch (...) {
            UiGuard::showFailure(customerRecordsAnchor(guard, window), CreditTexts::saveError(), std::current_exception());
            co_return false;
        }
        // The queued message can still appear in the window after the page has closed, but the
        // reload needs the page itself.
        if (queued)
            TransientBar::show(customerRecordsAnchor(guard, window), CreditTexts::queued());
        if (guard && reload)
            reload();
        co_return true;
    };
    // The save function took its own copy of row above, so moving row into the dialog here does
    // not empty the one it patches against.
    QCoro::Task<> shown = CustomerFormDialog::run(page, std::move(row), withTerm, std::move(save));
    co_await std::move(shown);
}

QCoro::Task<> CustomerRecords::editOnProfile(QWidget* page, QJsonValue id, std::function<Row()> current, Reload reload)
{
    const QPointer<QWidget> guard(page);
    const QPointer<QWidget> window(page ? page->window() : nullptr);
    // Only fills the dialog. The save function calls current() again, so if the profile has read
    // the customer anew while the dialog stood open, the patch is made against the newer row and
    // not this one.
    const Row opened = current ? current() : Row();
    CustomerFormDialog::Save save = [guard, window, id, current, reload](CustomerFormDialog::Values v) -> QCoro::Task<bool> {
        bool queued = false;
        try {
            const Row now = current ? current() : Row();
            const std::optional<int> term = CustomerFormDialog::termOf(v.termText, std::optional<Row>(now));
            const QJsonObject patch = CustomerFormDialog::patchOf(now, v, term);
            QCoro::Task<WriteResult> update = OfflineWrites::updateCustomer(id, patch);
            const WriteResult r = co_await std::move(update);
            queued = r.queued;
        } catch (...) {
            UiGuard::showFailure(customerRecordsAnchor(guard, window), CreditTexts::saveError(), std::current_exception());
            co_return false;
        }
        if (queued)
            TransientBar::show(customerRecordsAnchor(guard, window), CreditTexts::queued());
        if (guard && reload)
            reload();
        co_return true;
    };
    QCoro::Task<> shown = CustomerFormDialog::run(page, std::optional<Row>(opened), true, std::move(save));
    co_await std::move(shown);
}

ConfirmDialog::Question CustomerRecords::deleteQuestion(const QString& name, double debt)
{
    // Uses the same texts as the two deletions, so the question it returns words the balance as
    // they do, but it neither asks nor writes.
    std::optional<QString> owed;
    const PartyDelete::Texts texts = customerRecordsDeleteTexts(debt, &owed);
    return PartyDelete::question(texts, name, owed);
}

QCoro::Task<> CustomerRecords::deleteFromList(QWidget* page, Row row, Reload reload)
{
    const QPointer<QWidget> guard(page);
    const double debt = F::asDouble(row.value(QStringLiteral("debt")));
    const QString name = RowValue::text(row.value(QStringLiteral("name")));
    std::optional<QString> owed;
    const PartyDelete::Texts texts = customerRecordsDeleteTexts(debt, &owed);
    QCoro::Task<bool> asked = PartyDelete::confirm(page, texts, name, owed);
    const bool yes = co_await std::move(asked);
    // If the page went away while the question stood open, nothing is written, even after a yes.
    if (!yes || !guard)
        co_return;
    const QJsonValue rowId = row.value(QStringLiteral("id"));
    const QJsonObject softDelete = customerRecordsSoftDelete();
    try {
        QCoro::Task<WriteResult> update = OfflineWrites::updateCustomer(rowId, softDelete);
        co_await std::move(update);
    } catch (...) {
        if (guard)
            UiGuard::showFailure(guard, CreditTexts::deleteError(), std::current_exception());
        co_return;
    }
    if (!guard)
        co_return;
    TransientBar::show(guard, CreditTexts::customerDeleted(), TransientBar::Kind::Success);
    if (reload)
        reload();
}

QCoro::Task<bool> CustomerRecords::deleteRefusingDebt(QWidget* page, Row row, QJsonValue id, bool closesPage)
{
    const QPointer<QWidget> guard(page);
    const QPointer<QWidget> window(page ? page->window() : nullptr);
    const double debt = F::asDouble(row.value(QStringLiteral("debt")));
    const QString name = RowValue::text(row.value(QStringLiteral("name")));
    // Only a debt above 0 is refused. With -500 the flow goes on to the question, and with 0 the
    // question names no money.
    if (debt > 0) {
        const QString money = F::mmk(debt);
        QCoro::Task<> refused = PartyDelete::refuse(page, name, money);
        co_await std::move(refused);
        co_return false;
    }
    // Past the refusal only a balance of 0 or below is left: below 0 the question names what
    // the shop owes the customer.
    std::optional<QString> owed;
    const PartyDelete::Texts texts = customerRecordsDeleteTexts(debt, &owed);
    QCoro::Task<bool> asked = PartyDelete::confirm(page, texts, name, owed);
    const bool yes = co_await std::move(asked);
    if (!yes || !guard)
        co_return false;
    WriteResult result;
    const QJsonObject softDelete = customerRecordsSoftDelete();
    try {
        QCoro::Task<WriteResult> update = OfflineWrites::updateCustomer(id, softDelete);
        result = co_await std::move(update);
    } catch (...) {
        UiGuard::showFailure(customerRecordsAnchor(guard, window), CreditTexts::deleteError(), std::current_exception());
        co_return false;
    }
    // A page that is about to close cannot carry a message, so the window gets it. In that case
    // only a queued write is announced here; a direct one passes silently and the caller just gets
    // true.
    QWidget* anchor = closesPage ? window.data() : customerRecordsAnchor(guard, window);
    if (result.queued)
        TransientBar::show(anchor, CreditTexts::queued());
    else if (!closesPage)
        TransientBar::show(anchor, CreditTexts::customerDeleted(), TransientBar::Kind::Success);
    // Also reached when the page was closed during the write, so a caller must check its own page
    // before using it.
    co_return true;
}
