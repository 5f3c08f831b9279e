/*
 * Lists suppliers as cards with their debt and runs the actions started from those cards: a credit
 * entry or payment, an edit, a delete, or opening the detail page. A load fills m_suppliers;
 * refresh() then derives m_shown from it with the current search, filter and sort, and builds the
 * cards in the same order, so a card's row number is an index into m_shown. The writes are
 * coroutines that go through OfflineWrites, reload the list and then emit writeFinished. The page
 * can be destroyed while one of them is suspended, so each holds a QPointer to it and tests that
 * before touching members again.
 */
#include "features/supplier/supplier_credit_page.h"

#include "core/theme/app_colors.h"
#include "data/db.h"
#include "data/db_query.h"
#include "data/db_query_builder.h"
#include "data/offline_setup.h"
#include "data/offline_writes.h"
#include "data/paged_reader.h"
#include "data/table_watch.h"
#include "features/supplier/supplier_credit_detail_page.h"
#include "features/supplier/supplier_form_dialog.h"
#include "ground/f.h"
#include "ground/row_value.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "l10n/zawgyi.h"
#include "shop/suppliers/supplier_book.h"
#include "widgets/app_fields.h"
#include "widgets/card_list_model.h"
#include "widgets/card_list_stack.h"
#include "widgets/card_list_view.h"
#include "widgets/credit_entry_dialog.h"
#include "widgets/empty_state.h"
#include "widgets/filter_chip_row.h"
#include "widgets/floating_add_button.h"
#include "widgets/form_overlay.h"
#include "widgets/line_icons.h"
#include "widgets/list_page_frame.h"
#include "widgets/list_page_loader.h"
#include "widgets/modal_overlay.h"
#include "widgets/page_header_bar.h"
#include "widgets/page_push.h"
#include "widgets/party_delete.h"
#include "widgets/responsive.h"
#include "widgets/theme_restyle.h"
#include "widgets/transient_bar.h"
#include "widgets/ui_guard.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The three error texts end in a colon and a space because the readable error is appended straight
// after them.
const Tx kSupplierLoadError{"Supplier load error: ", "ကုန်သွင်းသူ ဖတ်ရာတွင် အမှား: "};
const Tx kSupplierSaveError{"Save error: ", "သိမ်း ချို့ယွင်းချက်: "};
const Tx kSupplierDeleteError{"Delete error: ", "ဖျက် ချို့ယွင်းချက်: "};
// Shown when a credit entry or a form save comes back with its result marked queued, which counts
// as a success and not as a failure.
const Tx kSupplierQueued{"Saved on this device - will sync when back online",
                         "ဒီဖုန်းထဲမှာ သိမ်းထားပါပြီ - အင်တာနက် ပြန်ရရင် sync လုပ်ပါမည်"};

}  // namespace

