/*
 * Shows an item's past purchase costs and sell price changes in a bottom sheet with two tabs.
 * show() opens the overlay, starts load() without waiting for it, and returns when the overlay
 * closes. load() reads both tabs side by side, and each result goes into that tab's own state,
 * which decides whether its skeleton, error, empty or list page is seen. A viewer who may not see
 * costs starts on the sell tab and cannot select the other. The sheet can be closed during a read,
 * so the coroutines check that it still exists before touching it again.
 */
#include "features/stock/price_history_sheet.h"

#include "core/theme/app_colors.h"
#include "data/failure_words.h"
#include "ground/f.h"
#include "ground/row_value.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "shop/catalogue/item_row.h"
#include "shop/catalogue/price_history_service.h"
#include "widgets/empty_state.h"
#include "widgets/line_icons.h"
#include "widgets/modal_overlay.h"
#include "widgets/skeleton_list_page.h"
#include "widgets/ui_guard.h"
#include "widgets/wrap_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The two keys select a tab's state, texts and service call. The code tests for the purchase key
// and treats any other value as the sell tab.
const QString kPriceSheetPurchase = QStringLiteral("purchase");
const QString kPriceSheetSell = QStringLiteral("sell");

// A null or missing column becomes "-", so the lines built from it have no gap.
QString priceSheetText(const Row& row, const char* column)
{
    const QJsonValue v = row.value(QLatin1String(column));
    return v.isNull() || v.isUndefined() ? QStringLiteral("-") : RowValue::text(v);
}

// One card: title (money, accent), subtitle, and the change at the end with its arrow.
QWidget* priceSheetCard(const QString& title, const QString& subtitle, const std::optional<double>& change,
                        bool riseIsGood, QString* changeText)
{
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("priceCard"));
    // The #priceCard selector keeps the background and rounding on the card itself; a bare rule
    // would also reach the labels inside it.
    card->setStyleSheet(QStringLiteral("#priceCard { background: %1; border-radius: 14px; }").arg(cardBg().name()));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 10, 14, 10);
    // These defaults stand for both no known change and a change of zero: a grey dash, an empty
    // changeText and no label at the end of the card.
    QColor color = secondaryText();
    QString arrow = QStringLiteral("—");
    QString end;
    if (change && *change != 0) {
        const bool rise = *change > 0;
        // The colour tells good from bad, not up from down. A cost passes riseIsGood as false, so
        // a rise of 500 is in the danger colour and a fall in the success colour; for a sell price
        // it is the other way round.
        color = (rise == riseIsGood) ? successColor() : dangerColor();
        arrow = rise ? QStringLiteral("↑") : QStringLiteral("↓");
        // Only a rise gets its sign here; a fall is passed to the formatter as the negative number
        // it is.
        end = (rise ? QStringLiteral("+") : QString()) + F::numOnly(*change);
    }
    *changeText = end;
    auto* icon = new QLabel(arrow, card);
    icon->setStyleSheet(QStringLiteral("color: %1; font-size: 20px; font-weight: 700;").arg(color.name()));
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    auto* t = new QLabel(title, card);
    t->setStyleSheet(QStringLiteral("color: %1; font-weight: 700; font-size: 15px;").arg(accentColor().name()));
    auto* s = new WrapLabel(subtitle, card);
    s->setWordWrap(true);
    s->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(secondaryText().name()));
    texts->addWidget(t);
    texts->addWidget(s);
    row->addLayout(texts, 1);
    if (!end.isEmpty()) {
        auto* e = new QLabel(end, card);
        e->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(color.name()));
        row->addWidget(e);
    }
    return card;
}

}  // namespace

