/*
 * Runs the stock movement history screen: loads the movements of a date range, narrows them in
 * memory, totals them, and offers details, exports and reversal. A load goes from init() or
 * setRange() through the loader to readRows(), whose closure replaces m_entries and the model's
 * copy; refilter() then works out the shown indexes and the totals. Those indexes point into both
 * copies, so the two must hold the same rows in the same order. A new range reads again, while the
 * search text and other filters work on what is loaded. Coroutines that use members after a wait
 * hold a QPointer and test it first.
 */
#include "features/stock/movement_history_page.h"

#include "core/services/shop_profile_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "data/connectivity_service.h"
#include "data/db.h"
#include "data/db_query.h"
#include "data/db_query_builder.h"
#include "data/failure_words.h"
#include "data/offline_setup.h"
#include "documents/report_share.h"
#include "features/stock/movement_detail_dialog.h"
#include "features/stock/movement_history_model.h"
#include "features/stock/movement_history_reader.h"
#include "ground/f.h"
#include "ground/failures.h"
#include "ground/row_value.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "platform/backend/backend_client.h"
#include "shop/catalogue/category_service.h"
#include "shop/returns/sale_line_writes.h"
#include "shop/reports/figure_basis.h"
#include "shop/stock/movement_export.h"
#include "shop/stock/movement_icons.h"
#include "shop/stock/movement_receipts.h"
#include "views/held_sale_line.h"
#include "widgets/app_fx.h"
#include "widgets/card_list_stack.h"
#include "widgets/card_list_view.h"
#include "widgets/category_fields_row.h"
#include "widgets/confirm_dialog.h"
#include "widgets/count_up_text.h"
#include "widgets/empty_state.h"
#include "widgets/first_show_load.h"
#include "widgets/flow_layout.h"
#include "widgets/line_icons.h"
#include "widgets/list_page_column.h"
#include "widgets/list_page_frame.h"
#include "widgets/list_page_loader.h"
#include "widgets/modal_overlay.h"
#include "widgets/page_header_bar.h"
#include "widgets/quick_range_row.h"
#include "widgets/responsive.h"
#include "widgets/searchable_choice_sheet.h"
#include "widgets/searchable_select_field.h"
#include "widgets/transient_bar.h"
#include "widgets/ui_guard.h"
#include "widgets/wrap_label.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const Tx kMovementLoadError{"Movement load error: ", "လှုပ်ရှားမှု ဖတ်ရာတွင် အမှား: "};
const Tx kMovementCsvError{"CSV export error: ", "CSV ထုတ်ရာတွင် အမှား: "};
const Tx kMovementPdfError{"PDF export error: ", "PDF ထုတ်ရာတွင် အမှား: "};
// Tells the user that later movements have used up the stock and must be reversed first.
// reverseMovement() shows it in place of the general message when the backend refuses for lack of
// stock.
const QString kStockNotEnoughExplained = QStringLiteral(
    "ဒီ movement ကို ပြန်ဖျက်လို့ မရပါ — ဒီ item ရဲ့ stock အချို့ကို နောက်ပိုင်း movement (ရောင်း/ထုတ်) တစ်ခုခုက "
    "သုံးပြီးသွားလို့ လက်ရှိ stock က မလုံလောက်တော့ပါ။\n\nဒါကို ပြန်ဖျက်ချင်ရင် ဒီ item ရဲ့ နောက်ပိုင်း movement "
    "တွေကို အရင်ဆုံး reverse လုပ်ပြီးမှ ဒီ row ကို ပြန်ကြိုးစားပါ။");

// A null or missing value becomes an empty string, so callers test isEmpty() alone. party()
// depends on this: a null customer_id must read as no customer for the supplier to be tried.
QString movementPageText(const QJsonValue& v)
{
    return v.isNull() || v.isUndefined() ? QString() : RowValue::text(v);
}

// The failure dialog of a reversal: the title in the danger colour, the message, OK.
QWidget* movementReverseFailedPanel(ModalOverlay& overlay, const QString& message)
{
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("reverseFailed"));
    panel->setProperty("dialog", true);
    panel->setMinimumWidth(300);
    panel->setMaximumWidth(460);
    // The rule names the panel's object name because a QLabel is a QFrame too: a plain QFrame rule
    // would also give the labels inside the background and rounded corners.
    panel->setStyleSheet(QStringLiteral("QFrame#reverseFailed { background: %1; border-radius: 20px; }").arg(cardBg().name()));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(24, 22, 24, 16);
    layout->setSpacing(12);
    auto* title = new QLabel(Tx{"Reverse failed", "Reverse မအောင်မြင်ပါ"}, panel);
    title->setObjectName(QStringLiteral("failedTitle"));
    title->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 18px; font-weight: 700; }").arg(dangerColor().name()));
    QLabel* text = new WrapLabel(message, panel);
    text->setObjectName(QStringLiteral("failedMessage"));
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(secondaryText().name(QColor::HexArgb)));
    layout->addWidget(title);
    layout->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), panel);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setProperty("kind", "text");
    ok->setDefault(true);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    // The overlay is the connection's context object, so the lambda, which holds a reference to
    // it, is disconnected if the overlay is destroyed before the button.
    QObject::connect(ok, &QPushButton::clicked, &overlay, [&overlay] { overlay.close(); });
    return panel;
}

