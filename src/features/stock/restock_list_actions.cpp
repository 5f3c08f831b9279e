/*
 * Runs the actions of the restock page against the shared RestockListState and the offline-capable
 * writes. Actions on one row change the state first and emit changed() so the page can redraw,
 * then write, and put the old value back if the write throws. Adding low stock, clearing done rows
 * and saving the dialog write first and then reload the page instead. The actions are coroutines
 * that can outlive this object, so after a wait they test a QPointer to it before touching the
 * state or the page. An action that got as far as writing ends with finished(), whether it
 * succeeded or failed, as long as this object still exists.
 */
#include "features/stock/restock_list_actions.h"

#include "data/offline_writes.h"
#include "features/stock/restock_item_dialog.h"
#include "features/stock/restock_list_cards.h"
#include "features/stock/restock_list_page.h"
#include "features/stock/restock_list_state.h"
#include "ground/f.h"
#include "ground/row_value.h"
#include "l10n/tx.h"
#include "shop/catalogue/category_service.h"
#include "widgets/confirm_dialog.h"
#include "widgets/searchable_choice_sheet.h"
#include "widgets/transient_bar.h"
#include "widgets/ui_guard.h"

#include <QDateTime>

#include <algorithm>

namespace {

const Tx kRestockError{"Error: ", "အမှား: "};
const Tx kRestockQueued{"Saved on this device - will sync when back online",
                        "ဒီဖုန်းထဲမှာ သိမ်းထားပါပြီ - အင်တာနက် ပြန်ရရင် sync လုပ်ပါမည်"};

// A missing value becomes an explicit JSON null, so the key stays in the patch and the supplier is
// cleared; leaving the key out would not say so.
QJsonValue restockPageJson(const std::optional<QString>& v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); }

}  // namespace

// The page is the QObject parent and so deletes this object with itself. The state is held by
// reference and must live at least as long.
RestockListActions::RestockListActions(RestockListPage* page, RestockListState& state)
    : QObject(page), m_page(page), m_state(state)
{
}

RestockItemDialog* RestockListActions::dialog() const { return m_dialog.data(); }

// Starts an action without the caller waiting for it; an exception the action does not catch
// itself is left to UiGuard to report on the page.
void RestockListActions::launch(std::function<QCoro::Task<>()> action)
{
    UiGuard::launch(m_page, kRestockError.text(), std::move(action));
}

// Turns the key of a row's button or menu entry into an action. An empty row id or an unknown key
// does nothing.
void RestockListActions::run(const QString& rowId, const QString& key)
{
    if (rowId.isEmpty())
        return;
    if (key == QLatin1String("done")) {
        // The target is the opposite of the state at the moment of the tap. A row that is gone
        // counts as not done, which does no harm because setDone() finds no such row and stops.
        const std::optional<Row> row = m_state.rowById(rowId);
        const bool done = row && F::isTrue(row->value(QLatin1String("is_done")));
        launch([this, rowId, done] { return setDone(rowId, !done); });
    } else if (key == QLatin1String("edit")) {
        // The dialog gets a copy of the row as it is now, so later changes to the list do not
        // reach the open form.
        const std::optional<Row> row = m_state.rowById(rowId);
        if (row)
            launch([this, row] { return openRestockDialog(row); });
    } else if (key == QLatin1String("aside")) {
        launch([this, rowId] { return toggleUnavailable(rowId); });
    } else if (key == QLatin1String("remove")) {
        launch([this, rowId] { return removeWithConfirm(rowId); });
    } else if (key == QLatin1String("move")) {
        launch([this, rowId] { return moveToSupplier(rowId); });
    }
}

// ---- row actions ----