// Builds all the widgets but reads nothing: both tabs stay on their skeletons until load() has
// run. The starting tab follows canSeeCost, so the purchase tab is never the first one for a
// viewer without that right.
PriceHistorySheet::PriceHistorySheet(Row item, bool canSeeCost, QHash<QString, QString> supplierNames, QWidget* parent)
    : QFrame(parent), m_item(std::move(item)), m_canSeeCost(canSeeCost), m_supplierNames(std::move(supplierNames)),
      m_tab(canSeeCost ? kPriceSheetPurchase : kPriceSheetSell)
{
    setObjectName(QStringLiteral("priceHistory"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#priceHistory { background: %1; border-top-left-radius: 22px; border-top-right-radius: 22px; }")
                      .arg(pageBg().name()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 10, 18, 12);
    layout->setSpacing(8);
    auto* handle = new QFrame(this);
    handle->setFixedSize(44, 5);
    handle->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(secondaryText().name()));
    layout->addWidget(handle, 0, Qt::AlignHCenter);
    auto* title = new QLabel(this);
    title->setStyleSheet(QStringLiteral("color: %1; font-size: 18px; font-weight: 700;").arg(primaryText().name()));
    layout->addWidget(title);
    auto* name = new QLabel(priceSheetText(m_item, "name_mm"), this);
    name->setObjectName(QStringLiteral("itemName"));
    name->setStyleSheet(QStringLiteral("color: %1;").arg(secondaryText().name()));
    layout->addWidget(name);
    m_current = new QLabel(this);
    m_current->setObjectName(QStringLiteral("currentPrice"));
    m_current->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(primaryText().name()));
    layout->addWidget(m_current);
    auto* chips = new QHBoxLayout;
    // The chips are checkable but belong to no exclusive group, so a click on the checked chip
    // would uncheck it. The click handlers end in showTab(), which sets both chips again and
    // leaves exactly one checked.
    const auto chip = [this](const Tx& label) {
        auto* b = new QPushButton(label, this);
        b->setCheckable(true);
        b->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 14px; padding: 5px 14px; color: %2; }"
                                        "QPushButton:checked { background: %3; color: %4; }")
                             .arg(chipBorder().name(), primaryText().name(), accentColor().name(), onAccent().name()));
        return b;
    };
    // Both chips start without text; the retranslation callback below gives them their labels.
    m_purchaseChip = chip(Tx{});
    m_purchaseChip->setObjectName(QStringLiteral("purchaseChip"));
    m_purchaseChip->setVisible(m_canSeeCost);
    m_sellChip = chip(Tx{});
    m_sellChip->setObjectName(QStringLiteral("sellChip"));
    chips->addWidget(m_purchaseChip);
    chips->addWidget(m_sellChip);
    chips->addStretch(1);
    layout->addLayout(chips);
    m_tabs = new QStackedWidget(this);
    // Each tab's stack gets its pages in a fixed order: 0 skeleton, 1 error, 2 empty, 3 list.
    // loadTab() switches by these numbers, so a page added or moved here must be changed there
    // too. A stack shows its first page at the start, which makes the skeleton the loading state.
    for (const QString& tab : {kPriceSheetPurchase, kPriceSheetSell}) {
        TabState& s = state(tab);
        s.stack = new QStackedWidget(m_tabs);
        s.stack->addWidget(new SkeletonListPage(4, true, true, s.stack));
        auto* error = new WrapLabel(s.stack);
        // loadTab() finds this label by its object name to put the failure text in it.
        error->setObjectName(QStringLiteral("error"));
        error->setAlignment(Qt::AlignCenter);
        error->setWordWrap(true);
        error->setStyleSheet(QStringLiteral("color: %1;").arg(dangerColor().name()));
        s.stack->addWidget(error);
        s.stack->addWidget(tab == kPriceSheetPurchase
                               ? new EmptyState(LineIcons::icon(LineIcons::Icon::Calendar),
                                                Tx{"No price records yet", "ဈေးနှုန်း မှတ်တမ်း မရှိသေးပါ"},
                                                Tx{"Stock IN with a cost price to start tracking", "ဝယ်ဈေးဖြင့် Stock IN လုပ်ပြီး မှတ်တမ်းစတင်ပါ"},
                                                s.stack)
                               : new EmptyState(LineIcons::icon(LineIcons::Icon::Calendar),
                                                Tx{"No sell price records yet", "ရောင်းဈေး မှတ်တမ်း မရှိသေးပါ"},
                                                Tx{"Edit the sell price to start tracking", "ရောင်းဈေးကို ပြင်ပြီး မှတ်တမ်းစတင်ပါ"},
                                                s.stack));
        auto* scroll = new QScrollArea(s.stack);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // The body needs no parent here, because the scroll area takes ownership of it in
        // setWidget().
        auto* body = new QWidget;
        body->setStyleSheet(QStringLiteral("background: transparent;"));
        // Kept in the tab's state so that fillList() can add the cards once the rows are there.
        s.list = new QVBoxLayout(body);
        s.list->setContentsMargins(0, 0, 0, 0);
        s.list->setSpacing(8);
        scroll->setWidget(body);
        s.stack->addWidget(scroll);
        m_tabs->addWidget(s.stack);
    }
    layout->addWidget(m_tabs, 1);
    Retranslatable::bind(this, [this, title] {
        title->setText(Tx{"Price History", "ဈေးနှုန်း မှတ်တမ်း"});
        m_purchaseChip->setText(Tx{"Purchase", "ဝယ်ယူမှု"});
        m_sellChip->setText(Tx{"Sell", "ရောင်းချမှု"});
        // The current price line has a translated prefix that depends on the tab, so the open tab
        // is shown again after a language change.
        showTab(m_tab);
    });
    connect(m_purchaseChip, &QPushButton::clicked, this, [this] { selectTab(kPriceSheetPurchase); });
    connect(m_sellChip, &QPushButton::clicked, this, [this] { selectTab(kPriceSheetSell); });
    showTab(m_tab);
}

