#include "features/sale/stock_out_page.h"

#include "ground/f.h"
#include "ground/row_value.h"
#include "core/services/error_reporting.h"
#include "core/services/item_photo_service.h"
#include "core/services/member_session.h"
#include "core/services/shop_profile_service.h"
#include "core/services/stock_out_cart_count.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme_settings.h"
#include "data/offline_writes.h"
#include "data/sync_engine.h"
#include "data/table_watch.h"
#include "features/sale/cart_line_delegate.h"
#include "shop/sales/checkout_builder.h"
#include "shop/sales/receipt_labels.h"
#include "shop/sales/receipt_number.h"
#include "widgets/receipt_print_icon.h"
#include "views/receipt_share.h"
#include "shop/sales/repeat_sale_plan.h"
#include "shop/sales/sale_cart.h"
#include "shop/sales/sale_screen_data.h"
#include "shop/catalogue/category_service.h"
#include "shop/catalogue/item_row.h"
#include "l10n/gen/app_localizations.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "widgets/app_fields.h"
#include "widgets/app_input_decoration.h"
#include "widgets/app_fx.h"
#include "widgets/barcode_scanner_sheet.h"
#include "widgets/busy_button.h"
#include "widgets/confirm_dialog.h"
#include "widgets/date_picker_dialog.h"
#include "widgets/empty_state.h"
#include "widgets/line_icons.h"
#include "widgets/modal_overlay.h"
#include "widgets/searchable_choice_sheet.h"
#include "widgets/searchable_select_field.h"
#include "widgets/skeleton_list_page.h"
#include "widgets/transient_bar.h"
#include "widgets/ui_guard.h"
#include "widgets/wrap_label.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QKeySequence>
#include <QSessionManager>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>


#include <cmath>

namespace {

const Tx kStockOutLoadError{"Load error: ", "ဖွင့်၍မရပါ: "};
const Tx kStockOutError{"Error: ", "အမှား: "};
const Tx kStockOutSaleFailed{"Sale could not be completed: ", "အရောင်း မပြီးမြောက်ပါ: "};
const Tx kStockOutHoldError{"Hold error: ", "ဖိထားရာတွင် အမှား: "};
const Tx kStockOutBusy{"Wait until the sale in progress is finished", "လက်ရှိ အရောင်း ပြီးဆုံးသည်အထိ စောင့်ပါ"};

QString stockOutText(const Row& row, const char* column)
{
    const QJsonValue v = row.value(QLatin1String(column));
    return v.isNull() || v.isUndefined() ? QString() : RowValue::text(v);
}

QString stockOutNameOf(const Row& item)
{
    const QString name = stockOutText(item, "name_mm");
    return name.isEmpty() ? QStringLiteral("-") : name;
}

QString stockOutMoney(qint64 v) { return F::mmk(v); }

// A bold label, its font scale times larger.
QLabel* stockOutBoldLabel(const QString& name, QWidget* parent, double scale)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(AppFonts::scaled(font, scale));
    return label;
}

// Awaits task; a failure goes to error reporting under tag and no further (for the reloads
// nobody waits on, and those whose failure the screen does not show).
QCoro::Task<> stockOutReportFailure(QCoro::Task<> task, QString tag)
{
    try {
        co_await std::move(task);
    } catch (...) {
        ErrorReporting::report(tag, std::current_exception());
    }
}

QPushButton* stockOutChip(const QString& name, QWidget* parent)
{
    auto* chip = new QPushButton(parent);
    chip->setObjectName(name);
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setAutoDefault(false);
    return chip;
}

// The look of a chip in the current theme's colours.
QString stockOutChipSheet()
{
    return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 14px;"
                          " padding: 5px 12px; }"
                          "QPushButton:checked { background: %4; color: %5; border-color: %4; font-weight: 600; }"
                          "QPushButton:disabled { color: %6; }")
        .arg(chipBg().name(QColor::HexArgb), primaryText().name(QColor::HexArgb), chipBorder().name(QColor::HexArgb),
             accentColor().name(QColor::HexArgb), onAccent().name(QColor::HexArgb), secondaryText().name(QColor::HexArgb));
}

QPushButton* stockOutTextButton(const QString& name, QWidget* parent)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setProperty("kind", "text");
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoDefault(false);
    return b;
}

// An icon button; its icon comes with the page's colours.
QToolButton* stockOutIconButton(const QString& name, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setIconSize(QSize(22, 22));
    return b;
}

QIcon stockOutIcon(LineIcons::Icon icon, const QColor& color, int size = 22)
{
    return QIcon(LineIcons::pixmap(icon, size, color));
}

// The due date's button: clears a date set by hand, else sets one.
QIcon stockOutDueClearIcon(bool hasOverride)
{
    return stockOutIcon(hasOverride ? LineIcons::Icon::Close : LineIcons::Icon::Edit, accentColor());
}

QLineEdit* stockOutNumberField(const QString& name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return edit;
}

QFrame* stockOutDialogFrame(const QString& name)
{
    auto* frame = new QFrame;
    frame->setObjectName(name);
    frame->setProperty("dialog", true);
    frame->setMinimumWidth(300);
    frame->setMaximumWidth(440);
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 20px; }").arg(name, cardBg().name()));
    return frame;
}

QLabel* stockOutDialogTitle(const QString& text, const QColor& color, QWidget* parent)
{
    QLabel* title = new WrapLabel(text, parent);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 18px; font-weight: 700; }").arg(color.name()));
    return title;
}

// The column of a dialog frame, its title on top.
QVBoxLayout* stockOutDialogColumn(QFrame* frame, const QString& title, const QColor& titleColor, int spacing)
{
    auto* v = new QVBoxLayout(frame);
    v->setContentsMargins(24, 22, 24, 16);
    v->setSpacing(spacing);
    v->addWidget(stockOutDialogTitle(title, titleColor, frame));
    return v;
}

// The dialog's last row, at the right: "Cancel" (closing the overlay with no answer), then confirm.
// Answers the "Cancel" button.
QPushButton* stockOutDialogButtons(QVBoxLayout* column, QFrame* frame, QPushButton* confirm, ModalOverlay& overlay)
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = stockOutTextButton(QStringLiteral("cancelButton"), frame);
    cancel->setText(Tx{"Cancel", "မလုပ်တော့ပါ"});
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    // Made after confirm: Tab still reaches "Cancel" first.
    QWidget::setTabOrder(cancel, confirm);
    QObject::connect(cancel, &QPushButton::clicked, &overlay, [&overlay] { overlay.close(); });
    return cancel;
}

// Shows names in the searchable sheet, allText on top; the chosen name, or nothing for the top row.
QCoro::Task<std::optional<QString>> stockOutChooseName(QWidget* context, QStringList names, std::optional<QString> current,
                                                       Tx title, Tx allText)
{
    QVariantList options;
    for (const QString& name : names)
        options.append(name);
    const QVariant selected = current ? QVariant(*current) : QVariant();
    const SearchableChoiceSheet::LabelOf labelOf = [](const QVariant& v) { return v.toString(); };
    QCoro::Task<QVariant> sheet = showSearchableChoiceSheet(context, selected, options, labelOf, title, true, allText);
    const QVariant result = co_await std::move(sheet);
    co_return result.isValid() ? std::optional<QString>(result.toString()) : std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction

StockOutPage::StockOutPage(QWidget* parent)
    : QWidget(parent), m_memberId(MemberSession::userId()), m_drafts(m_memberId), m_held(m_memberId),
      m_cart(new SaleCart(this)), m_draftTimer(new QTimer(this)), m_realtimeDebounce(new QTimer(this))
{
    setObjectName(QStringLiteral("stockOutPage"));
    m_draftTimer->setSingleShot(true);
    m_draftTimer->setInterval(kDraftDelayMs);
    connect(m_draftTimer, &QTimer::timeout, this, [this] { saveDraft(); });
    m_realtimeDebounce->setSingleShot(true);
    m_realtimeDebounce->setInterval(kReloadDelayMs);
    connect(m_realtimeDebounce, &QTimer::timeout, this,
            [this] { stockOutReportFailure(runRealtimeReload(), QStringLiteral("stockOut.realtimeReload")); });

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_stack = new QStackedWidget(this);
    m_skeleton = new SkeletonListPage(6, true, true, m_stack);
    m_body = new QWidget(m_stack);
    m_body->setObjectName(QStringLiteral("layoutArea"));
    // The panes scroll; the totals and CHECKOUT stand under them, always in view: under the cart
    // pane side by side, under the one scrolling column when stacked.
    m_bodyColumn = new QVBoxLayout(m_body);
    m_bodyColumn->setContentsMargins(0, 0, 0, 0);
    m_bodyColumn->setSpacing(0);
    auto* bodyRow = new QHBoxLayout;
    bodyRow->setContentsMargins(0, 0, 0, 0);
    bodyRow->setSpacing(0);
    m_bodyColumn->addLayout(bodyRow, 1);
    m_cartColumn = new QWidget(m_body);
    m_cartColumnLayout = new QVBoxLayout(m_cartColumn);
    m_cartColumnLayout->setContentsMargins(0, 0, 0, 0);
    m_cartColumnLayout->setSpacing(0);
    const auto makeScroll = [this](const QString& name) {
        auto* scroll = new QScrollArea(m_body);
        scroll->setObjectName(name);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        return scroll;
    };
    m_pickScroll = makeScroll(QStringLiteral("pickScroll"));
    m_cartScroll = makeScroll(QStringLiteral("cartScroll"));
    m_stackScroll = makeScroll(QStringLiteral("stackScroll"));
    m_divider = new QFrame(m_body);
    m_divider->setFixedWidth(1);
    m_cartScroll->setParent(m_cartColumn);
    m_cartColumnLayout->addWidget(m_cartScroll, 1);
    bodyRow->addWidget(m_pickScroll, 5);
    bodyRow->addWidget(m_divider);
    bodyRow->addWidget(m_cartColumn, 4);
    bodyRow->addWidget(m_stackScroll, 1);
    m_stackInner = new QWidget;
    auto* stackLayout = new QVBoxLayout(m_stackInner);
    stackLayout->setContentsMargins(0, 0, 0, 0);
    stackLayout->setSpacing(0);
    m_stackScroll->setWidget(m_stackInner);

    m_pickPane = new QWidget;
    m_pickPane->setObjectName(QStringLiteral("pickPane"));
    m_cartPane = new QWidget;
    m_cartPane->setObjectName(QStringLiteral("cartPane"));
    buildPickPane();
    buildCartPane();

    m_stack->addWidget(m_skeleton);
    m_stack->addWidget(m_body);
    outer->addWidget(m_stack, 1);

    m_sticky = new QFrame(this);
    m_sticky->setObjectName(QStringLiteral("stickyBar"));
    auto* stickyRow = new QHBoxLayout(m_sticky);
    stickyRow->setContentsMargins(16, 10, 16, 10);
    m_stickyCount = new QLabel(m_sticky);
    m_stickyTotal = new QLabel(m_sticky);
    m_stickyTotal->setObjectName(QStringLiteral("stickyTotal"));
    QFont bold = m_stickyTotal->font();
    bold.setBold(true);
    m_stickyTotal->setFont(bold);
    stickyRow->addWidget(m_stickyCount, 1);
    stickyRow->addWidget(m_stickyTotal);
    outer->addWidget(m_sticky);

    connect(m_cart, &SaleCart::linesChanged, this, [this] { afterLinesChanged(); });
    connect(m_cart, &SaleCart::changed, this, [this] {
        refreshCart();
        refreshPayment();
    });

    // The draft is written at once, synchronously, whenever the app may be left or ended.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            saveDraft();
    });
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { saveDraft(); });
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { saveDraft(); });

    SyncEngine::dataChanged().listen(this, [this](const int&) { reloadFromRealtime(); });
    // The customer picker shows each customer's debt: it reads again when a sale, a payment or
    // a new customer changes them on this device.
    new TableWatch(this, {QStringLiteral("customers")}, [this] {
        stockOutReportFailure(reloadCustomers(), QStringLiteral("stockOut.reloadCustomers"));
    });
    CategoryService::changed().listen(
        this, [this](const int&) { stockOutReportFailure(reloadCategories(), QStringLiteral("stockOut.reloadCategories")); });

    Retranslatable::bind(this, [this] { retranslate(); });
    restyle();
    connect(&appThemeNotifier(), &ObservableBase::changed, this, [this] { restyle(); });
    m_heldCarts = m_held.load();
    applyLayout();
    retranslate();
    launch(kStockOutLoadError.text(), [this] { return bootstrap(); });
}

StockOutPage::~StockOutPage()
{
    *m_life = false;
    m_draftTimer->stop();
    m_realtimeDebounce->stop();
    saveDraft();
}

QWidget* StockOutPage::stickyBar() const { return m_sticky; }

