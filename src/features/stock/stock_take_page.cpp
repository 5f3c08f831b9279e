/*
 * Runs a stock count: load() fetches the items with their balances, the user types counts into the
 * cards, and submit() asks about the differences and writes all counts in one call. m_counts holds
 * what was typed, by item id, apart from the cards, which rebuildList() makes anew from the items
 * and the counts. m_submitting locks input during the write, m_asking allows one leave question at
 * a time and m_leaving lets the page leave once. Coroutines here hold a QPointer to the page and
 * test it after waiting, before they touch a member, since the page may be gone by then.
 */
#include "features/stock/stock_take_page.h"

#include "core/theme/app_colors.h"
#include "data/offline_setup.h"
#include "data/offline_writes.h"
#include "ground/f.h"
#include "ground/row_value.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "shop/stock/stock_balance_service.h"
#include "widgets/app_fields.h"
#include "widgets/app_fx.h"
#include "widgets/barcode_scanner_sheet.h"
#include "widgets/busy_button.h"
#include "widgets/card_list_model.h"
#include "widgets/card_list_stack.h"
#include "widgets/card_list_view.h"
#include "widgets/app_scanner.h"
#include "widgets/confirm_dialog.h"
#include "widgets/empty_state.h"
#include "widgets/line_icons.h"
#include "widgets/modal_overlay.h"
#include "widgets/page_stack.h"
#include "widgets/responsive.h"
#include "widgets/searchable_choice_sheet.h"
#include "widgets/searchable_select_field.h"
#include "widgets/skeleton_list_page.h"
#include "widgets/theme_restyle.h"
#include "widgets/transient_bar.h"
#include "widgets/ui_guard.h"
#include "widgets/wrap_label.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const Tx kStockTakeLoadError{"Load error: ", "ဖွင့်၍မရပါ: "};

// A null or missing column reads as empty text, so callers can test isEmpty() to choose a "-"
// instead.
QString stockTakeText(const Row& row, const char* column)
{
    const QJsonValue v = row.value(QLatin1String(column));
    return v.isNull() || v.isUndefined() ? QString() : RowValue::text(v);
}

// Only a positive difference gets its sign here: 12 counted against 10 gives 2, shown with a plus
// in front. The sign of a negative one is left to F::numOnly().
QString stockTakeDiffText(double diff)
{
    return diff > 0 ? QStringLiteral("+") + F::numOnly(diff) : F::numOnly(diff);
}