// The summary cards in order: what each counts, its colour in the theme now and whether it counts money.
struct MovementSummaryKind {
    MovementIcons::Kind kind;
    // A function and not a stored colour, so that recolour() gets the value for the theme in force
    // when it calls it.
    QColor (*color)();
    bool money;
};
// The order is a contract: refilter() sets values and retranslate() sets titles by position, 0 for
// in, 1 for out, 2 for net and 3 for profit. Profit must also stay last, since the constructor
// takes the last card made as the one to hide from non-admins.
const MovementSummaryKind kMovementSummaries[] = {
    {MovementIcons::Kind::In, successColor, false},
    {MovementIcons::Kind::Out, warningColor, false},
    {MovementIcons::Kind::Net, [] { return QColor(0x1E, 0x88, 0xE5); }, false},
    {MovementIcons::Kind::Profit, [] { return QColor(0x00, 0x89, 0x7B); }, true},
};

// One summary card: the icon in a tinted circle, the title and the counting value.
QWidget* movementSummaryCard(bool money, QLabel*& title, CountUpText*& value, QWidget* parent)
{
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("summaryCard"));
    card->setMinimumWidth(160);
    auto* h = new QHBoxLayout(card);
    h->setContentsMargins(10, 8, 12, 8);
    auto* icon = new QLabel(card);
    icon->setObjectName(QStringLiteral("summaryIcon"));
    h->addWidget(icon);
    auto* v = new QVBoxLayout;
    v->setSpacing(0);
    // The title and value go back through the reference parameters, so the caller can fill them
    // later. The title stays without text until retranslate(), and the icon without a picture
    // until recolour().
    title = new QLabel(card);
    value = new CountUpText(0, money, card);
    v->addWidget(title);
    v->addWidget(value);
    h->addLayout(v, 1);
    return card;
}

}  // namespace

