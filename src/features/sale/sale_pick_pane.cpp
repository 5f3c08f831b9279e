/*
 * Lets the cashier find an item by filter, picker, frequent chip or barcode and put it in the cart
 * held by the shared SaleScreenState. The category filters live in that state, while the search
 * text, the selected item and the pack choice live in the pane; refresh() redraws the controls
 * from both whenever the state signals a change. Codes are tried as a pack barcode first and then
 * as a piece barcode, and text typed in the search box falls back to a name search. Codes that
 * can't be settled yet are kept in the state and come back through its scansKept signal.
 */
#include "features/sale/sale_pick_pane.h"

#include "core/services/error_reporting.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "features/sale/sale_pane_pieces.h"
#include "features/sale/sale_screen_state.h"
#include "ground/f.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "shop/catalogue/category_service.h"
#include "shop/catalogue/item_import_run.h"
#include "shop/catalogue/item_row.h"
#include "shop/sales/counter_takings.h"
#include "shop/sales/sale_cart.h"
#include "widgets/app_fields.h"
#include "widgets/app_input_decoration.h"
#include "widgets/app_scanner.h"
#include "widgets/barcode_scanner_sheet.h"
#include "widgets/line_icons.h"
#include "widgets/searchable_choice_sheet.h"
#include "widgets/scroll_row_fit.h"
#include "widgets/searchable_select_field.h"
#include "widgets/transient_bar.h"
#include "widgets/ui_guard.h"
#include "widgets/wrap_label.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

const Tx kSalePickError{"Error: ", "အမှား: "};
const Tx kSalePickWaitsForImport{"Scan kept: an import is adding items; it goes in once they are read.",
                                 "Scan ကို မှတ်ထားပါသည်။ ပစ္စည်းများ ထည့်နေဆဲဖြစ်၍ ဖတ်ပြီးမှ ထည့်ပါမည်။"};

// Shows names in the searchable sheet, allText on top; the chosen name, or nothing for the top row.
QCoro::Task<std::optional<QString>> salePickChooseName(QWidget* context, QStringList names, std::optional<QString> current,
                                                       Tx title, Tx allText)
{
    // The names themselves are the option values, so the sheet's result converts straight back to
    // a name.
    QVariantList options;
    for (const QString& name : names)
        options.append(name);
    // An invalid QVariant stands for the top row, the same meaning an invalid result has below.
    const QVariant selected = current ? QVariant(*current) : QVariant();
    const SearchableChoiceSheet::LabelOf labelOf = [](const QVariant& v) { return v.toString(); };
    QCoro::Task<QVariant> sheet = showSearchableChoiceSheet(context, selected, options, labelOf, title, true, allText);
    const QVariant result = co_await std::move(sheet);
    // Nothing chosen comes back as nullopt, and each caller turns that into its own "no filter"
    // value: "ALL" for categories, an empty string for subcategories.
    co_return result.isValid() ? std::optional<QString>(result.toString()) : std::nullopt;
}

}  // namespace

SalePickPane::SalePickPane(SaleScreenState* state, QWidget* parent) : QWidget(parent), m_state(state)
{
    // Building comes before the connections, the translation and the styling, because each of
    // those handlers writes to widgets that build() creates.
    setObjectName(QStringLiteral("pickPane"));
    build();
    connect(m_state, &SaleScreenState::changed, this, [this] { refresh(); });
    connect(m_state, &SaleScreenState::itemsShown, this, [this] { afterItemsShown(); });
    connect(m_state, &SaleScreenState::scansKept, this, [this] { addKeptScans(); });
    connect(m_state, &SaleScreenState::itemHandedOver, this, [this](const Row& item) { takeHandedOverItem(item); });
    connect(m_state, &SaleScreenState::wholesaleModeSet, this, [this] {
        // The price box is otherwise filled when an item or its pack choice is set, so a mode
        // switch has to refill it. Left alone, it would hold the other mode's price, and
        // addToCart() would pass that on as a price changed by hand. A price already typed is
        // replaced.
        if (m_selectedItem) {
            const std::optional<ItemPack> pack = m_state->cart().packFor(*m_selectedItem);
            m_price->setText(F::editableNum(m_sellByPack && pack ? pack->packPrice : m_state->priceFor(*m_selectedItem)));
        }
        refresh();
    });
    Retranslatable::bind(this, [this] { retranslate(); });
    restyle();
    connect(&appThemeNotifier(), &ObservableBase::changed, this, [this] { restyle(); });
}

void SalePickPane::showBar(const QString& text)
{
    // Empty text shows nothing, so a caller needs no check of its own.
    if (!text.isEmpty())
        TransientBar::show(this, text);
}