// The question before applying: one row per changed item with its move and difference.
QWidget* stockTakeConfirmPanel(ModalOverlay& overlay, const QList<StockTakeLine>& changed,
                               const QHash<QString, Row>& itemsById)
{
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("stockTakeConfirm"));
    AppScanner::asksAQuestion(panel);
    panel->setProperty("dialog", true);
    panel->setMinimumWidth(300);
    panel->setMaximumWidth(460);
    panel->setStyleSheet(QStringLiteral("QFrame#stockTakeConfirm { background: %1; border-radius: 20px; }").arg(cardBg().name()));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(24, 22, 24, 16);
    layout->setSpacing(12);
    const int m = int(changed.size());
    QLabel* title = new WrapLabel(Tx::counted(m, Tx{"1 item will be adjusted", "ပစ္စည်း ၁ မျိုး ချိန်ညှိပါမည်"},
                                         Tx{"%1 items will be adjusted", "ပစ္စည်း %1 မျိုး ချိန်ညှိပါမည်"}),
                             panel);
    title->setObjectName(QStringLiteral("confirmTitle"));
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 18px; font-weight: 700; }").arg(accentColor().name()));
    layout->addWidget(title);
    auto* scroll = new QScrollArea(panel);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* rows = new QWidget;
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(8);
    for (const StockTakeLine& line : changed) {
        // An id that is not in the hash gives an empty row, so the line still appears, with "-"
        // for the name and no unit.
        const Row item = itemsById.value(line.itemId);
        const QString unit = stockTakeText(item, "unit");
        auto* row = new QWidget(rows);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto* texts = new QVBoxLayout;
        const QString name = stockTakeText(item, "name_mm");
        auto* nameLabel = new QLabel(name.isEmpty() ? QStringLiteral("-") : name, row);
        nameLabel->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: 600; }").arg(primaryText().name(QColor::HexArgb)));
        auto* move = new QLabel(F::qtyWithUnit(line.systemQty, unit) + QStringLiteral(" → ") + F::qtyWithUnit(line.countedQty, unit), row);
        move->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(secondaryText().name(QColor::HexArgb)));
        texts->addWidget(nameLabel);
        texts->addWidget(move);
        h->addLayout(texts, 1);
        // Counted minus system: 7 counted against 10 gives -3, in the danger colour, and 12 gives
        // 2, in the success colour.
        const double diff = line.countedQty - line.systemQty;
        auto* diffLabel = new QLabel(stockTakeDiffText(diff), row);
        diffLabel->setObjectName(QStringLiteral("diff"));
        diffLabel->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: 700; }")
                                     .arg((diff > 0 ? successColor() : dangerColor()).name()));
        h->addWidget(diffLabel);
        rowsLayout->addWidget(row);
    }
    // The stretch keeps a few rows together at the top; the height limit below makes a long list
    // scroll, so it does not push the buttons down.
    rowsLayout->addStretch(1);
    scroll->setWidget(rows);
    scroll->setMaximumHeight(320);
    layout->addWidget(scroll);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(Tx{"Cancel", "မလုပ်တော့ပါ"}, panel);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setProperty("kind", "text");
    cancel->setAutoDefault(false);
    auto* apply = new QPushButton(Tx{"Apply", "အတည်ပြုမည်"}, panel);
    apply->setObjectName(QStringLiteral("confirmButton"));
    apply->setDefault(true);
    apply->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px; "
                                        "padding: 8px 18px; font-weight: 700; }")
                             .arg(accentColor().name(), onAccent().name()));
    buttons->addWidget(cancel);
    buttons->addWidget(apply);
    layout->addLayout(buttons);
    // The two buttons answer with false and true. submit() goes on only with a true answer and
    // treats an invalid one like Cancel.
    QObject::connect(cancel, &QPushButton::clicked, &overlay, [&overlay] { overlay.close(false); });
    QObject::connect(apply, &QPushButton::clicked, &overlay, [&overlay] { overlay.close(true); });
    return panel;
}

}  // namespace

