/*
 * Shows one supplier's debt, purchases and credit payments, and lets the user edit or delete the
 * supplier or export a PDF statement. Data takes one path: loadDetails reads three tables into
 * m_supplier, m_purchases and m_payments, and refresh turns those members into labels and cards.
 * Buttons, F5 and the table watch start coroutines, so work that resumes after a wait first checks
 * a QPointer to see whether the page still exists. The id for reads and writes comes from
 * m_opening, the row the page was opened with, while m_supplier is replaced by each load that
 * completes.
 */
#include "features/supplier/supplier_credit_detail_page.h"

#include "core/services/shop_profile_service.h"
#include "core/theme/app_colors.h"
#include "data/db.h"
#include "data/db_query.h"
#include "data/db_query_builder.h"
#include "data/direct_row_update.h"
#include "data/offline_setup.h"
#include "data/offline_writes.h"
#include "data/table_watch.h"
#include "documents/report_share.h"
#include "features/supplier/supplier_form_dialog.h"
#include "ground/f.h"
#include "ground/row_value.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "shop/suppliers/supplier_statement.h"
#include "widgets/card_list_model.h"
#include "widgets/card_list_view.h"
#include "widgets/form_overlay.h"
#include "widgets/line_icons.h"
#include "widgets/list_fit.h"
#include "widgets/modal_overlay.h"
#include "widgets/party_delete.h"
#include "widgets/pdf_export_run.h"
#include "widgets/responsive.h"
#include "widgets/skeleton_list_page.h"
#include "widgets/theme_restyle.h"
#include "widgets/transient_bar.h"
#include "widgets/ui_guard.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QKeySequence>
#include <QLabel>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

namespace {

// These prefixes end in a colon and a space because the readable error text is appended straight
// after them.
const Tx kSupplierDetailError{"Supplier detail error: ", "ကုန်သွင်းသူ အသေးစိတ် အမှား: "};
const Tx kSupplierDetailDeleteError{"Delete error: ", "ဖျက် ချို့ယွင်းချက်: "};
const Tx kSupplierDetailSaveError{"Save error: ", "သိမ်း ချို့ယွင်းချက်: "};

QToolButton* supplierDetailButton(QWidget* parent, LineIcons::Icon icon, const QString& name)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(LineIcons::icon(icon));
    b->setAutoRaise(true);
    return b;
}

// A column summed over rows as stored, rounded once to whole kyat at the end.
qint64 supplierDetailSum(const Rows& rows, const char* column, const std::function<bool(const Row&)>& counts)
{
    // Rounding only the final sum keeps fractions from being lost row by row: 0.4 + 0.4 + 0.4
    // gives 1.2 and so 1, where rounding each row first would give 0.
    double sum = 0;
    for (const Row& r : rows)
        if (counts(r))
            sum += F::asDouble(r.value(QLatin1String(column)));
    // llround has no defined result for infinity or NaN, so a sum that is not finite is shown as
    // 0.
    return std::isfinite(sum) ? qint64(std::llround(sum)) : 0;
}

}  // namespace