// Every colour the page sets itself, from the current theme: at construction and on each theme change.
void StockOutPage::restyle()
{
    const QString chip = stockOutChipSheet();
    for (QPushButton* c : QList<QPushButton*>{m_retailChip, m_wholesaleChip, m_pieceChip, m_packChip} + m_tenderChips)
        c->setStyleSheet(chip);
    const QString accentButton =
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 12px; font-weight: 700; }")
            .arg(accentColor().name(), onAccent().name());
    m_add->setStyleSheet(accentButton);
    m_checkout->setStyleSheet(accentButton + QStringLiteral("QPushButton:disabled { background: %1; color: %2; }")
                                                 .arg(chipBg().name(QColor::HexArgb), secondaryText().name(QColor::HexArgb)));
    m_clearCart->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(dangerColor().name()));
    m_divider->setStyleSheet(QStringLiteral("background: %1;").arg(chipBorder().name(QColor::HexArgb)));
    m_sticky->setStyleSheet(QStringLiteral("QFrame#stickyBar { background: %1; border-top: 1px solid %2; }")
                                .arg(cardBg().name(), chipBorder().name(QColor::HexArgb)));
    m_totals->setStyleSheet(QStringLiteral("QFrame#totalsCard { background: %1; border-radius: 14px; }").arg(cardBg().name()));
    const QString secondary = QStringLiteral("color: %1;").arg(secondaryText().name(QColor::HexArgb));
    m_today->setStyleSheet(secondary);
    m_lastReceipt->setStyleSheet(secondary);
    m_wholesaleInfo->setStyleSheet(QStringLiteral("color: %1;").arg(accentColor().name()));
    m_discountRow->setStyleSheet(QStringLiteral("color: %1;").arg(warningColor().name()));
    m_paidRow->setStyleSheet(QStringLiteral("color: %1;").arg(successColor().name()));
    m_balanceRow->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(dangerColor().name()));
    m_scan->setIcon(stockOutIcon(LineIcons::Icon::QrScanner, accentColor()));
    m_addCustomer->setIcon(stockOutIcon(LineIcons::Icon::GroupAdd, accentColor()));
    m_clearCustomer->setIcon(stockOutIcon(LineIcons::Icon::Close, dangerColor()));
    m_dueClear->setIcon(stockOutDueClearIcon(m_cart->dueDateOverride().has_value()));
    m_dueDate->setIcon(stockOutIcon(LineIcons::Icon::Calendar, accentColor(), 18));
}

void StockOutPage::launch(const QString& prefix, std::function<QCoro::Task<>()> action)
{
    UiGuard::launch(this, prefix, std::move(action));
}

void StockOutPage::showBar(const QString& text)
{
    if (!text.isEmpty())
        TransientBar::show(this, text);
}

bool StockOutPage::refuseWhileProcessing()
{
    if (!m_processing)
        return false;
    showBar(kStockOutBusy);
    return true;
}

double StockOutPage::priceFor(const Row& item) const { return m_cart->priceFor(item); }

void StockOutPage::buildPickPane()
{
    auto* v = new QVBoxLayout(m_pickPane);
    v->setContentsMargins(16, 12, 16, 16);
    v->setSpacing(10);

    m_title = stockOutBoldLabel(QStringLiteral("title"), m_pickPane, 1.3);
    v->addWidget(m_title);
    m_today = new QLabel(m_pickPane);
    m_today->setObjectName(QStringLiteral("today"));
    v->addWidget(m_today);

    auto* mode = new QHBoxLayout;
    m_priceCaption = new QLabel(m_pickPane);
    m_retailChip = stockOutChip(QStringLiteral("retailChip"), m_pickPane);
    m_wholesaleChip = stockOutChip(QStringLiteral("wholesaleChip"), m_pickPane);
    mode->addWidget(m_priceCaption, 1);
    mode->addWidget(m_retailChip);
    mode->addWidget(m_wholesaleChip);
    v->addLayout(mode);
    connect(m_retailChip, &QPushButton::clicked, this, [this] { setWholesaleMode(false); });
    connect(m_wholesaleChip, &QPushButton::clicked, this, [this] { setWholesaleMode(true); });

    m_frequentScroll = new QScrollArea(m_pickPane);
    m_frequentScroll->setObjectName(QStringLiteral("frequentRow"));
    m_frequentScroll->setFrameShape(QFrame::NoFrame);
    m_frequentScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frequentScroll->setWidgetResizable(true);
    m_frequentScroll->setFixedHeight(44);
    auto* frequentInner = new QWidget;
    m_frequentRow = new QHBoxLayout(frequentInner);
    m_frequentRow->setContentsMargins(0, 0, 0, 0);
    m_frequentRow->setSpacing(6);
    m_frequentRow->addStretch(1);
    m_frequentScroll->setWidget(frequentInner);
    v->addWidget(m_frequentScroll);

    m_search = new QLineEdit(m_pickPane);
    m_search->setObjectName(QStringLiteral("search"));
    appInput(m_search, Tx{"Search item/category/subcategory", "ပစ္စည်း/အမျိုးအစား/အမျိုးအစားခွဲ ရှာရန်"},
             {.hint = Tx(), .prefixIcon = AppInputDecoration::Icon{LineIcons::Icon::Search}, .suffixIcon = {}});
    v->addWidget(m_search);
    connect(m_search, &QLineEdit::textChanged, this, [this] { refreshPick(); });
    connect(m_search, &QLineEdit::returnPressed, this, [this] { handleSearchSubmitted(m_search->text()); });

    m_categoryField = new SearchableSelectField(Tx{"Category", "အမျိုးအစား"}, QString(), {}, m_pickPane);
    m_categoryField->setObjectName(QStringLiteral("categoryField"));
    m_categoryField->setOnTap([this] { launch(kStockOutError.text(), [this] { return pickCategory(); }); });
    v->addWidget(m_categoryField);
    m_subcategoryField = new SearchableSelectField(Tx{"Sub Category", "အမျိုးအစားခွဲ"}, QString(), {}, m_pickPane);
    m_subcategoryField->setObjectName(QStringLiteral("subcategoryField"));
    m_subcategoryField->setOnTap([this] { launch(kStockOutError.text(), [this] { return pickSubCategory(); }); });
    v->addWidget(m_subcategoryField);

    auto* status = new QHBoxLayout;
    m_matched = new QLabel(m_pickPane);
    m_matched->setObjectName(QStringLiteral("matched"));
    m_clearFilters = stockOutTextButton(QStringLiteral("clearFilters"), m_pickPane);
    status->addWidget(m_matched, 1);
    status->addWidget(m_clearFilters);
    v->addLayout(status);
    connect(m_clearFilters, &QPushButton::clicked, this, [this] { clearFilters(); });

    auto* itemRow = new QHBoxLayout;
    m_itemField = new SearchableSelectField(Tx{"Item", "ပစ္စည်း"}, QString(), {}, m_pickPane);
    m_itemField->setObjectName(QStringLiteral("itemField"));
    m_itemField->setOnTap([this] { launch(kStockOutError.text(), [this] { return pickItem(); }); });
    m_scan = stockOutIconButton(QStringLiteral("scan"), m_pickPane);
    itemRow->addWidget(m_itemField, 1);
    itemRow->addWidget(m_scan, 0, Qt::AlignBottom);
    v->addLayout(itemRow);
    connect(m_scan, &QToolButton::clicked, this, [this] { launch(kStockOutError.text(), [this] { return scanItem(); }); });

    m_packRow = new QWidget(m_pickPane);
    auto* packs = new QHBoxLayout(m_packRow);
    packs->setContentsMargins(0, 0, 0, 0);
    m_pieceChip = stockOutChip(QStringLiteral("pieceChip"), m_packRow);
    m_packChip = stockOutChip(QStringLiteral("packChip"), m_packRow);
    packs->addWidget(m_pieceChip);
    packs->addWidget(m_packChip);
    packs->addStretch(1);
    v->addWidget(m_packRow);
    connect(m_pieceChip, &QPushButton::clicked, this, [this] { setSellByPack(false); });
    connect(m_packChip, &QPushButton::clicked, this, [this] { setSellByPack(true); });

    m_qty = stockOutNumberField(QStringLiteral("qty"), m_pickPane);
    appInput(m_qty, Tx{"Quantity", "အရေအတွက်"});
    v->addWidget(m_qty);
    // Enter in the quantity box adds the line, and the search box takes the next item.
    connect(m_qty, &QLineEdit::returnPressed, this, [this] {
        UiGuard::run(this, kStockOutError.text(), [this] {
            if (addToCart())
                m_search->setFocus(Qt::ShortcutFocusReason);
        });
    });
    auto* quick = new QHBoxLayout;
    for (int n : {1, 5, 10}) {
        auto* b = new QPushButton(QStringLiteral("+%1").arg(n), m_pickPane);
        b->setObjectName(QStringLiteral("plus%1").arg(n));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, n] {
            const QString text = m_qty->text().trimmed();
            const qint64 now = text.isEmpty() ? 0 : std::llround(F::asDouble(text));
            m_qty->setText(QString::number(now + n));
        });
        m_quickQty.append(b);
        quick->addWidget(b);
    }
    quick->addStretch(1);
    v->addLayout(quick);
    m_price = stockOutNumberField(QStringLiteral("price"), m_pickPane);
    appInput(m_price, Tx::same("Sale Price"));
    v->addWidget(m_price);
    m_wholesaleInfo = new QLabel(m_pickPane);
    v->addWidget(m_wholesaleInfo);
    m_note = new QLineEdit(m_pickPane);
    m_note->setObjectName(QStringLiteral("note"));
    appInput(m_note, Tx::same("Note (optional)"));
    v->addWidget(m_note);
    m_add = new QPushButton(m_pickPane);
    m_add->setObjectName(QStringLiteral("addToCart"));
    m_add->setAutoDefault(false);
    m_add->setMinimumHeight(44);
    v->addWidget(m_add);
    connect(m_add, &QPushButton::clicked, this, [this] { UiGuard::run(this, kStockOutError.text(), [this] { addToCart(); }); });
    v->addStretch(1);
}