void SalePickPane::build()
{
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(16, 12, 16, 16);
    v->setSpacing(10);

    m_title = SalePanePieces::boldLabel(QStringLiteral("title"), this, 1.3);
    v->addWidget(m_title);
    // Wrapped: a long day's takings in Myanmar is wider than the pane, and would widen the pane
    // past its view, cutting off everything at its right edge.
    m_today = new WrapLabel(this);
    m_today->setObjectName(QStringLiteral("today"));
    m_today->setWordWrap(true);
    v->addWidget(m_today);

    auto* mode = new QHBoxLayout;
    m_priceCaption = new QLabel(this);
    m_retailChip = SalePanePieces::chip(QStringLiteral("retailChip"), this);
    m_wholesaleChip = SalePanePieces::chip(QStringLiteral("wholesaleChip"), this);
    mode->addWidget(m_priceCaption, 1);
    mode->addWidget(m_retailChip);
    mode->addWidget(m_wholesaleChip);
    v->addLayout(mode);
    connect(m_retailChip, &QPushButton::clicked, this, [this] { setWholesaleMode(false); });
    connect(m_wholesaleChip, &QPushButton::clicked, this, [this] { setWholesaleMode(true); });

    m_frequentScroll = new QScrollArea(this);
    m_frequentScroll->setObjectName(QStringLiteral("frequentRow"));
    m_frequentScroll->setFrameShape(QFrame::NoFrame);
    m_frequentScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The inner widget follows the viewport's size, which lets the trailing stretch push the chips
    // to the left when there are few of them.
    m_frequentScroll->setWidgetResizable(true);
    auto* frequentInner = new QWidget;
    m_frequentRow = new QHBoxLayout(frequentInner);
    m_frequentRow->setContentsMargins(0, 0, 0, 0);
    m_frequentRow->setSpacing(6);
    m_frequentRow->addStretch(1);
    // The scroll area takes ownership of the inner widget, which was created without a parent.
    m_frequentScroll->setWidget(frequentInner);
    ScrollRowFit::keep(m_frequentScroll);
    v->addWidget(m_frequentScroll);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("search"));
    appInput(m_search, Tx{"Search item/category/subcategory", "ပစ္စည်း/အမျိုးအစား/အမျိုးအစားခွဲ ရှာရန်"},
             {.hint = Tx(), .prefixIcon = AppInputDecoration::Icon{LineIcons::Icon::Search}, .suffixIcon = {}});
    v->addWidget(m_search);
    // Every change of the text passes through here, those made by clear() and setText() included,
    // so the match count and the frequent row follow without a separate call.
    connect(m_search, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(m_search, &QLineEdit::returnPressed, this, [this] { handleSearchSubmitted(m_search->text()); });
    // Routes the box's events through eventFilter(), which selects the text when focus arrives.
    m_search->installEventFilter(this);

    m_categoryField = new SearchableSelectField(Tx{"Category", "အမျိုးအစား"}, QString(), {}, this);
    m_categoryField->setObjectName(QStringLiteral("categoryField"));
    m_categoryField->setOnTap([this] { UiGuard::launch(this, kSalePickError.text(), [this] { return pickCategory(); }); });
    v->addWidget(m_categoryField);
    m_subcategoryField = new SearchableSelectField(Tx{"Sub Category", "အမျိုးအစားခွဲ"}, QString(), {}, this);
    m_subcategoryField->setObjectName(QStringLiteral("subcategoryField"));
    m_subcategoryField->setOnTap([this] { UiGuard::launch(this, kSalePickError.text(), [this] { return pickSubCategory(); }); });
    v->addWidget(m_subcategoryField);

    auto* status = new QHBoxLayout;
    m_matched = new QLabel(this);
    m_matched->setObjectName(QStringLiteral("matched"));
    m_clearFilters = SalePanePieces::textButton(QStringLiteral("clearFilters"), this);
    status->addWidget(m_matched, 1);
    status->addWidget(m_clearFilters);
    v->addLayout(status);
    connect(m_clearFilters, &QPushButton::clicked, this, [this] { clearFilters(); });

    auto* itemRow = new QHBoxLayout;
    m_itemField = new SearchableSelectField(Tx{"Item", "ပစ္စည်း"}, QString(), {}, this);
    m_itemField->setObjectName(QStringLiteral("itemField"));
    m_itemField->setOnTap([this] { UiGuard::launch(this, kSalePickError.text(), [this] { return pickItem(); }); });
    m_scan = SalePanePieces::iconButton(QStringLiteral("scan"), this);
    itemRow->addWidget(m_itemField, 1);
    itemRow->addWidget(m_scan, 0, Qt::AlignBottom);
    v->addLayout(itemRow);
    connect(m_scan, &QToolButton::clicked, this,
            [this] { UiGuard::launch(this, kSalePickError.text(), [this] { return scanItem(); }); });

    m_packRow = new QWidget(this);
    auto* packs = new QHBoxLayout(m_packRow);
    packs->setContentsMargins(0, 0, 0, 0);
    m_pieceChip = SalePanePieces::chip(QStringLiteral("pieceChip"), m_packRow);
    m_packChip = SalePanePieces::chip(QStringLiteral("packChip"), m_packRow);
    packs->addWidget(m_pieceChip);
    packs->addWidget(m_packChip);
    packs->addStretch(1);
    v->addWidget(m_packRow);
    connect(m_pieceChip, &QPushButton::clicked, this, [this] { setSellByPack(false); });
    connect(m_packChip, &QPushButton::clicked, this, [this] { setSellByPack(true); });

    m_qty = SalePanePieces::numberField(QStringLiteral("qty"), this);
    appInput(m_qty, Tx{"Quantity", "အရေအတွက်"});
    v->addWidget(m_qty);
    // Enter in the quantity box adds the line, and the search box takes the next item.
    connect(m_qty, &QLineEdit::returnPressed, this, [this] {
        // Focus moves on when the line went in; a refused line leaves the cashier in the quantity
        // box with the entry intact. ShortcutFocusReason is not a mouse reason, so eventFilter()
        // also selects whatever the search box holds.
        UiGuard::run(this, kSalePickError.text(), [this] {
            if (addToCart())
                m_search->setFocus(Qt::ShortcutFocusReason);
        });
    });
    auto* quick = new QHBoxLayout;
    // Each button adds to the quantity rather than setting it: from a blank box, +5 gives 5 and
    // then +10 gives 15.
    for (int n : {1, 5, 10}) {
        auto* b = new QPushButton(QStringLiteral("+%1").arg(n), this);
        b->setObjectName(QStringLiteral("plus%1").arg(n));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, n] {
            const QString text = m_qty->text().trimmed();
            // A blank box counts as 0 here, though addToCart() reads it as 1. A fraction is
            // rounded before the addition, so 2.6 and +5 make 8.
            const qint64 now = text.isEmpty() ? 0 : std::llround(F::asDouble(text));
            m_qty->setText(QString::number(now + n));
        });
        m_quickQty.append(b);
        quick->addWidget(b);
    }
    quick->addStretch(1);
    v->addLayout(quick);
    m_price = SalePanePieces::numberField(QStringLiteral("price"), this);
    appInput(m_price, Tx::same("Sale Price"));
    v->addWidget(m_price);
    m_wholesaleInfo = new QLabel(this);
    v->addWidget(m_wholesaleInfo);
    m_note = new QLineEdit(this);
    m_note->setObjectName(QStringLiteral("note"));
    appInput(m_note, Tx::same("Note (optional)"));
    v->addWidget(m_note);
    m_add = new QPushButton(this);
    m_add->setObjectName(QStringLiteral("addToCart"));
    m_add->setAutoDefault(false);
    m_add->setMinimumHeight(44);
    v->addWidget(m_add);
    // The result is dropped here, so unlike Enter in the quantity box, the button does not send
    // focus to the search.
    connect(m_add, &QPushButton::clicked, this, [this] { UiGuard::run(this, kSalePickError.text(), [this] { addToCart(); }); });
    v->addStretch(1);
}