// Builds the widgets first, then connects them, then colours and labels them. The loader is made
// before the model, which is fine as its steps touch the model only when a load runs; showState()
// uses both, so it must not be called before they exist.
MovementHistoryPage::MovementHistoryPage(bool isAdmin, QWidget* parent) : QWidget(parent), m_isAdmin(isAdmin)
{
    setObjectName(QStringLiteral("movementHistoryPage"));
    const QDate today = QDate::currentDate();
    // Starts with the last 365 days and not with the whole history: opened on 10 March 2025, the
    // range runs from 10 March 2024 to 10 March 2025.
    m_range = DateRange{today.addDays(-365), today};

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_header = new PageHeaderBar(PageHeaderBar::Kind::book, this);
    m_csv = m_header->addTextAction(QStringLiteral("CSV"), QStringLiteral("exportCsv"));
    m_pdf = m_header->addTextAction(QStringLiteral("PDF"), QStringLiteral("exportPdf"));
    outer->addWidget(m_header);

    auto* column = new ListPageColumn(this, QStringLiteral("movementSearch"),
                                      Tx{"Search movement/item/category", "လှုပ်ရှားမှု/ပစ္စည်း/အမျိုးအစား ရှာရန်"});
    m_search = column->search();
    m_rangeButton = column->rangeButton();
    QVBoxLayout* tools = column->tools();
    auto* quick = new QuickRangeRow({QuickRangeRow::Span::today, QuickRangeRow::Span::last7Days, QuickRangeRow::Span::thisMonth,
                                     QuickRangeRow::Span::allTime},
                                    this);
    // retranslate() labels these buttons by position, so the order of the spans above must match
    // its four texts.
    m_quick = quick->buttons();
    tools->addWidget(quick);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(2);
    m_directionLabel = new QLabel(this);
    m_reasonLabel = new QLabel(this);
    m_statusLabel = new QLabel(this);
    m_direction = new QComboBox(this);
    m_reason = new QComboBox(this);
    m_status = new QComboBox(this);
    m_direction->setObjectName(QStringLiteral("directionFilter"));
    m_reason->setObjectName(QStringLiteral("reasonFilter"));
    m_status->setObjectName(QStringLiteral("statusFilter"));
    // The items of the three filter boxes get their codes here and their visible texts in
    // retranslate(), by position. The code in the item data is what the filter holds, so a change
    // of language does not touch the filter. A new item needs its text at the same index there.
    for (const char* v : {"ALL", "IN", "OUT"})
        m_direction->addItem(QString(), QString::fromLatin1(v));
    for (const char* v : {"ALL", "SALE", "PURCHASE", "ADJUSTMENT"})
        m_reason->addItem(QString(), QString::fromLatin1(v));
    for (const char* v : {"ALL", "ACTIVE", "REVERSED"})
        m_status->addItem(QString(), QString::fromLatin1(v));
    grid->addWidget(m_directionLabel, 0, 0);
    grid->addWidget(m_reasonLabel, 0, 1);
    grid->addWidget(m_statusLabel, 0, 2);
    grid->addWidget(m_direction, 1, 0);
    grid->addWidget(m_reason, 1, 1);
    grid->addWidget(m_status, 1, 2);
    tools->addLayout(grid);
    auto* pickers = new CategoryFieldsRow(this);
    m_categoryField = pickers->category();
    m_subCategoryField = pickers->subCategory();
    tools->addLayout(pickers);

    m_frame = new ListPageFrame({4, true, QMargins(0, 0, 0, 0), 6}, this);
    QWidget* content = m_frame->content();
    QVBoxLayout* col = m_frame->column();
    ListPageLoader::Steps steps;
    steps.read = [this] { return readRows(); };
    steps.started = [this] { showState(); };
    // After a good read the rows are filtered and shown first, and the receipt numbers are fetched
    // in a task of their own, so the list does not wait for them. After a failed one m_entries is
    // left as it was and the error appears in a bar.
    steps.landed = [this](const std::exception_ptr& failure) {
        if (!failure) {
            refilter();
            UiGuard::launch(this, QString(), [this] { return nameReturnReceipts(); });
            return;
        }
        showState();
        TransientBar::show(this, kMovementLoadError.text() + OfflineSetup::readableError(failure), TransientBar::Kind::Failure);
    };
    steps.failurePrefix = kMovementLoadError;
    m_loader = new ListPageLoader(this, std::move(steps));
    connect(m_loader, &ListPageLoader::finished, this, &MovementHistoryPage::loadFinished);
    m_banner = new WrapLabel(content);
    m_banner->setObjectName(QStringLiteral("truncatedBanner"));
    m_banner->setWordWrap(true);
    m_banner->setText(QStringLiteral(
        "ⓘ  ဒီ date range မှာ movement အရေအတွက် များနေလို့ နောက်ဆုံး 20000 ခုကိုပဲ ပြထားပါတယ်။ အဟောင်းတွေ ကြည့်ချင်ရင် date "
        "range ကို ကျဉ်းအောင် ရွေးပါ။"));
    auto* bannerRow = new QHBoxLayout;
    bannerRow->setContentsMargins(16, 0, 16, 0);
    bannerRow->addWidget(m_banner);
    col->addLayout(bannerRow);
    m_summary = new QWidget(content);
    auto* summary = new FlowLayout(m_summary, 8, 8);
    for (const MovementSummaryKind& c : kMovementSummaries) {
        QLabel* title = nullptr;
        CountUpText* value = nullptr;
        QWidget* card = movementSummaryCard(c.money, title, value, m_summary);
        summary->addWidget(card);
        m_summaryCards << card;
        m_summaryTitles << title;
        m_summaryValues << value;
        // Overwritten on each pass, so after the loop it points to the last card, the profit card.
        m_profitCard = card;
    }
    // The card is hidden and not left out, so the value and title lists keep four items for a
    // non-admin too and position 3 stays valid in refilter() and retranslate().
    m_profitCard->setVisible(m_isAdmin);
    auto* summaryRow = new QHBoxLayout;
    summaryRow->setContentsMargins(16, 0, 16, 0);
    summaryRow->addWidget(m_summary);
    col->addLayout(summaryRow);
    m_model = new MovementHistoryModel(this);
    // Set before any rows arrive, because setSeesCost() signals no change: cards already painted
    // would keep their old amount line.
    m_model->setSeesCost(m_isAdmin);
    m_listStack = m_frame->addCardList(QStringLiteral("movementList"), LineIcons::Icon::Sync, m_model);
    m_list = m_listStack->list();
    // Each card takes its own height (a card of Latin text is shorter than one of Myanmar text),
    // laid out a batch at a time: the first screen paints before the last card has been measured.
    m_list->setLayoutMode(QListView::Batched);
    // Qt heeds the batch size only in Batched mode, so it goes together with the line above.
    m_list->setBatchSize(300);
    m_empty = m_listStack->empty();
    m_frame->place(content);
    column->setBody(m_frame);
    outer->addWidget(capWidthTo(column, 960), 1);

    m_loader->reloadOnRefresh(m_header);
    connect(m_csv, &QToolButton::clicked, this, [this] { UiGuard::launch(this, kMovementCsvError.text(), [this] { return exportCsv(); }); });
    connect(m_pdf, &QToolButton::clicked, this, [this] { UiGuard::launch(this, kMovementPdfError.text(), [this] { return exportPdf(); }); });
    // Each keystroke filters the loaded entries again; nothing is read from the server.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_filter.query = text;
        refilter();
    });
    connect(m_rangeButton, &QPushButton::clicked, this, [this] { UiGuard::launch(this, QString(), [this] { return pickRange(); }); });
    connect(quick, &QuickRangeRow::chosen, this, [this](QuickRangeRow::Span span) { setRange(QuickRangeRow::rangeOf(span)); });
    // activated is sent for a choice by the user and not for setCurrentIndex(). showState() sets
    // the index of these boxes after each filter change, so currentIndexChanged would call back
    // into the setters and filter once more.
    connect(m_direction, &QComboBox::activated, this, [this](int i) { setDirection(m_direction->itemData(i).toString()); });
    connect(m_reason, &QComboBox::activated, this, [this](int i) { setReason(m_reason->itemData(i).toString()); });
    connect(m_status, &QComboBox::activated, this, [this](int i) { setStatus(m_status->itemData(i).toString()); });
    m_categoryField->setOnTap([this] { UiGuard::launch(this, QString(), [this] { return pickCategory(); }); });
    m_subCategoryField->setOnTap([this] { UiGuard::launch(this, QString(), [this] { return pickSubCategory(); }); });
    connect(m_list, &CardListView::cardClicked, this, [this](const QModelIndex& index) {
        showMovementDetail(m_model->entryAt(index.row()).row());
    });
    connect(m_list, &CardListView::buttonClicked, this, [this](const QModelIndex& index, const QString& key) {
        if (key != QLatin1String("reverse"))
            return;
        // The row is copied before the task starts. entryAt() returns a reference into the model,
        // and a load that lands while the reversal waits replaces those entries.
        const Row row = m_model->entryAt(index.row()).row();
        UiGuard::launch(this, QString(), [this, row] { return reverseMovement(row); });
    });
    connect(m_list, &CardListView::contextMenuAboutToShow, this, [this](QMenu* menu, const QModelIndex& index) {
        // Copied for the same reason: the list may be loaded again while the menu is open, and the
        // index would then point to another movement or to none.
        const Row row = m_model->entryAt(index.row()).row();
        QAction* detail = menu->addAction(Tx{"Details", "အသေးစိတ်"});
        connect(detail, &QAction::triggered, this, [this, row] { showMovementDetail(row); });
    });
    // Called once by hand, as the notifier speaks up only when the theme changes and the cards
    // need their icons and styles from the start.
    recolour();
    connect(&appThemeNotifier(), &ObservableBase::changed, this, &MovementHistoryPage::recolour);
    Retranslatable::bind(this, [this] { retranslate(); });
    FirstShowLoad::follow(this, kMovementLoadError, [this] { return init(); });
    showState();
}