QCoro::Task<> RestockListActions::setDone(QString rowId, bool done)
{
    // The id comes by value because the coroutine keeps using it after the caller has returned.
    QPointer<RestockListActions> self(this);
    int at = m_state.indexOf(rowId);
    if (at < 0)
        co_return;
    // Both old values are read before the row is changed, since they are all a failed write has to
    // restore.
    const bool wasDone = F::isTrue(m_state.rows[at].value(QLatin1String("is_done")));
    const QJsonValue oldDoneAt = m_state.rows[at].value(QLatin1String("done_at"));
    // One time stamp goes to both the row on screen and the write, so the two agree. Marking as
    // not done clears it.
    const std::optional<QDateTime> stamp = done ? std::optional<QDateTime>(QDateTime::currentDateTime()) : std::nullopt;
    m_state.rows[at].insert(QStringLiteral("is_done"), done);
    m_state.rows[at].insert(QStringLiteral("done_at"),
                      stamp ? QJsonValue(stamp->toString(Qt::ISODateWithMs)) : QJsonValue(QJsonValue::Null));
    emit changed();
    try {
        QCoro::Task<WriteResult> write = OfflineWrites::setRestockDone(rowId, done, stamp);
        const WriteResult result = co_await std::move(write);
        if (self && result.queued)
            queuedMessage();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (self) {
            // The position is looked up again, because a reload or a removal during the wait can
            // shift the rows or drop this one. Using the earlier index could change a different
            // row.
            at = m_state.indexOf(rowId);
            if (at >= 0) {
                m_state.rows[at].insert(QStringLiteral("is_done"), wasDone);
                // A row that had no done_at gets null back, so it again reads as having no time.
                m_state.rows[at].insert(QStringLiteral("done_at"), oldDoneAt.isUndefined() ? QJsonValue(QJsonValue::Null) : oldDoneAt);
                emit changed();
            }
            showError(failure);
        }
    }
    if (self)
        emit finished();
}

QCoro::Task<> RestockListActions::toggleUnavailable(QString rowId)
{
    QPointer<RestockListActions> self(this);
    int at = m_state.indexOf(rowId);
    if (at < 0)
        co_return;
    // Only the new value needs keeping: the flag is a plain yes or no, so its opposite is the one
    // to restore on failure.
    const bool now = !F::isTrue(m_state.rows[at].value(QLatin1String("is_unavailable")));
    m_state.rows[at].insert(QStringLiteral("is_unavailable"), now);
    emit changed();
    try {
        QCoro::Task<WriteResult> write =
            OfflineWrites::updateRestockItem(rowId, QJsonObject{{QStringLiteral("is_unavailable"), now}});
        const WriteResult result = co_await std::move(write);
        if (self) {
            // A queued write has only been stored on this device, so the user sees the sync
            // message instead of a confirmation that the change is done.
            if (result.queued)
                queuedMessage();
            else
                TransientBar::show(m_page, now ? Tx{"Marked as not available from supplier", "ကုန်သည်ဆီမှာ မရှိသေးဟု မှတ်သားပြီးပါပြီ"}
                                             : Tx{"Moved back to the main list", "စာရင်းမူလနေရာသို့ ပြန်ရွှေ့ပြီးပါပြီ"});
        }
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (self) {
            at = m_state.indexOf(rowId);
            if (at >= 0) {
                m_state.rows[at].insert(QStringLiteral("is_unavailable"), !now);
                emit changed();
            }
            showError(failure);
        }
    }
    if (self)
        emit finished();
}