// The search box, given the keyboard back other than by a click (a dialog closed, the screen
// opened), stands with its text selected: a scan then replaces what was left there.
bool SalePickPane::eventFilter(QObject* watched, QEvent* event)
{
    // The event is observed and not consumed: it goes on to the box through the base class, so
    // normal focus handling still happens.
    if (watched == m_search && event->type() == QEvent::FocusIn &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason)
        m_search->selectAll();
    return QWidget::eventFilter(watched, event);
}

// Every colour the pane sets itself, from the current theme: at construction and on each theme change.
void SalePickPane::restyle()
{
    const QString chip = SalePanePieces::chipSheet();
    for (QPushButton* c : {m_retailChip, m_wholesaleChip, m_pieceChip, m_packChip})
        c->setStyleSheet(chip);
    m_add->setStyleSheet(SalePanePieces::accentButtonSheet());
    // HexArgb keeps the colour's alpha; the plain name() would drop it and draw a translucent
    // secondary colour as opaque.
    m_today->setStyleSheet(QStringLiteral("color: %1;").arg(secondaryText().name(QColor::HexArgb)));
    m_wholesaleInfo->setStyleSheet(QStringLiteral("color: %1;").arg(accentColor().name()));
    m_scan->setIcon(SalePanePieces::icon(LineIcons::Icon::QrScanner, accentColor()));
}