// A request for the purchase tab without the right to see costs is ignored and the open tab stays.
// Otherwise the choice is stored in m_tab, which the retranslation callback uses to show the same
// tab again.
void PriceHistorySheet::selectTab(const QString& tab)
{
    if (tab == kPriceSheetPurchase && !m_canSeeCost)
        return;
    m_tab = tab;
    showTab(tab);
}

// Brings the chips, the price line and the visible page in line with the given tab, without
// changing m_tab. The current price comes from the item row handed over at construction, not from
// the loaded history, so it can be shown before any read ends.
void PriceHistorySheet::showTab(const QString& tab)
{
    m_purchaseChip->setChecked(tab == kPriceSheetPurchase);
    m_sellChip->setChecked(tab == kPriceSheetSell);
    m_current->setText(tab == kPriceSheetPurchase
                           ? Tx{"Current buy price: ", "လက်ရှိ ဝယ်ဈေး: "}.text() + F::mmk(m_item.value(QLatin1String("purchase_price")))
                           : Tx{"Current sell price: ", "လက်ရှိ ရောင်းဈေး: "}.text() + F::mmk(m_item.value(QLatin1String("sale_price"))));
    m_tabs->setCurrentWidget(state(tab).stack);
}

QString PriceHistorySheet::shownState(const QString& tab) const
{
    const TabState& s = state(tab);
    // The error is tested first: a failed read leaves rows unset too and would otherwise be
    // reported as loading.
    if (s.error)
        return QStringLiteral("error");
    if (!s.rows)
        return QStringLiteral("loading");
    return s.rows->isEmpty() ? QStringLiteral("empty") : QStringLiteral("list");
}

// One text per card in row order, empty where a card shows no change. The list is empty until
// fillList() has run for the tab.
QStringList PriceHistorySheet::changeTexts(const QString& tab) const { return state(tab).changes; }

// A QCoro task starts running when it is called, so both reads are under way before the first
// co_await and the wait is about that of the slower one. loadTab() turns a failed read into an
// error page, so loaded() is emitted after a failure as well, but not once the sheet is gone.
QCoro::Task<> PriceHistorySheet::load()
{
    QPointer<PriceHistorySheet> self(this);
    m_pending = 2;
    QCoro::Task<> purchases = loadTab(kPriceSheetPurchase);
    QCoro::Task<> sells = loadTab(kPriceSheetSell);
    co_await std::move(purchases);
    co_await std::move(sells);
    if (self)
        emit loaded();
}

// The tab key is taken by value because the coroutine uses it after suspending, when a referenced
// argument might no longer exist. After the try block exactly one of rows and error is set, and
// the choice of page below relies on that.
QCoro::Task<> PriceHistorySheet::loadTab(QString tab)
{
    QPointer<PriceHistorySheet> self(this);
    const QString id = ItemRow::id(m_item);
    std::optional<Rows> rows;
    std::optional<QString> error;
    try {
        QCoro::Task<Rows> read = tab == kPriceSheetPurchase ? PriceHistoryService::loadPurchases(id) : PriceHistoryService::loadSellPrices(id);
        rows = co_await std::move(read);
    } catch (...) {
        error = FailureWords::line(Tx{"Load error: ", "ဖွင့်၍မရပါ: "}, std::current_exception()).text();
    }
    // Nothing of the sheet may be touched before this check, since closing it during the read
    // destroys the widgets and the tab states.
    if (!self)
        co_return;
    TabState& s = state(tab);
    s.rows = rows;
    s.error = error;
    if (error) {
        s.stack->findChild<QLabel*>(QStringLiteral("error"))->setText(*error);
        s.stack->setCurrentIndex(1);
    } else if (rows->isEmpty()) {
        s.stack->setCurrentIndex(2);
    } else {
        fillList(tab);
        s.stack->setCurrentIndex(3);
    }
}