QCoro::Task<> RestockListActions::moveToSupplier(QString rowId)
{
    QPointer<RestockListActions> self(this);
    const int at = m_state.indexOf(rowId);
    if (at < 0)
        co_return;
    const std::optional<QString> currentId = RestockList::idOf(m_state.rows[at].value(QLatin1String("supplier_id")));
    // The sheet returns a position in this copy. Reading m_state.suppliers after the wait could
    // give another supplier if the list had been reloaded meanwhile.
    const Rows suppliers = m_state.suppliers;
    QVariantList options;
    QVariant current;
    for (int i = 0; i < suppliers.size(); ++i) {
        options << i;
        // Testing currentId first matters: two empty ids compare as equal, so a row without a
        // supplier would otherwise preselect a supplier that has no id.
        if (currentId && RestockList::idOf(suppliers[i].value(QLatin1String("id"))) == currentId)
            current = i;
    }
    SearchableChoiceSheet::LabelOf labelOf = [suppliers](const QVariant& v) {
        const QString name = RowValue::text(suppliers[v.toInt()].value(QLatin1String("name")));
        return name.isEmpty() ? QStringLiteral("-") : name;
    };
    QCoro::Task<SearchableChoice> choosing = chooseInSearchableSheet(
        m_page, current, options, labelOf, Tx{"Move to supplier", "ကုန်သည်ထံ ရွှေ့ရန်"}, true, RestockListCards::kNoSupplier);
    const SearchableChoice choice = co_await std::move(choosing);
    // A dismissed sheet changes nothing, whether or not the row's supplier is loaded here; only
    // the "No Supplier" entry takes the row out of its group.
    if (!self || choice.kind == SearchableChoice::Kind::dismissed)
        co_return;
    // Stays empty when "No Supplier" was chosen; from here on an empty id means taking the row out
    // of its group.
    std::optional<QString> chosenId;
    QString chosenName;
    if (choice.kind == SearchableChoice::Kind::picked) {
        const Row& s = suppliers[choice.value.toInt()];
        chosenId = RestockList::idOf(s.value(QLatin1String("id")));
        chosenName = RowValue::text(s.value(QLatin1String("name")));
    }
    // The row is looked up afresh because the list may have changed while the sheet was open. If
    // it is gone, or already has the chosen supplier, nothing is written: picking "7" for a row in
    // group "7" ends here, and so does "No Supplier" for a row without one.
    int now = m_state.indexOf(rowId);
    if (now < 0 || chosenId == RestockList::idOf(m_state.rows[now].value(QLatin1String("supplier_id"))))
        co_return;
    const QJsonValue oldSupplier = m_state.rows[now].value(QLatin1String("supplier_id"));
    m_state.rows[now].insert(QStringLiteral("supplier_id"), restockPageJson(chosenId));
    emit changed();
    try {
        QCoro::Task<WriteResult> write =
            OfflineWrites::updateRestockItem(rowId, QJsonObject{{QStringLiteral("supplier_id"), restockPageJson(chosenId)}});
        const WriteResult result = co_await std::move(write);
        if (self) {
            if (result.queued)
                queuedMessage();
            else if (!chosenId)
                TransientBar::show(m_page, Tx{"Removed from its supplier group", "ကုန်သည်အုပ်စုမှ ဖယ်ထုတ်ပြီးပါပြီ"});
            else {
                const QString name = chosenName.isEmpty() ? QStringLiteral("-") : chosenName;
                TransientBar::show(m_page, Tx{"Moved to %1", "%1 ထံသို့ ရွှေ့ပြီးပါပြီ"}.arg(F::shortName(name)));
            }
        }
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (self) {
            now = m_state.indexOf(rowId);
            if (now >= 0) {
                // A row that never had the key gets it removed again, so the rollback leaves the
                // same row as before and not one with an added null.
                if (oldSupplier.isUndefined())
                    m_state.rows[now].remove(QStringLiteral("supplier_id"));
                else
                    m_state.rows[now].insert(QStringLiteral("supplier_id"), oldSupplier);
                emit changed();
            }
            showError(failure);
        }
    }
    if (self)
        emit finished();
}

// Only asks and reports the answer; the caller does the deleting. The row is passed by value, so
// the question does not depend on the list staying unchanged.
QCoro::Task<bool> RestockListActions::confirmDelete(Row row)
{
    const QString name = RestockList::nameOf(row);
    ConfirmDialog::Question question;
    question.title = Tx{"Remove this item?", "ဤပစ္စည်းကို ဖယ်ရှားမလား?"};
    question.message = Tx{"\"%1\" will be removed from the restock list. This cannot be undone.",
                          "\"%1\" ကို မှာယူစာရင်းမှ ဖယ်ရှားပါမည်။ ပြန်လည်ရယူ၍ မရနိုင်ပါ။"}
                           .arg(name);
    question.confirm = Tx{"Delete", "ဖျက်ရန်"};
    question.destructive = true;
    QCoro::Task<bool> asking = ConfirmDialog::ask(m_page, question);
    const bool yes = co_await std::move(asking);
    co_return yes;
}

QCoro::Task<> RestockListActions::removeWithConfirm(QString rowId)
{
    QPointer<RestockListActions> self(this);
    // This copy only supplies the name for the question. deleteRow() searches by id again, so a
    // list that changed while the question was open is handled there.
    const std::optional<Row> row = m_state.rowById(rowId);
    if (!row)
        co_return;
    QCoro::Task<bool> asking = confirmDelete(*row);
    const bool yes = co_await std::move(asking);
    if (!self || !yes)
        co_return;
    QCoro::Task<> removing = deleteRow(rowId);
    co_await std::move(removing);
}