void SalePickPane::retranslate()
{
    // Fixed texts are set here, while labels that carry a count, a price or a unit are left to
    // refresh(), which has to rewrite them on other occasions too.
    m_title->setText(Tx{"Stock OUT / Sale", "Stock OUT / အရောင်း"});
    m_priceCaption->setText(Tx{"Price", "စျေးနှုန်း"});
    m_retailChip->setText(Tx{"Retail", "လက်လီ"});
    m_wholesaleChip->setText(Tx{"Wholesale", "လက်ကား"});
    m_clearFilters->setText(Tx{"Clear Filters", "Filter များ ရှင်းရန်"});
    m_scan->setToolTip(Tx{"Scan Barcode", "Barcode စကင်ဖတ်ရန်"});
    m_pieceChip->setText(Tx{"By piece", "အခုလိုက်"});
    m_wholesaleInfo->setText(Tx{"Wholesale price applied - editable", "လက်ကားစျေးနှုန်း သက်ရောက်ပြီ - ပြင်ဆင်နိုင်သည်"});
    m_add->setText(Tx{"ADD TO CART", "CART ထဲ ထည့်ရန်"});
    refresh();
    refreshFrequent();
}

void SalePickPane::refresh()
{
    // Redraws from the state and the current selection. It sets no text in the price, quantity or
    // note boxes, so it can run on each keystroke and state change without losing what the cashier
    // typed there.
    const int todayCount = m_state->todayReceiptCount();
    m_today->setVisible(todayCount > 0);
    if (todayCount > 0)
        m_today->setText(CounterTakings::todayLine(todayCount, SalePanePieces::money(m_state->todayTotal())));
    const bool processing = m_state->isProcessing();
    const bool wholesale = m_state->cart().wholesaleMode();
    m_retailChip->setChecked(!wholesale);
    m_wholesaleChip->setChecked(wholesale);
    m_retailChip->setEnabled(!processing);
    m_wholesaleChip->setEnabled(!processing);
    const QString category = m_state->selectedCategory();
    const QString subcategory = m_state->selectedSubcategory();
    // The shortcuts show while nothing is filtered: category "ALL", no subcategory, a blank search
    // and at least one chip. Any filter gives their room to the results.
    m_frequentScroll->setVisible(!m_frequentShown.isEmpty() && category == u"ALL" && subcategory.isEmpty() &&
                                 m_search->text().trimmed().isEmpty());
    m_categoryField->setValue(category == u"ALL" ? Tx{"All Categories", "အမျိုးအစားအားလုံး"}.text() : category);
    m_subcategoryField->setValue(subcategory.isEmpty() ? Tx{"All Sub Categories", "အမျိုးအစားခွဲအားလုံး"}.text() : subcategory);
    // Counted once, after all filters, for both the status line and the placeholder of the item
    // field: 37 matches show as "Select Item (37)".
    const qsizetype matched = filteredItems().size();
    m_matched->setText(Tx{"Matched items: %1", "တွေ့ရှိသောပစ္စည်း: %1"}.arg(matched));
    if (m_selectedItem)
        m_itemField->setValue(SalePanePieces::nameOf(*m_selectedItem) + QStringLiteral(" (") +
                              F::numOnly(m_selectedItem->value(ItemRow::kCurrentQty)) + QLatin1Char(')'));
    else
        m_itemField->setValue(Tx{"Select Item (%1)", "ပစ္စည်း ရွေးပါ (%1)"}.arg(matched));
    // No selected item and an item without a pack come to the same thing here: no pack, a hidden
    // chip row and the plain quantity label.
    const std::optional<ItemPack> pack = m_selectedItem ? m_state->cart().packFor(*m_selectedItem) : std::nullopt;
    m_packRow->setVisible(pack.has_value());
    if (pack) {
        m_pieceChip->setChecked(!m_sellByPack);
        m_packChip->setChecked(m_sellByPack);
        m_packChip->setText(pack->label([](double n) { return F::numOnly(n); }) + QStringLiteral(" \u00B7 ") + F::mmk(pack->packPrice));
    }
    const Tx qtyLabel = pack && m_sellByPack ? Tx{"Quantity (%1)", "အရေအတွက် (%1)"}.arg(pack->unit) : Tx{"Quantity", "အရေအတွက်"};
    // The decoration is applied again when its label differs, for instance on a switch to packs or
    // a change of language, and not on every keystroke in the search box.
    const AppInputDecoration* decoration = AppInputDecoration::of(m_qty);
    if (!decoration || decoration->labelText() != qtyLabel.text())
        AppInputDecoration::apply(m_qty, qtyLabel, {});
    m_wholesaleInfo->setVisible(wholesale);
}