QToolButton* MovementHistoryPage::refreshButton() const { return m_header->refreshButton(); }

// Sets texts by fixed position in the button, filter and card lists, so it must follow the order
// in which the constructor and kMovementSummaries fill them.
void MovementHistoryPage::retranslate()
{
    m_header->setTitle(Tx{"Movement History", "လှုပ်ရှားမှု မှတ်တမ်း"});
    m_csv->setToolTip(Tx{"Export CSV", "CSV ထုတ်ရန်"});
    m_pdf->setToolTip(Tx{"Export PDF", "PDF ထုတ်ရန်"});
    m_quick[0]->setText(Tx{"Today", "ယနေ့"});
    m_quick[1]->setText(Tx{"Last 7 Days", "နောက်ဆုံး ၇ ရက်"});
    m_quick[2]->setText(Tx{"This Month", "ဤလ"});
    m_quick[3]->setText(Tx{"All Time", "အားလုံး"});
    m_directionLabel->setText(Tx{"Direction", "ဦးတည်ချက်"});
    m_reasonLabel->setText(Tx{"Reason", "အကြောင်းရင်း"});
    m_statusLabel->setText(Tx{"Status", "အခြေအနေ"});
    const Tx all{"All", "အားလုံး"};
    m_direction->setItemText(0, all);
    m_direction->setItemText(1, QStringLiteral("IN"));
    m_direction->setItemText(2, QStringLiteral("OUT"));
    m_reason->setItemText(0, all);
    m_reason->setItemText(1, Tx{"Sale", "အရောင်း"});
    m_reason->setItemText(2, Tx{"Purchase", "အဝယ်"});
    m_reason->setItemText(3, Tx{"Adjustment", "ပြင်ဆင်ချက်"});
    m_status->setItemText(0, all);
    m_status->setItemText(1, Tx{"Active", "အသုံးပြုဆဲ"});
    m_status->setItemText(2, Tx{"Reversed", "ပြန်ပြင်ပြီး"});
    m_summaryTitles[0]->setText(Tx{"Total IN Qty", "ဝင်ငွေ စုစုပေါင်း အရေအတွက်"});
    m_summaryTitles[1]->setText(Tx{"Total OUT Qty", "ထွက် စုစုပေါင်း အရေအတွက်"});
    m_summaryTitles[2]->setText(Tx{"Net Qty Change", "အသားတင် အရေအတွက် ပြောင်းလဲမှု"});
    m_summaryTitles[3]->setText(FigureBasis::labelled(Tx{"Total Profit", "စုစုပေါင်း အမြတ်"}, FigureBasis::ledgerProfit()));
    m_empty->setTitle(Tx{"No movement history", "လှုပ်ရှားမှု မှတ်တမ်း မရှိပါ"});
    m_empty->setSubtitle(Tx{"Stock IN/OUT records will appear here", "Stock IN/OUT မှတ်တမ်းများ ဤနေရာတွင် ပေါ်ပါမည်"});
    // The category fields show translated words when nothing is chosen, and showState() is what
    // writes those.
    showState();
}

void MovementHistoryPage::recolour()
{
    m_banner->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 10px; padding: 8px 10px;"
                                           " color: %3; }")
                                .arg(statusFill(warningColor()).name(QColor::HexArgb),
                                     statusBorder(warningColor()).name(QColor::HexArgb), tunedForCard(warningColor()).name()));
    for (int i = 0; i < m_summaryCards.size(); ++i) {
        // The card at position i was built from entry i of the table, which is how it finds its
        // icon and colour again.
        const MovementSummaryKind& c = kMovementSummaries[i];
        m_summaryCards[i]->setStyleSheet(QStringLiteral("QFrame#summaryCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
                                             .arg(cardBg().name(), chipBorder().name(QColor::HexArgb)));
        // The icon label is found by the object name given in movementSummaryCard(). The result is
        // used without a null test, so the two names must stay equal.
        m_summaryCards[i]->findChild<QLabel*>(QStringLiteral("summaryIcon"))->setPixmap(MovementIcons::circle(c.kind, tunedForCard(c.color()), 34));
        m_summaryTitles[i]->setStyleSheet(QStringLiteral("QLabel { color: %1; border: none; }").arg(secondaryText().name(QColor::HexArgb)));
    }
}

// Serves both the range button and the heading data of the PDF. No range means no date limit, and
// gives "All Time".
QString MovementHistoryPage::rangeText() const
{
    if (!m_range)
        return QStringLiteral("All Time");
    return F::date(m_range->first) + QStringLiteral(" ~ ") + F::date(m_range->last);
}

