/*
 * Shows the expenses of one date range and keeps the page's widgets in step with them. A read puts
 * its rows in m_rows; refresh() then derives m_shown from them by search text, category and sort,
 * and draws the totals, chips, cards and PDF button from m_shown. A new range therefore needs a
 * new read, while a filter change needs only refresh(). Saving and deleting run as coroutines that
 * reload the rows after a successful write. The page can be destroyed while a coroutine waits, so
 * those that use it afterwards check a QPointer to it first.
 */
#include "features/expense/expense_page.h"

#include "core/services/shop_profile_service.h"
#include "core/theme/app_colors.h"
#include "data/db.h"
#include "data/db_query.h"
#include "data/db_query_builder.h"
#include "data/direct_row_update.h"
#include "data/offline_setup.h"
#include "data/offline_writes.h"
#include "data/paged_reader.h"
#include "data/table_watch.h"
#include "documents/report_share.h"
#include "features/expense/expense_dialog.h"
#include "ground/f.h"
#include "ground/row_value.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "shop/expenses/expense_book.h"
#include "shop/expenses/expense_report.h"
#include "widgets/app_fields.h"
#include "widgets/busy_button.h"
#include "widgets/card_list_model.h"
#include "widgets/card_list_stack.h"
#include "widgets/card_list_view.h"
#include "widgets/confirm_dialog.h"
#include "widgets/date_range_button.h"
#include "widgets/empty_state.h"
#include "widgets/floating_add_button.h"
#include "widgets/flow_layout.h"
#include "widgets/form_overlay.h"
#include "widgets/line_icons.h"
#include "widgets/list_page_frame.h"
#include "widgets/list_page_loader.h"
#include "widgets/modal_overlay.h"
#include "widgets/page_header_bar.h"
#include "widgets/pdf_export_run.h"
#include "widgets/responsive.h"
#include "widgets/theme_restyle.h"
#include "widgets/transient_bar.h"
#include "widgets/ui_guard.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// These prefixes end in a space because the readable error text is appended straight after them.
const Tx kExpenseLoadError{"Expense load error: ", "ကုန်ကျစရိတ် ဖတ်ရာတွင် အမှား: "};
const Tx kExpenseSaveError{"Save error: ", "သိမ်း ချို့ယွင်းချက်: "};
const Tx kExpenseDeleteError{"Delete error: ", "ဖျက် ချို့ယွင်းချက်: "};

// Hands back the two labels through the reference parameters; the card owns them as their Qt
// parent. They are created without text: retranslate() fills the caption and refresh() the value.
QWidget* expensePageSummaryCard(QWidget* parent, QLabel*& caption, QLabel*& value, const QString& objectName)
{
    auto* card = new QFrame(parent);
    // Both cards share this name. retranslate() finds them by it and uses it in the style
    // selector, so a rename must be made there too.
    card->setObjectName(QStringLiteral("expenseSummaryCard"));
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(12, 8, 12, 8);
    v->setSpacing(2);
    caption = new QLabel(card);
    value = new QLabel(card);
    value->setObjectName(objectName);
    v->addWidget(caption);
    v->addWidget(value);
    return card;
}

}  // namespace