// Makes one card for each loaded row and notes its change text. It needs the tab's rows to be set,
// and it appends to the layout, so it expects one without cards; show() starts a single load for
// each sheet.
void PriceHistorySheet::fillList(const QString& tab)
{
    TabState& s = state(tab);
    s.changes.clear();
    const Rows& rows = *s.rows;
    for (int i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        QString changeText;
        QWidget* card = nullptr;
        if (tab == kPriceSheetPurchase) {
            QString subtitle = F::dateTime(row.value(QLatin1String("moved_at"))) + QStringLiteral(" • Qty ") +
                               F::numOnly(row.value(QLatin1String("qty"))) + QStringLiteral(" • ") + priceSheetText(row, "reason");
            const QString supplier = RowValue::text(row.value(QLatin1String("supplier_id")));
            // The supplier line appears only when the id is among the names handed to the sheet;
            // otherwise the card keeps its single line.
            if (m_supplierNames.contains(supplier))
                subtitle += QStringLiteral("\nSupplier: ") + m_supplierNames.value(supplier);
            // The purchase change is worked out from the whole list and the row's index, while a
            // sell row is enough by itself for its change.
            card = priceSheetCard(F::mmk(row.value(QLatin1String("cost_price"))), subtitle,
                                  PriceHistoryService::purchaseChange(rows, i), false, &changeText);
        } else {
            const QString subtitle = F::dateTime(row.value(QLatin1String("changed_at"))) + QStringLiteral(" • ") + priceSheetText(row, "source");
            card = priceSheetCard(F::mmk(row.value(QLatin1String("new_price"))), subtitle, PriceHistoryService::sellChange(row),
                                  true, &changeText);
        }
        s.changes << changeText;
        s.list->addWidget(card);
    }
    // The stretch must come after the last card: it takes up the spare height, so a short list
    // stays at the top at its natural size.
    s.list->addStretch(1);
}

// Completes when the overlay is closed, not when the data has arrived. The context widget is used
// only before the first suspension, so it need not outlive the sheet.
QCoro::Task<> PriceHistorySheet::show(QWidget* context, Row item, bool canSeeCost, QHash<QString, QString> supplierNames)
{
    ModalOverlay::Options o;
    o.presentation = ModalOverlay::Presentation::BottomSheet;
    o.barrierLabel = QStringLiteral("sheet");
    // 560 pixels high (the drag handle's space included), or the window's height when it is lower.
    const int windowHeight = context && context->window() ? context->window()->height() : 800;
    // The fraction is 516 over the window height: 800 gives 0.645, 480 gives 1.075 and is cut to
    // 1.0, and 2000 gives 0.258 and is raised to 0.3. The lower limit of 1 on the height prevents
    // a division by zero.
    o.sheetHeightFraction = std::clamp((560.0 - 44.0) / std::max(1, windowHeight), 0.3, 1.0);
    QPointer<PriceHistorySheet> sheet;
    // The builder stores the new sheet in the local variable by reference, and the code below
    // relies on that having happened when open() returns.
    QPointer<ModalOverlay> overlay =
        ModalOverlay::open(context, o, [&sheet, item, canSeeCost, supplierNames](ModalOverlay&) -> QWidget* {
            sheet = new PriceHistorySheet(item, canSeeCost, supplierNames);
            return sheet;
        });
    if (!overlay)
        co_return;
    // The load is launched, not awaited, so the sheet is on screen with its skeletons while the
    // reads run.
    if (sheet)
        UiGuard::launch(sheet, QString(), [sheet] { return sheet->load(); });
    co_await ModalOverlay::untilClosed(overlay);
}