void StockOutPage::buildCartPane()
{
    auto* v = new QVBoxLayout(m_cartPane);
    v->setContentsMargins(16, 12, 16, 16);
    v->setSpacing(10);

    auto* header = new QHBoxLayout;
    m_cartHeader = stockOutBoldLabel(QStringLiteral("cartHeader"), m_cartPane, 1.15);
    m_clearCart = stockOutTextButton(QStringLiteral("clearCart"), m_cartPane);
    m_hold = stockOutTextButton(QStringLiteral("hold"), m_cartPane);
    m_heldButton = stockOutTextButton(QStringLiteral("held"), m_cartPane);
    header->addWidget(m_cartHeader, 1);
    header->addWidget(m_clearCart);
    header->addWidget(m_hold);
    header->addWidget(m_heldButton);
    v->addLayout(header);
    connect(m_clearCart, &QPushButton::clicked, this, [this] { launch(kStockOutError.text(), [this] { return clearCart(); }); });
    connect(m_hold, &QPushButton::clicked, this, [this] { launch(kStockOutHoldError.text(), [this] { return holdCart(); }); });
    connect(m_heldButton, &QPushButton::clicked, this,
            [this] { launch(kStockOutError.text(), [this] { return showHeldCartsSheet(); }); });

    m_cartEmpty = new EmptyState(LineIcons::icon(LineIcons::Icon::Cart), QString(), QString(), m_cartPane);
    m_cartEmpty->setObjectName(QStringLiteral("cartEmpty"));
    v->addWidget(m_cartEmpty);
    m_cartList = new QListView(m_cartPane);
    m_cartList->setObjectName(QStringLiteral("cartList"));
    m_cartList->setFrameShape(QFrame::NoFrame);
    m_cartList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_cartList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_cartList->setSelectionMode(QAbstractItemView::NoSelection);
    m_cartList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_cartList->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_cartList->setContextMenuPolicy(Qt::CustomContextMenu);
    m_cartModel = new QStandardItemModel(this);
    m_cartList->setModel(m_cartModel);
    m_cartDelegate = new CartLineDelegate(m_cartList);
    m_cartList->setItemDelegate(m_cartDelegate);
    v->addWidget(m_cartList);
    connect(m_cartDelegate, &CartLineDelegate::removeClicked, this, [this](int row) { removeFromCart(row); });
    connect(m_cartDelegate, &CartLineDelegate::adjustClicked, this, [this](int row, int delta) { adjustCartQty(row, delta); });
    connect(m_cartDelegate, &CartLineDelegate::priceClicked, this,
            [this](int row) { launch(kStockOutError.text(), [this, row] { return editCartLinePrice(row); }); });
    connect(m_cartList, &QListView::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = m_cartList->indexAt(pos);
        if (!index.isValid() || m_processing)
            return;
        const int row = index.row();
        QMenu menu(this);
        menu.addAction(Tx{"Increase quantity", "အရေအတွက် တိုးရန်"}, this, [this, row] { adjustCartQty(row, 1); });
        menu.addAction(Tx{"Decrease quantity", "အရေအတွက် လျှော့ရန်"}, this, [this, row] { adjustCartQty(row, -1); });
        menu.addAction(Tx{"Edit Price", "စျေးနှုန်း ပြင်ရန်"}, this,
                       [this, row] { launch(kStockOutError.text(), [this, row] { return editCartLinePrice(row); }); });
        menu.addSeparator();
        menu.addAction(Tx{"Remove", "ဖယ်ရှားရန်"}, this, [this, row] { removeFromCart(row); });
        menu.exec(m_cartList->viewport()->mapToGlobal(pos));
    });
    m_cartList->installEventFilter(this);

    m_checkoutHeading = stockOutBoldLabel(QString(), m_cartPane, 1.15);
    v->addWidget(m_checkoutHeading);
    m_paymentType = new QComboBox(m_cartPane);
    m_paymentType->setObjectName(QStringLiteral("paymentType"));
    m_paymentType->addItem(QString(), QStringLiteral("CASH"));
    m_paymentType->addItem(QString(), QStringLiteral("CREDIT"));
    v->addWidget(m_paymentType);
    connect(m_paymentType, &QComboBox::activated, this, [this](int index) {
        if (m_processing)
            return;
        const QString type = m_paymentType->itemData(index).toString();
        m_cart->setPaymentType(type.isEmpty() ? QStringLiteral("CASH") : type);
    });

    m_tenderBlock = new QWidget(m_cartPane);
    auto* tenders = new QVBoxLayout(m_tenderBlock);
    tenders->setContentsMargins(0, 0, 0, 0);
    m_tenderCaption = new QLabel(m_tenderBlock);
    tenders->addWidget(m_tenderCaption);
    auto* chips = new QGridLayout;
    chips->setSpacing(6);
    int i = 0;
    for (const PaymentTender& tender : PaymentTender::values()) {
        QPushButton* chip = stockOutChip(QStringLiteral("tender_") + tender.wire(), m_tenderBlock);
        chips->addWidget(chip, i / 3, i % 3);
        ++i;
        m_tenderChips.append(chip);
        connect(chip, &QPushButton::clicked, this, [this, tender] {
            if (!m_processing)
                m_cart->setTender(tender);
            refreshPayment();
        });
    }
    tenders->addLayout(chips);
    m_tenderRef = new QLineEdit(m_tenderBlock);
    m_tenderRef->setObjectName(QStringLiteral("tenderRef"));
    appInput(m_tenderRef, Tx{"Transaction reference (optional)", "ငွေလွှဲနံပါတ် (ဖြည့်လိုမှ)"},
             {.hint = Tx{"Transaction ID, last digits, slip number", "Transaction ID၊ နောက်ဆုံးဂဏန်းများ၊ ဘောင်ချာနံပါတ်"},
              .prefixIcon = {}, .suffixIcon = {}});
    tenders->addWidget(m_tenderRef);
    connect(m_tenderRef, &QLineEdit::textEdited, this, [this](const QString& text) { m_cart->setTenderRef(text); });
    v->addWidget(m_tenderBlock);

    auto* customerRow = new QHBoxLayout;
    m_customerField = new SearchableSelectField(Tx::same("Customer (optional)"), QString(), {}, m_cartPane);
    m_customerField->setObjectName(QStringLiteral("customerField"));
    m_customerField->setOnTap([this] {
        if (!m_processing)
            launch(kStockOutError.text(), [this] { return pickCustomer(); });
    });
    m_addCustomer = stockOutIconButton(QStringLiteral("addCustomer"), m_cartPane);
    m_clearCustomer = stockOutIconButton(QStringLiteral("clearCustomer"), m_cartPane);
    customerRow->addWidget(m_customerField, 1);
    customerRow->addWidget(m_addCustomer, 0, Qt::AlignBottom);
    customerRow->addWidget(m_clearCustomer, 0, Qt::AlignBottom);
    v->addLayout(customerRow);
    connect(m_addCustomer, &QToolButton::clicked, this,
            [this] { launch(kStockOutError.text(), [this] { return quickAddCustomer(); }); });
    connect(m_clearCustomer, &QToolButton::clicked, this, [this] { clearCustomer(); });

    m_lastReceiptRow = new QWidget(m_cartPane);
    auto* last = new QHBoxLayout(m_lastReceiptRow);
    last->setContentsMargins(0, 0, 0, 0);
    m_lastReceipt = new WrapLabel(m_lastReceiptRow);
    m_lastReceipt->setObjectName(QStringLiteral("lastReceipt"));
    m_lastReceipt->setWordWrap(true);
    m_repeat = stockOutTextButton(QStringLiteral("repeat"), m_lastReceiptRow);
    last->addWidget(m_lastReceipt, 1);
    last->addWidget(m_repeat);
    v->addWidget(m_lastReceiptRow);
    connect(m_repeat, &QPushButton::clicked, this, [this] { launch(kStockOutError.text(), [this] { return repeatLastSale(); }); });

    m_amountPaid = stockOutNumberField(QStringLiteral("amountPaid"), m_cartPane);
    appInput(m_amountPaid, Tx{"Amount Received Now (optional)", "ယခုလက်ခံရငွေ (ရွေးချယ်နိုင်)"},
             {.hint = Tx{"Leave blank if paying nothing now", "ယခု ငွေမပေးပါက ဗလာထားပါ"}, .prefixIcon = {}, .suffixIcon = {}});
    v->addWidget(m_amountPaid);
    connect(m_amountPaid, &QLineEdit::textEdited, this, [this](const QString& text) { m_cart->setAmountPaidText(text); });

    m_dueRow = new QWidget(m_cartPane);
    auto* due = new QHBoxLayout(m_dueRow);
    due->setContentsMargins(0, 0, 0, 0);
    m_dueDate = new QPushButton(m_dueRow);
    m_dueDate->setObjectName(QStringLiteral("dueDate"));
    m_dueDate->setProperty("kind", "text");
    m_dueDate->setAutoDefault(false);
    m_dueDate->setStyleSheet(QStringLiteral("QPushButton { text-align: left; }"));
    m_dueClear = stockOutIconButton(QStringLiteral("dueClear"), m_dueRow);
    due->addWidget(m_dueDate, 1);
    due->addWidget(m_dueClear);
    v->addWidget(m_dueRow);
    connect(m_dueDate, &QPushButton::clicked, this, [this] {
        if (!m_processing)
            launch(kStockOutError.text(), [this] { return pickDueDate(); });
    });
    connect(m_dueClear, &QToolButton::clicked, this, [this] {
        if (!m_processing && m_cart->dueDateOverride())
            m_cart->setDueDateOverride(std::nullopt);
        else if (!m_processing)
            launch(kStockOutError.text(), [this] { return pickDueDate(); });
    });

    m_discount = stockOutNumberField(QStringLiteral("discount"), m_cartPane);
    appInput(m_discount, Tx{"Discount (MMK, optional)", "လျှော့စျေး (MMK, ရွေးချယ်နိုင်)"});
    v->addWidget(m_discount);
    connect(m_discount, &QLineEdit::textEdited, this, [this](const QString& text) { m_cart->setDiscountText(text); });

    m_checkoutFooter = new QWidget(m_body);
    m_checkoutFooter->setObjectName(QStringLiteral("checkoutFooter"));
    auto* footer = new QVBoxLayout(m_checkoutFooter);
    footer->setContentsMargins(16, 8, 16, 10);
    footer->setSpacing(8);
    m_totals = new QFrame(m_checkoutFooter);
    m_totals->setObjectName(QStringLiteral("totalsCard"));
    auto* t = new QVBoxLayout(m_totals);
    t->setContentsMargins(14, 10, 14, 10);
    m_subtotalRow = new QLabel(m_totals);
    m_discountRow = new QLabel(m_totals);
    m_totalRow = stockOutBoldLabel(QStringLiteral("totalRow"), m_totals, 1.35);
    m_paidRow = new QLabel(m_totals);
    m_balanceRow = new QLabel(m_totals);
    m_balanceRow->setObjectName(QStringLiteral("balanceRow"));
    for (QLabel* l : {m_subtotalRow, m_discountRow, m_totalRow, m_paidRow, m_balanceRow})
        t->addWidget(l);
    footer->addWidget(m_totals);

    m_checkout = new BusyButton(m_checkoutFooter);
    m_checkout->setObjectName(QStringLiteral("checkout"));
    m_checkout->setMinimumHeight(48);
    footer->addWidget(m_checkout);
    connect(m_checkout, &QPushButton::clicked, this, [this] { launch(kStockOutError.text(), [this] { return checkout(); }); });
    // F9 checks out from anywhere on the page, as the button says; not while a dialog is open.
    auto* checkoutKey = new QShortcut(QKeySequence(Qt::Key_F9), this);
    checkoutKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(checkoutKey, &QShortcut::activated, this, [this] {
        for (ModalOverlay* overlay : window()->findChildren<ModalOverlay*>())
            if (!overlay->isClosing())
                return;
        if (m_checkout->isEnabled() && m_checkout->isVisible())
            m_checkout->click();
    });
    v->addStretch(1);
}

// ---------------------------------------------------------------------------------------------
// Frame

void StockOutPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyLayout();
}

bool StockOutPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_cartList && event->type() == QEvent::Resize)
        QTimer::singleShot(0, this, [this] { refreshCart(); });
    return QWidget::eventFilter(watched, event);
}

void StockOutPage::applyLayout()
{
    const bool split = width() >= kSplitWidth;
    if (split == m_split && (m_pickPane->parentWidget() != nullptr))
        return;
    m_split = split;
    if (split) {
        m_stackScroll->hide();
        m_pickScroll->setWidget(m_pickPane);
        m_cartScroll->setWidget(m_cartPane);
        m_bodyColumn->removeWidget(m_checkoutFooter);
        m_cartColumnLayout->addWidget(m_checkoutFooter);
        m_pickScroll->show();
        m_divider->show();
        m_cartColumn->show();
    } else {
        // Taken out of the side-by-side scrolls (which would delete them on a new setWidget).
        if (m_pickScroll->widget() == m_pickPane)
            m_pickScroll->takeWidget();
        if (m_cartScroll->widget() == m_cartPane)
            m_cartScroll->takeWidget();
        auto* column = static_cast<QVBoxLayout*>(m_stackInner->layout());
        column->addWidget(m_pickPane);
        column->addWidget(m_cartPane);
        m_pickPane->show();
        m_cartPane->show();
        m_pickScroll->hide();
        m_divider->hide();
        m_cartColumn->hide();
        m_stackScroll->show();
        m_cartColumnLayout->removeWidget(m_checkoutFooter);
        m_bodyColumn->addWidget(m_checkoutFooter);
    }
    m_checkoutFooter->show();
    applyTabOrder();
}

// The keyboard's road through a sale: search, quantity, add, payment type, CHECKOUT; the other
// controls follow in their own order.
void StockOutPage::applyTabOrder()
{
    QWidget::setTabOrder(m_search, m_qty);
    QWidget::setTabOrder(m_qty, m_add);
    QWidget::setTabOrder(m_add, m_paymentType);
    QWidget::setTabOrder(m_paymentType, m_checkout);
}

void StockOutPage::retranslate()
{
    m_title->setText(Tx{"Stock OUT / Sale", "Stock OUT / အရောင်း"});
    m_priceCaption->setText(Tx{"Price", "စျေးနှုန်း"});
    m_retailChip->setText(Tx{"Retail", "လက်လီ"});
    m_wholesaleChip->setText(Tx{"Wholesale", "လက်ကား"});
    m_clearFilters->setText(Tx{"Clear Filters", "Filter များ ရှင်းရန်"});
    m_scan->setToolTip(Tx{"Scan Barcode", "Barcode စကင်ဖတ်ရန်"});
    m_pieceChip->setText(Tx{"By piece", "အခုလိုက်"});
    m_wholesaleInfo->setText(Tx{"Wholesale price applied - editable", "လက်ကားစျေးနှုန်း သက်ရောက်ပြီ - ပြင်ဆင်နိုင်သည်"});
    m_add->setText(Tx{"ADD TO CART", "CART ထဲ ထည့်ရန်"});
    m_clearCart->setText(Tx{"Clear", "ရှင်းရန်"});
    m_hold->setText(Tx{"Hold", "ဖိထားရန်"});
    m_cartEmpty->setTitle(Tx{"Cart is empty", "Cart ဗလာ ဖြစ်နေပါသည်"});
    m_cartEmpty->setSubtitle(Tx{"Add items above to start a sale", "အရောင်းစတင်ရန် အထက်မှ ပစ္စည်းများ ထည့်ပါ"});
    m_checkoutHeading->setText(Tx{"Checkout", "ငွေရှင်းရန်"});
    m_paymentType->setItemText(0, Tx{"Cash", "ငွေသား"});
    m_paymentType->setItemText(1, Tx{"Credit", "အကြွေး"});
    m_paymentType->setToolTip(Tx{"Payment Type", "ငွေပေးချေမှု အမျိုးအစား"});
    m_tenderCaption->setText(Tx{"How was it paid?", "ဘယ်လိုပေးချေသလဲ?"});
    for (int i = 0; i < m_tenderChips.size(); ++i)
        m_tenderChips[i]->setText(PaymentTender::values().at(i).label());
    m_addCustomer->setToolTip(Tx{"Add new customer", "ဖောက်သည်အသစ် ထည့်ရန်"});
    m_clearCustomer->setToolTip(Tx{"Clear customer", "ဖောက်သည် ရှင်းရန်"});
    m_repeat->setText(Tx{"Repeat", "ထပ်လုပ်ရန်"});
    m_dueClear->setToolTip(Tx{"Clear", "ရှင်းရန်"});
    refreshPick();
    refreshFrequent();
    refreshCart();
    refreshPayment();
}