// The start time is taken when the page is made, not when the counts are applied, and submit()
// hands it over with the lines.
StockTakePage::StockTakePage(QWidget* parent) : QWidget(parent), m_startedAt(QDateTime::currentDateTime())
{
    setObjectName(QStringLiteral("stockTakePage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(8, 8, 8, 4);
    m_back = new QToolButton(this);
    m_back->setObjectName(QStringLiteral("back"));
    m_back->setIcon(LineIcons::icon(LineIcons::Icon::ArrowBack));
    m_back->setAutoRaise(true);
    m_title = new QLabel(this);
    m_title->setStyleSheet(QStringLiteral("QLabel { font-size: 20px; font-weight: 700; }"));
    m_scan = new QToolButton(this);
    m_scan->setIcon(LineIcons::icon(LineIcons::Icon::QrScanner));
    m_scan->setAutoRaise(true);
    header->addWidget(m_back);
    header->addWidget(m_title, 1);
    header->addWidget(m_scan);
    outer->addLayout(header);

    // Page 0 is the skeleton and page 1 the content, in the order they are added below; load()
    // switches between them by index.
    m_stack = new QStackedWidget(this);
    m_skeleton = new SkeletonListPage(6, true, true, m_stack);
    auto* content = new QWidget(m_stack);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 8);
    col->setSpacing(8);
    auto* top = new QVBoxLayout;
    top->setContentsMargins(16, 0, 16, 0);
    top->setSpacing(8);
    m_search = new QLineEdit(content);
    m_search->setObjectName(QStringLiteral("stockTakeSearch"));
    m_search->setClearButtonEnabled(true);
    appInput(m_search, Tx{"Search item/category", "ပစ္စည်း/အမျိုးအစား ရှာရန်"},
             {.prefixIcon = AppInputDecoration::Icon{LineIcons::Icon::Search}});
    m_categoryField = new SearchableSelectField(Tx{"Category", "အမျိုးအစား"}, QString(), {}, content);
    auto* counterRow = new QHBoxLayout;
    m_counter = new QLabel(content);
    m_counter->setObjectName(QStringLiteral("counter"));
    m_changed = new QLabel(content);
    m_changed->setObjectName(QStringLiteral("changed"));
    counterRow->addWidget(m_counter, 1);
    counterRow->addWidget(m_changed);
    top->addWidget(m_search);
    top->addWidget(m_categoryField);
    top->addLayout(counterRow);
    col->addLayout(top);

    m_listStack = new CardListStack(QStringLiteral("stockTakeList"), LineIcons::Icon::Inventory, content);
    // The list and the empty state belong to m_listStack; the page keeps pointers to them, and
    // showList() in rebuildList() chooses which one is seen.
    m_list = m_listStack->list();
    m_model = new CardListModel(this);
    m_list->setModel(m_model);
    m_empty = m_listStack->empty();
    col->addWidget(m_listStack, 1);
    m_apply = new BusyButton(content);
    m_apply->setObjectName(QStringLiteral("applyCounts"));
    m_apply->setProperty("kind", "primary");
    m_apply->setMinimumHeight(46);
    auto* applyRow = new QHBoxLayout;
    applyRow->setContentsMargins(16, 0, 16, 0);
    applyRow->addWidget(m_apply);
    col->addLayout(applyRow);
    m_stack->addWidget(m_skeleton);
    m_stack->addWidget(capWidthTo(content, 960));
    outer->addWidget(m_stack, 1);

    connect(m_back, &QToolButton::clicked, this, [this] { requestBack(); });
    connect(m_scan, &QToolButton::clicked, this, [this] { UiGuard::launch(this, QString(), [this] { return scanBarcode(); }); });
    connect(m_search, &QLineEdit::textChanged, this, [this] { rebuildList(); });
    m_categoryField->setOnTap([this] {
        UiGuard::launch(this, QString(), [this]() -> QCoro::Task<> {
            QPointer<StockTakePage> self(this);
            QVariantList values;
            for (const QString& c : categories())
                values << c;
            // The page's "ALL" goes to the sheet as an invalid QVariant, meaning nothing is
            // chosen, and an invalid answer is turned back into "ALL" below.
            const QVariant current = m_category == QLatin1String("ALL") ? QVariant() : QVariant(m_category);
            const SearchableChoiceSheet::LabelOf labelOf = [](const QVariant& v) { return v.toString(); };
            const Tx title{"Choose Category", "အမျိုးအစား ရွေးပါ"};
            const Tx clearLabel{"All Categories", "အမျိုးအစားအားလုံး"};
            const QVariant chosen = co_await showSearchableChoiceSheet(this, current, values, labelOf, title, true, clearLabel);
            if (self)
                setCategoryFilter(chosen.isValid() ? chosen.toString() : QStringLiteral("ALL"));
        });
    });
    // The row is turned into the item's id at once: row numbers change with each search or filter,
    // while the counts stay under the id.
    connect(m_model, &CardListModel::editTextChanged, this, [this](int row, const QString& text) {
        const QString id = m_model->rowAt(row).key.toString();
        onCountChanged(id, text);
    });
    // Every keystroke counts at once, not only when the field is left.
    connect(m_list, &CardListView::editorTextChanged, this, [this](const QModelIndex& index, const QString& text) {
        // A row past the end of the model has no card and so no id to count for, as when the list
        // has become shorter than the index says.
        if (index.row() < m_model->rowCount())
            onCountChanged(m_model->rowAt(index.row()).key.toString(), text);
    });
    connect(m_apply, &QPushButton::clicked, this, [this] {
        if (!m_submitting && !m_counts.isEmpty())
            UiGuard::launch(this, QString(), [this] { return submit(); });
    });
    Retranslatable::bind(this, [this] { retranslate(); });
    // The count of changes, hidden while nothing changes, takes the theme in force when it shows.
    ThemeRestyle::follow(this, [this] { refreshCounter(); });
    m_stack->setCurrentIndex(0);
    // Loading starts from the event loop, after the constructor has returned, so the creator can
    // connect to loadFinished() first. With the page as context, the timer does nothing if the
    // page is destroyed before it fires.
    QTimer::singleShot(0, this, [this] { UiGuard::launch(this, kStockTakeLoadError.text(), [this] { return load(); }); });
}

// A page inside a larger window gets no close event when that window closes, so it filters the
// window's events. Doing this on each show covers a page that was put into another window;
// installing the same filter again does not make it run twice. A page that is its own window is
// served by closeEvent().
void StockTakePage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (QWidget* w = window(); w && w != this)
        w->installEventFilter(this);
}