// The widget members have no initial value, and refresh() uses nearly all of them. Signals,
// bindings and the closing refresh() therefore come after all of them have been created.
ExpensePage::ExpensePage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("expensePage"));
    // Today is read once, here. A page left open past midnight keeps the old last day until
    // setRange() or pickDateRange() changes the range; clearFilters() leaves it alone.
    m_range = DateRange{ShopProfileService::currentMonthPeriod().start.date(), QDate::currentDate()};

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_header = new PageHeaderBar(PageHeaderBar::Kind::book, this);
    m_pdf = m_header->addTextAction(QStringLiteral("PDF"), QStringLiteral("exportPdf"));
    outer->addWidget(m_header);

    m_frame = new ListPageFrame({6, false, QMargins(16, 0, 16, 8), 8}, this);
    QWidget* content = m_frame->content();
    QVBoxLayout* col = m_frame->column();
    // The loader drives the page through these steps. refresh() reads isLoading() for the frame
    // state and the PDF button, so it runs both when a read starts and when it lands. The landed
    // step gets an empty pointer when nothing failed.
    ListPageLoader::Steps steps;
    steps.read = [this] { return readExpenses(); };
    steps.started = [this] { refresh(); };
    steps.landed = [this](const std::exception_ptr& failure) {
        refresh();
        if (failure)
            TransientBar::show(this, kExpenseLoadError.text() + OfflineSetup::readableError(failure), TransientBar::Kind::Failure);
    };
    steps.failurePrefix = kExpenseLoadError;
    m_loader = new ListPageLoader(this, std::move(steps));
    connect(m_loader, &ListPageLoader::finished, this, &ExpensePage::loadFinished);
    auto* cards = new QHBoxLayout;
    cards->addWidget(expensePageSummaryCard(content, m_totalCaption, m_total, QStringLiteral("expenseTotal")), 1);
    cards->addWidget(expensePageSummaryCard(content, m_countCaption, m_count, QStringLiteral("expenseCount")), 1);
    col->addLayout(cards);
    m_search = appSearchInput(content, QStringLiteral("expenseSearch"), Tx{"Search expense", "ကုန်ကျစရိတ် ရှာရန်"});
    col->addWidget(m_search);
    auto* choices = new QHBoxLayout;
    m_categoryChoice = new QComboBox(content);
    m_categoryChoice->setObjectName(QStringLiteral("categoryFilter"));
    m_sortChoice = new QComboBox(content);
    m_sortChoice->setObjectName(QStringLiteral("sortChoice"));
    // The items hold only their sort code for now; retranslate() sets the visible names by
    // position.
    for (const QString& code : ExpenseBook::sortCodes())
        m_sortChoice->addItem(QString(), code);
    choices->addWidget(m_categoryChoice, 1);
    choices->addWidget(m_sortChoice, 1);
    col->addLayout(choices);
    auto* rangeRow = new QHBoxLayout;
    m_rangeButton = new DateRangeButton(content);
    m_clear = new QPushButton(LineIcons::icon(LineIcons::Icon::ClearAll), QStringLiteral("Clear"), content);
    m_clear->setObjectName(QStringLiteral("clearButton"));
    m_clear->setProperty("kind", "outline");
    rangeRow->addWidget(m_rangeButton, 1);
    rangeRow->addWidget(m_clear);
    col->addLayout(rangeRow);
    m_summaryHeading = new QLabel(content);
    m_summaryHeading->setStyleSheet(QStringLiteral("QLabel { font-weight: 700; }"));
    col->addWidget(m_summaryHeading);
    m_summaryHost = new QWidget(content);
    m_summary = new FlowLayout(m_summaryHost, 6, 6);
    col->addWidget(m_summaryHost);
    m_listHeading = new QLabel(content);
    m_listHeading->setStyleSheet(QStringLiteral("QLabel { font-weight: 700; }"));
    col->addWidget(m_listHeading);
    m_model = new CardListModel(this);
    m_listStack = m_frame->addCardList(QStringLiteral("expenseList"), LineIcons::Icon::RemoveShoppingCart, m_model,
                                       ListPageFrame::Fill::aboveAddButton);
    m_list = m_listStack->list();
    // Each card takes its own height (a card of Latin text is shorter than one of Myanmar text),
    // laid out a batch at a time: the first screen paints before the last card has been measured.
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(300);
    m_empty = m_listStack->empty();
    m_frame->place(content);
    outer->addWidget(capWidth(m_frame), 1);

    m_add = new FloatingAddButton(FloatingAddButton::Shape::pill, LineIcons::Icon::Add, this);
    m_add->setObjectName(QStringLiteral("addExpense"));

    m_loader->reloadOnRefresh(m_header);
    connect(m_pdf, &QToolButton::clicked, this, [this] {
        PdfExportRun::launch(this, QStringLiteral("expenses.exportPdf"), [this] { return exportPdf(); });
    });
    // Typing filters the rows already in memory, so no read is started.
    connect(m_search, &QLineEdit::textChanged, this, [this] { refresh(); });
    // activated fires only when the user picks an item. refresh() clears and refills this box in
    // code, and with currentIndexChanged that would call back into the filter setters and
    // refresh() again.
    connect(m_categoryChoice, &QComboBox::activated, this,
            [this](int i) { setCategoryFilter(m_categoryChoice->itemData(i).toString()); });
    connect(m_sortChoice, &QComboBox::activated, this, [this](int i) { setSort(m_sortChoice->itemData(i).toString()); });
    connect(m_rangeButton, &QPushButton::clicked, this,
            [this] { UiGuard::launch(this, kExpenseLoadError.text(), [this] { return pickDateRange(); }); });
    connect(m_clear, &QPushButton::clicked, this, [this] { clearFilters(); });
    connect(m_add, &QPushButton::clicked, this, [this] { openExpenseDialog(); });
    connect(m_list, &CardListView::buttonClicked, this, [this](const QModelIndex& index, const QString& key) {
        // The view's row number is used as an index into m_shown, which works because refresh()
        // builds the cards in the order of m_shown. An index outside it is ignored.
        if (index.row() < 0 || index.row() >= m_shown.size())
            return;
        // Copied rather than referenced, because a refresh() can replace m_shown while the delete
        // confirmation is still waiting for its answer.
        const Row row = m_shown.at(index.row());
        if (key == QLatin1String("edit"))
            openExpenseDialog(row);
        else if (key == QLatin1String("delete"))
            UiGuard::launch(this, kExpenseDeleteError.text(), [this, row] { return deleteExpense(row); });
    });
    Retranslatable::bind(this, [this] { retranslate(); });
    m_loader->loadOnFirstShow();
    // A callback from the watch starts a full read, not just refresh(), since m_rows itself may be
    // out of date.
    new TableWatch(this, {QStringLiteral("expenses")}, [this] { m_loader->launch(); });
    // The style sheets carry colours written out as text, so they have to be built again when the
    // theme changes; retranslate() does that as well as the wording.
    ThemeRestyle::follow(this, [this] { retranslate(); });
    refresh();
}