// The pick pane's texts and states that follow the search, the filters and the selection.
void StockOutPage::refreshPick()
{
    m_stack->setCurrentIndex(m_loading ? 0 : 1);
    m_today->setVisible(m_todayCount > 0);
    if (m_todayCount > 0)
        m_today->setText(Tx{"Today: %1 sale(s) • %2", "ယနေ့: အရောင်း %1 ကြိမ် • %2"}.arg(m_todayCount).arg(stockOutMoney(m_todayTotal)));
    const bool wholesale = m_cart->wholesaleMode();
    m_retailChip->setChecked(!wholesale);
    m_wholesaleChip->setChecked(wholesale);
    m_retailChip->setEnabled(!m_processing);
    m_wholesaleChip->setEnabled(!m_processing);
    m_frequentScroll->setVisible(!m_frequentShown.isEmpty() && m_selectedCategory == u"ALL" &&
                                 m_selectedSubcategory.isEmpty() && m_search->text().trimmed().isEmpty());
    m_categoryField->setValue(m_selectedCategory == u"ALL" ? Tx{"All Categories", "အမျိုးအစားအားလုံး"}.text() : m_selectedCategory);
    m_subcategoryField->setValue(m_selectedSubcategory.isEmpty() ? Tx{"All Sub Categories", "အမျိုးအစားခွဲအားလုံး"}.text()
                                                                 : m_selectedSubcategory);
    const qsizetype matched = filteredItems().size();
    m_matched->setText(Tx{"Matched items: %1", "တွေ့ရှိသောပစ္စည်း: %1"}.arg(matched));
    if (m_selectedItem)
        m_itemField->setValue(stockOutNameOf(*m_selectedItem) + QStringLiteral(" (") +
                              F::numOnly(m_selectedItem->value(ItemRow::kCurrentQty)) + QLatin1Char(')'));
    else
        m_itemField->setValue(Tx{"Select Item (%1)", "ပစ္စည်း ရွေးပါ (%1)"}.arg(matched));
    const std::optional<ItemPack> pack = m_selectedItem ? m_cart->packFor(*m_selectedItem) : std::nullopt;
    m_packRow->setVisible(pack.has_value());
    if (pack) {
        m_pieceChip->setChecked(!m_sellByPack);
        m_packChip->setChecked(m_sellByPack);
        m_packChip->setText(pack->label([](double n) { return F::numOnly(n); }) + QStringLiteral(" \u00B7 ") + F::mmk(pack->packPrice));
    }
    const Tx qtyLabel = pack && m_sellByPack ? Tx{"Quantity (%1)", "အရေအတွက် (%1)"}.arg(pack->unit) : Tx{"Quantity", "အရေအတွက်"};
    const AppInputDecoration* decoration = AppInputDecoration::of(m_qty);
    if (!decoration || decoration->labelText() != qtyLabel.text())
        AppInputDecoration::apply(m_qty, qtyLabel, {});
    m_wholesaleInfo->setVisible(wholesale);
}

void StockOutPage::refreshFrequent()
{
    while (QLayoutItem* item = m_frequentRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_frequentShown = frequentItems();
    for (int n = 0; n < m_frequentShown.size(); ++n) {
        const int index = m_frequentShown.at(n);
        auto* chip = new QPushButton(stockOutNameOf(m_catalogue.at(index)), m_frequentScroll->widget());
        chip->setObjectName(QStringLiteral("frequent_%1").arg(n));
        chip->setAutoDefault(false);
        chip->setCursor(Qt::PointingHandCursor);
        const QString id = ItemRow::id(m_catalogue.at(index));
        connect(chip, &QPushButton::clicked, this, [this, id] {
            if (refuseWhileProcessing())
                return;
            const int at = m_catalogue.indexOfId(id);
            if (at < 0)
                return;
            const Row item = m_catalogue.at(at);
            if (addLine(item, 1, priceFor(item), QString(), std::nullopt))
                showBar(Tx{"Added %1 to cart", "%1 ကို cart ထဲ ထည့်ပြီးပါပြီ"}.arg(stockOutNameOf(item)));
        });
        m_frequentRow->addWidget(chip);
    }
    m_frequentRow->addStretch(1);
    refreshPick();
}

void StockOutPage::refreshCart()
{
    const qsizetype n = m_cart->lineCount();
    m_cartHeader->setText(QStringLiteral("Cart (%1)").arg(n));
    m_clearCart->setVisible(n > 0);
    m_hold->setVisible(n > 0);
    m_heldButton->setVisible(!m_heldCarts.isEmpty());
    m_heldButton->setText(Tx{"Held (%1)", "ဖိထား (%1)"}.arg(m_heldCarts.size()));
    m_clearCart->setEnabled(!m_processing);
    m_hold->setEnabled(!m_processing);
    m_heldButton->setEnabled(!m_processing);
    m_cartEmpty->setVisible(n == 0);
    m_cartList->setVisible(n > 0);
    m_cartDelegate->setInteractive(!m_processing);

    // The model follows the cart: rows are changed in place, added or dropped at the end.
    const QList<CartLine>& lines = m_cart->lines();
    if (m_cartModel->rowCount() > n)
        m_cartModel->removeRows(int(n), m_cartModel->rowCount() - int(n));
    int height = 0;
    for (int i = 0; i < n; ++i) {
        const CartLine& line = lines.at(i);
        QStandardItem* item = m_cartModel->item(i);
        if (!item) {
            item = new QStandardItem;
            m_cartModel->appendRow(item);
        }
        QString name = stockOutNameOf(line.item);
        if (line.packLabel)
            name += QStringLiteral(" \u00B7 ") + *line.packLabel;
        const double left = F::asDouble(line.item.value(ItemRow::kCurrentQty)) - m_cart->cartQtyFor(line.itemId());
        const QJsonValue alertValue = line.item.value(QStringLiteral("alert_qty"));
        const double alert = alertValue.isUndefined() || alertValue.isNull() ? 5.0 : F::asDouble(alertValue);
        const QString warning = left <= alert ? Tx{"Low stock after sale: %1 left", "ရောင်းပြီးလျှင် လက်ကျန်နည်းမည်: %1 ကျန်မည်"}
                                                    .arg(F::numOnly(left))
                                                    .text()
                                              : QString();
        const ItemPhotoRef photo = ItemPhotoService::refFor(line.item);
        item->setData(name, CartLineDelegate::NameRole);
        item->setData(F::numOnly(line.qty), CartLineDelegate::QtyRole);
        item->setData(QStringLiteral("\u00D7 ") + F::mmk(line.salePrice) + QStringLiteral(" = ") + F::mmk(line.amount()),
                      CartLineDelegate::PriceTextRole);
        item->setData(line.note, CartLineDelegate::NoteRole);
        item->setData(warning, CartLineDelegate::WarningRole);
        item->setData(photo.hasLocalPath() ? *photo.localPath : QString(), CartLineDelegate::PhotoPathRole);
        item->setToolTip(name);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, m_cartList->viewport()->width(), 0);
        option.font = m_cartList->font();
        height += m_cartDelegate->sizeHint(option, m_cartModel->index(i, 0)).height();
    }
    m_cartList->setFixedHeight(qMax(height, 1) + 2);
    m_cartList->viewport()->update();

    m_sticky->setVisible(n > 0 && !m_loading);
    m_stickyCount->setText(Tx{"%1 item(s)", "ပစ္စည်း %1 ခု"}.arg(n));
    m_stickyTotal->setText(Tx{"Total: %1", "စုစုပေါင်း: %1"}.arg(stockOutMoney(m_cart->finalTotal())));
}

void StockOutPage::refreshPayment()
{
    const bool credit = m_cart->paymentType() == u"CREDIT";
    const bool idle = !m_processing;
    m_paymentType->setCurrentIndex(credit ? 1 : 0);
    m_paymentType->setEnabled(idle);
    m_tenderBlock->setVisible(m_cart->tenderApplies());
    for (int i = 0; i < m_tenderChips.size(); ++i) {
        m_tenderChips[i]->setChecked(PaymentTender::values().at(i) == m_cart->tender());
        m_tenderChips[i]->setEnabled(idle);
    }
    m_tenderRef->setVisible(SaleCart::takesReference(m_cart->tender()));
    if (m_tenderRef->text() != m_cart->tenderRef())
        m_tenderRef->setText(m_cart->tenderRef());
    m_tenderRef->setEnabled(idle);

    const std::optional<Row>& customer = m_cart->customer();
    m_customerField->setLabel(credit ? Tx::same("Customer") : Tx::same("Customer (optional)"));
    const QString customerName = customer ? stockOutText(*customer, "name") : QString();
    m_customerField->setValue(customerName.isEmpty() ? QStringLiteral("Select Customer") : customerName);
    m_customerField->setEnabled(idle);
    m_addCustomer->setEnabled(idle);
    m_clearCustomer->setVisible(!credit && customer.has_value());
    m_clearCustomer->setEnabled(idle);

    const bool showLast = customer.has_value() && m_lastCustomerReceipt.has_value();
    m_lastReceiptRow->setVisible(showLast);
    if (showLast) {
        const Row& r = *m_lastCustomerReceipt;
        const qsizetype n = r.value(QStringLiteral("lines")).toArray().size();
        const QDateTime at = QDateTime::fromString(stockOutText(r, "created_at"), Qt::ISODateWithMs);
        const QString time = at.isValid() ? at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QStringLiteral("-");
        m_lastReceipt->setText(Tx{"Last: %1 item(s) • %2 • %3", "နောက်ဆုံး: ပစ္စည်း %1 ခု • %2 • %3"}
                                   .arg(n)
                                   .arg(F::mmk(r.value(QStringLiteral("total"))), time));
    }
    m_repeat->setEnabled(idle);

    m_amountPaid->setVisible(credit);
    if (m_amountPaid->text() != m_cart->amountPaidText())
        m_amountPaid->setText(m_cart->amountPaidText());
    m_amountPaid->setEnabled(idle);
    m_dueRow->setVisible(credit && customer.has_value());
    if (credit && customer) {
        const std::optional<QDate> due = m_cart->effectiveDueDate();
        m_dueDate->setText(due ? Tx{"Due %1", "သတ်မှတ်ရက် %1"}.arg(F::date(*due)).text() : Tx{"No due date", "သတ်မှတ်ရက် မရှိ"}.text());
        const bool hasOverride = m_cart->dueDateOverride().has_value();
        m_dueClear->setIcon(stockOutDueClearIcon(hasOverride));
        m_dueClear->setToolTip(hasOverride ? Tx{"Clear", "ရှင်းရန်"}.text() : QString());
    }
    m_dueDate->setEnabled(idle);
    m_dueClear->setEnabled(idle);
    if (m_discount->text() != m_cart->discountText())
        m_discount->setText(m_cart->discountText());
    m_discount->setEnabled(idle);

    const qint64 discount = m_cart->discountAmount();
    m_subtotalRow->setVisible(discount > 0);
    m_discountRow->setVisible(discount > 0);
    m_subtotalRow->setText(Tx{"Subtotal", "စုစုပေါင်း (လျှော့စျေးမပါ)"}.text() + QStringLiteral(": ") + stockOutMoney(m_cart->cartTotal()));
    m_discountRow->setText(Tx{"Discount", "လျှော့စျေး"}.text() + QStringLiteral(": -") + stockOutMoney(discount));
    m_totalRow->setText(Tx{"Total", "စုစုပေါင်း"}.text() + QStringLiteral(": ") + stockOutMoney(m_cart->finalTotal()));
    const qint64 paid = m_cart->amountPaidNow();
    m_paidRow->setVisible(paid > 0);
    m_balanceRow->setVisible(paid > 0);
    m_paidRow->setText(Tx{"Paid Now", "ယခုပေးငွေ"}.text() + QStringLiteral(": ") + stockOutMoney(paid));
    m_balanceRow->setText(Tx{"Balance Due", "ကျန်ငွေ"}.text() + QStringLiteral(": ") + stockOutMoney(m_cart->finalTotal() - paid));

    m_checkout->setEnabled(idle && !m_cart->isEmpty());
    if (m_processing)
        m_checkout->setLiteralText(Tx{"Processing %1/%2...", "လုပ်ဆောင်နေသည် %1/%2..."}.arg(m_processedCount).arg(m_processingLines));
    else
        m_checkout->setLiteralText(Tx{"CHECKOUT (F9)", "ငွေရှင်းရန် (F9)"});
    m_sticky->setVisible(!m_cart->isEmpty() && !m_loading);
    m_stickyTotal->setText(Tx{"Total: %1", "စုစုပေါင်း: %1"}.arg(stockOutMoney(m_cart->finalTotal())));
}