void StockTakePage::retranslate()
{
    m_title->setText(Tx{"Stock Take", "စာရင်းအင်း ရေတွက်ခြင်း"});
    m_scan->setToolTip(Tx{"Scan Barcode", "Barcode စကင်ဖတ်ရန်"});
    m_empty->setTitle(Tx{"No items match", "ကိုက်ညီသော ပစ္စည်း မရှိပါ"});
    m_empty->setSubtitle(Tx{"Try a different search or category.", "အခြားရှာဖွေမှု (သို့) အမျိုးအစားဖြင့် ထပ်စမ်းကြည့်ပါ။"});
    // The cards hold translated text of their own ("System: ", "Count"), as do the counter and the
    // apply button, so all are made again.
    rebuildList();
}

// Replaces the items only when both fetches succeed. After a failure the earlier items stay, the
// error is shown, and the content page and loadFinished() still follow, so a listener cannot take
// the signal as proof of success. Typed counts are not touched.
QCoro::Task<> StockTakePage::load()
{
    QPointer<StockTakePage> self(this);
    m_loading = true;
    m_stack->setCurrentIndex(0);
    std::exception_ptr failure;
    Rows items;
    try {
        // Both tasks are created before either is awaited. A QCoro task starts running when it is
        // called, so the two fetches overlap instead of waiting for each other.
        auto rowsTask = StockBalanceService::fetchAllRows(QStringLiteral("items"),
                                                          QStringLiteral("id,name_mm,category,sub_category,barcode,unit,is_deleted"),
                                                          QStringLiteral("id"));
        auto balancesTask = StockBalanceService::loadQtyByItem();
        const Rows rows = co_await std::move(rowsTask);
        const StockBalances balances = co_await std::move(balancesTask);
        for (Row row : rows) {
            if (F::isTrue(row.value(QStringLiteral("is_deleted"))))
                continue;
            // The items query selects no quantity, so the balance is added to each row here under
            // current_qty.
            row.insert(QStringLiteral("current_qty"), balances[row.value(QStringLiteral("id"))]);
            items.append(row);
        }
        // Names compare by character code, so "Z" comes before "a", and items with equal names
        // keep the order in which they were fetched.
        std::stable_sort(items.begin(), items.end(), [](const Row& a, const Row& b) {
            return stockTakeText(a, "name_mm") < stockTakeText(b, "name_mm");
        });
    } catch (...) {
        // The exception is only kept here, because showing it needs the page, and whether the page
        // still exists is tested after the block.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_loading = false;
    if (failure) {
        UiGuard::showFailure(this, kStockTakeLoadError.text(), failure);
    } else {
        m_items = items;
        // Emptied first, so that an item missing from the new load does not stay reachable by its
        // id.
        m_itemsById.clear();
        for (const Row& item : m_items)
            m_itemsById.insert(stockTakeText(item, "id"), item);
    }
    m_stack->setCurrentIndex(1);
    rebuildList();
    emit loadFinished();
}

// Lists each category of the loaded items once, sorted by character code, whatever the search
// shows at the moment. Blank categories are left out.
QStringList StockTakePage::categories() const
{
    QStringList out;
    for (const Row& item : m_items) {
        const QString c = stockTakeText(item, "category").trimmed();
        if (!c.isEmpty() && !out.contains(c))
            out << c;
    }
    std::sort(out.begin(), out.end());
    return out;
}

// An item passes when its name or its barcode contains the query, in any letter case, and its
// category equals the chosen one unless that is "ALL". Matching the barcode is what makes a scan
// work, since takeScan() only puts the code into the search box.
Rows StockTakePage::filtered() const
{
    const QString query = m_search->text().trimmed().toLower();
    Rows out;
    for (const Row& item : m_items) {
        if (!query.isEmpty() && !stockTakeText(item, "name_mm").toLower().contains(query) &&
            !stockTakeText(item, "barcode").toLower().contains(query))
            continue;
        if (m_category != QLatin1String("ALL") && stockTakeText(item, "category") != m_category)
            continue;
        out.append(item);
    }
    return out;
}

// An empty name means no filter and is stored as "ALL", the mark that filtered() and rebuildList()
// test for.
void StockTakePage::setCategoryFilter(const QString& category)
{
    m_category = category.isEmpty() ? QStringLiteral("ALL") : category;
    rebuildList();
}

namespace {
// Makes the whole card from the item and its count, with no state of its own, so rebuildList() and
// updateCard() cannot draw the same item differently. The key must be the item id, as updateCard()
// and the edit handlers find items by it.
CardRow stockTakeCard(const Row& item, const StockTakeCounts& counts, bool enabled)
{
    CardRow card;
    const QString id = stockTakeText(item, "id");
    card.key = id;
    const QString name = stockTakeText(item, "name_mm");
    card.title = name.isEmpty() ? QStringLiteral("-") : name;
    const QString category = stockTakeText(item, "category");
    const QString sub = stockTakeText(item, "sub_category").trimmed();
    // Category "Drinks" with sub-category "Juice" gives "Drinks / Juice"; without a sub-category
    // the slash goes too, and a missing category shows as "-".
    card.lines << (category.isEmpty() ? QStringLiteral("-") : category) + (sub.isEmpty() ? QString() : QStringLiteral(" / ") + sub);
    const double system = StockTakeCounts::systemQty(item);
    card.lines << Tx{"System: ", "စာရင်း: "}.text() + F::qtyWithUnit(system, stockTakeText(item, "unit"));
    card.icon = int(LineIcons::Icon::Inventory);
    card.editable = enabled;
    // Digits only, so no sign and no decimal point. The lower bound of 0 lets the user empty the
    // field again.
    card.editPattern = QStringLiteral("\\d{0,%1}").arg(StockTakeCounts::kMaxDigits);
    card.editLabel = Tx{"Count", "ရေတွက်ချက်"};
    card.editPlaceholder = QStringLiteral("–");
    // Not counted and counted as zero are different: without an entry the card shows the
    // placeholder and no difference, while an entry of 0 against 10 shows "0" and a difference of
    // -10.
    if (counts.contains(id)) {
        // The cast prints the count as a whole number. QString::number() on a double would turn
        // 1200000 into "1.2e+06", which the edit pattern does not accept.
        card.editText = QString::number(qint64(counts.count(id)));
        const double diff = counts.count(id) - system;
        if (diff != 0) {
            card.tag = stockTakeDiffText(diff);
            card.tagColor = diff > 0 ? successColor() : dangerColor();
        }
    }
    card.muted = !enabled;
    return card;
}
}  // namespace

// Draws only the items that pass the filters, but m_counts is left alone, so a count typed before
// a search is still there afterwards and is still submitted. During a write the cards come out
// locked.
void StockTakePage::rebuildList()
{
    QVector<CardRow> cards;
    for (const Row& item : filtered())
        cards.append(stockTakeCard(item, m_counts, !m_submitting));
    m_model->setRows(cards);
    m_listStack->showList(!cards.isEmpty());
    m_categoryField->setValue(m_category == QLatin1String("ALL") ? Tx{"All Categories", "အမျိုးအစားအားလုံး"}.text() : m_category);
    refreshCounter();
}

// Replaces a single card, which is enough after a keystroke and leaves the other rows as they are.
// An item the filters hide has no row, and nothing needs drawing.
void StockTakePage::updateCard(const QString& itemId)
{
    const int row = m_model->rowOfKey(itemId);
    if (row < 0)
        return;
    CardRow card = stockTakeCard(m_itemsById.value(itemId), m_counts, !m_submitting);
    m_model->setRow(row, card);
}

// The total covers all loaded items, not just those the search shows. Two numbers are kept apart:
// with 5 items counted of which 2 differ from the system, the button says "APPLY 5 COUNTS" and the
// label "2 will change".
void StockTakePage::refreshCounter()
{
    const int counted = countedTotal();
    const int total = int(m_items.size());
    // The Burmese text names the total first; the numbered markers let both languages take the
    // arguments in the same order.
    m_counter->setText(Tx{"%1 of %2 counted", "%2 ခုအနက် %1 ခု ရေတွက်ပြီး"}.arg(counted).arg(total));
    const int changed = changedTotal();
    m_changed->setVisible(changed > 0);
    m_changed->setText(Tx{"%1 will change", "%1 ခု ပြောင်းလဲမည်"}.arg(changed));
    m_changed->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: 600; }").arg(warningColor().name()));
    if (counted == 0)
        m_apply->setText(Tx{"COUNT AT LEAST ONE ITEM", "အနည်းဆုံး တစ်ခု ရေတွက်ပါ"});
    else
        m_apply->setText(counted == 1 ? Tx{"APPLY 1 COUNT", "ရေတွက်ချက် 1 ခု အတည်ပြုမည်"}.text()
                                      : Tx{"APPLY %1 COUNTS", "ရေတွက်ချက် %1 ခု အတည်ပြုမည်"}.arg(counted).text());
    m_apply->setEnabled(counted > 0 && !m_submitting);
    m_apply->setBusy(m_submitting);
}