// Serves both language and theme changes. It ends in refresh() because the category box, chips and
// cards hold text and colours that were fixed when they were built.
void ExpensePage::retranslate()
{
    m_header->setTitle(Tx{"Expense", "အသုံးစရိတ်"});
    m_totalCaption->setText(Tx{"Total", "စုစုပေါင်း"});
    m_countCaption->setText(Tx{"Count", "အရေအတွက်"});
    // Matched to ExpenseBook::sortCodes() by position only. A code added or moved there needs its
    // name added or moved here, or the box shows the wrong name for a code.
    const QStringList sortNames{Tx{"Date New-Old", "ရက်စွဲ အသစ်-အဟောင်း"}, Tx{"Date Old-New", "ရက်စွဲ အဟောင်း-အသစ်"},
                                Tx{"Amount High-Low", "ပမာဏ များ-နည်း"}, Tx{"Amount Low-High", "ပမာဏ နည်း-များ"},
                                Tx{"Title A-Z", "ခေါင်းစဉ် A-Z"}};
    for (int i = 0; i < sortNames.size(); ++i)
        m_sortChoice->setItemText(i, sortNames.at(i));
    m_summaryHeading->setText(Tx{"Category Summary", "အမျိုးအစားအလိုက် အနှစ်ချုပ်"});
    m_listHeading->setText(Tx{"Expense List", "ကုန်ကျစရိတ် စာရင်း"});
    m_empty->setTitle(Tx{"No expenses found", "ကုန်ကျစရိတ် မတွေ့ပါ"});
    m_empty->setSubtitle(Tx{"Tap Add Expense to record one", "မှတ်တမ်းတင်ရန် ကုန်ကျစရိတ် ထည့်ရန် ကို နှိပ်ပါ"});
    m_add->setLabel(Tx{"Add Expense", "ကုန်ကျစရိတ် ထည့်ရန်"});
    // HexArgb keeps the colour's alpha in the style sheet; plain name() would drop it and paint
    // the colour opaque.
    for (QLabel* caption : {m_totalCaption, m_countCaption})
        caption->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(secondaryText().name(QColor::HexArgb)));
    m_total->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 20px; font-weight: 700; }").arg(tunedForCard(dangerColor()).name()));
    m_count->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 20px; font-weight: 700; }").arg(tunedForCard(accentColor()).name()));
    // The selector names the card because QLabel is itself a QFrame: a bare QFrame rule would also
    // draw the border and background around the two labels inside.
    for (QWidget* card : findChildren<QFrame*>(QStringLiteral("expenseSummaryCard")))
        card->setStyleSheet(QStringLiteral("QFrame#expenseSummaryCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
                                .arg(cardBg().name(), chipBorder().name(QColor::HexArgb)));
    refresh();
}