QCoro::Task<> RestockListActions::deleteRow(QString rowId)
{
    QPointer<RestockListActions> self(this);
    const int at = m_state.indexOf(rowId);
    // A row that a reload has meanwhile dropped is not written.
    if (at < 0)
        co_return;
    // The row and its position are kept so that a failed delete can put it back where it was.
    const Row removed = m_state.rows.takeAt(at);
    emit changed();
    try {
        QCoro::Task<WriteResult> write = OfflineWrites::deleteRestockItem(rowId);
        co_await std::move(write);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (self) {
            // The list may have become shorter during the wait, so the old position is limited to
            // its present size. With a row taken from position 5 and only 3 rows left, it goes in
            // at 3, the end.
            m_state.rows.insert(std::clamp<qsizetype>(at, 0, m_state.rows.size()), removed);
            emit changed();
            showError(failure);
        }
    }
    if (self)
        emit finished();
}

// ---- whole-list actions ----

QCoro::Task<> RestockListActions::addAllLowStock()
{
    // The flag lives in the shared state and stays set until the reload is over, so a second tap
    // cannot add the same items twice.
    if (m_state.addingLowStock)
        co_return;
    QPointer<RestockListActions> self(this);
    m_state.addingLowStock = true;
    emit changed();
    try {
        // The lines are worked out from the rows and items held at this moment, before any wait,
        // so the size used in the message below is the number sent to the write.
        const QList<RestockLine> lines = RestockList::lowStockLines(m_state.rows, m_state.items);
        if (lines.isEmpty()) {
            TransientBar::show(m_page, Tx{"All low-stock items are already on the list",
                                        "ပစ္စည်းနည်းနေသမျှအားလုံး စာရင်းထဲတွင် ရှိပြီးသားဖြစ်သည်"});
        } else {
            QCoro::Task<RestockAdded> write = OfflineWrites::addRestockItems(lines);
            const RestockAdded added = co_await std::move(write);
            if (self) {
                if (added.result.queued)
                    queuedMessage();
                else
                    TransientBar::show(m_page, Tx{"%1 item(s) added", "ပစ္စည်း %1 ခု ထည့်ပြီးပါပြီ"}.arg(lines.size()));
                // The new rows are not put into the state by hand; the reload brings them in. It
                // runs inside the try, so an exception from it is shown in the same way as one
                // from the write.
                QCoro::Task<> reload = m_page->load();
                co_await std::move(reload);
            }
        }
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (self)
            showError(failure);
    }
    // m_state may be gone together with this object, so the flag is cleared only after this check.
    // It sits after the try block so that success, an empty result and a failure all release it.
    if (!self)
        co_return;
    m_state.addingLowStock = false;
    emit changed();
    emit finished();
}

QCoro::Task<> RestockListActions::clearDone()
{
    // Counted before asking, both to skip the question when nothing is done and to name the number
    // in it.
    const int count = RestockList::doneCount(m_state.rows);
    if (count == 0 || m_state.clearingDone)
        co_return;
    QPointer<RestockListActions> self(this);
    ConfirmDialog::Question question;
    question.title = Tx{"Clear completed items?", "ပြီးစီးပြီးပစ္စည်းများ ရှင်းမလား?"};
    question.message = Tx{"This removes all %1 completed item(s) from the list. Items still waiting to arrive are kept.",
                          "ပြီးစီးပြီး ပစ္စည်း %1 ခုလုံးကို စာရင်းမှ ဖယ်ရှားပါမည်။ မရောက်သေးသည့် ပစ္စည်းများ ကျန်ရှိနေပါမည်။"}
                           .arg(count);
    question.confirm = Tx{"Delete", "ဖျက်ရန်"};
    question.destructive = true;
    QCoro::Task<bool> asking = ConfirmDialog::ask(m_page, question);
    const bool yes = co_await std::move(asking);
    // clearingDone is tested a second time because it is set only after a yes: two questions could
    // be open at once, and the later yes must not start another clearing. A refused question
    // leaves the flag untouched.
    if (!self || !yes || m_state.clearingDone)
        co_return;
    m_state.clearingDone = true;
    emit changed();
    try {
        QCoro::Task<RestockCleared> write = OfflineWrites::clearRestockDone();
        // The final message uses the number this write reports, which can differ from the one in
        // the question if rows changed in between.
        const RestockCleared cleared = co_await std::move(write);
        if (self) {
            if (cleared.result.queued)
                queuedMessage();
            else
                TransientBar::show(m_page, Tx{"%1 completed item(s) cleared", "ပြီးစီးပြီး ပစ္စည်း %1 ခု ရှင်းလင်းပြီးပါပြီ"}
                                             .arg(cleared.cleared));
            QCoro::Task<> reload = m_page->load();
            co_await std::move(reload);
        }
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (self)
            showError(failure);
    }
    if (!self)
        co_return;
    m_state.clearingDone = false;
    emit changed();
    emit finished();
}