// When a write is running or the text is refused, the card is drawn again from m_counts, which
// puts the last accepted count back in place of what was typed. The totals cannot have changed
// then, so they are left alone.
void StockTakePage::onCountChanged(const QString& itemId, const QString& text)
{
    if (m_submitting || !m_counts.set(itemId, text)) {
        updateCard(itemId);
        return;
    }
    updateCard(itemId);
    refreshCounter();
}

QCoro::Task<> StockTakePage::scanBarcode()
{
    QPointer<StockTakePage> self(this);
    const std::optional<QString> code = co_await showBarcodeScannerSheet(this);
    if (self && code)
        takeScan(*code);
}

QWidget* StockTakePage::scanPage() { return this; }

// Changing the text fires textChanged, which rebuilds the list, so no other call is needed.
void StockTakePage::takeScan(const QString& code) { m_search->setText(code); }

// Confirms, locks, writes, then leaves. A cancelled question or a failed write keeps the page and
// its counts, so the user can correct them or press Apply again.
QCoro::Task<> StockTakePage::submit()
{
    if (m_counts.isEmpty() || m_submitting)
        co_return;
    QPointer<StockTakePage> self(this);
    const QList<StockTakeLine> changed = m_counts.changedLines(m_itemsById);
    // When each count equals the system's quantity there is nothing to confirm, so the question is
    // skipped, but the counts are still written.
    if (!changed.isEmpty()) {
        // The builder captures copies, so the panel does not depend on the page's members while
        // the dialog is open.
        const QHash<QString, Row> itemsById = m_itemsById;
        const ModalOverlay::Builder builder = [changed, itemsById](ModalOverlay& overlay) -> QWidget* {
            return stockTakeConfirmPanel(overlay, changed, itemsById);
        };
        const QVariant answer = co_await showBlurredDialog(this, builder);
        if (!self || !answer.isValid() || !answer.toBool())
            co_return;
    }
    // Set before the wait below, so that typing, a second Apply and going back are all refused
    // until the write ends; rebuildList() shows the lock on the cards and the button.
    m_submitting = true;
    rebuildList();
    // These are the counted items, including those that match the system, while `changed` holds
    // only the differing ones. With 5 counted and 2 differing the message says "Counted 5,
    // adjusted 2".
    const QList<StockTakeLine> lines = m_counts.lines(m_itemsById);
    const int n = int(lines.size());
    const int m = int(changed.size());
    WriteResult result;
    try {
        result = co_await OfflineWrites::applyStockTake(lines, QString(), m_startedAt,
                                                        QUuid::createUuid().toString(QUuid::WithoutBraces));
    } catch (...) {
        if (!self)
            co_return;
        // Unlocked before the cards are rebuilt, since the cards and the button read the flag.
        // m_counts is untouched, so the counts reappear as typed.
        m_submitting = false;
        rebuildList();
        TransientBar::show(this, OfflineSetup::readableError(std::current_exception()), TransientBar::Kind::Failure);
        emit submitFinished();
        co_return;
    }
    if (!self)
        co_return;
    // A queued write counts as success too: the page leaves in the same way, and only the message
    // says that the server gets it later.
    const QString message = result.queued
                                ? Tx{"Counted %1, adjusted %2. It will reach the server when you are back online.",
                                     "%1 ခု ရေတွက်ပြီး %2 ခု ချိန်ညှိပြီးပါပြီ။ အင်တာနက်ပြန်ရသည်နှင့် server သို့ ရောက်ပါမည်။"}
                                      .arg(n)
                                      .arg(m)
                                : Tx{"Counted %1, adjusted %2.", "%1 ခု ရေတွက်ပြီး %2 ခု ချိန်ညှိပြီးပါပြီ။"}.arg(n).arg(m);
    // The message stays on the window the page leaves.
    QWidget* host = window();
    // The counts must be empty before leave(): it may close the window, and guardClose() would
    // otherwise refuse that and ask whether to discard counts already written.
    m_counts.clear();
    m_submitting = false;
    emit submitFinished();
    leave();
    // After leave() only the local host and message are used, not the page's members, because
    // leaving hands control to whoever handles backRequested().
    if (host)
        TransientBar::show(host, message, TransientBar::Kind::Success);
}