// Brings the widgets in line with the loader, the model and the filter. It changes none of these,
// so it can be called after any step and more than once.
void MovementHistoryPage::showState()
{
    m_frame->showState(m_loader->isLoading());
    m_rangeButton->setText(rangeText());
    // Counts the rows shown, not those loaded: with 50 loaded and a search that matches none, both
    // exports are off. They are also off during a load, when the rows are about to be replaced.
    const bool exportable = !m_loader->isLoading() && m_model->rowCount() > 0;
    m_csv->setEnabled(exportable);
    m_pdf->setEnabled(exportable);
    m_banner->setVisible(m_truncated);
    m_categoryField->setValue(m_filter.category == QLatin1String("ALL") ? Tx{"All Categories", "အမျိုးအစားအားလုံး"}.text()
                                                                        : m_filter.category);
    // An unset sub category and an empty one both read as no limit here.
    m_subCategoryField->setValue(m_filter.subCategory && !m_filter.subCategory->isEmpty()
                                     ? *m_filter.subCategory
                                     : Tx{"All Sub Categories", "အမျိုးအစားခွဲအားလုံး"}.text());
    // findData() gives -1 for a code the box does not have, and max() turns that into 0, the "ALL"
    // item. For "OUT" it gives 2. Without the max() an unknown code would leave the box blank.
    m_direction->setCurrentIndex(std::max(0, m_direction->findData(m_filter.direction)));
    m_reason->setCurrentIndex(std::max(0, m_reason->findData(m_filter.reason)));
    m_status->setCurrentIndex(std::max(0, m_status->findData(m_filter.status)));
}

// Applies the current filter to the loaded entries and passes the result to the model, the cards
// and the widgets. It must run after each load as well, because readRows() hands the model an
// empty index list.
void MovementHistoryPage::refilter()
{
    QVector<int> shown = MovementFilter::apply(m_entries, m_filter);
    // Totals cover the shown entries, so the cards follow the filters. They are worked out before
    // the index list is moved into the model, which leaves it unusable here.
    const MovementTotals t = MovementFilter::totals(m_entries, shown);
    m_model->setShownOnly(std::move(shown));
    m_summaryValues[0]->setValue(t.inQty);
    m_summaryValues[1]->setValue(t.outQty);
    m_summaryValues[2]->setValue(t.net());
    m_summaryValues[3]->setValue(t.profit);
    m_listStack->showList(m_model->rowCount() > 0);
    showState();
}

// Gives the loaded movements whatever the filters say; filteredRows() is the one that follows
// them.
Rows MovementHistoryPage::rows() const
{
    Rows out;
    out.reserve(m_entries.size());
    for (const MovementEntry& e : m_entries)
        out.append(e.row());
    return out;
}

Rows MovementHistoryPage::filteredRows() const
{
    Rows out;
    // The indexes come from the model but are used on the page's own entries. This holds because
    // readRows() fills both from the same list.
    for (const int i : m_model->shown())
        out.append(m_entries[i].row());
    return out;
}

MovementTotals MovementHistoryPage::totals() const
{
    return MovementFilter::totals(m_entries, m_model->shown());
}

// A row with both ids counts as a customer's. An id with no known name falls back to the plain
// word: if the names could not be loaded, a row with a customer_id gives the pair "Customer",
// "Customer". A row with neither id gives nothing.
std::optional<QPair<QString, QString>> MovementHistoryPage::party(const Row& row) const
{
    const QString customer = movementPageText(row.value(QStringLiteral("customer_id")));
    if (!customer.isEmpty())
        return qMakePair(QStringLiteral("Customer"), m_customerNames.value(customer, QStringLiteral("Customer")));
    const QString supplier = movementPageText(row.value(QStringLiteral("supplier_id")));
    if (!supplier.isEmpty())
        return qMakePair(QStringLiteral("Supplier"), m_supplierNames.value(supplier, QStringLiteral("Supplier")));
    return std::nullopt;
}

QCoro::Task<> MovementHistoryPage::init()
{
    QPointer<MovementHistoryPage> self(this);
    // Names and categories come first, so that the rows find them in place. loadMeta() catches its
    // own failures, so a failed name lookup does not keep the movements from loading.
    co_await loadMeta();
    if (!self)
        co_return;
    co_await loadRows();
}

// Stores each result as soon as it is complete, so a failure part way keeps what came before: if
// the suppliers cannot be read, the categories stay, while both name tables keep their earlier
// content because they are set only after both reads.
QCoro::Task<> MovementHistoryPage::loadMeta()
{
    QPointer<MovementHistoryPage> self(this);
    try {
        const QStringList categories = co_await CategoryService().loadCategories();
        if (!self)
            co_return;
        m_categories = categories;
        const QStringList subs = co_await CategoryService().loadSubcategories(m_filter.category);
        if (!self)
            co_return;
        m_subCategories = subs;
        auto customers = Db::from(QStringLiteral("customers")).select(QStringLiteral("id,name")).rows();
        auto suppliers = Db::from(QStringLiteral("suppliers")).select(QStringLiteral("id,name")).rows();
        const Rows customerRows = co_await std::move(customers);
        const Rows supplierRows = co_await std::move(suppliers);
        if (!self)
            co_return;
        const auto namesOf = [](const Rows& rows) {
            QHash<QString, QString> names;
            for (const Row& r : rows) {
                const QString name = movementPageText(r.value(QStringLiteral("name")));
                // A party with an empty name is stored as "-", so party() shows the dash and not
                // the general word it uses for an unknown id. If an id came twice, the later row
                // would win.
                names.insert(movementPageText(r.value(QStringLiteral("id"))), name.isEmpty() ? QStringLiteral("-") : name);
            }
            return names;
        };
        m_customerNames = namesOf(customerRows);
        m_supplierNames = namesOf(supplierRows);
    } catch (...) {
        // The failure is reported and not passed on, since the page can work without these lists.
        UiGuard::report(QStringLiteral("movementHistory.loadParties"), std::current_exception());
    }
    if (self)
        showState();
}