// Judges by the id alone. refresh() uses it to leave out the card buttons, and openExpenseDialog()
// and deleteExpense() ask again because they are public and can be called without a button.
bool ExpensePage::isQueued(const Row& row)
{
    return DirectRowUpdate::isStillLocal(RowValue::text(row.value(QStringLiteral("id"))));
}

// Works from m_rows and the live search text on each call. m_shown keeps the result of the last
// refresh().
Rows ExpensePage::filtered() const
{
    return ExpenseBook::filtered(m_rows, m_search->text(), m_category, m_sort);
}

// Taken from all rows read for the range, not from the filtered ones, so choosing one category
// does not remove the others from the box.
QStringList ExpensePage::categories() const
{
    return ExpenseBook::categories(m_rows);
}

// Rows, totals and range are copied into the input before the first wait, so a filter change or
// reload during the wait does not alter the report under way.
QCoro::Task<> ExpensePage::exportPdf()
{
    QPointer<ExpensePage> self(this);
    ExpenseReport::Input input;
    input.rows = filtered();
    // With nothing shown the run ends here, without a PDF and without exportFinished().
    if (input.rows.isEmpty())
        co_return;
    input.categoryTotals = ExpenseBook::categoryTotals(input.rows);
    input.total = ExpenseBook::total(input.rows);
    input.start = m_range.first;
    input.end = m_range.last;
    const ShopProfile profile = co_await ShopProfileService::load();
    if (!self)
        co_return;
    input.shopName = profile.shopName;
    const QByteArray pdf = ExpenseReport::pdf(input);
    QCoro::Task<QString> sharing = ReportShare::sharePdf(this, pdf, ExpenseReport::fileName(QDateTime::currentDateTime()));
    co_await std::move(sharing);
    if (self)
        emit exportFinished();
}