// ---------------------------------------------------------------------------------------------
// Loads

QCoro::Task<> StockOutPage::bootstrap()
{
    const std::shared_ptr<bool> self = m_life;
    QCoro::Task<> first = loadInitialData();
    co_await std::move(first);
    if (*self)
        restoreDraftIfDue();
}

void StockOutPage::reloadOnReentry()
{
    launch(kStockOutLoadError.text(), [this] { return loadInitialData(); });
}

QCoro::Task<> StockOutPage::loadInitialData()
{
    const std::shared_ptr<bool> self = m_life;
    const QDate today = QDate::currentDate();
    const QString category = m_selectedCategory;
    // The six reads run together; each is awaited to its end whatever the others do.
    QCoro::Task<> items = loadItemsOnly(false);
    QCoro::Task<Rows> customers = SaleScreenData::loadCustomers();
    CategoryService categoriesService;
    QCoro::Task<QStringList> categories = categoriesService.loadCategories();
    QCoro::Task<QStringList> subcategories = categoriesService.loadSubcategories(QJsonValue(category));
    QCoro::Task<Rows> suppliers = SaleScreenData::loadSuppliers();
    QCoro::Task<Rows> receipts = SaleScreenData::loadTodayReceipts(today);

    std::exception_ptr failure;
    const auto note = [&failure] {
        if (!failure)
            failure = std::current_exception();
    };
    try { co_await std::move(items); } catch (...) { note(); }
    Rows customerRows;
    try { customerRows = co_await std::move(customers); } catch (...) { note(); }
    QStringList categoryNames;
    try { categoryNames = co_await std::move(categories); } catch (...) { note(); }
    QStringList subcategoryNames;
    try { subcategoryNames = co_await std::move(subcategories); } catch (...) { note(); }
    Rows supplierRows;
    try { supplierRows = co_await std::move(suppliers); } catch (...) { supplierRows.clear(); }
    Rows receiptRows;
    try { receiptRows = co_await std::move(receipts); } catch (...) { receiptRows.clear(); }

    if (!*self)
        co_return;
    if (failure) {
        m_loading = false;
        refreshPick();
        refreshCart();
        emit initialLoadFinished();
        std::rethrow_exception(failure);  // the launcher shows "Load error: " and the text
    }
    m_categories = categoryNames;
    m_subcategories = subcategoryNames;
    setCustomers(customerRows);
    m_suppliers = supplierRows;
    m_todayCount = int(receiptRows.size());
    qint64 total = 0;
    for (const Row& r : receiptRows)
        total += std::llround(F::asDouble(r.value(QStringLiteral("total"))));
    m_todayTotal = total;
    m_loading = false;
    refreshPick();
    refreshCart();
    refreshPayment();
    applyInitialItem();
    restoreDraftIfDue();
    emit initialLoadFinished();
}

void StockOutPage::setCustomers(const Rows& rows)
{
    m_customers = rows;
    m_customersLoaded = true;
    // A selected customer follows its fresh row (its debt, type and terms may have changed).
    if (const std::optional<Row>& customer = m_cart->customer(); customer && !m_processing) {
        const QString id = stockOutText(*customer, "id");
        for (const Row& row : m_customers) {
            if (stockOutText(row, "id") == id) {
                m_cart->setCustomer(row);
                break;
            }
        }
    }
}

QCoro::Task<> StockOutPage::reloadCustomers()
{
    const std::shared_ptr<bool> self = m_life;
    const quint64 generation = m_customerLoads.next();
    QCoro::Task<Rows> read = SaleScreenData::loadCustomers();
    const Rows rows = co_await std::move(read);
    if (!*self || !m_customerLoads.isCurrent(generation))
        co_return;
    setCustomers(rows);
    emit customersLoaded();
}

QCoro::Task<> StockOutPage::loadItemsOnly(bool preferLocal)
{
    const std::shared_ptr<bool> self = m_life;
    QCoro::Task<SaleScreenData::Items> read = SaleScreenData::loadItems(preferLocal, true);
    const SaleScreenData::Items items = co_await std::move(read);
    if (!*self)
        co_return;
    showItems(items.rows, items.sold);
}

void StockOutPage::showItems(const Rows& rows, const QHash<QString, double>& sold)
{
    m_catalogue = SaleCatalogue(rows, sold);
    m_itemsLoaded = true;
    ++m_itemLoads;
    if (m_selectedItem) {
        const int at = m_catalogue.indexOfId(ItemRow::id(*m_selectedItem));
        if (at < 0)
            m_selectedItem.reset();
        else
            m_selectedItem = m_catalogue.at(at);
    }
    refreshFrequent();
    emit itemsLoaded();
    // A draft waits for a successful load of the items and the customers (a failed load would
    // drop every line, or the customer).
    restoreDraftIfDue();
}

void StockOutPage::reloadFromRealtime()
{
    m_realtimeDebounce->start();
}