QCoro::Task<> MovementHistoryPage::loadRows() { return m_loader->load(); }

bool MovementHistoryPage::isLoading() const { return m_loader->isLoading(); }

QCoro::Task<ListPageLoader::Apply> MovementHistoryPage::readRows()
{
    QPointer<MovementHistoryPage> self(this);
    // Remembered before the first wait, to tell later whether a newer load has started. Example:
    // the user picks This Month and then Today; the slower answer for the month finds its number
    // out of date and gives back an empty closure.
    const quint64 generation = m_loader->generation();
    const MovementHistoryReader::Result result = co_await MovementHistoryReader::read(m_range);
    // A load that is no longer the newest reads no further.
    if (!self || !m_loader->isNewest(generation))
        co_return ListPageLoader::Apply();
    // Without the returns a returned sale would look reversible: their read failing fails the load.
    const QHash<QString, double> returned = co_await MovementHistoryReader::returnedBySale(m_range);
    // Nothing on the page changes during the read. The changes wait in this closure for the loader
    // to run, and it holds its own copies of both results because the coroutine's locals are gone
    // by then.
    ListPageLoader::Apply apply = [this, result, returned] {
        m_truncated = result.truncated;
        m_entries = result.entries;
        // Joins the returns to their sale lines by movement id: a line found with 2 gets
        // returnedQty 2, one not found gets 0. This must happen before the entries are copied into
        // the model, as canReverse() reads the figure from that copy.
        for (MovementEntry& e : m_entries)
            e.returnedQty = returned.value(e.id, 0);
        // The old indexes may not fit the new entries, so the list goes in empty and refilter()
        // fills it.
        m_model->setShown(m_entries, {});
    };
    co_return apply;
}

// Works through the loaded entries and not just the shown ones, so a change of filter needs no
// further read.
QCoro::Task<> MovementHistoryPage::nameReturnReceipts()
{
    QPointer<MovementHistoryPage> self(this);
    const quint64 generation = m_loader->generation();
    // A sale's receipt never changes: only the sales not named before are read.
    const QHash<QString, QString> known = m_model->receipts();
    Rows returns;
    QSet<QString> asked;
    for (const MovementEntry& e : m_entries) {
        const QString sale = MovementReceipts::saleIdOfNote(e.note);
        // One row per sale is enough to ask for its receipt. With three returns of sale A, one of
        // sale B and B already known, a single row is sent. Entries whose note names no sale are
        // passed over.
        if (sale.isEmpty() || known.contains(sale) || asked.contains(sale))
            continue;
        asked.insert(sale);
        returns.append(e.row());
    }
    if (returns.isEmpty())
        co_return;
    QCoro::Task<QHash<QString, QString>> reading = MovementReceipts::read(std::move(returns));
    const QHash<QString, QString> found = co_await std::move(reading);
    // If a newer load has begun, its own landing starts this step again for its entries, so the
    // late answer is dropped.
    if (!self || !m_loader->isNewest(generation) || found.isEmpty())
        co_return;
    // The table is taken from the model again after the wait and added to, not replaced, so
    // receipts found by earlier loads remain.
    QHash<QString, QString> receipts = m_model->receipts();
    receipts.insert(found);
    m_model->setReceipts(std::move(receipts));
}

// An empty range stands for all time. The button shows the new range at once, before the read has
// finished.
void MovementHistoryPage::setRange(const std::optional<DateRange>& range)
{
    m_range = range;
    showState();
    m_loader->launch();
}

void MovementHistoryPage::setToday() { setRange(QuickRangeRow::rangeOf(QuickRangeRow::Span::today)); }

void MovementHistoryPage::setLast7Days() { setRange(QuickRangeRow::rangeOf(QuickRangeRow::Span::last7Days)); }

void MovementHistoryPage::setThisMonth() { setRange(QuickRangeRow::rangeOf(QuickRangeRow::Span::thisMonth)); }

void MovementHistoryPage::setAllTime() { setRange(std::nullopt); }

QCoro::Task<> MovementHistoryPage::pickRange()
{
    QPointer<MovementHistoryPage> self(this);
    const int year = QDate::currentDate().year();
    const std::optional<DateRange> initial = m_range;
    // The picker reaches from 1 January five years back to 1 January of next year: in 2025, from
    // 2020-01-01 to 2026-01-01.
    const std::optional<DateRange> chosen =
        co_await showDateRangePicker(this, initial, QDate(year - 5, 1, 1), QDate(year + 1, 1, 1));
    // Without a chosen range the current one stays and nothing is read.
    if (self && chosen)
        setRange(chosen);
}