// ---- the dialog ----

QCoro::Task<> RestockListActions::openRestockDialog(std::optional<Row> existing)
{
    // Only one dialog at a time: a second tap while one is open is ignored.
    if (m_dialog)
        co_return;
    // The dialog works on copies of the lists, so the positions it stores stay valid even if the
    // page reloads while it is open.
    RestockItemDialog::Lists lists{m_state.items, m_state.suppliers, m_state.categories};
    // The lambda captures nothing, and the service is a local of the coroutine, so it stays alive
    // until the names have been read.
    RestockItemDialog::SubcategoryLoader loader = [](QString category) -> QCoro::Task<QStringList> {
        const CategoryService service;
        QCoro::Task<QStringList> reading = service.loadSubcategories(QJsonValue(category));
        const QStringList names = co_await std::move(reading);
        co_return names;
    };
    m_dialog = RestockItemDialog::open(m_page, std::move(existing), std::move(lists), std::move(loader));
    if (!m_dialog)
        co_return;
    // The handlers below hold this guarded copy, not m_dialog, because m_dialog may by then be
    // empty or point to a later dialog.
    QPointer<RestockItemDialog> dialog = m_dialog;
    // A closing dialog (Cancel, Esc, a click outside, or saved) no longer stands in the way of the next.
    connect(m_dialog, &RestockItemDialog::closed, this, [this, dialog] {
        // Clears the member only if it still refers to the dialog that closed; a late signal from
        // an older one must not release a newer one.
        if (m_dialog == dialog)
            m_dialog = nullptr;
    });
    connect(m_dialog, &RestockItemDialog::saveRequested, this, [this, dialog] {
        launch([this, dialog] { return saveDialog(dialog); });
    });
}

QCoro::Task<> RestockListActions::saveDialog(QPointer<RestockItemDialog> dialog)
{
    if (!dialog)
        co_return;
    QPointer<RestockListActions> self(this);
    // Everything needed is read from the dialog before the first wait, because the user can close
    // it while the write runs. The write then still completes with these values.
    const bool edit = dialog->isEdit();
    const std::optional<Row> existing = dialog->existing();
    const RestockList::EditValues values = dialog->values();
    const RestockLine line = dialog->line();
    WriteResult result;
    try {
        if (edit) {
            // existing has a value here, since isEdit() reports exactly that. The patch is worked
            // out from the row as it was when the dialog opened and the values now in the form.
            const QJsonObject patch = RestockList::editPatch(*existing, values);
            const QString id = RestockList::idOf(existing->value(QLatin1String("id"))).value_or(QString());
            QCoro::Task<WriteResult> write = OfflineWrites::updateRestockItem(id, patch);  // an empty patch writes nothing
            result = co_await std::move(write);
        } else {
            QCoro::Task<RestockAdded> write = OfflineWrites::addRestockItems({line});
            const RestockAdded added = co_await std::move(write);
            // Both branches end with the same kind of result, so the code after the try does not
            // need to know whether this was an edit or an addition.
            result = added.result;
        }
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // The dialog stays open with everything typed, so the member can try again.
        if (dialog) {
            // Switching saving off unlocks the fields and buttons. The error is shown on the
            // dialog, because that is what the user is looking at.
            dialog->setSaving(false);
            UiGuard::showFailure(dialog, kRestockError.text(), failure);
        }
        if (self)
            emit finished();
        co_return;
    }
    // Closed before the reload, so the user does not wait for the list to be read. It may already
    // be gone, which does not stop the reload.
    if (dialog)
        dialog->close();
    if (!self)
        co_return;
    QCoro::Task<> reload = m_page->load();
    co_await std::move(reload);
    // The page can be left during the reload as well, so the object is tested again before the
    // message and the signal.
    if (!self)
        co_return;
    if (result.queued)
        queuedMessage();
    emit finished();
}

void RestockListActions::queuedMessage() { TransientBar::show(m_page, kRestockQueued); }

void RestockListActions::showError(const std::exception_ptr& error) { UiGuard::showFailure(m_page, kRestockError.text(), error); }