QCoro::Task<> StockOutPage::runRealtimeReload()
{
    if (m_realtimeRunning) {
        m_realtimeQueued = true;
        co_return;
    }
    const std::shared_ptr<bool> self = m_life;
    m_realtimeRunning = true;
    const bool preferLocal = SyncEngine::status().value().lastSyncedAt.has_value();
    std::exception_ptr failure;
    try {
        do {
            m_realtimeQueued = false;
            QCoro::Task<> load = loadItemsOnly(preferLocal);
            co_await std::move(load);
        } while (*self && m_realtimeQueued);
    } catch (...) {
        failure = std::current_exception();
    }
    if (*self)
        m_realtimeRunning = false;
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> StockOutPage::reloadCategories()
{
    const std::shared_ptr<bool> self = m_life;
    CategoryService service;
    QCoro::Task<QStringList> categories = service.loadCategories();
    QCoro::Task<QStringList> subcategories = service.loadSubcategories(QJsonValue(m_selectedCategory));
    std::exception_ptr failure;
    QStringList names;
    try { names = co_await std::move(categories); } catch (...) { failure = std::current_exception(); }
    QStringList subs;
    try { subs = co_await std::move(subcategories); } catch (...) { if (!failure) failure = std::current_exception(); }
    if (failure)
        std::rethrow_exception(failure);
    if (!*self)
        co_return;
    m_categories = names;
    m_subcategories = subs;
}

QCoro::Task<> StockOutPage::refreshItemListLight()
{
    const std::shared_ptr<bool> self = m_life;
    QCoro::Task<SaleScreenData::Items> read = SaleScreenData::loadItems(false, false);
    const SaleScreenData::Items items = co_await std::move(read);
    if (*self)
        showItems(items.rows, items.sold);
}

void StockOutPage::selectItem(const QString& itemId)
{
    m_pendingItemId = itemId;
    applyInitialItem();
}

void StockOutPage::applyInitialItem()
{
    if (!m_pendingItemId)
        return;
    const int at = m_catalogue.indexOfId(*m_pendingItemId);
    if (at < 0)
        return;  // stays pending until a later first load finds it
    m_pendingItemId.reset();
    m_search->clear();
    m_selectedCategory = QStringLiteral("ALL");
    m_selectedSubcategory.clear();
    applyItemSelection(m_catalogue.at(at));
}

void StockOutPage::applyItemSelection(const Row& item)
{
    m_selectedItem = item;
    m_sellByPack = false;
    m_price->setText(F::editableNum(priceFor(item)));
    refreshPick();
}

// ---------------------------------------------------------------------------------------------
// Drafts and held carts

void StockOutPage::afterLinesChanged()
{
    stockOutCartCountNotifier().set(int(m_cart->lineCount()));
    m_draftTimer->start();
}

void StockOutPage::saveDraft()
{
    // Until the stored draft has been restored, an empty cart must not remove it.
    if (m_draftWaiting && m_cart->isEmpty())
        return;
    m_drafts.save(m_cart->snapshot());
}

void StockOutPage::restoreDraftIfDue()
{
    if (!m_draftWaiting || !m_itemsLoaded || !m_customersLoaded)
        return;
    m_draftWaiting = false;
    if (!m_cart->isEmpty())
        return;  // the cart already holds a sale; the next save replaces the draft
    const std::optional<CartSnapshot> draft = m_drafts.load();
    if (!draft)
        return;
    const int dropped = m_cart->applySnapshot(*draft, m_catalogue.items(), m_customers);
    m_cart->setShopWholesalePercent(std::nullopt);
    refreshPick();
    refreshPayment();
    if (!m_cart->isEmpty()) {
        if (dropped == 0)
            showBar(Tx{"Your unfinished sale was brought back.", "မပြီးသေးသည့် အရောင်းကို ပြန်ယူပေးထားပါသည်။"});
        else
            showBar(Tx{"Your unfinished sale was brought back. %1 item(s) were dropped because they no longer exist.",
                       "မပြီးသေးသည့် အရောင်းကို ပြန်ယူပေးထားပါသည်။ ပစ္စည်း %1 ခု မရှိတော့သဖြင့် ဖယ်ထုတ်လိုက်ပါသည်။"}
                        .arg(dropped));
        if (const std::optional<Row>& customer = m_cart->customer())
            launch(kStockOutError.text(), [this, id = stockOutText(*customer, "id")] { return loadLastCustomerReceipt(id); });
    }
    emit draftRestored();
}

QCoro::Task<> StockOutPage::holdCart()
{
    if (m_cart->isEmpty() || m_processing)
        co_return;
    CartSnapshot held = m_cart->snapshot();
    held.heldAt = QDateTime::currentDateTime();
    QList<CartSnapshot> carts = m_heldCarts;
    carts.append(held);
    // The list is written first: when it cannot be, the sale stays in the cart.
    m_held.save(carts);
    m_heldCarts = carts;
    m_cart->resetSale();
    m_lastCustomerReceipt.reset();
    ++m_customerPick;
    m_draftTimer->stop();
    saveDraft();
    refreshPick();
    refreshCart();
    refreshPayment();
    co_return;
}

QCoro::Task<> StockOutPage::deleteHeldCart(int index)
{
    if (index < 0 || index >= m_heldCarts.size())
        co_return;
    const std::shared_ptr<bool> self = m_life;
    const QString key = CartSnapshot::timeText(m_heldCarts.at(index).heldAt.value_or(QDateTime()));
    const ConfirmDialog::Question question{.title = Tx{"Delete Held Cart?", "ဖိထားသော Cart ကို ဖျက်မလား?"},
                                           .message = Tx{"This held cart will be removed and cannot be brought back.",
                                                         "ဤဖိထားသော cart ကို ဖျက်ပစ်မည်ဖြစ်ပြီး ပြန်ယူ၍ မရပါ။"},
                                           .confirm = Tx{"Delete", "ဖျက်ရန်"}};
    QCoro::Task<bool> asking = ConfirmDialog::ask(this, question);
    const bool yes = co_await std::move(asking);
    if (!yes || !*self || index >= m_heldCarts.size() ||
        CartSnapshot::timeText(m_heldCarts.at(index).heldAt.value_or(QDateTime())) != key)
        co_return;
    QList<CartSnapshot> carts = m_heldCarts;
    carts.removeAt(index);
    m_held.save(carts);
    m_heldCarts = carts;
    refreshCart();
}

QCoro::Task<> StockOutPage::resumeHeldCart(int index)
{
    if (index < 0 || index >= m_heldCarts.size() || m_processing)
        co_return;
    const std::shared_ptr<bool> self = m_life;
    const CartSnapshot held = m_heldCarts.at(index);
    if (!m_cart->isEmpty()) {
        const qsizetype n = m_cart->lineCount();
        const ConfirmDialog::Question question{
            .title = Tx{"Replace Current Cart?", "လက်ရှိ Cart ကို အစားထိုးမလား?"},
            .message = Tx{"The %1 item(s) already in the cart will be discarded and replaced with the held cart.",
                          "Cart ထဲမှာ ရှိပြီးသား ပစ္စည်း %1 ခုကို ဖယ်ရှားပြီး ဖိထားသော cart နဲ့ အစားထိုးပါမည်။"}
                           .arg(n),
            .confirm = Tx{"Resume", "ဆက်လုပ်ရန်"}};
        QCoro::Task<bool> asking = ConfirmDialog::ask(this, question);
        const bool yes = co_await std::move(asking);
        if (!yes || !*self)
            co_return;
    }
    const int at = int(m_heldCarts.indexOf(held));
    if (at < 0)
        co_return;
    QList<CartSnapshot> carts = m_heldCarts;
    carts.removeAt(at);
    m_held.save(carts);  // written first: a failure leaves the cart and the held list as they were
    m_heldCarts = carts;
    const int dropped = m_cart->applySnapshot(held, m_catalogue.items(), m_customers);
    m_lastCustomerReceipt.reset();
    ++m_customerPick;
    afterLinesChanged();
    refreshPick();
    refreshCart();
    refreshPayment();
    if (dropped > 0)
        showBar(Tx{"%1 item(s) no longer available and were dropped", "ပစ္စည်း %1 ခု မရှိတော့သဖြင့် ဖယ်လိုက်ပါသည်"}.arg(dropped));
    if (const std::optional<Row>& customer = m_cart->customer()) {
        QCoro::Task<> last = loadLastCustomerReceipt(stockOutText(*customer, "id"));
        co_await std::move(last);
    }
}

QCoro::Task<> StockOutPage::showHeldCartsSheet()
{
    const std::shared_ptr<bool> self = m_life;
    ModalOverlay::Options options;
    options.presentation = ModalOverlay::Presentation::BottomSheet;
    options.sheetHeightFraction = 0.6;
    const QList<CartSnapshot> carts = m_heldCarts;
    const int maxListHeight = window() ? window()->height() / 2 : 400;
    const ModalOverlay::Builder builder = [carts, maxListHeight](ModalOverlay& overlay) -> QWidget* {
        auto* sheet = new QFrame;
        sheet->setObjectName(QStringLiteral("heldCartsSheet"));
        sheet->setStyleSheet(QStringLiteral("QFrame#heldCartsSheet { background: %1; border-top-left-radius: 20px;"
                                            " border-top-right-radius: 20px; }")
                                 .arg(cardBg().name()));
        auto* v = new QVBoxLayout(sheet);
        v->setContentsMargins(18, 18, 18, 18);
        QLabel* title = new WrapLabel(Tx{"Held Carts", "ဖိထားသော Cart များ"}, sheet);
        title->setStyleSheet(QStringLiteral("color: %1; font-size: 18pt; font-weight: 700;").arg(accentColor().name()));
        v->addWidget(title);
        if (carts.isEmpty()) {
            v->addWidget(new QLabel(Tx{"No held carts", "ဖိထားသော cart မရှိပါ"}, sheet));
        } else {
            auto* scroll = new QScrollArea(sheet);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidgetResizable(true);
            scroll->setMaximumHeight(maxListHeight);
            auto* inner = new QWidget;
            auto* list = new QVBoxLayout(inner);
            list->setContentsMargins(0, 0, 0, 0);
            for (int i = 0; i < carts.size(); ++i) {
                const CartSnapshot& cart = carts.at(i);
                auto* card = new QFrame(inner);
                card->setObjectName(QStringLiteral("heldCart_%1").arg(i));
                card->setStyleSheet(QStringLiteral("QFrame#heldCart_%1 { background: %2; border-radius: 12px; }")
                                        .arg(i)
                                        .arg(chipBg().name(QColor::HexArgb)));
                auto* row = new QHBoxLayout(card);
                auto* texts = new QVBoxLayout;
                auto* head = new QLabel(Tx{"%1 item(s)", "ပစ္စည်း %1 ခု"}.arg(cart.lines.size()).text() + QStringLiteral(" \u2022 ") +
                                            F::mmk(cart.total()),
                                        card);
                QFont bold = head->font();
                bold.setBold(true);
                head->setFont(bold);
                texts->addWidget(head);
                if (cart.heldAt) {
                    auto* when = new QLabel(F::dateTime(*cart.heldAt), card);
                    when->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(secondaryText().name(QColor::HexArgb)));
                    texts->addWidget(when);
                }
                row->addLayout(texts, 1);
                auto* remove = new QToolButton(card);
                remove->setObjectName(QStringLiteral("deleteHeld"));
                remove->setAutoRaise(true);
                remove->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::Delete, 22, dangerColor())));
                remove->setToolTip(Tx{"Delete", "ဖျက်ရန်"});
                auto* resume = new QPushButton(Tx{"Resume", "ဆက်လုပ်ရန်"}, card);
                resume->setObjectName(QStringLiteral("resumeHeld"));
                resume->setAutoDefault(false);
                row->addWidget(remove);
                row->addWidget(resume);
                QObject::connect(remove, &QToolButton::clicked, &overlay,
                                 [&overlay, i] { overlay.close(QVariantMap{{QStringLiteral("delete"), i}}); });
                QObject::connect(resume, &QPushButton::clicked, &overlay,
                                 [&overlay, i] { overlay.close(QVariantMap{{QStringLiteral("resume"), i}}); });
                list->addWidget(card);
            }
            list->addStretch(1);
            scroll->setWidget(inner);
            v->addWidget(scroll);
        }
        v->addStretch(1);
        return sheet;
    };
    QPointer<ModalOverlay> overlay = ModalOverlay::open(this, options, builder);
    if (!overlay)
        co_return;
    const QVariant answer = co_await ModalOverlay::untilClosed(overlay);
    if (!*self)
        co_return;
    const QVariantMap map = answer.toMap();
    if (map.contains(QStringLiteral("resume"))) {
        QCoro::Task<> resume = resumeHeldCart(map.value(QStringLiteral("resume")).toInt());
        co_await std::move(resume);
    } else if (map.contains(QStringLiteral("delete"))) {
        QCoro::Task<> removal = deleteHeldCart(map.value(QStringLiteral("delete")).toInt());
        co_await std::move(removal);
        // The sheet shows itself again over what is left.
        if (*self && !m_heldCarts.isEmpty()) {
            QCoro::Task<> again = showHeldCartsSheet();
            co_await std::move(again);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The pick pane

QList<int> StockOutPage::filteredItems() const
{
    return m_catalogue.filter(m_search->text(), m_selectedCategory, m_selectedSubcategory);
}

QList<int> StockOutPage::frequentItems() const { return m_catalogue.frequent(8); }

void StockOutPage::clearFilters()
{
    m_search->clear();
    m_selectedCategory = QStringLiteral("ALL");
    m_selectedSubcategory.clear();
    m_selectedItem.reset();
    refreshPick();
    [](QPointer<StockOutPage> page) -> QCoro::Task<> {
        try {
            CategoryService service;
            QCoro::Task<QStringList> read = service.loadSubcategories(QJsonValue(QStringLiteral("ALL")));
            const QStringList names = co_await std::move(read);
            if (page)
                page->m_subcategories = names;
        } catch (...) {
            ErrorReporting::report(QStringLiteral("stockOut.clearFilters"), std::current_exception());
        }
    }(QPointer<StockOutPage>(this));
}

QCoro::Task<> StockOutPage::pickCategory()
{
    const std::shared_ptr<bool> self = m_life;
    const std::optional<QString> current =
        m_selectedCategory == u"ALL" ? std::nullopt : std::optional<QString>(m_selectedCategory);
    QCoro::Task<std::optional<QString>> sheet = stockOutChooseName(
        this, m_categories, current, Tx{"Choose Category", "အမျိုးအစား ရွေးပါ"}, Tx{"All Categories", "အမျိုးအစားအားလုံး"});
    const std::optional<QString> result = co_await std::move(sheet);
    if (!*self)
        co_return;
    const QString chosen = result.value_or(QStringLiteral("ALL"));
    if (chosen == m_selectedCategory)
        co_return;
    m_selectedCategory = chosen;
    m_selectedSubcategory.clear();
    m_selectedItem.reset();
    refreshPick();
    CategoryService service;
    QCoro::Task<QStringList> read = service.loadSubcategories(QJsonValue(chosen));
    const QStringList names = co_await std::move(read);
    if (!*self)
        co_return;
    m_subcategories = names;
    refreshPick();
}

QCoro::Task<> StockOutPage::pickSubCategory()
{
    const std::shared_ptr<bool> self = m_life;
    const std::optional<QString> current =
        m_selectedSubcategory.isEmpty() ? std::nullopt : std::optional<QString>(m_selectedSubcategory);
    QCoro::Task<std::optional<QString>> sheet =
        stockOutChooseName(this, m_subcategories, current, Tx{"Choose Sub Category", "အမျိုးအစားခွဲ ရွေးပါ"},
                           Tx{"All Sub Categories", "အမျိုးအစားခွဲအားလုံး"});
    const std::optional<QString> result = co_await std::move(sheet);
    if (!*self)
        co_return;
    const QString chosen = result.value_or(QString());
    if (chosen == m_selectedSubcategory)
        co_return;
    m_selectedSubcategory = chosen;
    m_selectedItem.reset();
    refreshPick();
}

QCoro::Task<> StockOutPage::pickItem()
{
    const std::shared_ptr<bool> self = m_life;
    // A light refresh runs meanwhile; the sheet keeps the rows it was given.
    [](QPointer<StockOutPage> page) -> QCoro::Task<> {
        try {
            co_await page->refreshItemListLight();
        } catch (...) {
        }
    }(QPointer<StockOutPage>(this));
    const Rows rows = m_catalogue.items();
    const QList<int> shown = filteredItems();
    QHash<QString, QString> supplierNames;
    for (const Row& s : m_suppliers) {
        const QString name = stockOutText(s, "name");
        supplierNames.insert(stockOutText(s, "id"), name.isEmpty() ? QStringLiteral("-") : name);
    }
    QVariantList options;
    options.reserve(shown.size());
    QVariant current;
    const QString selectedId = m_selectedItem ? ItemRow::id(*m_selectedItem) : QString();
    for (const int i : shown) {
        options.append(i);
        if (m_selectedItem && !current.isValid() && ItemRow::id(rows.at(i)) == selectedId)
            current = i;
    }
    const SearchableChoiceSheet::LabelOf labelOf = [rows, supplierNames](const QVariant& v) {
        const Row& item = rows.at(v.toInt());
        QString label = stockOutNameOf(item);
        const QString brand = stockOutText(item, "brand").trimmed();
        if (!brand.isEmpty())
            label += QStringLiteral(" [") + brand + QLatin1Char(']');
        label += QStringLiteral(" (") + F::numOnly(item.value(ItemRow::kCurrentQty)) + QStringLiteral(") \u2022 ");
        const QString category = stockOutText(item, "category");
        const QString sub = stockOutText(item, "sub_category");
        label += (category.isEmpty() ? QStringLiteral("-") : category) + QStringLiteral(" / ") +
                 (sub.isEmpty() ? QStringLiteral("-") : sub);
        const QString supplier = stockOutText(item, "supplier_id");
        if (supplierNames.contains(supplier))
            label += QStringLiteral(" \u2022 Supplier: ") + supplierNames.value(supplier);
        return label;
    };
    QCoro::Task<QVariant> sheet =
        showSearchableChoiceSheet(this, current, options, labelOf, Tx{"Choose Item", "ပစ္စည်း ရွေးပါ"}, false);
    const QVariant result = co_await std::move(sheet);
    if (!*self || !result.isValid())
        co_return;
    const Row& picked = rows.at(result.toInt());
    if (m_selectedItem && ItemRow::id(*m_selectedItem) == ItemRow::id(picked))
        co_return;
    applyItemSelection(picked);
}

QCoro::Task<> StockOutPage::scanItem()
{
    const std::shared_ptr<bool> self = m_life;
    if (refuseWhileProcessing())
        co_return;
    QCoro::Task<std::optional<QString>> dialog = showBarcodeScannerSheet(this);
    const std::optional<QString> code = co_await std::move(dialog);
    if (!*self || !code || code->isEmpty())
        co_return;
    if (refuseWhileProcessing())
        co_return;
    if (addPackByBarcode(*code))
        co_return;
    if (addByBarcode(*code) < 0)
        showBar(Tx{"No item found for this barcode.", "ဒီ barcode အတွက် ပစ္စည်း မတွေ့ပါ။"});
}

void StockOutPage::setSellByPack(bool byPack)
{
    if (!m_selectedItem)
        return;
    const std::optional<ItemPack> pack = m_cart->packFor(*m_selectedItem);
    if (!pack)
        return;
    m_sellByPack = byPack;
    m_price->setText(F::editableNum(byPack ? pack->packPrice : priceFor(*m_selectedItem)));
    refreshPick();
}

void StockOutPage::setWholesaleMode(bool on)
{
    if (m_processing)
        return;
    m_cart->setWholesaleMode(on);
    if (m_selectedItem) {
        const std::optional<ItemPack> pack = m_cart->packFor(*m_selectedItem);
        m_price->setText(F::editableNum(m_sellByPack && pack ? pack->packPrice : priceFor(*m_selectedItem)));
    }
    refreshPick();
}

bool StockOutPage::addLine(const Row& item, double qty, double price, const QString& note, const std::optional<ItemPack>& pack,
                           bool priceEdited)
{
    const SaleCart::Outcome outcome = m_cart->addLine(item, qty, price, note, pack, priceEdited);
    if (!outcome.ok()) {
        showBar(outcome.message());
        return false;
    }
    return true;
}

bool StockOutPage::addToCart()
{
    if (!m_selectedItem) {
        showBar(Tx{"Please select item", "ပစ္စည်း ရွေးပါ"});
        return false;
    }
    if (refuseWhileProcessing())
        return false;
    const Row item = *m_selectedItem;
    // A quantity left blank is one piece (or pack): the cashier adds and moves on.
    const QString qtyText = m_qty->text().trimmed();
    const double qty = qtyText.isEmpty() ? 1.0 : double(std::llround(F::asDouble(qtyText)));
    const std::optional<ItemPack> pack = m_sellByPack ? m_cart->packFor(item) : std::nullopt;
    const double defaultPrice = pack ? pack->packPrice : priceFor(item);
    const QString priceText = m_price->text().trimmed();
    const double price = priceText.isEmpty() ? defaultPrice : F::asDouble(priceText);
    if (!addLine(item, qty, price, m_note->text().trimmed(), pack, price != defaultPrice))
        return false;
    m_selectedItem.reset();
    m_sellByPack = false;
    m_qty->clear();
    m_price->clear();
    m_note->clear();
    refreshPick();
    return true;
}

bool StockOutPage::addPackByBarcode(const QString& code)
{
    const int at = m_catalogue.indexOfPackBarcode(code);
    if (at < 0)
        return false;
    const Row item = m_catalogue.at(at);
    const std::optional<ItemPack> pack = m_cart->packFor(item);
    if (pack && addLine(item, 1, pack->packPrice, QString(), pack))
        showBar(Tx{"Added %1 to cart", "%1 ကို cart ထဲ ထည့်ပြီးပါပြီ"}.arg(
            stockOutNameOf(item) + QStringLiteral(" \u00B7 ") + pack->label([](double n) { return F::numOnly(n); })));
    return true;
}

int StockOutPage::addByBarcode(const QString& code)
{
    const int at = m_catalogue.indexOfBarcode(code);
    if (at < 0)
        return -1;
    const Row item = m_catalogue.at(at);
    if (!addLine(item, 1, priceFor(item), QString(), std::nullopt))
        return 0;
    showBar(Tx{"Added %1 to cart", "%1 ကို cart ထဲ ထည့်ပြီးပါပြီ"}.arg(stockOutNameOf(item)));
    return 1;
}

void StockOutPage::handleSearchSubmitted(const QString& text)
{
    const QString code = text.trimmed();
    if (code.isEmpty())
        return;
    // A scan while a checkout runs adds nothing and keeps its code in the field.
    if (refuseWhileProcessing())
        return;
    if (addPackByBarcode(code)) {
        m_search->clear();
        return;
    }
    const int byBarcode = addByBarcode(code);
    if (byBarcode == 1)
        m_search->clear();
    if (byBarcode >= 0)
        return;
    // No barcode: the typed text as a search. One match is added as a scan would add it; several
    // open the pick sheet on them; none leaves the list filtered.
    const QList<int> matches = filteredItems();
    if (matches.size() == 1) {
        const Row item = m_catalogue.at(matches.first());
        if (addLine(item, 1, priceFor(item), QString(), std::nullopt)) {
            m_search->clear();
            showBar(Tx{"Added %1 to cart", "%1 ကို cart ထဲ ထည့်ပြီးပါပြီ"}.arg(stockOutNameOf(item)));
        }
    } else if (matches.size() > 1) {
        launch(kStockOutError.text(), [this] { return pickItem(); });
    }
}

// ---------------------------------------------------------------------------------------------
// The cart pane

QCoro::Task<> StockOutPage::clearCart()
{
    if (m_cart->isEmpty() || m_processing)
        co_return;
    const std::shared_ptr<bool> self = m_life;
    const ConfirmDialog::Question question{
        .title = Tx{"Clear Cart", "Cart ရှင်းရန်"},
        .message = Tx{"Remove all %1 item(s) from the cart?", "Cart ထဲမှ ပစ္စည်း %1 ခု အားလုံးကို ဖယ်ရှားမလား?"}.arg(m_cart->lineCount()),
        .confirm = Tx{"Clear", "ရှင်းရန်"}};
    QCoro::Task<bool> asking = ConfirmDialog::ask(this, question);
    const bool yes = co_await std::move(asking);
    if (yes && *self && !m_processing)
        m_cart->clearLines();
}

void StockOutPage::removeFromCart(int index)
{
    if (!m_processing)
        m_cart->removeLine(index);
}

void StockOutPage::adjustCartQty(int index, int delta)
{
    if (m_processing)
        return;
    const SaleCart::Outcome outcome = m_cart->adjustQty(index, delta);
    showBar(outcome.message());
}

QCoro::Task<> StockOutPage::editCartLinePrice(int index)
{
    if (m_processing || index < 0 || index >= m_cart->lineCount())
        co_return;
    const std::shared_ptr<bool> self = m_life;
    const QString start = F::editableNum(m_cart->lines().at(index).salePrice);
    const ModalOverlay::Builder builder = [start](ModalOverlay& overlay) -> QWidget* {
        QFrame* frame = stockOutDialogFrame(QStringLiteral("editPriceDialog"));
        QVBoxLayout* v = stockOutDialogColumn(frame, Tx{"Edit Price", "စျေးနှုန်း ပြင်ရန်"}, accentColor(), 14);
        auto* edit = stockOutNumberField(QStringLiteral("priceEdit"), frame);
        appDialogInput(edit, Tx::same("Sale Price"));
        edit->setText(start);
        v->addWidget(edit);
        auto* ok = new QPushButton(Tx::same("OK"), frame);
        ok->setObjectName(QStringLiteral("okButton"));
        ok->setDefault(true);
        stockOutDialogButtons(v, frame, ok, overlay);
        QObject::connect(ok, &QPushButton::clicked, &overlay, [&overlay, edit] { overlay.close(edit->text()); });
        QObject::connect(edit, &QLineEdit::returnPressed, &overlay, [&overlay, edit] { overlay.close(edit->text()); });
        QTimer::singleShot(0, edit, [edit] {
            edit->setFocus();
            edit->selectAll();
        });
        return frame;
    };
    QCoro::Task<QVariant> dialog = showBlurredDialog(this, builder);
    const QVariant answer = co_await std::move(dialog);
    if (!*self || !answer.isValid() || m_processing)
        co_return;
    m_cart->setLinePrice(index, F::asDouble(answer.toString()));
}

QCoro::Task<> StockOutPage::pickCustomer()
{
    if (m_processing)
        co_return;
    const std::shared_ptr<bool> self = m_life;
    const Rows customers = m_customers;
    QVariantList options;
    options.reserve(customers.size());
    QVariant current;
    const QString currentId = m_cart->customer() ? stockOutText(*m_cart->customer(), "id") : QString();
    for (int i = 0; i < customers.size(); ++i) {
        options.append(i);
        if (m_cart->customer() && !current.isValid() && stockOutText(customers.at(i), "id") == currentId)
            current = i;
    }
    const SearchableChoiceSheet::LabelOf labelOf = [customers](const QVariant& v) {
        const Row& c = customers.at(v.toInt());
        const QString name = stockOutText(c, "name");
        const QString phone = stockOutText(c, "phone").trimmed();
        QString label = (name.isEmpty() ? QStringLiteral("-") : name) + QStringLiteral(" \u2022 ") +
                        (phone.isEmpty() ? QStringLiteral("-") : phone) + QStringLiteral(" \u2022 Debt ") +
                        F::mmk(c.value(QStringLiteral("debt")));
        if (stockOutText(c, "customer_type").toUpper() == u"WHOLESALE")
            label += QStringLiteral(" \u2022 ") + Tx{"Wholesale", "လက်ကား"}.text();
        return label;
    };
    QCoro::Task<QVariant> sheet = showSearchableChoiceSheet(this, current, options, labelOf, Tx{"Choose Customer", "ဖောက်သည် ရွေးပါ"});
    const QVariant result = co_await std::move(sheet);
    if (!*self || !result.isValid() || m_processing)
        co_return;
    const Row customer = customers.at(result.toInt());
    m_cart->setCustomer(customer);
    m_cart->setDueDateOverride(std::nullopt);
    const bool wholesale = stockOutText(customer, "customer_type").toUpper() == u"WHOLESALE";
    if (wholesale != m_cart->wholesaleMode()) {
        setWholesaleMode(wholesale);
        showBar(wholesale ? Tx{"Switched to wholesale pricing", "လက်ကားစျေးနှုန်းသို့ ပြောင်းလိုက်ပြီ"}
                          : Tx{"Switched to retail pricing", "လက်လီစျေးနှုန်းသို့ ပြောင်းလိုက်ပြီ"});
    }
    QCoro::Task<> last = loadLastCustomerReceipt(stockOutText(customer, "id"));
    co_await std::move(last);
}

void StockOutPage::clearCustomer()
{
    if (m_processing)
        return;
    ++m_customerPick;
    m_lastCustomerReceipt.reset();
    m_cart->setCustomer(std::nullopt);
    m_cart->setDueDateOverride(std::nullopt);
}

QCoro::Task<> StockOutPage::loadLastCustomerReceipt(QString customerId)
{
    const std::shared_ptr<bool> self = m_life;
    // Each pick takes a number; only the answer for the newest pick, while its customer is still
    // the one selected, is kept.
    const quint64 pick = ++m_customerPick;
    m_lastCustomerReceipt.reset();
    refreshPayment();
    std::optional<Row> receipt;
    if (!customerId.isEmpty()) {
        try {
            QCoro::Task<std::optional<Row>> read = SaleScreenData::lastReceiptOf(customerId);
            receipt = co_await std::move(read);
        } catch (...) {
            receipt.reset();
        }
    }
    if (!*self)
        co_return;
    const std::optional<Row>& customer = m_cart->customer();
    if (pick == m_customerPick && customer && stockOutText(*customer, "id") == customerId) {
        m_lastCustomerReceipt = receipt;
        refreshPayment();
    }
    emit lastReceiptSettled();
}

QCoro::Task<> StockOutPage::repeatLastSale()
{
    if (!m_lastCustomerReceipt || m_processing)
        co_return;
    const QJsonArray lines = m_lastCustomerReceipt->value(QStringLiteral("lines")).toArray();
    const RepeatSalePlan plan = RepeatSalePlan::of(lines, m_catalogue, [this](const Row& item) { return priceFor(item); });
    int added = 0;
    for (const RepeatSalePlan::Add& add : plan.adds) {
        if (addLine(m_catalogue.at(add.itemIndex), add.qty, add.price, QString(), add.pack, true))
            ++added;
    }
    if (plan.skipped > 0)
        showBar(Tx{"%1 item(s) no longer available and were skipped", "ပစ္စည်း %1 ခု မရှိတော့၍ ကျော်လိုက်ပါသည်"}.arg(plan.skipped));
    else if (added > 0)
        showBar(Tx{"Re-added %1 item(s) to cart", "ပစ္စည်း %1 ခု cart ထဲ ပြန်ထည့်ပြီးပါပြီ"}.arg(added));
    co_return;
}

QCoro::Task<> StockOutPage::quickAddCustomer()
{
    if (m_processing)
        co_return;
    const std::shared_ptr<bool> self = m_life;
    const bool wholesale = m_cart->wholesaleMode();
    std::optional<Row> created;
    const QPointer<StockOutPage> pageGuard(this);
    const ModalOverlay::Builder builder = [pageGuard, wholesale, &created](ModalOverlay& overlay) -> QWidget* {
        QFrame* frame = stockOutDialogFrame(QStringLiteral("addCustomerDialog"));
        QVBoxLayout* v = stockOutDialogColumn(frame, Tx{"Add Customer", "ဖောက်သည် ထည့်ရန်"}, accentColor(), 14);
        auto* name = new QLineEdit(frame);
        name->setObjectName(QStringLiteral("customerName"));
        appDialogInput(name, Tx{"Name", "အမည်"});
        auto* phone = new QLineEdit(frame);
        phone->setObjectName(QStringLiteral("customerPhone"));
        phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        appDialogInput(phone, Tx{"Phone (optional)", "ဖုန်းနံပါတ် (မဖြစ်မနေမလို)"});
        v->addWidget(name);
        v->addWidget(phone);
        auto* add = new BusyButton(frame);
        add->setObjectName(QStringLiteral("addButton"));
        add->setLiteralText(Tx{"Add", "ထည့်ရန်"});
        QPushButton* cancel = stockOutDialogButtons(v, frame, add, overlay);
        const auto submit = [&overlay, pageGuard, wholesale, &created, name, phone, cancel, add] {
            if (name->text().trimmed().isEmpty() || add->isBusy())
                return;
            name->setEnabled(false);
            phone->setEnabled(false);
            cancel->setEnabled(false);
            add->setBusy(true);
            QPointer<ModalOverlay> guard(&overlay);
            [](QPointer<ModalOverlay> dialog, QPointer<StockOutPage> page, QString n, QString p, bool w,
               std::optional<Row>* out, QLineEdit* nameEdit, QLineEdit* phoneEdit, QPushButton* cancelButton,
               BusyButton* addButton) -> QCoro::Task<> {
                try {
                    QCoro::Task<Row> insert = SaleScreenData::addCustomer(n, p, w);
                    const Row row = co_await std::move(insert);
                    if (dialog) {
                        *out = row;
                        dialog->close(true);
                    }
                } catch (...) {
                    const std::exception_ptr failure = std::current_exception();
                    if (dialog) {
                        nameEdit->setEnabled(true);
                        phoneEdit->setEnabled(true);
                        cancelButton->setEnabled(true);
                        addButton->setBusy(false);
                    }
                    if (page)
                        UiGuard::showFailure(page, Tx{"Add customer error: ", "ဖောက်သည်ထည့် ချို့ယွင်းချက်: "}, failure);
                }
            }(guard, pageGuard, name->text(), phone->text(), wholesale, &created, name, phone, cancel, add);
        };
        QObject::connect(add, &QPushButton::clicked, &overlay, submit);
        QObject::connect(name, &QLineEdit::returnPressed, &overlay, submit);
        QTimer::singleShot(0, name, [name] { name->setFocus(); });
        return frame;
    };
    QPointer<ModalOverlay> overlay = openBlurredDialog(this, builder, {}, false);
    if (!overlay)
        co_return;
    co_await ModalOverlay::untilClosed(overlay);
    if (!*self || !created)
        co_return;
    Rows customers = m_customers;
    customers.append(*created);
    std::stable_sort(customers.begin(), customers.end(),
                     [](const Row& a, const Row& b) { return stockOutText(a, "name") < stockOutText(b, "name"); });
    m_customers = customers;
    ++m_customerPick;
    m_lastCustomerReceipt.reset();
    m_cart->setCustomer(*created);
    m_cart->setDueDateOverride(std::nullopt);
}

QCoro::Task<> StockOutPage::pickDueDate()
{
    if (m_processing)
        co_return;
    const std::shared_ptr<bool> self = m_life;
    const QDate today = QDate::currentDate();
    QDate initial = today;
    if (m_cart->dueDateOverride())
        initial = m_cart->dueDateOverride()->date();
    else if (const std::optional<QDate> fallback = m_cart->customerDefaultDueDate(today))
        initial = *fallback;
    if (initial < today)
        initial = today;
    const QDate last(today.year() + 5, 1, 1);
    // A default due date past the last date shows the last date.
    QCoro::Task<std::optional<QDate>> picker = showDatePicker(this, qMin(initial, last), today, last);
    const std::optional<QDate> picked = co_await std::move(picker);
    if (!*self || !picked || m_processing)
        co_return;
    m_cart->setDueDateOverride(picked->startOfDay());
}

// ---------------------------------------------------------------------------------------------
// Checkout

QCoro::Task<> StockOutPage::checkout()
{
    if (m_processing)
        co_return;
    const CheckoutBuilder::Result built = CheckoutBuilder::build(*m_cart);
    if (!built.ok()) {
        showBar(*built.refusal);
        co_return;
    }
    const std::shared_ptr<bool> self = m_life;
    const CheckoutSale sale = built.sale;
    const CartSnapshot sold = m_cart->snapshot();
    const CartDraftStore drafts = m_drafts;
    m_processing = true;
    m_processedCount = 0;
    m_processingLines = int(sale.receiptLines.size());
    m_draftTimer->stop();
    refreshPick();
    refreshCart();
    refreshPayment();

    const QDateTime createdAt = QDateTime::currentDateTime();
    WriteResult written;
    QString receiptNo;
    std::exception_ptr failure;
    try {
        QCoro::Task<QString> numbering = ReceiptNumber::next(createdAt);
        receiptNo = co_await std::move(numbering);
        QCoro::Task<WriteResult> write = OfflineWrites::checkout(sale.toInput(createdAt, receiptNo));
        written = co_await std::move(write);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The cart, customer and payment settings stay for another try; the receipt number taken
        // stays used.
        if (!*self)
            co_return;
        m_processing = false;
        refreshPick();
        refreshCart();
        refreshPayment();
        showBar(kStockOutSaleFailed.text() + UiGuard::word(failure));
        QCoro::Task<> reload = stockOutReportFailure(loadInitialData(), QStringLiteral("stockOut.reloadAfterFailedCheckout"));
        co_await std::move(reload);
        if (*self)
            emit checkoutFinished();
        co_return;
    }

    // The sale is recorded. Its lines leave the cart and the stored draft at once, before any
    // dialog: a close, a sign-out or a crash from here on must not offer them again.
    if (!*self) {
        // The page closed during the write and saved the sold lines as the draft: take it back.
        const std::optional<CartSnapshot> draft = drafts.load();
        if (draft && draft->lines == sold.lines)
            drafts.remove();
        co_return;
    }
    m_processedCount = m_processingLines;
    m_cart->resetSale();
    ++m_customerPick;
    m_draftTimer->stop();
    stockOutCartCountNotifier().set(0);
    m_drafts.save(m_cart->snapshot());
    refreshPick();
    refreshCart();
    refreshPayment();

    const qsizetype count = sale.receiptLines.size();
    const QString successText = Tx{"Sale success - %1 item(s)", "ရောင်းချမှု အောင်မြင်ပါသည် - ပစ္စည်း %1 ခု"}.arg(count);
    QCoro::Task<> check = showSuccessCheck(this, successText);
    co_await std::move(check);
    if (!*self)
        co_return;
    if (written.queued) {
        const ModalOverlay::Builder queued = [](ModalOverlay& overlay) -> QWidget* {
            QFrame* frame = stockOutDialogFrame(QStringLiteral("queuedSaleDialog"));
            QVBoxLayout* v = stockOutDialogColumn(frame, Tx{"Saved on this device", "ဒီဖုန်းထဲမှာ သိမ်းထားပါပြီ"}, warningColor(), 14);
            QLabel* text = new WrapLabel(Tx{"There is no internet connection right now, so this sale is stored on this phone and will "
                                       "upload automatically once you are back online. Keep the app installed until it syncs.",
                                       "အခု အင်တာနက် မရှိသေးလို့ ဒီအရောင်းကို ဖုန်းထဲမှာပဲ သိမ်းထားပါသည်။ အင်တာနက် ပြန်ရလာသည်နှင့် "
                                       "အလိုအလျောက် တင်သွားပါမည်။ Sync မပြီးမချင်း app ကို မဖျက်ပါနှင့်။"},
                                    frame);
            text->setWordWrap(true);
            v->addWidget(text);
            auto* ok = new QPushButton(Tx::same("OK"), frame);
            ok->setObjectName(QStringLiteral("okButton"));
            ok->setDefault(true);
            auto* row = new QHBoxLayout;
            row->addStretch(1);
            row->addWidget(ok);
            v->addLayout(row);
            QObject::connect(ok, &QPushButton::clicked, &overlay, [&overlay] { overlay.close(true); });
            return frame;
        };
        QCoro::Task<QVariant> notice = showBlurredDialog(this, queued);
        co_await std::move(notice);
        if (!*self)
            co_return;
    }
    m_processing = false;
    refreshPick();
    refreshCart();
    refreshPayment();
    QCoro::Task<> reload = stockOutReportFailure(loadInitialData(), QStringLiteral("stockOut.reloadAfterCheckout"));
    co_await std::move(reload);
    if (!*self)
        co_return;

    const ModalOverlay::Builder closing = [sale, count](ModalOverlay& overlay) -> QWidget* {
        QFrame* frame = stockOutDialogFrame(QStringLiteral("saleCompleteDialog"));
        QVBoxLayout* v = stockOutDialogColumn(frame, Tx{"Sale complete", "ရောင်းချမှု ပြီးမြောက်ပါပြီ"}, accentColor(), 8);
        const auto line = [frame, v](const QString& text, const QColor& color, bool bold) {
            auto* label = new QLabel(text, frame);
            label->setStyleSheet(QStringLiteral("QLabel { color: %1; %2 }")
                                     .arg(color.isValid() ? color.name(QColor::HexArgb) : primaryText().name(QColor::HexArgb),
                                          bold ? QStringLiteral("font-weight: 700;") : QString()));
            v->addWidget(label);
        };
        line(Tx{"%1 item(s)", "ပစ္စည်း %1 ခု"}.arg(count), QColor(), false);
        if (sale.discount > 0) {
            line(Tx{"Subtotal", "စုစုပေါင်း (လျှော့စျေးမပါ)"}.text() + QStringLiteral(": ") + F::mmk(sale.subtotal), QColor(), false);
            line(Tx{"Discount", "လျှော့စျေး"}.text() + QStringLiteral(": -") + F::mmk(sale.discount), warningColor(), false);
        }
        line(Tx{"Total", "စုစုပေါင်း"}.text() + QStringLiteral(": ") + F::mmk(sale.total), accentColor(), true);
        if (sale.paidNow > 0) {
            line(Tx{"Paid Now", "ယခုပေးငွေ"}.text() + QStringLiteral(": ") + F::mmk(sale.paidNow), successColor(), false);
            line(Tx{"Balance Due", "ကျန်ငွေ"}.text() + QStringLiteral(": ") + F::mmk(sale.total - sale.paidNow), dangerColor(), true);
        }
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        auto* done = stockOutTextButton(QStringLiteral("doneButton"), frame);
        done->setText(Tx{"Done", "ပြီးပြီ"});
        auto* print = new QPushButton(ReceiptPrintIcon::icon(primaryText()),
                                      Tx{"Print Receipt", "ဘောက်ချာ ပရင့်ထုတ်ရန်"}, frame);
        print->setObjectName(QStringLiteral("printButton"));
        print->setDefault(true);
        row->addWidget(done);
        row->addWidget(print);
        v->addSpacing(8);
        v->addLayout(row);
        QObject::connect(done, &QPushButton::clicked, &overlay, [&overlay] { overlay.close(false); });
        QObject::connect(print, &QPushButton::clicked, &overlay, [&overlay] { overlay.close(true); });
        return frame;
    };
    emit checkoutFinished();
    QCoro::Task<QVariant> closingDialog = showBlurredDialog(this, closing);
    const QVariant answer = co_await std::move(closingDialog);
    if (!*self || !answer.toBool())
        co_return;
    QCoro::Task<> printing =
        printReceipt(sale.receiptLines, sale.paymentType, sale.customerName, receiptNo, createdAt, sale.subtotal, sale.discount,
                     sale.total, sale.paidNow, sale.dueDate, sale.tender.wire(), sale.tenderRef);
    co_await std::move(printing);
}

QCoro::Task<> StockOutPage::printReceipt(QList<ReceiptLine> lines, QString paymentType, std::optional<QString> customerName,
                                         QString receiptNo, QDateTime createdAt, qint64 subtotal, qint64 discount, qint64 total,
                                         qint64 paidNow, std::optional<QDate> dueDate, QString tender, QString tenderRef)
{
    const std::shared_ptr<bool> self = m_life;
    ReceiptPdfInput input;
    input.labels = ReceiptLabels::of(AppLocalizations::of());
    QCoro::Task<ShopProfile> loading = ShopProfileService::load();
    input.profile = co_await std::move(loading);
    if (!*self)
        co_return;
    input.amountPaid = paidNow > 0 ? std::optional<double>(double(paidNow)) : std::nullopt;
    input.createdAt = createdAt;
    input.customerName = customerName;
    input.lines = lines;
    input.paymentType = paymentType;
    input.discount = double(discount);
    input.subtotal = double(subtotal);
    input.total = double(total);
    input.receiptNo = receiptNo;
    input.soldBy = OfflineWrites::_sellerName();
    input.tender = tender;
    input.tenderRef = tenderRef.isEmpty() ? std::nullopt : std::optional<QString>(tenderRef);
    input.dueDate = dueDate;
    QCoro::Task<ReceiptShare::Output> output = ReceiptShare::choose(this, QStringLiteral("receipt_") + receiptNo, input);
    co_await std::move(output);
}