// Redraws the page from its current state without reading the database. It can be called at any
// time after construction, and repeated calls give the same result.
void ExpensePage::refresh()
{
    m_frame->showState(m_loader->isLoading());
    m_rangeButton->setText(F::date(m_range.first) + QStringLiteral("  →  ") + F::date(m_range.last));
    const QStringList names = categories();
    // The names are rebuilt because another read can bring other categories. clear() also drops
    // the current choice, so it is selected again below by its data.
    m_categoryChoice->clear();
    m_categoryChoice->addItem(Tx{"All Categories", "အမျိုးအစားအားလုံး"}, QStringLiteral("ALL"));
    for (const QString& name : names)
        m_categoryChoice->addItem(name, name);
    m_categoryChoice->setCurrentIndex(std::max(0, m_categoryChoice->findData(m_category)));
    m_sortChoice->setCurrentIndex(std::max(0, m_sortChoice->findData(m_sort)));

    // Computed once per refresh. The total, count, chips, cards and PDF button below all use this
    // one list, so they cannot disagree.
    m_shown = filtered();
    m_pdf->setToolTip(Tx{"Export PDF", "PDF ထုတ်ရန်"});
    m_pdf->setEnabled(!m_loader->isLoading() && !m_shown.isEmpty());
    m_total->setText(F::mmk(ExpenseBook::total(m_shown)));
    m_count->setText(F::numOnly(qint64(m_shown.size())));
    // takeAt() removes the layout item but leaves the label alive, so both are deleted. The label
    // goes first because it is reached through the item. A null result ends the loop.
    while (QLayoutItem* item = m_summary->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto totals = ExpenseBook::categoryTotals(m_shown);
    for (const auto& [name, sum] : totals) {
        auto* chip = new QLabel(m_summaryHost);
        chip->setObjectName(QStringLiteral("categoryTotal"));
        // The bold tag makes the label read its text as rich text, so the name and amount are
        // escaped: a category typed as "Tea <hot>" shows as typed. The three values go into one
        // arg() call, so a "%2" inside a name is not taken for a placeholder.
        chip->setText(QStringLiteral("%1  <b style=\"color:%2\">%3</b>")
                          .arg(name.toHtmlEscaped(), tunedForCard(dangerColor()).name(), F::mmk(sum).toHtmlEscaped()));
        chip->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 10px; padding: 4px 10px; }")
                                .arg(cardBg().name(), chipBorder().name(QColor::HexArgb)));
        m_summary->addWidget(chip);
    }
    m_summaryHeading->setVisible(!totals.isEmpty());
    m_summaryHost->setVisible(!totals.isEmpty());

    QVector<CardRow> cards;
    cards.reserve(m_shown.size());
    for (const Row& row : std::as_const(m_shown)) {
        CardRow card;
        const QString title = RowValue::text(row.value(QStringLiteral("title")));
        card.title = title.isEmpty() ? QStringLiteral("-") : title;
        const QString category = RowValue::text(row.value(QStringLiteral("category")));
        const QString date = RowValue::text(row.value(QStringLiteral("expense_date")));
        // An empty part becomes a dash, so a row without a category dated 2024-05-03 reads "- •
        // 2024-05-03". The note follows as a second line.
        card.lines << (category.isEmpty() ? QStringLiteral("-") : category) + QStringLiteral(" • ")
                          + (date.isEmpty() ? QStringLiteral("-") : date)
                   << RowValue::text(row.value(QStringLiteral("note")));
        card.badge = F::mmk(row.value(QStringLiteral("amount")));
        card.badgeColor = dangerColor();
        if (isQueued(row)) {
            card.icon = int(LineIcons::Icon::CloudUpload);
            card.iconColor = warningColor();
            card.tag = Tx{"Not synced", "Sync မလုပ်ရသေး"};
        } else {
            card.icon = int(LineIcons::Icon::RemoveShoppingCart);
            card.iconColor = dangerColor();
            // The keys "edit" and "delete" are compared as text in the buttonClicked handler in
            // the constructor; change them in both places.
            card.buttons = {CardRowButton{QStringLiteral("edit"), Tx{"Edit", "ပြင်ရန်"}, int(LineIcons::Icon::Edit)},
                            CardRowButton{QStringLiteral("delete"), Tx{"Delete", "ဖျက်ရန်"}, int(LineIcons::Icon::Delete), true}};
        }
        card.key = row.value(QStringLiteral("id")).toVariant();
        cards.append(card);
    }
    m_model->setRows(std::move(cards));
    m_listStack->showList(!m_shown.isEmpty());
}

QCoro::Task<> ExpensePage::loadExpenses() { return m_loader->load(); }

bool ExpensePage::isLoading() const { return m_loader->isLoading(); }

// Splits reading from applying. After the wait this body touches no member; it returns a closure
// for the loader, and m_rows changes only when that closure runs. Until then the page keeps the
// former rows.
QCoro::Task<ListPageLoader::Apply> ExpensePage::readExpenses()
{
    // The dates are copied as text, so all pages of one read use the same range even if m_range
    // changes meanwhile.
    const QString from = F::date(m_range.first);
    const QString to = F::date(m_range.last);
    // Read whole, page by page; the order ends on the id so no row repeats or goes missing.
    const PagedReader::QueryFactory factory = [from, to] {
        DbQuery q = Db::from(QStringLiteral("expenses"))
                        .select(QStringLiteral("id,title,category,amount,expense_date,note,created_at,is_deleted"));
        // A null is_deleted counts as not deleted; a test for false alone would not match null.
        // Both date bounds are inclusive, so a range whose first and last day are equal reads that
        // one day.
        q.orFilter(QStringLiteral("is_deleted.is.null,is_deleted.eq.false"))
            .gte(QStringLiteral("expense_date"), from)
            .lte(QStringLiteral("expense_date"), to);
        return q;
    };
    QList<QueryOrder> orders;
    orders << QueryOrder{QStringLiteral("expense_date"), false} << QueryOrder{QStringLiteral("created_at"), false}
           << QueryOrder{QStringLiteral("id"), false};
    const Rows rows = co_await PagedReader::readAll(factory, orders);
    // Holds its own copy of the rows, because the locals of this coroutine are gone once it has
    // returned.
    ListPageLoader::Apply apply = [this, rows] {
        // An amount whole kyat cannot hold fails the load here, so no total shown later meets it.
        ExpenseBook::total(rows);
        // Reached only when total() did not throw, so a refused read leaves the former rows in
        // place.
        m_rows = rows;
    };
    co_return apply;
}