QCoro::Task<> MovementHistoryPage::pickCategory()
{
    QPointer<MovementHistoryPage> self(this);
    // The filter writes no limit as "ALL" but the sheet takes an empty optional, so the value is
    // turned one way here and back again below.
    const std::optional<QString> current =
        m_filter.category == QLatin1String("ALL") ? std::nullopt : std::optional<QString>(m_filter.category);
    QCoro::Task<std::optional<QString>> choosing =
        showTextChoiceSheet(this, current, m_categories, Tx::same("Choose Category"), Tx::same("All Categories"));
    const std::optional<QString> chosen = co_await std::move(choosing);
    if (!self)
        co_return;
    const QString next = chosen.value_or(QStringLiteral("ALL"));
    // Picking the same category again must not go on, as that would clear the chosen sub category.
    if (next == m_filter.category)
        co_return;
    m_filter.category = next;
    // The sub category belongs to the category just left; kept, it could hide every row of the new
    // one.
    m_filter.subCategory.reset();
    // The list is narrowed at once, without waiting for the sub categories of the new category.
    refilter();
    const QStringList subs = co_await CategoryService().loadSubcategories(next);
    // Guards against answers out of order: after picking A and then B, the list for A may arrive
    // last, and storing it would offer A's sub categories under B.
    if (!self || m_filter.category != next)
        co_return;
    m_subCategories = subs;
    showState();
}

QCoro::Task<> MovementHistoryPage::pickSubCategory()
{
    QPointer<MovementHistoryPage> self(this);
    QCoro::Task<std::optional<QString>> choosing = showTextChoiceSheet(this, m_filter.subCategory, m_subCategories,
                                                                       Tx::same("Choose Sub Category"), Tx::same("All Sub Categories"));
    const std::optional<QString> chosen = co_await std::move(choosing);
    if (!self)
        co_return;
    // No choice is stored as an empty optional, which lifts the limit on sub categories.
    m_filter.subCategory = chosen;
    refilter();
}

// An empty code counts as "ALL", so the filter keeps a code that its box knows. The filter acts on
// loaded rows, so no read follows; setReason() and setStatus() work alike.
void MovementHistoryPage::setDirection(const QString& value)
{
    m_filter.direction = value.isEmpty() ? QStringLiteral("ALL") : value;
    refilter();
}

void MovementHistoryPage::setReason(const QString& value)
{
    m_filter.reason = value.isEmpty() ? QStringLiteral("ALL") : value;
    refilter();
}

void MovementHistoryPage::setStatus(const QString& value)
{
    m_filter.status = value.isEmpty() ? QStringLiteral("ALL") : value;
    refilter();
}

QCoro::Task<> MovementHistoryPage::exportCsv()
{
    QPointer<MovementHistoryPage> self(this);
    MovementExport::Input input;
    // The rows are copied before the first wait, so the file holds what was shown at the click
    // even if the user filters or reloads meanwhile.
    input.rows = filteredRows();
    if (input.rows.isEmpty())
        co_return;
    input.isAdmin = m_isAdmin;
    for (const Row& row : input.rows) {
        const auto who = party(row);
        // A row without a party adds an empty string and is not skipped: parties and rows are
        // matched by position, and a skipped entry would shift the names after it.
        input.parties << (who ? who->second : QString());
    }
    // A return's note names its sale by the receipt number, not by an id.
    QCoro::Task<QHash<QString, QString>> receipts = MovementReceipts::read(input.rows);
    input.receiptBySale = co_await std::move(receipts);
    if (!self)
        co_return;
    const QByteArray csv = MovementExport::csv(input);
    QCoro::Task<QString> sharing = ReportShare::shareCsv(this, csv, MovementExport::csvFileName(QDateTime::currentDateTime()));
    co_await std::move(sharing);
    // The signal means the sharing step ended without throwing. It is not sent when there were no
    // rows.
    if (self)
        emit exportFinished();
}

QCoro::Task<> MovementHistoryPage::exportPdf()
{
    QPointer<MovementHistoryPage> self(this);
    MovementExport::Input input;
    input.rows = filteredRows();
    if (input.rows.isEmpty())
        co_return;
    input.isAdmin = m_isAdmin;
    for (const Row& row : input.rows) {
        const auto who = party(row);
        input.parties << (who ? who->second : QString());
    }
    // The range and filter texts are taken together with the rows, before the profile is awaited,
    // so the PDF describes the rows it holds and not a filter set later.
    input.rangeText = rangeText();
    input.direction = m_filter.direction;
    input.reason = m_filter.reason;
    input.category = m_filter.category;
    const ShopProfile profile = co_await ShopProfileService::load();
    if (!self)
        co_return;
    input.shopName = profile.shopName;
    // One moment serves both the document and its file name, so the two cannot differ.
    input.printedAt = QDateTime::currentDateTime();
    const QByteArray pdf = MovementExport::pdf(input);
    QCoro::Task<QString> sharing = ReportShare::sharePdf(this, pdf, MovementExport::pdfFileName(input.printedAt));
    co_await std::move(sharing);
    if (self)
        emit exportFinished();
}

// Looks the figure up in the entries, where readRows() put it, by movement id. A row no longer
// among the loaded entries gives 0, the same as a line without returns.
double MovementHistoryPage::returnedQty(const Row& row) const
{
    const QString id = movementPageText(row.value(QStringLiteral("id")));
    for (const MovementEntry& e : m_entries)
        if (e.id == id)
            return e.returnedQty;
    return 0;
}

void MovementHistoryPage::showMovementDetail(const Row& row)
{
    const bool admin = m_isAdmin;
    const auto who = party(row);
    const double returned = returnedQty(row);
    // A return's note names its receipt, as on its card.
    Row shown = row;
    const QString note = movementPageText(row.value(QStringLiteral("note")));
    // The note is replaced in a copy, and only if it names a sale; other notes are shown as
    // stored.
    if (!MovementReceipts::saleIdOfNote(note).isEmpty())
        shown.insert(QStringLiteral("note"), MovementReceipts::noteText(note, m_model->receipts()));
    // The builder captures copies, so the dialog does not depend on entries that a later load may
    // replace.
    openBlurredDialog(
        this,
        [shown, admin, who, returned](ModalOverlay& overlay) -> QWidget* {
            return new MovementDetailDialog(overlay, shown, admin, who, returned);
        },
        {});
}