// Builds the widgets first and connects their signals afterwards. The handlers end up in
// refresh(), which uses the loader, the search field, the card model and the list stack, so these
// must exist before a signal can reach it.
SupplierCreditPage::SupplierCreditPage(bool isAdmin, QWidget* parent) : QWidget(parent), m_isAdmin(isAdmin)
{
    setObjectName(QStringLiteral("supplierCreditPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_header = new PageHeaderBar(PageHeaderBar::Kind::book, this);
    outer->addWidget(m_header);

    m_frame = new ListPageFrame({6, true, QMargins(16, 0, 16, 8), 8}, this);
    QWidget* content = m_frame->content();
    QVBoxLayout* col = m_frame->column();
    ListPageLoader::Steps steps;
    steps.read = [this] { return readSuppliers(); };
    // Handles both outcomes: the failure pointer is null after a good load. The cards are rebuilt
    // either way, and the bar appears only when there is an error to show.
    steps.landed = [this](const std::exception_ptr& failure) {
        refresh();
        if (failure)
            TransientBar::show(this, kSupplierLoadError.text() + OfflineSetup::readableError(failure), TransientBar::Kind::Failure);
    };
    steps.failurePrefix = kSupplierLoadError;
    steps.placeholder = false;  // a reload keeps the list on screen
    m_loader = new ListPageLoader(this, std::move(steps));
    connect(m_loader, &ListPageLoader::finished, this, &SupplierCreditPage::loadFinished);
    m_search = appSearchInput(content, QStringLiteral("supplierSearch"), Tx{"Search supplier", "ကုန်သွင်းသူ ရှာရန်"});
    col->addWidget(m_search);
    // The chips and "Clear" have only English texts given; the Myanmar forms are ours.
    m_tools = new FilterChipRow({{QStringLiteral("ALL"), Tx{"All", "အားလုံး"}, FilterChipRow::Tone::accent},
                                 {QStringLiteral("DEBT"), Tx{"Has Debt", "ကြွေးရှိ"}, FilterChipRow::Tone::warning},
                                 {QStringLiteral("CLEAR"), Tx{"Cleared", "ကြွေးရှင်းပြီး"}, FilterChipRow::Tone::success}},
                                {{QStringLiteral("NAME_ASC"), Tx{"Name A-Z", "အမည် A-Z"}},
                                 {QStringLiteral("DEBT_DESC"), Tx{"Debt High-Low", "ကြွေး များ-နည်း"}},
                                 {QStringLiteral("DEBT_ASC"), Tx{"Debt Low-High", "ကြွေး နည်း-များ"}}},
                                Tx{"Sort", "စီစဉ်ရန်"}, Tx{"Clear", "ရှင်းရန်"}, content);
    // Shows the starting filter and sort in the chip row. This comes before filterChosen and
    // sortChosen are connected, so it cannot lead into refresh() while m_model is still unset.
    m_tools->setFilter(m_filter);
    m_tools->setSort(m_sort);
    col->addWidget(m_tools);
    m_model = new CardListModel(this);
    m_listStack = m_frame->addCardList(QStringLiteral("supplierList"), LineIcons::Icon::Storefront, m_model,
                                       ListPageFrame::Fill::aboveAddButton);
    m_list = m_listStack->list();
    // Each card takes its own height (a card of Latin text is shorter than one of Myanmar text),
    // laid out a batch at a time: the first screen paints before the last card has been measured.
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(300);
    m_empty = m_listStack->empty();
    m_frame->place(content);
    outer->addWidget(capWidth(m_frame), 1);

    m_add = new FloatingAddButton(FloatingAddButton::Shape::pill, LineIcons::Icon::Storefront, this);
    m_add->setObjectName(QStringLiteral("addSupplier"));

    m_loader->reloadOnRefresh(m_header);
    // Typing filters the rows already in memory; no read is started.
    connect(m_search, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(m_tools, &FilterChipRow::filterChosen, this, [this](const QString& v) { setFilter(v); });
    connect(m_tools, &FilterChipRow::sortChosen, this, [this](const QString& v) { setSort(v); });
    connect(m_tools, &FilterChipRow::clearClicked, this, [this] { clearFilters(); });
    connect(m_add, &QPushButton::clicked, this, [this] { addOrEditSupplier(); });
    connect(m_list, &CardListView::cardClicked, this, [this](const QModelIndex& index) {
        // The bounds check keeps an index that no longer fits m_shown from reading past its end.
        if (index.row() < 0 || index.row() >= m_shown.size())
            return;
        // The row is copied out because a reload can replace m_shown while the detail page is
        // open. openSupplier() takes it by value, so the coroutine keeps its own copy.
        const Row row = m_shown.at(index.row());
        UiGuard::launch(this, kSupplierLoadError.text(), [this, row] { return openSupplier(row); });
    });
    connect(m_list, &CardListView::buttonClicked, this, [this](const QModelIndex& index, const QString& key) {
        if (index.row() < 0 || index.row() >= m_shown.size())
            return;
        const Row row = m_shown.at(index.row());
        // These keys must match the ones refresh() puts on the card buttons. Add and pay share
        // updateDebt() and differ only in the flag, true for "add". Edit needs no launch here,
        // since addOrEditSupplier() is an ordinary call whose later save is launched on its own.
        if (key == QLatin1String("add") || key == QLatin1String("pay"))
            UiGuard::launch(this, kSupplierSaveError.text(), [this, row, key] { return updateDebt(row, key == QLatin1String("add")); });
        else if (key == QLatin1String("edit"))
            addOrEditSupplier(row);
        else if (key == QLatin1String("delete"))
            UiGuard::launch(this, kSupplierDeleteError.text(), [this, row] { return deleteSupplier(row); });
    });
    Retranslatable::bind(this, [this] { retranslate(); });
    m_loader->loadOnFirstShow();
    // A change reported for the suppliers table also starts a load, in addition to the reloads
    // that follow this page's own writes.
    new TableWatch(this, {QStringLiteral("suppliers")}, [this] { m_loader->launch(); });
    ThemeRestyle::follow(this, [this] { retranslate(); });
}

// Sets the fixed texts again and then rebuilds the cards. The rebuild is needed because refresh()
// stores the debt line as a finished string, which would otherwise stay in the previous language.
// The theme handler reuses this method for the same full rebuild.
void SupplierCreditPage::retranslate()
{
    m_header->setTitle(Tx{"Supplier / Purchase Credit", "ကုန်သွင်းသူ / အဝယ်ကြွေး"});
    m_empty->setTitle(Tx{"No suppliers yet", "ကုန်သွင်းသူ မရှိသေးပါ"});
    m_empty->setSubtitle(Tx{"Tap Supplier to add your first supplier", "ပထမဆုံး ကုန်သွင်းသူ ထည့်ရန် ကုန်သွင်းသူ ကို နှိပ်ပါ"});
    m_add->setLabel(Tx{"Supplier", "ကုန်ပို့သူ"});
    refresh();
}

// Reads the search field at the moment of the call, so the result can be newer than m_shown until
// refresh() runs.
Rows SupplierCreditPage::filtered() const
{
    return SupplierBook::filtered(m_suppliers, m_search->text(), m_filter, m_sort);
}

// An empty key means no filter: setFilter("") stores "ALL". Other keys are stored as given,
// without a check against the chips.
void SupplierCreditPage::setFilter(const QString& filter)
{
    m_filter = filter.isEmpty() ? QStringLiteral("ALL") : filter;
    m_tools->setFilter(m_filter);
    refresh();
}

// An empty key falls back to "NAME_ASC", the same order the page starts with.
void SupplierCreditPage::setSort(const QString& sort)
{
    m_sort = sort.isEmpty() ? QStringLiteral("NAME_ASC") : sort;
    m_tools->setSort(m_sort);
    refresh();
}

void SupplierCreditPage::clearFilters()
{
    // Clearing the field would emit textChanged and run refresh() with the old filter and sort
    // still set. With the signal blocked, the cards are rebuilt once, after all three values are
    // reset.
    m_search->blockSignals(true);
    m_search->clear();
    m_search->blockSignals(false);
    m_filter = QStringLiteral("ALL");
    m_sort = QStringLiteral("NAME_ASC");
    m_tools->setFilter(m_filter);
    m_tools->setSort(m_sort);
    refresh();
}

// Rebuilds m_shown and the cards together from m_suppliers. Both must change in the same call: the
// click handlers look rows up in m_shown by card position, so updating one alone would make a
// button act on the wrong supplier.
void SupplierCreditPage::refresh()
{
    m_frame->showState(m_loader->isLoading());
    m_shown = filtered();
    QVector<CardRow> cards;
    cards.reserve(m_shown.size());
    for (const Row& r : std::as_const(m_shown)) {
        CardRow card;
        const QString name = RowValue::text(r.value(QStringLiteral("name")));
        card.title = name.isEmpty() ? QStringLiteral("-") : name;
        card.lines << Tx{"Debt: ", "ကြွေး: "}.text() + F::mmk(r.value(QStringLiteral("debt")))
                   << RowValue::text(r.value(QStringLiteral("phone")));
        card.icon = int(LineIcons::Icon::Storefront);
        // Buttons stand right to left: add debt, pay, edit and delete read left to right.
        card.buttons = {CardRowButton{QStringLiteral("delete"), Tx{"Delete", "ဖျက်ရန်"}, int(LineIcons::Icon::Delete), true},
                        CardRowButton{QStringLiteral("edit"), Tx{"Edit", "ပြင်ရန်"}, int(LineIcons::Icon::Edit)},
                        CardRowButton{QStringLiteral("pay"), Tx{"Pay supplier", "ကုန်သွင်းသူကို ငွေပေးရန်"}, int(LineIcons::Icon::Check)},
                        CardRowButton{QStringLiteral("add"), Tx{"Add purchase debt", "အဝယ်ကြွေး ထည့်ရန်"}, int(LineIcons::Icon::Add)}};
        card.key = r.value(QStringLiteral("id")).toVariant();
        cards.append(card);
    }
    m_model->setRows(std::move(cards));
    // The choice follows m_shown and not m_suppliers, so a search or filter that matches nothing
    // brings up the empty state too.
    m_listStack->showList(!m_shown.isEmpty());
}

QCoro::Task<> SupplierCreditPage::loadSuppliers() { return m_loader->load(); }

bool SupplierCreditPage::isLoading() const { return m_loader->isLoading(); }

// Reads the rows without touching m_suppliers and returns a closure that stores them. The loader
// decides when to run it, so the old list stays intact while the read is under way. The query sets
// no condition on is_deleted; which rows are kept is left to SupplierBook::listed.
QCoro::Task<ListPageLoader::Apply> SupplierCreditPage::readSuppliers()
{
    const PagedReader::QueryFactory factory = [] {
        return Db::from(QStringLiteral("suppliers")).select(QStringLiteral("id,name,phone,note,debt,is_deleted,created_at"));
    };
    QList<QueryOrder> orders;
    // Names can repeat, so the id settles ties. Without it, two suppliers of the same name at a
    // page boundary could change places between reads, and one would appear twice while the other
    // went missing.
    orders << QueryOrder{QStringLiteral("name"), true} << QueryOrder{QStringLiteral("id"), true};
    const Rows rows = co_await PagedReader::readAll(factory, orders);
    ListPageLoader::Apply apply = [this, rows] { m_suppliers = SupplierBook::listed(rows); };
    co_return apply;
}

// Waits until the detail page is left, then reloads, because the supplier may have been edited or
// deleted there.
QCoro::Task<> SupplierCreditPage::openSupplier(Row supplier)
{
    QPointer<SupplierCreditPage> self(this);
    co_await PagePush::pushAndWait(this, new SupplierCreditDetailPage(supplier, m_isAdmin));
    if (self)
        co_await loadSuppliers();
}

// Marks the supplier as deleted through a patch instead of removing the row. Declining the
// confirmation ends the call without a write, a reload or writeFinished; a failed write emits
// writeFinished but skips the reload.
QCoro::Task<> SupplierCreditPage::deleteSupplier(Row supplier)
{
    QPointer<SupplierCreditPage> self(this);
    const double debt = F::asDouble(supplier.value(QStringLiteral("debt")));
    const QString name = RowValue::text(supplier.value(QStringLiteral("name")));
    // The debt is passed on only when it is not zero: 5000 gives the text of F::mmk(5000), while 0
    // gives no value. A negative balance counts as not zero and is passed too.
    const std::optional<QString> owed = debt != 0 ? std::optional<QString>(F::mmk(debt)) : std::nullopt;
    const bool yes = co_await PartyDelete::confirm(this, PartyDelete::supplierTexts(), name, owed);
    if (!self || !yes)
        co_return;
    try {
        QJsonObject patch;
        patch.insert(QStringLiteral("is_deleted"), true);
        co_await OfflineWrites::updateSupplier(supplier.value(QStringLiteral("id")), patch);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (self) {
            TransientBar::show(this, kSupplierDeleteError.text() + OfflineSetup::readableError(failure), TransientBar::Kind::Failure);
            emit writeFinished();
        }
        co_return;
    }
    if (!self)
        co_return;
    TransientBar::show(this, Tx{"Supplier deleted", "ကုန်သွင်းသူ ဖျက်ပြီးပါပြီ"}, TransientBar::Kind::Success);
    co_await loadSuppliers();
    if (self)
        emit writeFinished();
}

// Opens the amount dialog for a new debt (isAdd) or a payment and records the entry from its
// submit callback. The debt and the id are taken from the row as it was when the button was
// pressed.
QCoro::Task<> SupplierCreditPage::updateDebt(Row supplier, bool isAdd)
{
    QPointer<SupplierCreditPage> self(this);
    const double debt = F::asDouble(supplier.value(QStringLiteral("debt")));
    CreditEntryDialog::Setup setup;
    // The titles and "Amount" have only English texts given; the Myanmar forms are ours. The
    // title names the supplier, as the customers' entries name the customer.
    const QString name = RowValue::text(supplier.value(QStringLiteral("name"))).trimmed();
    const QString named = QStringLiteral(": ") + (name.isEmpty() ? QStringLiteral("-") : name);
    setup.title = isAdd ? Tx(QStringLiteral("Add purchase debt") + named, QStringLiteral("အဝယ်ကြွေး ထည့်ရန်") + named)
                        : Tx(QStringLiteral("Pay supplier") + named, QStringLiteral("ကုန်သွင်းသူကို ငွေပေးရန်") + named);
    setup.amountLabel = Tx{"Amount", "ပမာဏ"};
    setup.noteLabel = Tx{"Note", "မှတ်ချက်"};
    // Only a payment has an upper bound, the debt in the loaded row: with a debt of 3000 the bound
    // is 3000. That figure can be out of date by the time of the submit, so the write may still be
    // refused as exceeding the debt, which the callback handles separately.
    if (!isAdd) {
        setup.bound = debt;
        setup.boundMessage = Tx("Amount exceeds current debt (" + F::mmk(debt) + ")",
                                "ပမာဏသည် လက်ကျန်ကြွေး (" + F::mmk(debt) + ") ထက် ကျော်နေသည်");
    }
    setup.confirm = isAdd ? Tx{"Add", "ကြွေးတင်"} : Tx{"Pay", "ကြွေးဆပ်"};
    const QJsonValue id = supplier.value(QStringLiteral("id"));
    // The submit is a named local, never a temporary inside the co_await (GCC 12 destroys those twice).
    const CreditEntryDialog::Submit submit = [self, id, isAdd](double amount, QString typedNote) -> QCoro::Task<bool> {
        // A note of spaces only is trimmed to nothing and sent as no note, not as an empty text.
        const QString typed = Zawgyi::normalise(typedNote.trimmed());
        const std::optional<QString> note = typed.isEmpty() ? std::nullopt : std::optional<QString>(typed);
        bool ok = false;
        try {
            QCoro::Task<WriteResult> write = OfflineWrites::recordSupplierCreditTxn(isAdd, id, note, amount);
            const WriteResult result = co_await std::move(write);
            if (self && result.queued)
                TransientBar::show(self, kSupplierQueued, TransientBar::Kind::Info);
            // Reached for a queued write as well, so an entry made offline also answers true.
            ok = true;
        } catch (...) {
            const std::exception_ptr failure = std::current_exception();
            if (self) {
                if (OfflineWrites::isDebtExceeded(failure))
                    TransientBar::show(self,
                                       Tx{"This debt changed since the list was loaded - the balance has been refreshed, please check it and try again.",
                                          "ဤကြွေးကျန်မှာ စာရင်းဖတ်ပြီးနောက် ပြောင်းသွားပါပြီ - လက်ကျန်ကို ပြန်စစ်ပြီး ထပ်ကြိုးစားပါ။"},
                                       TransientBar::Kind::Failure);
                else
                    TransientBar::show(self, kSupplierSaveError.text() + OfflineSetup::readableError(failure),
                                       TransientBar::Kind::Failure);
            }
            // Most failures end here with false and no reload. An exceeded debt falls through
            // instead, with ok still false, so that the reload below brings in the current
            // balance. The reload stands outside the handler because C++ does not allow co_await
            // inside a catch block.
            if (!self || !OfflineWrites::isDebtExceeded(failure)) {
                if (self)
                    emit self->writeFinished();
                co_return false;
            }
        }
        // The reload is awaited before writeFinished, so a listener is told only after the list
        // has had its chance to update.
        if (self) {
            QCoro::Task<> reload = self->loadSuppliers();
            co_await std::move(reload);
        }
        if (self)
            emit self->writeFinished();
        co_return ok;
    };
    // The submit lambda is itself a coroutine, so its captures live in the closure object and not
    // in the coroutine frame. Awaiting the dialog here keeps the local submit alive until the
    // dialog has ended.
    QCoro::Task<> shown = CreditEntryDialog::run(this, setup, submit);
    co_await std::move(shown);
}

// Connects the form to the save path: the dialog's save callback leads to write, which launches
// saveSupplier(). The optional row is captured by copy, since the reference may point to a default
// argument that is gone once this call returns. The callback ignores the Form it receives because
// saveSupplier() reads the form itself.
SupplierFormDialog* SupplierCreditPage::addOrEditSupplier(const std::optional<Row>& supplier)
{
    QPointer<SupplierCreditPage> self(this);
    const FormOverlay<SupplierFormDialog>::MakePanel make = [supplier](auto save, auto cancel) {
        return new SupplierFormDialog(supplier, [save](const SupplierFormDialog::Form&) { save(); }, cancel);
    };
    const FormOverlay<SupplierFormDialog>::Write write = [self, supplier](QPointer<ModalOverlay> overlay,
                                                                          QPointer<SupplierFormDialog> dialog) {
        // The overlay can call back after the page is gone, so the pointer is tested before the
        // raw page pointer is taken from it.
        if (!self)
            return;
        SupplierCreditPage* page = self;
        UiGuard::launch(page, kSupplierSaveError.text(),
                        [page, overlay, dialog, supplier] { return page->saveSupplier(overlay, dialog, supplier); });
    };
    return FormOverlay<SupplierFormDialog>::open(this, make, write);
}

// Creates a supplier when there is no row and otherwise patches the row the form was opened with.
// On success it closes the overlay, reloads and then emits writeFinished.
QCoro::Task<> SupplierCreditPage::saveSupplier(QPointer<ModalOverlay> overlay, QPointer<SupplierFormDialog> dialog,
                                               std::optional<Row> supplier)
{
    // The saving flag turns away a second submit while the first is still being written, which
    // could otherwise create the supplier twice.
    if (!dialog || dialog->isSaving())
        co_return;
    QPointer<SupplierCreditPage> self(this);
    const SupplierFormDialog::Form form = dialog->form();
    if (form.name.isEmpty())
        co_return;
    // Set before the first co_await, because control returns to the event loop there and another
    // click could come in.
    dialog->setSaving(true);
    bool queued = false;
    try {
        if (!supplier) {
            const CreatedWrite created = co_await OfflineWrites::createSupplier(form.name, form.phone, form.note);
            queued = created.result.queued;
        } else {
            const WriteResult result = co_await OfflineWrites::updateSupplier(supplier->value(QStringLiteral("id")),
                                                                              SupplierFormDialog::patchOf(*supplier, form));
            queued = result.queued;
        }
    } catch (...) {
        // The form stays open with what was typed; the failure is reported and named.
        const std::exception_ptr failure = std::current_exception();
        UiGuard::report(QStringLiteral("supplierCredit.saveSupplier"), failure);
        // Clearing the flag lets the member try again; left set, the check at the top would refuse
        // each further save from this form.
        if (dialog)
            dialog->setSaving(false);
        if (self) {
            TransientBar::show(this, kSupplierSaveError.text() + OfflineSetup::readableError(failure), TransientBar::Kind::Failure);
            emit writeFinished();
        }
        co_return;
    }
    // Tested apart from the page, because the overlay may have been closed or destroyed during the
    // write. It is closed before the reload, so the form does not wait for the list to be read.
    if (overlay && !overlay->isClosing())
        overlay->close(true);
    if (!self)
        co_return;
    if (queued)
        TransientBar::show(this, kSupplierQueued, TransientBar::Kind::Info);
    co_await loadSuppliers();
    if (self)
        emit writeFinished();
}