// Gives true when the page may go: at once if nothing is counted, otherwise by the user's answer.
// It does not clear the counts; the callers do that before they leave or close.
QCoro::Task<bool> StockTakePage::confirmLeaveIfCounting()
{
    if (m_counts.isEmpty())
        co_return true;
    QPointer<StockTakePage> self(this);
    ConfirmDialog::Question question;
    question.title = Tx{"Discard this count?", "ဤစာရင်းကို ဖျက်မလား?"};
    question.message = Tx::counted(countedTotal(),
                                   Tx{"1 item has been counted and will be lost.", "ပစ္စည်း ၁ မျိုး ရေတွက်ထားပြီး ပျောက်သွားပါမည်။"},
                                   Tx{"%1 items have been counted and will be lost.",
                                      "ပစ္စည်း %1 မျိုး ရေတွက်ထားပြီး ပျောက်သွားပါမည်။"});
    question.confirm = Tx{"Discard", "ဖျက်မည်"};
    question.destructive = true;
    m_asking = true;
    const bool discard = co_await ConfirmDialog::ask(this, question);
    // If the page went away during the question, m_asking went with it and must not be written.
    if (!self)
        co_return false;
    m_asking = false;
    co_return discard;
}

// A second press of back or Escape while the question is open does not open another one, and
// during a write the page stays until the result is known.
void StockTakePage::requestBack()
{
    if (m_asking || m_submitting)
        return;
    UiGuard::launch(this, QString(), [this]() -> QCoro::Task<> {
        QPointer<StockTakePage> self(this);
        const bool mayLeave = co_await confirmLeaveIfCounting();
        if (self && mayLeave) {
            // Cleared first, or closing the window in leave() would run into guardClose() and ask
            // a second time.
            m_counts.clear();
            leave();
        }
    });
}