// Starts the read and returns without waiting for the rows; loadFinished() reports the end. The
// two dates are not put in order here, and a first day after the last matches no row.
void ExpensePage::setRange(const DateRange& range)
{
    m_range = range;
    m_loader->launch();
}

// Unlike setRange(), this waits for the read, so whoever awaits it resumes after the load. Dates
// up to 365 days ahead can be chosen.
QCoro::Task<> ExpensePage::pickDateRange()
{
    QPointer<ExpensePage> self(this);
    const std::optional<DateRange> chosen =
        co_await showDateRangePicker(this, m_range, QDate(2020, 1, 1), QDate::currentDate().addDays(365));
    // Without a choice the range and rows stay as they are, and nothing is read.
    if (self && chosen) {
        m_range = *chosen;
        co_await loadExpenses();
    }
}

// An empty code means no filter. m_rows holds all categories of the range, so refresh() is enough.
void ExpensePage::setCategoryFilter(const QString& category)
{
    m_category = category.isEmpty() ? QStringLiteral("ALL") : category;
    refresh();
}

void ExpensePage::setSort(const QString& sort)
{
    m_sort = sort.isEmpty() ? QStringLiteral("DATE_DESC") : sort;
    refresh();
}

// Resets search, category and sort but keeps the date range, so no read is needed.
void ExpensePage::clearFilters()
{
    // clear() would emit textChanged and run refresh() with the old category and sort still set.
    // Blocking the signal leaves the single refresh() at the end.
    m_search->blockSignals(true);
    m_search->clear();
    m_search->blockSignals(false);
    m_category = QStringLiteral("ALL");
    m_sort = QStringLiteral("DATE_DESC");
    refresh();
}

// An empty expense means add, a filled one means edit, and that same value later decides which
// kind of write saveExpense() makes. FormOverlay gets one function that builds the dialog and one
// that starts the write.
ExpenseDialog* ExpensePage::openExpenseDialog(const std::optional<Row>& expense)
{
    if (expense && isQueued(*expense))
        return nullptr;
    // The write function below checks this pointer before using the page, as it may be called
    // after the page has gone.
    QPointer<ExpensePage> self(this);
    const QStringList names = categories();
    // The values handed over by the dialog are dropped here; saveExpense() reads them from the
    // dialog itself.
    const FormOverlay<ExpenseDialog>::MakePanel make = [expense, names](auto save, auto cancel) {
        return new ExpenseDialog(expense, names, [save](const ExpenseDialog::Values&) { save(); }, cancel);
    };
    const FormOverlay<ExpenseDialog>::Write write = [self, expense](QPointer<ModalOverlay> overlay, QPointer<ExpenseDialog> dialog) {
        if (!self)
            return;
        ExpensePage* page = self;
        UiGuard::launch(page, kExpenseSaveError.text(),
                        [page, overlay, dialog, expense] { return page->saveExpense(overlay, dialog, expense); });
    };
    return FormOverlay<ExpenseDialog>::open(this, make, write);
}