// Builds the widgets and connections but reads no data; the first load waits for showEvent.
// Headings and empty-list labels are created without text, which retranslate supplies.
SupplierCreditDetailPage::SupplierCreditDetailPage(Row supplier, bool isAdmin, QWidget* parent)
    : QWidget(parent), m_opening(supplier), m_supplier(std::move(supplier)), m_isAdmin(isAdmin)
{
    setObjectName(QStringLiteral("supplierCreditDetailPage"));
    // A plain QWidget subclass does not paint a stylesheet background by itself; without this
    // attribute the page colour set in retranslate would not appear.
    setAttribute(Qt::WA_StyledBackground);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(8, 10, 8, 6);
    m_back = supplierDetailButton(this, LineIcons::Icon::ArrowBack, QStringLiteral("back"));
    m_title = new QLabel(this);
    m_title->setStyleSheet(QStringLiteral("QLabel { font-size: 20px; font-weight: 700; }"));
    m_pdf = new QToolButton(this);
    m_pdf->setObjectName(QStringLiteral("exportPdf"));
    m_pdf->setText(QStringLiteral("PDF"));
    m_pdf->setAutoRaise(true);
    m_pdf->setStyleSheet(QStringLiteral("QToolButton { font-weight: 700; padding: 4px 8px; }"));
    m_edit = supplierDetailButton(this, LineIcons::Icon::Edit, QStringLiteral("edit"));
    m_delete = supplierDetailButton(this, LineIcons::Icon::Delete, QStringLiteral("delete"));
    m_refresh = supplierDetailButton(this, LineIcons::Icon::Sync, QStringLiteral("refresh"));
    header->addWidget(m_back);
    header->addWidget(m_title, 1);
    header->addWidget(m_pdf);
    header->addWidget(m_edit);
    header->addWidget(m_delete);
    header->addWidget(m_refresh);
    outer->addLayout(header);

    m_stack = new QStackedWidget(this);
    m_skeleton = new SkeletonListPage(6, true, false, m_stack);
    // One scrolling column: the supplier card, then every purchase and every credit entry, each
    // list as tall as its cards.
    auto* scroll = new QScrollArea(m_stack);
    scroll->setObjectName(QStringLiteral("supplierDetailScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport, which is why the horizontal scroll bar can be
    // switched off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("supplierDetailContent"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(16, 0, 16, 16);
    col->setSpacing(6);
    auto* card = new QFrame(content);
    card->setObjectName(QStringLiteral("supplierCard"));
    auto* cardCol = new QVBoxLayout(card);
    m_name = new QLabel(card);
    m_name->setStyleSheet(QStringLiteral("QLabel { font-size: 20px; font-weight: 700; }"));
    m_figures = new QLabel(card);
    m_figures->setObjectName(QStringLiteral("supplierFigures"));
    cardCol->addWidget(m_name);
    cardCol->addWidget(m_figures);
    col->addWidget(card);
    // Builds one heading, empty label and list, and stores the pointers in the page's members
    // through the reference parameters. The order of the calls is the order on screen, since each
    // call appends to the same column.
    const auto section = [content, col](QLabel*& heading, QLabel*& empty, CardListView*& list, CardListModel*& model,
                                        const QString& name, QObject* owner) {
        heading = new QLabel(content);
        heading->setStyleSheet(QStringLiteral("QLabel { font-weight: 700; }"));
        empty = new QLabel(content);
        empty->setObjectName(name + QStringLiteral("Empty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setContentsMargins(0, 16, 0, 8);
        list = new CardListView(content);
        list->setObjectName(name);
        model = new CardListModel(owner);
        list->setModel(model);
        ListFit::follow(list);
        col->addSpacing(6);
        col->addWidget(heading);
        col->addWidget(empty);
        col->addWidget(list);
    };
    section(m_purchasesHeading, m_purchasesEmpty, m_purchasesList, m_purchasesModel, QStringLiteral("purchaseList"), this);
    section(m_paymentsHeading, m_paymentsEmpty, m_paymentsList, m_paymentsModel, QStringLiteral("paymentList"), this);
    // Takes up the spare height, so short content stays at the top instead of being spread down
    // the page.
    col->addStretch(1);
    scroll->setWidget(capWidth(content));
    // The order matters: the skeleton becomes index 0 and the scrolling content index 1, and
    // refresh selects them by these numbers.
    m_stack->addWidget(capWidth(m_skeleton));
    m_stack->addWidget(scroll);
    outer->addWidget(m_stack, 1);

    connect(m_back, &QToolButton::clicked, this, &SupplierCreditDetailPage::backRequested);
    // One reload serves the refresh button, F5 and the table watch. Overlapping calls are
    // possible, and loadDetails sorts them out by generation.
    const auto reload = [this] { UiGuard::launch(this, kSupplierDetailError.text(), [this] { return loadDetails(); }); };
    connect(m_refresh, &QToolButton::clicked, this, reload);
    // These are the three tables loadDetails queries; a new query there on another table needs its
    // name added here to be watched too.
    new TableWatch(this,
                   {QStringLiteral("suppliers"), QStringLiteral("stock_movements"), QStringLiteral("supplier_credit_payments")},
                   reload);
    connect(new QShortcut(QKeySequence(Qt::Key_F5), this), &QShortcut::activated, this, reload);
    connect(m_edit, &QToolButton::clicked, this, [this] { editSupplier(); });
    connect(m_pdf, &QToolButton::clicked, this, [this] {
        PdfExportRun::launch(this, QStringLiteral("supplier.exportPdf"), [this] { return exportPdf(); });
    });
    connect(m_delete, &QToolButton::clicked, this,
            [this] { UiGuard::launch(this, kSupplierDetailDeleteError.text(), [this] { return deleteSupplier(); }); });
    Retranslatable::bind(this, [this] { retranslate(); });
    // A theme change runs the same function as a language change, because the stylesheet and the
    // card icon colours are fixed values taken when they are built.
    ThemeRestyle::follow(this, [this] { retranslate(); });
}

// Loads on the first showing only. Hiding the page and showing it again keeps the data it has.
void SupplierCreditDetailPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    // Set before the launch, so a second show event during the first load does not start another.
    m_started = true;
    UiGuard::launch(this, kSupplierDetailError.text(), [this] { return loadDetails(); });
}

void SupplierCreditDetailPage::retranslate()
{
    // The object name selectors keep the background and border to the page and the supplier card.
    // HexArgb keeps the border colour's transparency, which the plain name() of the other two
    // drops.
    setStyleSheet(QStringLiteral("#supplierCreditDetailPage { background: %1; } QFrame#supplierCard { background: %2; border: 1px solid %3;"
                                 " border-radius: 14px; }")
                      .arg(pageBg().name(), cardBg().name(), chipBorder().name(QColor::HexArgb)));
    m_purchasesHeading->setText(Tx{"Purchase Items", "ဝယ်ယူထားသော ပစ္စည်းများ"});
    m_paymentsHeading->setText(Tx{"Payment History", "ငွေပေးချေမှု မှတ်တမ်း"});
    m_pdf->setToolTip(Tx{"Export PDF", "PDF ထုတ်ရန်"});
    m_purchasesEmpty->setText(Tx{"No purchase credit items", "အဝယ်ကြွေး ပစ္စည်း မရှိပါ"});
    m_paymentsEmpty->setText(Tx{"No supplier payments yet", "ကုန်သွင်းသူ ငွေပေးချေမှု မရှိသေးပါ"});
    // Card titles and figures hold finished text, so they must be built again for a new language
    // or theme.
    refresh();
}

// Counts each row it is given, because loadDetails has already left reversed movements out of
// m_purchases.
qint64 SupplierCreditDetailPage::purchaseTotal() const
{
    return supplierDetailSum(m_purchases, "line_total", [](const Row&) { return true; });
}

// Adds up PAY entries only, in upper or lower case. With PAY 5,000, ADD 2,000 and PAY 1,000 the
// result is 6,000.
qint64 SupplierCreditDetailPage::paidTotal() const
{
    return supplierDetailSum(m_payments, "amount", [](const Row& r) {
        return RowValue::text(r.value(QStringLiteral("kind"))).toUpper() == QLatin1String("PAY");
    });
}

// Redraws everything from the members without reading the database, so it can be called at any
// time, also before the first load and after a failed one.
void SupplierCreditDetailPage::refresh()
{
    // loadDetails clears m_loading but does not set it again, so a later reload leaves the present
    // cards on screen rather than returning to the skeleton.
    m_stack->setCurrentIndex(m_loading ? 0 : 1);
    // The export depends on purchases alone: a supplier with payments but no purchases has the
    // button disabled.
    m_pdf->setEnabled(!m_loading && !m_purchases.isEmpty());
    const QString name = RowValue::text(m_supplier.value(QStringLiteral("name")));
    m_title->setText(name.isEmpty() ? QStringLiteral("-") : name);
    m_name->setText(name.isEmpty() ? QStringLiteral("-") : name);
    // The opening debt makes the figures add up: opening + purchases on credit - paid = debt.
    SupplierStatement::Input sums;
    // exportPdf fills the same three inputs from the same members. By the equation above, a debt
    // of 70,000 with purchases of 100,000 and 40,000 paid means an opening debt of 10,000.
    sums.supplier = m_supplier;
    sums.purchases = m_purchases;
    sums.paidTotal = double(paidTotal());
    m_figures->setText(Tx{"Current Debt: ", "လက်ရှိ ကြွေး: "}.text() + F::mmk(m_supplier.value(QStringLiteral("debt"))) + QLatin1Char('\n')
                       + Tx{"Opening debt: ", "အစ ကြွေး: "}.text() + F::mmk(SupplierStatement::figures(sums).opening) + QLatin1Char('\n')
                       + Tx{"Purchase total: ", "ဝယ်ယူမှု စုစုပေါင်း: "}.text() + F::mmk(purchaseTotal()) + QLatin1Char('\n')
                       + Tx{"Paid total: ", "ပေးပြီး စုစုပေါင်း: "}.text() + F::mmk(paidTotal()));

    QVector<CardRow> purchaseCards;
    for (const Row& r : std::as_const(m_purchases)) {
        CardRow c;
        // The joined item row arrives under "items". When it is not an object, an empty row stands
        // in, and the card reads "Unknown item" with "- / -" for the categories.
        const QJsonValue items = r.value(QStringLiteral("items"));
        const Row item = items.isObject() ? items.toObject() : Row();
        const QString itemName = RowValue::text(item.value(QStringLiteral("name_mm")));
        c.title = items.isObject() && !itemName.isEmpty() ? itemName : Tx{"Unknown item", "အမည်မသိ ပစ္စည်း"}.text();
        const QString category = RowValue::text(item.value(QStringLiteral("category")));
        const QString sub = RowValue::text(item.value(QStringLiteral("sub_category")));
        QString qtyLine = QStringLiteral("Qty: ") + F::numOnly(r.value(QStringLiteral("qty")));
        // The unit cost and the line total below depend on the same flag and must stay together:
        // quantity 4 with a total of 10,000 would tell the reader the cost is 2,500.
        if (m_isAdmin)
            qtyLine += QStringLiteral(" • Cost: ") + F::mmk(r.value(QStringLiteral("cost_price")));
        c.lines << (category.isEmpty() ? QStringLiteral("-") : category) + QStringLiteral(" / ") + (sub.isEmpty() ? QStringLiteral("-") : sub)
                << qtyLine
                // A line's total over its quantity is the unit cost: blank for whoever may not see costs.
                << QStringLiteral("Total: ") + (m_isAdmin ? F::mmk(r.value(QStringLiteral("line_total"))) : QStringLiteral("-"))
                       + QStringLiteral(" • ")
                       + F::dateTime(F::Value(r.value(QStringLiteral("moved_at"))))
                << RowValue::text(r.value(QStringLiteral("note")));
        c.icon = int(LineIcons::Icon::Inventory);
        c.iconColor = warningColor();
        c.key = r.value(QStringLiteral("id")).toVariant();
        purchaseCards.append(c);
    }
    m_purchasesModel->setRows(std::move(purchaseCards));
    // The label and the list swap places: exactly one of them is visible.
    m_purchasesEmpty->setVisible(m_purchases.isEmpty());
    m_purchasesList->setVisible(!m_purchases.isEmpty());

    QVector<CardRow> paymentCards;
    for (const Row& r : std::as_const(m_payments)) {
        CardRow c;
        const QString kind = RowValue::text(r.value(QStringLiteral("kind")));
        // The same test as in paidTotal, so the cards marked as payments are the ones that add up
        // to the paid total.
        const bool pay = kind.toUpper() == QLatin1String("PAY");
        // The kind in words, as the customer side shows it; a code the app does not know stays as it is.
        QString kindWord = kind.isEmpty() ? QStringLiteral("-") : kind;
        if (pay)
            kindWord = Tx{"Payment", "ပေးချေမှု"}.text();
        else if (kind.toUpper() == QLatin1String("ADD"))
            kindWord = Tx{"Debt added", "ကြွေးတင်မှု"}.text();
        c.title = kindWord + QStringLiteral(" • ") + F::mmk(r.value(QStringLiteral("amount")));
        c.lines << F::dateTime(F::Value(r.value(QStringLiteral("paid_at")))) << RowValue::text(r.value(QStringLiteral("note")));
        // Anything other than PAY, an unknown kind included, gets the add icon and the warning
        // colour.
        c.icon = int(pay ? LineIcons::Icon::Check : LineIcons::Icon::Add);
        c.iconColor = pay ? successColor() : warningColor();
        c.key = r.value(QStringLiteral("id")).toVariant();
        paymentCards.append(c);
    }
    m_paymentsModel->setRows(std::move(paymentCards));
    m_paymentsEmpty->setVisible(m_payments.isEmpty());
    m_paymentsList->setVisible(!m_payments.isEmpty());
}

// Runs three reads one after another and changes the members only once all have succeeded, so the
// page does not show a new debt beside old purchases. Errors are handled here and do not reach the
// caller.
QCoro::Task<> SupplierCreditDetailPage::loadDetails()
{
    QPointer<SupplierCreditDetailPage> self(this);
    // Each load takes a new number. If F5 starts load 2 while load 1 is waiting, load 1 finds it
    // is no longer current and drops its result, even if it finishes last.
    const quint64 generation = m_loads.next();
    const QJsonValue id = m_opening.value(QStringLiteral("id"));
    try {
        const std::optional<Row> supplier = co_await Db::from(QStringLiteral("suppliers"))
                                                .select(QStringLiteral("id,name,phone,note,debt,created_at"))
                                                .eq(QStringLiteral("id"), id)
                                                .maybeSingle();
        // Only incoming movements count as purchases. The second ordering by id settles ties, so
        // rows with the same moved_at keep a steady order between loads.
        const Rows movements = co_await Db::from(QStringLiteral("stock_movements"))
                                   .select(QStringLiteral("id,item_id,qty,cost_price,line_total,payment_type,supplier_id,note,"
                                                          "is_reversed,moved_at,items(name_mm,category,sub_category)"))
                                   .eq(QStringLiteral("supplier_id"), id)
                                   .eq(QStringLiteral("direction"), QStringLiteral("IN"))
                                   .order(QStringLiteral("moved_at"))
                                   .order(QStringLiteral("id"))
                                   .limit(1000);
        const Rows payments = co_await Db::from(QStringLiteral("supplier_credit_payments"))
                                  .select(QStringLiteral("id,amount,kind,note,paid_at"))
                                  .eq(QStringLiteral("supplier_id"), id)
                                  .order(QStringLiteral("paid_at"))
                                  .order(QStringLiteral("id"))
                                  .limit(1000);
        // self is tested first because m_loads belongs to the page. A load that has been overtaken
        // also leaves without emitting loadFinished; the newer one does that.
        if (!self || !m_loads.isCurrent(generation))
            co_return;
        Rows purchases;
        // Reversed movements are dropped before anything is stored, so cards, totals and the PDF
        // agree: of two 5,000 lines with one reversed, the purchase total is 5,000.
        for (const Row& m : movements)
            if (!F::isTrue(m.value(QStringLiteral("is_reversed"))))
                purchases.append(m);
        // If the query finds no such supplier, the row the page was opened with is shown instead.
        m_supplier = supplier.value_or(m_opening);
        m_purchases = purchases;
        m_payments = payments;
        m_loading = false;
        refresh();
    } catch (...) {
        if (!self || !m_loads.isCurrent(generation))
            co_return;
        // The data members are untouched by a failure: after a failed reload the earlier data
        // stays, and after a failed first load the opening row appears with empty lists. Clearing
        // the flag takes the skeleton away in both cases.
        m_loading = false;
        refresh();
        TransientBar::show(this, kSupplierDetailError.text() + OfflineSetup::readableError(std::current_exception()),
                           TransientBar::Kind::Failure);
    }
    // Emitted after success and after a reported failure alike, so it means the load has ended,
    // not that it worked.
    emit loadFinished();
}

// Copies the figures before the first wait, so a reload that finishes meanwhile cannot mix old and
// new data in one PDF. There is no catch here: a failure passes to the caller and exportFinished
// is not emitted.
QCoro::Task<> SupplierCreditDetailPage::exportPdf()
{
    QPointer<SupplierCreditDetailPage> self(this);
    SupplierStatement::Input input;
    input.supplier = m_supplier;
    input.purchases = m_purchases;
    input.paidTotal = double(paidTotal());
    input.isAdmin = m_isAdmin;
    const ShopProfile profile = co_await ShopProfileService::load();
    if (!self)
        co_return;
    input.shopName = profile.shopName;
    const QByteArray pdf = SupplierStatement::pdf(input);
    QCoro::Task<QString> sharing = ReportShare::sharePdf(this, pdf, SupplierStatement::fileName(input.supplier));
    co_await std::move(sharing);
    if (self)
        emit exportFinished();
}

// Opens the form filled with a copy of the current row and returns the dialog. The form handed to
// the save callback is ignored, because saveEdit reads it from the dialog itself.
SupplierFormDialog* SupplierCreditDetailPage::editSupplier()
{
    QPointer<SupplierCreditDetailPage> self(this);
    const Row current = m_supplier;
    const FormOverlay<SupplierFormDialog>::MakePanel make = [current](auto save, auto cancel) {
        return new SupplierFormDialog(current, [save](const SupplierFormDialog::Form&) { save(); }, cancel);
    };
    const FormOverlay<SupplierFormDialog>::Write write = [self](QPointer<ModalOverlay> overlay, QPointer<SupplierFormDialog> dialog) {
        // The callback can run long after this function has returned, so the page is checked
        // before its plain pointer is used.
        if (!self)
            return;
        SupplierCreditDetailPage* page = self;
        UiGuard::launch(page, kSupplierDetailSaveError.text(), [page, overlay, dialog] { return page->saveEdit(overlay, dialog); });
    };
    return FormOverlay<SupplierFormDialog>::open(this, make, write);
}

QCoro::Task<> SupplierCreditDetailPage::saveEdit(QPointer<ModalOverlay> overlay, QPointer<SupplierFormDialog> dialog)
{
    // A second press of save while the first write is still running does nothing.
    if (!dialog || dialog->isSaving())
        co_return;
    QPointer<SupplierCreditDetailPage> self(this);
    const SupplierFormDialog::Form form = dialog->form();
    // An empty name writes nothing and leaves the dialog open.
    if (form.name.isEmpty())
        co_return;
    dialog->setSaving(true);
    const QString id = RowValue::text(m_opening.value(QStringLiteral("id")));
    // A missing phone or note is sent as an explicit null, so emptying the field clears the stored
    // value; leaving the key out would not change it.
    QJsonObject changes{{QStringLiteral("name"), form.name},
                        {QStringLiteral("phone"), form.phone ? QJsonValue(*form.phone) : QJsonValue(QJsonValue::Null)},
                        {QStringLiteral("note"), form.note ? QJsonValue(*form.note) : QJsonValue(QJsonValue::Null)}};
    try {
        // A supplier whose creation is still queued has no backend row yet: its change joins the
        // queue behind the creation instead.
        if (DirectRowUpdate::isStillLocal(id))
            co_await OfflineWrites::updateSupplier(m_opening.value(QStringLiteral("id")), changes);
        else
            co_await DirectRowUpdate::apply(QStringLiteral("suppliers"), id, changes);
    } catch (...) {
        // The dialog stays open with what was typed; the failure is reported and named.
        const std::exception_ptr failure = std::current_exception();
        UiGuard::report(QStringLiteral("supplierDetail.edit"), failure);
        // Dialog and page are checked separately, since either may have gone during the write.
        // Ending the saving state lets the user try again.
        if (dialog)
            dialog->setSaving(false);
        if (self) {
            TransientBar::show(this, kSupplierDetailSaveError.text() + OfflineSetup::readableError(failure),
                               TransientBar::Kind::Failure);
            emit editFinished();
        }
        co_return;
    }
    // The overlay may already have been closed while the write ran, so it is closed only if it
    // still exists and is not on its way out.
    if (overlay && !overlay->isClosing())
        overlay->close(true);
    if (!self)
        co_return;
    // Reads the supplier back so the page shows the stored values; editFinished follows only after
    // that load has ended.
    co_await loadDetails();
    if (self)
        emit editFinished();
}

// Asks first, then marks the supplier as deleted with a flag instead of removing the row. The
// purchases and payments are not touched here.
QCoro::Task<> SupplierCreditDetailPage::deleteSupplier()
{
    QPointer<SupplierCreditDetailPage> self(this);
    const double debt = F::asDouble(m_supplier.value(QStringLiteral("debt")));
    const QString name = RowValue::text(m_supplier.value(QStringLiteral("name")));
    // Any debt other than zero, a negative one too, is passed to the question as an amount; a debt
    // of exactly 0 passes none.
    const std::optional<QString> owed = debt != 0 ? std::optional<QString>(F::mmk(debt)) : std::nullopt;
    const bool yes = co_await PartyDelete::confirm(this, PartyDelete::supplierTexts(), name, owed);
    if (!self || !yes)
        co_return;
    try {
        QJsonObject patch;
        patch.insert(QStringLiteral("is_deleted"), true);
        co_await OfflineWrites::updateSupplier(m_opening.value(QStringLiteral("id")), patch);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // After a failure the page stays open and backRequested is not emitted.
        if (self)
            TransientBar::show(this, kSupplierDetailDeleteError.text() + OfflineSetup::readableError(failure),
                               TransientBar::Kind::Failure);
        co_return;
    }
    // Leaves by the same signal as the back button, so whoever handles that one also handles a
    // finished deletion.
    if (self)
        emit backRequested();
}