void StockTakePage::leave()
{
    if (m_leaving)
        return;
    // Set before the signal and not reset, so a handler that leads back here finds the page
    // already leaving and backRequested() goes out only once.
    m_leaving = true;
    emit backRequested();
    // Opened as a window of its own (no page stack to close it).
    if (!PageStack::of(this) && window() == this)
        close();
}

void StockTakePage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        requestBack();
        // Accepted so that Escape does not travel on to the parent widgets as well.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Returns true when it has refused the close. A close event needs its answer at once, while the
// question is answered later, so the event is ignored first and the window is closed again after
// Discard.
bool StockTakePage::guardClose(QEvent* event)
{
    // Closing the window with counts asks first; Discard closes it again.
    if (m_counts.isEmpty())
        return false;
    event->ignore();
    // While a question is open or a write runs, the close is still refused, only without asking
    // again.
    if (!m_asking && !m_submitting) {
        // Held as a QPointer because the window may be destroyed while the question is open.
        QPointer<QWidget> win = window();
        UiGuard::launch(this, QString(), [this, win]() -> QCoro::Task<> {
            QPointer<StockTakePage> self(this);
            const bool mayLeave = co_await confirmLeaveIfCounting();
            if (self && mayLeave) {
                // With the counts gone, the close() below passes guardClose() and goes through.
                m_counts.clear();
                if (win)
                    win->close();
            }
        });
    }
    return true;
}

// Returning true keeps the event from the window, so its own handler cannot accept what
// guardClose() has just ignored. Comparing with window() passes over a former window that still
// has this filter.
bool StockTakePage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close && watched == window() && guardClose(event))
        return true;
    return QWidget::eventFilter(watched, event);
}

// Reached when the page is a window of its own. If the close was refused the base class is not
// called, so the event stays ignored and the window open.
void StockTakePage::closeEvent(QCloseEvent* event)
{
    if (!guardClose(event))
        QWidget::closeEvent(event);
}