// The parameters are taken by value so that the coroutine keeps its own copies across the waits;
// references could outlive what they point to.
QCoro::Task<> ExpensePage::saveExpense(QPointer<ModalOverlay> overlay, QPointer<ExpenseDialog> dialog, std::optional<Row> expense)
{
    // Drops a second save while the first is still writing. setSaving(true) below runs before the
    // first wait, so no second call can slip in between.
    if (!dialog || dialog->isSaving())
        co_return;
    QPointer<ExpensePage> self(this);
    const ExpenseDialog::Values v = dialog->values();
    const QString title = v.title.trimmed();
    const double amount = F::asDouble(v.amountText);
    // Written as !(amount > 0) so that NaN is refused along with zero and negative amounts. A
    // title of spaces trims to empty and is refused too. The dialog stays open and saveFinished()
    // is not emitted.
    if (title.isEmpty() || !(amount > 0))
        co_return;
    const QString note = v.note.trimmed();
    const QString category = v.category.isEmpty() ? QStringLiteral("General") : v.category;
    dialog->setSaving(true);
    // Only an add can set this; an edit is not queued, so it stays false there.
    bool queued = false;
    try {
        if (!expense) {
            std::optional<QString> savedNote;
            if (!note.isEmpty())
                savedNote = note;
            const WriteResult result = co_await OfflineWrites::addExpense(title, amount, category, savedNote, v.date);
            queued = result.queued;
        } else {
            // The add passes an empty note as no value; the edit sends null, so that clearing the
            // note replaces the old one. The edit also sends is_deleted as false, a value the read
            // filter accepts.
            QJsonObject changes{{QStringLiteral("title"), title},
                                {QStringLiteral("category"), category},
                                {QStringLiteral("amount"), amount},
                                {QStringLiteral("expense_date"), ExpenseBook::dateOnly(v.date)},
                                {QStringLiteral("note"), note.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(note)},
                                {QStringLiteral("is_deleted"), false}};
            co_await DirectRowUpdate::apply(QStringLiteral("expenses"), RowValue::text(expense->value(QStringLiteral("id"))),
                                            changes);
        }
    } catch (...) {
        // On failure the dialog is unlocked with the typed text still in it, ready for another
        // try, and no reload follows. The bar appears only if the overlay is still open.
        // saveFinished() is emitted here too, so it marks the end of an attempt, not its success.
        const std::exception_ptr failure = std::current_exception();
        if (dialog)
            dialog->setSaving(false);
        if (self && overlay && !overlay->isClosing())
            TransientBar::show(this, kExpenseSaveError.text() + OfflineSetup::readableError(failure), TransientBar::Kind::Failure);
        if (self)
            emit saveFinished();
        co_return;
    }
    // Noted before close(), because the message about a queued expense below still needs to know
    // whether the user had the dialog open.
    const bool wasOpen = overlay && !overlay->isClosing();
    if (wasOpen)
        overlay->close(true);
    if (!self)
        co_return;
    if (wasOpen && queued)
        TransientBar::show(this,
                           Tx{"Saved on this device - will sync when back online",
                              "ဒီဖုန်းထဲမှာ သိမ်းထားပါပြီ - အင်တာနက် ပြန်ရရင် sync လုပ်ပါမည်"},
                           TransientBar::Kind::Info);
    // The signal waits for the reload to end, so its listeners do not run while the read is still
    // under way.
    co_await loadExpenses();
    if (self)
        emit saveFinished();
}

// Marks the row as deleted instead of removing it; the filter in readExpenses() then leaves it out
// of the next read. The row is taken by value so that it survives the waits.
QCoro::Task<> ExpensePage::deleteExpense(Row expense)
{
    if (isQueued(expense))
        co_return;
    QPointer<ExpensePage> self(this);
    ConfirmDialog::Question question;
    question.title = Tx{"Delete Expense?", "ကုန်ကျစရိတ် ဖျက်မလား?"};
    const QString title = RowValue::text(expense.value(QStringLiteral("title")));
    // The title is the user's own text, so the same string serves both languages.
    question.message = Tx(title, title);
    question.confirm = Tx{"Delete", "ဖျက်ရန်"};
    question.destructive = true;
    const bool yes = co_await ConfirmDialog::ask(this, question);
    // Declining ends the run without a write, a reload or deleteFinished().
    if (!self || !yes)
        co_return;
    try {
        QJsonObject changes;
        changes.insert(QStringLiteral("is_deleted"), true);
        co_await DirectRowUpdate::apply(QStringLiteral("expenses"), RowValue::text(expense.value(QStringLiteral("id"))),
                                        changes);
    } catch (...) {
        // After a failed write the list is not reloaded, so the row stays in view.
        // deleteFinished() is emitted here as well and does not by itself mean success.
        const std::exception_ptr failure = std::current_exception();
        if (self) {
            TransientBar::show(this, kExpenseDeleteError.text() + OfflineSetup::readableError(failure), TransientBar::Kind::Failure);
            emit deleteFinished();
        }
        co_return;
    }
    if (!self)
        co_return;
    co_await loadExpenses();
    if (self)
        emit deleteFinished();
}