void SalePickPane::refreshFrequent()
{
    // takeAt() hands the layout item to the caller but leaves its widget alive, so both are
    // deleted, the widget first since it is reached through the item. For the stretch widget() is
    // null, and deleting null does nothing.
    while (QLayoutItem* item = m_frequentRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const SaleCatalogue& catalogue = m_state->catalogue();
    // These are indexes into the current catalogue, so they have to be taken again after each
    // load.
    m_frequentShown = frequentItems();
    for (int n = 0; n < m_frequentShown.size(); ++n) {
        const int index = m_frequentShown.at(n);
        auto* chip = new QPushButton(SalePanePieces::nameOf(catalogue.at(index)), m_frequentScroll->widget());
        chip->setObjectName(QStringLiteral("frequent_%1").arg(n));
        chip->setAutoDefault(false);
        chip->setCursor(Qt::PointingHandCursor);
        // The chip remembers the id and not the index: a reload can move or remove rows, and an
        // old index could then sell a different item.
        const QString id = ItemRow::id(catalogue.at(index));
        connect(chip, &QPushButton::clicked, this, [this, id] {
            if (m_state->refuseWhileProcessing())
                return;
            // The row is looked up at the moment of the click, so price and stock come from the
            // current load. An item that has since gone makes the click do nothing.
            const int at = m_state->catalogue().indexOfId(id);
            if (at < 0)
                return;
            const Row item = m_state->catalogue().at(at);
            // Sells one piece at the current mode's price, whatever the form below holds; the
            // selected item, quantity and note stay as they are.
            if (m_state->addLine(item, 1, m_state->priceFor(item), QString(), std::nullopt))
                showBar(Tx{"Added %1 to cart", "%1 ကို cart ထဲ ထည့်ပြီးပါပြီ"}.arg(F::shortName(SalePanePieces::nameOf(item))));
        });
        m_frequentRow->addWidget(chip);
    }
    // The loop at the top removed the former stretch along with the chips, so a new one goes in
    // after the last chip.
    m_frequentRow->addStretch(1);
    refresh();
}

// A new load: the selected item follows its fresh row, or goes when the load no longer has it.
void SalePickPane::afterItemsShown()
{
    // The selection is a copy of a row, not an index, so it can be matched by id against the new
    // load. The price box is not rewritten, which lets a hand-typed price outlast a reload.
    if (m_selectedItem) {
        const int at = m_state->catalogue().indexOfId(ItemRow::id(*m_selectedItem));
        if (at < 0)
            m_selectedItem.reset();
        else
            m_selectedItem = m_state->catalogue().at(at);
    }
    // The chips' indexes belonged to the former load, so the row is rebuilt even when the
    // selection did not change.
    refreshFrequent();
}

void SalePickPane::takeHandedOverItem(const Row& item)
{
    // The filters are lifted first, so the handed-over item is not shown as selected under a
    // search or category that would exclude it.
    m_search->clear();
    m_state->setCategory(QStringLiteral("ALL"));
    applyItemSelection(item);
}

void SalePickPane::applyItemSelection(const Row& item)
{
    m_selectedItem = item;
    // The pack choice belonged to the previous item, and the new one may have no pack; each
    // selection therefore starts by the piece, with the piece price. Quantity and note are left,
    // so they may be filled in before the item is picked.
    m_sellByPack = false;
    m_price->setText(F::editableNum(m_state->priceFor(item)));
    refresh();
}

// The indexes returned hold for the catalogue as it stands now; they must not be kept across a
// reload or a co_await without the rows they point into.
QList<int> SalePickPane::filteredItems() const { return m_state->filteredItems(m_search->text()); }

QList<int> SalePickPane::frequentItems() const { return m_state->catalogue().frequent(8); }

void SalePickPane::clearFilters()
{
    m_search->clear();
    m_state->setCategory(QStringLiteral("ALL"));
    m_selectedItem.reset();
    refresh();
    // The state goes in as a parameter, not a capture: parameters are copied into the coroutine's
    // frame, while captures would live in this temporary lambda, gone at the end of the statement
    // with the load still running. The QPointer turns null if the state is destroyed meanwhile.
    [](QPointer<SaleScreenState> state) -> QCoro::Task<> {
        // Nothing awaits this task, so an exception has to be caught inside it or it would go
        // unnoticed.
        try {
            CategoryService service;
            QCoro::Task<QStringList> read = service.loadSubcategories(QJsonValue(QStringLiteral("ALL")));
            const QStringList names = co_await std::move(read);
            if (state)
                state->setSubcategories(names);
        } catch (...) {
            // After a failed load the filters are already cleared, and the subcategory list stays
            // as it was.
            ErrorReporting::report(QStringLiteral("stockOut.clearFilters"), std::current_exception());
        }
    }(QPointer<SaleScreenState>(m_state));
}

QCoro::Task<> SalePickPane::pickCategory()
{
    // The coroutine holds its own share of this flag, so after each co_await it can test it
    // without touching the pane or the state, and stop when it is false.
    const std::shared_ptr<bool> self = m_state->life();
    const QString selected = m_state->selectedCategory();
    // "ALL" is the state's word for no category filter; the sheet knows it as nullopt, and the
    // result is turned back below.
    const std::optional<QString> current = selected == u"ALL" ? std::nullopt : std::optional<QString>(selected);
    QCoro::Task<std::optional<QString>> sheet = salePickChooseName(
        this, m_state->categories(), current, Tx{"Choose Category", "အမျိုးအစား ရွေးပါ"}, Tx{"All Categories", "အမျိုးအစားအားလုံး"});
    const std::optional<QString> result = co_await std::move(sheet);
    if (!*self)
        co_return;
    const QString chosen = result.value_or(QStringLiteral("ALL"));
    // Choosing the same category again ends here, which keeps the selected item and saves a load.
    if (chosen == m_state->selectedCategory())
        co_return;
    // The new category shows and the old selection goes before the subcategories are read, so the
    // cashier is not left looking at the former filter during the load.
    m_state->setCategory(chosen);
    m_selectedItem.reset();
    refresh();
    CategoryService service;
    QCoro::Task<QStringList> read = service.loadSubcategories(QJsonValue(chosen));
    const QStringList names = co_await std::move(read);
    // Checked a second time, because the screen may have closed during this wait as well.
    if (!*self)
        co_return;
    m_state->setSubcategories(names);
    refresh();
}

QCoro::Task<> SalePickPane::pickSubCategory()
{
    const std::shared_ptr<bool> self = m_state->life();
    const QString selected = m_state->selectedSubcategory();
    // For subcategories the empty string means no filter, unlike the "ALL" used for categories.
    const std::optional<QString> current = selected.isEmpty() ? std::nullopt : std::optional<QString>(selected);
    QCoro::Task<std::optional<QString>> sheet =
        salePickChooseName(this, m_state->subcategories(), current, Tx{"Choose Sub Category", "အမျိုးအစားခွဲ ရွေးပါ"},
                           Tx{"All Sub Categories", "အမျိုးအစားခွဲအားလုံး"});
    const std::optional<QString> result = co_await std::move(sheet);
    if (!*self)
        co_return;
    const QString chosen = result.value_or(QString());
    if (chosen == m_state->selectedSubcategory())
        co_return;
    m_state->setSubcategory(chosen);
    // The selected item may lie outside the new subcategory, so it is dropped; a price, quantity
    // or note already typed stays.
    m_selectedItem.reset();
    refresh();
}

QCoro::Task<> SalePickPane::pickItem()
{
    const std::shared_ptr<bool> self = m_state->life();
    // A light refresh runs meanwhile; the sheet keeps the rows it was given.
    [](QPointer<SaleScreenState> state) -> QCoro::Task<> {
        // A failed refresh is passed over in silence: the sheet works from rows already in memory
        // and does not depend on it.
        try {
            co_await state->refreshItemListLight();
        } catch (...) {
        }
    }(QPointer<SaleScreenState>(m_state));
    // The sheet's options are indexes into this copy. The refresh above may replace the catalogue
    // while the sheet is open, and the copy keeps each index on the row the cashier saw. Rows and
    // filtered indexes are taken with no co_await between them, so they match.
    const Rows rows = m_state->catalogue().items();
    const QList<int> shown = filteredItems();
    QHash<QString, QString> supplierNames;
    for (const Row& s : m_state->suppliers()) {
        const QString name = SalePanePieces::text(s, "name");
        // A supplier without a name is listed as "-", so it is still told apart from an id that is
        // not in the list at all.
        supplierNames.insert(SalePanePieces::text(s, "id"), name.isEmpty() ? QStringLiteral("-") : name);
    }
    QVariantList options;
    options.reserve(shown.size());
    QVariant current;
    const QString selectedId = m_selectedItem ? ItemRow::id(*m_selectedItem) : QString();
    for (const int i : shown) {
        options.append(i);
        // The first match is marked as current; if the filters hide the selected item, nothing is
        // marked.
        if (m_selectedItem && !current.isValid() && ItemRow::id(rows.at(i)) == selectedId)
            current = i;
    }
    // The label is also what tells similar items apart. An item Tea with no brand, a quantity
    // shown as 12, category Drinks, no subcategory and an unlisted supplier reads "Tea (12) •
    // Drinks / -". The rows and names are captured by value, so the labels don't depend on the
    // live catalogue.
    const SearchableChoiceSheet::LabelOf labelOf = [rows, supplierNames](const QVariant& v) {
        const Row& item = rows.at(v.toInt());
        QString label = SalePanePieces::nameOf(item);
        const QString brand = SalePanePieces::text(item, "brand").trimmed();
        if (!brand.isEmpty())
            label += QStringLiteral(" [") + brand + QLatin1Char(']');
        label += QStringLiteral(" (") + F::numOnly(item.value(ItemRow::kCurrentQty)) + QStringLiteral(") \u2022 ");
        const QString category = SalePanePieces::text(item, "category");
        const QString sub = SalePanePieces::text(item, "sub_category");
        label += (category.isEmpty() ? QStringLiteral("-") : category) + QStringLiteral(" / ") +
                 (sub.isEmpty() ? QStringLiteral("-") : sub);
        const QString supplier = SalePanePieces::text(item, "supplier_id");
        if (supplierNames.contains(supplier))
            label += QStringLiteral(" \u2022 Supplier: ") + supplierNames.value(supplier);
        return label;
    };
    QCoro::Task<QVariant> sheet =
        showSearchableChoiceSheet(this, current, options, labelOf, Tx{"Choose Item", "ပစ္စည်း ရွေးပါ"}, false);
    const QVariant result = co_await std::move(sheet);
    // An invalid result means no item was chosen, and the form stays as it was.
    if (!*self || !result.isValid())
        co_return;
    const Row& picked = rows.at(result.toInt());
    // Picking the item already selected changes nothing; applying it again would throw away a
    // typed price and the pack choice.
    if (m_selectedItem && ItemRow::id(*m_selectedItem) == ItemRow::id(picked))
        co_return;
    applyItemSelection(picked);
}

QCoro::Task<> SalePickPane::scanItem()
{
    const std::shared_ptr<bool> self = m_state->life();
    if (m_state->refuseWhileProcessing())
        co_return;
    QCoro::Task<std::optional<QString>> dialog = showBarcodeScannerSheet(this);
    const std::optional<QString> code = co_await std::move(dialog);
    if (!*self || !code || code->isEmpty())
        co_return;
    // Asked again because a checkout may have started while the scanner was open.
    if (m_state->refuseWhileProcessing())
        co_return;
    if (addPackByBarcode(*code))
        co_return;
    // Only a negative result means the code is unknown. Zero means the item was found but its line
    // was refused, and calling that "not found" would mislead.
    if (addByBarcode(*code) < 0)
        unknownCode(*code);
}

void SalePickPane::setSellByPack(bool byPack)
{
    if (!m_selectedItem)
        return;
    // Without a pack the choice is ignored, so m_sellByPack is not turned on for an item that has
    // none.
    const std::optional<ItemPack> pack = m_state->cart().packFor(*m_selectedItem);
    if (!pack)
        return;
    m_sellByPack = byPack;
    // The two prices are for different units, so the box is refilled on each switch and a typed
    // price is replaced.
    m_price->setText(F::editableNum(byPack ? pack->packPrice : m_state->priceFor(*m_selectedItem)));
    refresh();
}

// Only passes the choice on: the price box and the chips change when the state answers with
// wholesaleModeSet, so a switch made elsewhere has the same effect.
void SalePickPane::setWholesaleMode(bool on) { m_state->setWholesaleMode(on); }

bool SalePickPane::addToCart()
{
    // Returns true only when the cart took the line. Each refusal leaves before the form is
    // cleared, so the cashier can correct the entry and try again.
    if (!m_selectedItem) {
        showBar(Tx{"Please select item", "ပစ္စည်း ရွေးပါ"});
        return false;
    }
    if (m_state->refuseWhileProcessing())
        return false;
    // A copy, since handlers of the state's signals may replace or reset m_selectedItem while the
    // line is being added.
    const Row item = *m_selectedItem;
    // A quantity left blank is one piece (or pack): the cashier adds and moves on.
    const QString qtyText = m_qty->text().trimmed();
    // Quantities are whole numbers, with halves rounded away from zero: 2.4 becomes 2 and 2.5
    // becomes 3.
    const double qty = qtyText.isEmpty() ? 1.0 : double(std::llround(F::asDouble(qtyText)));
    const std::optional<ItemPack> pack = m_sellByPack ? m_state->cart().packFor(item) : std::nullopt;
    const double defaultPrice = pack ? pack->packPrice : m_state->priceFor(item);
    const QString priceText = m_price->text().trimmed();
    const double price = priceText.isEmpty() ? defaultPrice : F::asDouble(priceText);
    // The last argument tells the cart whether the price was changed by hand: with a default of
    // 1500, a typed 1400 gives true, while a blank box or a typed 1500 gives false.
    if (!m_state->addLine(item, qty, price, m_note->text().trimmed(), pack, price != defaultPrice))
        return false;
    m_selectedItem.reset();
    m_sellByPack = false;
    m_qty->clear();
    m_price->clear();
    m_note->clear();
    refresh();
    return true;
}

bool SalePickPane::addPackByBarcode(const QString& code)
{
    // Returns true once the code belongs to a pack, even if the line was refused, so that callers
    // stop there and don't go on to sell a single piece for a pack's code.
    const int at = m_state->catalogue().indexOfPackBarcode(code);
    if (at < 0)
        return false;
    const Row item = m_state->catalogue().at(at);
    const std::optional<ItemPack> pack = m_state->cart().packFor(item);
    // The message appears only after the line is in the cart, so the cashier is not told of an
    // addition that was refused.
    if (pack && m_state->addLine(item, 1, pack->packPrice, QString(), pack))
        showBar(Tx{"Added %1 to cart", "%1 ကို cart ထဲ ထည့်ပြီးပါပြီ"}.arg(
            F::shortName(SalePanePieces::nameOf(item)) + QStringLiteral(" \u00B7 ") + pack->label([](double n) { return F::numOnly(n); })));
    return true;
}

int SalePickPane::addByBarcode(const QString& code)
{
    // Returns 1 when a piece was added, 0 when the item was found but the line refused, and -1
    // when no item has this barcode.
    const int at = m_state->catalogue().indexOfBarcode(code);
    if (at < 0)
        return -1;
    const Row item = m_state->catalogue().at(at);
    if (!m_state->addLine(item, 1, m_state->priceFor(item), QString(), std::nullopt))
        return 0;
    showBar(Tx{"Added %1 to cart", "%1 ကို cart ထဲ ထည့်ပြီးပါပြီ"}.arg(F::shortName(SalePanePieces::nameOf(item))));
    return 1;
}

void SalePickPane::addKeptScans()
{
    // A code may be kept once more from within this loop, through unknownCode() or
    // handleSearchSubmitted(), if items are still about to change.
    for (const QString& code : m_state->takeKeptScans()) {
        // The search path also clears or selects the box and can fall back to names. Other codes
        // are tried as barcodes only, which leaves alone whatever the cashier is typing now.
        if (m_search->text().trimmed() == code) {
            handleSearchSubmitted(code);  // still in the field: as if scanned now
            continue;
        }
        if (addPackByBarcode(code))
            continue;
        if (addByBarcode(code) < 0)
            unknownCode(code);
    }
}

void SalePickPane::unknownCode(const QString& code)
{
    // The code's item may be one the items about to be read bring (an import adding items, a
    // change from another device): the code waits for them, and the screen says so.
    if (m_state->itemsAboutToChange()) {
        m_state->keepScan(code);
        // Asked after keepScan(), so the message that a scan is waiting shows only when the state
        // really holds one.
        if (m_state->hasKeptScans())
            showBar(ItemImportRun::running() ? kSalePickWaitsForImport : AppScanner::kScanWaitsForItems);
    } else {
        showBar(Tx{"No item found for this barcode.", "ဒီ barcode အတွက် ပစ္စည်း မတွေ့ပါ။"});
    }
}

void SalePickPane::takeScannedCode(const QString& code)
{
    // The text goes in first because the name search reads the box, not the argument; the code
    // then takes the same path as one typed and confirmed with Enter.
    m_search->setText(code);
    handleSearchSubmitted(code);
}

void SalePickPane::handleSearchSubmitted(const QString& text)
{
    // The order matters: a running checkout or unread items keep the code for later, then come
    // pack barcode, piece barcode and finally the text as a search.
    const QString code = text.trimmed();
    if (code.isEmpty())
        return;
    // Whatever stays in the box after Enter stands selected, so the scanner's next code replaces
    // it rather than running on after it.
    const auto keepForNextScan = [this] { m_search->selectAll(); };
    // A scan while a checkout runs is the next customer's: kept, and added once the checkout has
    // ended. Its code stays in the field, selected, until then.
    if (m_state->isProcessing()) {
        m_state->keepScan(code);
        keepForNextScan();
        return;
    }
    // So is a scan made before the items have been read (the start of the day): added once they
    // have, and the screen says that it waits.
    if (m_state->isLoading()) {
        m_state->keepScan(code);
        m_search->clear();
        showBar(AppScanner::kScanWaitsForItems);
        return;
    }
    // The box is cleared for any known pack code, whether or not its line was accepted.
    if (addPackByBarcode(code)) {
        m_search->clear();
        return;
    }
    const int byBarcode = addByBarcode(code);
    // An added item empties the box. A refused one (0) leaves its code there, selected, and
    // neither goes on to the name search.
    if (byBarcode == 1)
        m_search->clear();
    if (byBarcode >= 0) {
        keepForNextScan();
        return;
    }
    // No barcode: the typed text as a search. One match is added as a scan would add it; several
    // open the pick sheet on them; none leaves the list filtered.
    const QList<int> matches = filteredItems();
    keepForNextScan();
    if (matches.size() == 1) {
        // The match was found under the current category and search, so an item hidden by the
        // category filter is not sold by its name from here.
        const Row item = m_state->catalogue().at(matches.first());
        if (m_state->addLine(item, 1, m_state->priceFor(item), QString(), std::nullopt)) {
            m_search->clear();
            showBar(Tx{"Added %1 to cart", "%1 ကို cart ထဲ ထည့်ပြီးပါပြီ"}.arg(F::shortName(SalePanePieces::nameOf(item))));
        }
    } else if (matches.size() > 1) {
        // The text is still in the box at this point, so pickItem() filters by it and offers these
        // same matches.
        UiGuard::launch(this, kSalePickError.text(), [this] { return pickItem(); });
    } else if (m_state->catalogue().filter(code, QStringLiteral("ALL"), QString()).isEmpty()) {
        // Neither a code nor a name of any item, the filters aside: most likely a scan the
        // shop does not know, which must not pass unnoticed.
        unknownCode(code);
    }
}