// Checks the row, asks the user, sends the reversal and reloads the list whether it worked or not.
// The row is taken by value because the coroutine runs on after its caller has returned. The early
// exits before the request do not send reverseFinished().
QCoro::Task<> MovementHistoryPage::reverseMovement(Row row)
{
    // Checked again here although the button is offered only on rows that may be reversed:
    // returnedQty() looks at the entries loaded now, which may be newer than the card that was
    // clicked.
    if (F::isTrue(row.value(QStringLiteral("is_reversed"))) || returnedQty(row) > 0 ||
        MovementFilter::isReturn(movementPageText(row.value(QStringLiteral("reason")))))
        co_return;
    const QString id = movementPageText(row.value(QStringLiteral("id")));
    if (m_reversingIds.contains(id))
        co_return;
    QPointer<MovementHistoryPage> self(this);
    if (SaleLineWrites::isHeld(id)) {
        // An earlier reversal of this line may be on the server without the list showing it: what
        // the server holds for the line is read before it can be reversed again.
        QCoro::Task<std::optional<SaleLineWrites::OnServer>> reading = HeldSaleLine::readBack(this, id);
        const std::optional<SaleLineWrites::OnServer> readBack = co_await std::move(reading);
        // Without an answer from the server it is unknown whether the line was reversed, so
        // nothing more is tried.
        if (!self || !readBack)
            co_return;
        const SaleLineWrites::OnServer& held = *readBack;
        // The line is gone, already reversed or partly returned on the server, so the list is out
        // of date. It is loaded again and no second reversal is sent.
        if (!held.found || held.reversed || held.returnedQty > 0) {
            co_await loadRows();
            co_return;
        }
    }
    ConfirmDialog::Question question;
    question.title = Tx{"Reverse movement?", "လှုပ်ရှားမှုကို ပြန်ပြင်မလား?"};
    question.message = Tx{"This will add an opposite movement and mark this row as reversed.",
                          "ဆန့်ကျင်ဘက် လှုပ်ရှားမှုတစ်ခု ထည့်ပြီး ဤစာကြောင်းကို ပြန်ပြင်ပြီးအဖြစ် မှတ်ပါမည်။"};
    question.confirm = Tx{"Reverse", "ပြန်ပြင်ရန်"};
    question.destructive = false;
    const bool yes = co_await ConfirmDialog::ask(this, question);
    // The set is tested again after the dialog: two questions for the same row could be open, and
    // the one confirmed second must not send another request.
    if (!self || !yes || m_reversingIds.contains(id))
        co_return;
    // From here until the id is removed the card shows as busy and has no Reverse button. The set
    // is handed to the model after both changes because the model keeps its own copy.
    m_reversingIds.insert(id);
    m_model->setReversing(m_reversingIds);
    std::exception_ptr failure;
    try {
        // A reversal needs the network; offline it is not tried (and never queued). One whose
        // answer never came holds its line until the server's side of it has been read.
        QCoro::Task<> reversing = SaleLineWrites::reverse(row.value(QStringLiteral("id")));
        co_await std::move(reversing);
    } catch (...) {
        // Kept for later because C++ does not allow co_await inside a catch block, and the list
        // has to be loaded again before the message is shown.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Removed on success and failure alike and before the reload; an id left behind would block
    // this row for as long as the page lives.
    m_reversingIds.remove(id);
    m_model->setReversing(m_reversingIds);
    if (!failure) {
        TransientBar::show(this, Tx{"Movement reversed", "လှုပ်ရှားမှု ပြန်ပြင်ပြီးပါပြီ"}, TransientBar::Kind::Success);
        co_await loadRows();
        if (self)
            emit reverseFinished();
        co_return;
    }
    // A refusal often means the list was behind the server, as when a return was booked meanwhile,
    // so it is refreshed before the dialog opens over it.
    co_await loadRows();
    if (!self)
        co_return;
    QString message = QStringLiteral("Reverse လုပ်လို့ မရပါ:\n") + OfflineSetup::readableError(failure);
    try {
        // Thrown again just to learn its type. A BackendRefusal with code P0001 and a known text
        // gets its own explanation: one starting with HAS_RETURNS gives the note about returns.
        // Any other refusal or exception keeps the general message set above, and nothing leaves
        // this block.
        std::rethrow_exception(failure);
    } catch (const BackendRefusal& refusal) {
        if (refusal.code() == QLatin1String("P0001") && refusal.message().contains(QLatin1String("Stock not enough")))
            message = kStockNotEnoughExplained;
        else if (refusal.code() == QLatin1String("P0001") && refusal.message().startsWith(QLatin1String("HAS_RETURNS")))
            message = MovementDetailDialog::returnedSaleNote();  // returned since the list was read
        else if (refusal.code() == QLatin1String("P0001") && refusal.message().startsWith(QLatin1String("RETURN_ROW")))
            message = MovementDetailDialog::returnRowNote();
    } catch (...) {
    }
    // The message is captured by value, so the builder does not rely on a local of this coroutine.
    const ModalOverlay::Builder builder = [message](ModalOverlay& overlay) -> QWidget* {
        return movementReverseFailedPanel(overlay, message);
    };
    openBlurredDialog(this, builder, {});
    // Sent once the failure dialog has been requested, without waiting for the user to close it.
    // Listeners get the same signal as after a success.
    emit reverseFinished();
}
