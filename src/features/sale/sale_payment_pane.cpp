/*
 * Runs the payment side of a sale, from the kind of payment to the printed receipt. What the
 * cashier enters goes into the cart or the screen state; their change signals call refresh(),
 * which writes the widgets back from them, so the widgets hold no truth of their own. Longer
 * actions are coroutines started through launch(). Those that go on working after a wait take the
 * state's life flag first and test it afterwards, since the screen may be gone by then. While a
 * sale is processing, the entries are locked.
 */
#include "features/sale/sale_payment_pane.h"

#include "core/services/shop_profile_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "data/offline_writes.h"
#include "features/sale/sale_pane_pieces.h"
#include "features/sale/sale_screen_state.h"
#include "ground/f.h"
#include "l10n/gen/app_localizations.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "shop/customers/credit_texts.h"
#include "shop/sales/receipt_labels.h"
#include "shop/sales/sale_cart.h"
#include "shop/sales/sale_screen_data.h"
#include "shop/sales/scanned_code.h"
#include "views/receipt_share.h"
#include "widgets/app_fields.h"
#include "widgets/app_fx.h"
#include "widgets/busy_button.h"
#include "widgets/date_picker_dialog.h"
#include "widgets/modal_overlay.h"
#include "widgets/searchable_choice_sheet.h"
#include "widgets/searchable_select_field.h"
#include "widgets/transient_bar.h"
#include "widgets/ui_guard.h"
#include "widgets/wrap_label.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Kept as a Tx and turned into text at the moment of a launch, not once at start-up, so the prefix
// can follow a change of language.
const Tx kSalePaymentError{"Error: ", "အမှား: "};

// The due date's button: clears a date set by hand, else sets one.
QIcon salePaymentDueClearIcon(bool hasOverride)
{
    return SalePanePieces::icon(hasOverride ? LineIcons::Icon::Close : LineIcons::Icon::Edit, accentColor());
}

}  // namespace

SalePaymentPane::SalePaymentPane(SaleScreenState* state, QWidget* footerParent, QWidget* parent)
    : QWidget(parent), m_state(state)
{
    // The widgets must exist before anything below is connected or called: refresh(),
    // retranslate() and restyle() use them without testing for null.
    build(footerParent);
    // Cart and state share one slot that reads everything again, so it does not matter which
    // signal comes first or whether one action raises both.
    connect(&m_state->cart(), &SaleCart::changed, this, [this] { refresh(); });
    connect(m_state, &SaleScreenState::changed, this, [this] { refresh(); });
    // An open customer picker shows the debts just read (another device's payment, say).
    connect(m_state, &SaleScreenState::customersLoaded, this, [this] {
        if (SearchableChoiceSheet* sheet = SearchableChoiceSheet::openIn(this))
            sheet->relabel();
    });
    Retranslatable::bind(this, [this] { retranslate(); });
    restyle();
    connect(&appThemeNotifier(), &ObservableBase::changed, this, [this] { restyle(); });
}

void SalePaymentPane::launch(const QString& prefix, std::function<QCoro::Task<>()> action)
{
    // The action comes as a function, so the task is started by UiGuard and not in the signal
    // handler. The lambdas passed in are not coroutines themselves: they return a member's task,
    // so their captures need not outlive the call.
    UiGuard::launch(this, prefix, std::move(action));
}

// Makes the widgets once. Most captions are left empty for retranslate() and refresh(), and the
// theme's colours are left to restyle(), so a change of language or theme needs no rebuilding.
void SalePaymentPane::build(QWidget* footerParent)
{
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);

    m_checkoutHeading = SalePanePieces::boldLabel(QString(), this, 1.15);
    v->addWidget(m_checkoutHeading);
    m_paymentType = new QComboBox(this);
    m_paymentType->setObjectName(QStringLiteral("paymentType"));
    // The item data holds the value the cart works with, apart from the translated text. The
    // positions matter as well: retranslate() and refresh() count on cash at 0 and credit at 1.
    m_paymentType->addItem(QString(), QStringLiteral("CASH"));
    m_paymentType->addItem(QString(), QStringLiteral("CREDIT"));
    v->addWidget(m_paymentType);
    // activated comes from the user's choice alone, so the setCurrentIndex in refresh() does not
    // come back here as a new payment type.
    connect(m_paymentType, &QComboBox::activated, this, [this](int index) {
        if (m_state->isProcessing())
            return;
        const QString type = m_paymentType->itemData(index).toString();
        m_state->cart().setPaymentType(type.isEmpty() ? QStringLiteral("CASH") : type);
    });

    m_tenderBlock = new QWidget(this);
    auto* tenders = new QVBoxLayout(m_tenderBlock);
    tenders->setContentsMargins(0, 0, 0, 0);
    m_tenderCaption = new QLabel(m_tenderBlock);
    tenders->addWidget(m_tenderCaption);
    auto* chips = new QGridLayout;
    m_chipGrid = chips;
    chips->setSpacing(6);
    int i = 0;
    // Chips are appended in the order of PaymentTender::values(). retranslate() and refresh() pair
    // chip and tender by index, so the two lists must stay in step.
    for (const PaymentTender& tender : PaymentTender::values()) {
        QPushButton* chip = SalePanePieces::chip(QStringLiteral("tender_") + tender.wire(), m_tenderBlock);
        // As high as its row: a Myanmar label stands taller than a Latin one beside it.
        chip->setSizePolicy(chip->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
        // Three chips to a row: the fifth one, with i = 4, lands in row 1, column 1.
        chips->addWidget(chip, i / 3, i % 3);
        ++i;
        m_tenderChips.append(chip);
        connect(chip, &QPushButton::clicked, this, [this, tender] {
            if (!m_state->isProcessing())
                m_state->cart().setTender(tender);
            // A click flips a checkable chip by itself, even when the tender was already chosen
            // and the cart has nothing to change. This puts the marks back to what the cart says.
            refresh();
        });
    }
    tenders->addLayout(chips);
    m_tenderRef = new QLineEdit(m_tenderBlock);
    m_tenderRef->setObjectName(QStringLiteral("tenderRef"));
    appInput(m_tenderRef, Tx{"Transaction reference (optional)", "ငွေလွှဲနံပါတ် (ဖြည့်လိုမှ)"},
             {.hint = Tx{"Transaction ID, last digits, slip number", "Transaction ID၊ နောက်ဆုံးဂဏန်းများ၊ ဘောင်ချာနံပါတ်"},
              .prefixIcon = {}, .suffixIcon = {}});
    tenders->addWidget(m_tenderRef);
    // textEdited reports typing but not setText, so the text refresh() writes is not sent back to
    // the cart. The amount and the discount below rely on the same.
    connect(m_tenderRef, &QLineEdit::textEdited, this, [this](const QString& text) { m_state->cart().setTenderRef(text); });
    v->addWidget(m_tenderBlock);

    auto* customerRow = new QHBoxLayout;
    m_customerField = new SearchableSelectField(Tx::same("Customer (optional)"), QString(), {}, this);
    m_customerField->setObjectName(QStringLiteral("customerField"));
    m_customerField->setOnTap([this] {
        if (!m_state->isProcessing())
            launch(kSalePaymentError.text(), [this] { return pickCustomer(); });
    });
    m_addCustomer = SalePanePieces::iconButton(QStringLiteral("addCustomer"), this);
    m_clearCustomer = SalePanePieces::iconButton(QStringLiteral("clearCustomer"), this);
    customerRow->addWidget(m_customerField, 1);
    customerRow->addWidget(m_addCustomer, 0, Qt::AlignBottom);
    customerRow->addWidget(m_clearCustomer, 0, Qt::AlignBottom);
    v->addLayout(customerRow);
    connect(m_addCustomer, &QToolButton::clicked, this,
            [this] { launch(kSalePaymentError.text(), [this] { return quickAddCustomer(); }); });
    connect(m_clearCustomer, &QToolButton::clicked, this, [this] { clearCustomer(); });

    m_lastReceiptRow = new QWidget(this);
    auto* last = new QHBoxLayout(m_lastReceiptRow);
    last->setContentsMargins(0, 0, 0, 0);
    m_lastReceipt = new WrapLabel(m_lastReceiptRow);
    m_lastReceipt->setObjectName(QStringLiteral("lastReceipt"));
    m_lastReceipt->setWordWrap(true);
    m_repeat = SalePanePieces::textButton(QStringLiteral("repeat"), m_lastReceiptRow);
    last->addWidget(m_lastReceipt, 1);
    last->addWidget(m_repeat);
    v->addWidget(m_lastReceiptRow);
    connect(m_repeat, &QPushButton::clicked, this,
            [this] { launch(kSalePaymentError.text(), [this] { return repeatLastSale(); }); });

    m_amountPaid = SalePanePieces::numberField(QStringLiteral("amountPaid"), this);
    appInput(m_amountPaid, Tx{"Amount Received Now (optional)", "ယခုလက်ခံရငွေ (ရွေးချယ်နိုင်)"},
             {.hint = Tx{"Leave blank if paying nothing now", "ယခု ငွေမပေးပါက ဗလာထားပါ"}, .prefixIcon = {}, .suffixIcon = {}});
    v->addWidget(m_amountPaid);
    connect(m_amountPaid, &QLineEdit::textEdited, this, [this](const QString& text) { m_state->cart().setAmountPaidText(text); });

    m_dueRow = new QWidget(this);
    auto* due = new QHBoxLayout(m_dueRow);
    due->setContentsMargins(0, 0, 0, 0);
    m_dueDate = new QPushButton(m_dueRow);
    m_dueDate->setObjectName(QStringLiteral("dueDate"));
    m_dueDate->setProperty("kind", "text");
    m_dueDate->setAutoDefault(false);
    m_dueDate->setStyleSheet(QStringLiteral("QPushButton { text-align: left; }"));
    m_dueClear = SalePanePieces::iconButton(QStringLiteral("dueClear"), m_dueRow);
    due->addWidget(m_dueDate, 1);
    due->addWidget(m_dueClear);
    v->addWidget(m_dueRow);
    connect(m_dueDate, &QPushButton::clicked, this, [this] {
        if (!m_state->isProcessing())
            launch(kSalePaymentError.text(), [this] { return pickDueDate(); });
    });
    // This branch and the button's icon both follow dueDateOverride(), so a click does what the
    // icon drawn last by refresh() promises.
    connect(m_dueClear, &QToolButton::clicked, this, [this] {
        if (!m_state->isProcessing() && m_state->cart().dueDateOverride())
            m_state->cart().setDueDateOverride(std::nullopt);
        else if (!m_state->isProcessing())
            launch(kSalePaymentError.text(), [this] { return pickDueDate(); });
    });

    m_discount = SalePanePieces::numberField(QStringLiteral("discount"), this);
    appInput(m_discount, Tx{"Discount (MMK, optional)", "လျှော့စျေး (MMK, ရွေးချယ်နိုင်)"});
    v->addWidget(m_discount);
    connect(m_discount, &QLineEdit::textEdited, this, [this](const QString& text) { m_state->cart().setDiscountText(text); });

    // The footer hangs under a parent of its own and is not added to this pane's layout, so the
    // pane does not place it. That parent owns it, while refresh() and restyle() here go on
    // writing into it: the two have to live equally long.
    m_checkoutFooter = new QWidget(footerParent);
    m_checkoutFooter->setObjectName(QStringLiteral("checkoutFooter"));
    m_footerLayout = new QBoxLayout(QBoxLayout::TopToBottom, m_checkoutFooter);
    QBoxLayout* footer = m_footerLayout;
    footer->setContentsMargins(16, 8, 16, 10);
    footer->setSpacing(8);
    m_totals = new QFrame(m_checkoutFooter);
    m_totals->setObjectName(QStringLiteral("totalsCard"));
    auto* t = new QVBoxLayout(m_totals);
    m_totalsLayout = t;
    t->setContentsMargins(14, 10, 14, 10);
    t->setSpacing(4);
    m_subtotalRow = new QLabel(m_totals);
    m_subtotalRow->setObjectName(QStringLiteral("subtotalRow"));
    m_discountRow = new QLabel(m_totals);
    m_discountRow->setObjectName(QStringLiteral("discountRow"));
    m_totalRow = SalePanePieces::boldLabel(QStringLiteral("totalRow"), m_totals, 1.35);
    m_paidRow = new QLabel(m_totals);
    m_paidRow->setObjectName(QStringLiteral("paidRow"));
    m_balanceRow = new QLabel(m_totals);
    m_balanceRow->setObjectName(QStringLiteral("balanceRow"));
    // The card keeps its height while the cashier types: the subtotal and the discount stand
    // beside the total in a place kept for them, and under credit the line of the amount paid
    // now and the balance stands throughout. A discount or an amount received shows in it without
    // pushing the fields above out of view.
    auto* totalLine = new QHBoxLayout;
    totalLine->setSpacing(12);
    totalLine->addWidget(m_totalRow, 1, Qt::AlignVCenter);
    auto* beforeDiscount = new QVBoxLayout;
    beforeDiscount->setSpacing(0);
    for (QLabel* l : {m_subtotalRow, m_discountRow}) {
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QSizePolicy keep = l->sizePolicy();
        // A layout normally closes up over a hidden widget. With this flag it still counts the
        // label's size, which keeps the card's height when refresh() hides the row.
        keep.setRetainSizeWhenHidden(true);
        l->setSizePolicy(keep);
        beforeDiscount->addWidget(l);
    }
    totalLine->addLayout(beforeDiscount);
    t->addLayout(totalLine);
    // This line has no such flag: refresh() shows it for credit or a paid amount, so the card does
    // grow when a cash sale turns to credit.
    auto* paidLine = new QHBoxLayout;
    paidLine->setSpacing(12);
    paidLine->addWidget(m_paidRow, 1);
    m_balanceRow->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    paidLine->addWidget(m_balanceRow);
    t->addLayout(paidLine);
    footer->addWidget(m_totals);

    m_checkout = new BusyButton(m_checkoutFooter);
    m_checkout->setObjectName(QStringLiteral("checkout"));
    m_checkout->setMinimumHeight(48);
    footer->addWidget(m_checkout);
    connect(m_checkout, &QPushButton::clicked, this, [this] { launch(kSalePaymentError.text(), [this] { return checkout(); }); });
}

// Compact, for a short window: CHECKOUT stands beside the totals instead of under them, and the
// card is denser; every line of the totals keeps its place.
void SalePaymentPane::setCompactFooter(bool compact)
{
    // Nothing to do when the form stays the same, so the caller may repeat the call, on each
    // resize for instance, without a new layout.
    if (compact == m_compactFooter)
        return;
    m_compactFooter = compact;
    m_footerLayout->setDirection(compact ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_footerLayout->setContentsMargins(16, compact ? 6 : 8, 16, compact ? 6 : 10);
    // Side by side, the spare width goes to the totals and not to the button. Stacked, the card
    // needs no stretch.
    m_footerLayout->setStretchFactor(m_totals, compact ? 1 : 0);
    m_totalsLayout->setContentsMargins(14, compact ? 6 : 10, 14, compact ? 6 : 10);
    m_totalsLayout->setSpacing(compact ? 2 : 4);
    m_checkout->setMinimumWidth(compact ? kCompactCheckoutWidth : 0);
    // Beside the totals the button grows to the height of the row; under them it returns to its
    // own height. The minimum of 48 from build() holds in both forms.
    m_checkout->setSizePolicy(QSizePolicy::Preferred, compact ? QSizePolicy::Expanding : QSizePolicy::Fixed);
}

// Adds up the heading, the payment type, the caption and the chips with the gaps between them, and
// stops before the reference field. With heights of 24, 32, 18 and 70, a gap of 10 and a block
// spacing of 6 it gives 24+10+32+10+18+6+70 = 170. It uses size hints, not geometry, so it can be
// asked before the pane is laid out. A widget added above the chips in build() has to be added
// here too.
int SalePaymentPane::heightThroughTenders() const
{
    const int gap = layout()->spacing();
    return m_checkoutHeading->sizeHint().height() + gap + m_paymentType->sizeHint().height() + gap +
           m_tenderCaption->sizeHint().height() + m_tenderBlock->layout()->spacing() + m_chipGrid->sizeHint().height();
}

// The pane's controls in the order they stand on screen, top to bottom. Hidden and disabled ones
// are included, as their state changes with the cart. CHECKOUT is not, since it lies in the footer
// outside this pane.
QList<QWidget*> SalePaymentPane::keyboardRoad() const
{
    QList<QWidget*> road{m_paymentType};
    for (QPushButton* chip : m_tenderChips)
        road << chip;
    road << m_tenderRef << m_customerField << m_addCustomer << m_clearCustomer << m_repeat << m_amountPaid << m_dueDate
         << m_dueClear << m_discount;
    return road;
}

// Every colour the pane sets itself, from the current theme: at construction and on each theme change.
void SalePaymentPane::restyle()
{
    const QString chip = SalePanePieces::chipSheet();
    for (QPushButton* c : m_tenderChips)
        c->setStyleSheet(chip);
    // The base sheet has no disabled look, so it is added here. A selector with a state is more
    // specific than the plain one and wins over it.
    m_checkout->setStyleSheet(SalePanePieces::accentButtonSheet() +
                              QStringLiteral("QPushButton:disabled { background: %1; color: %2; }")
                                  .arg(chipBg().name(QColor::HexArgb), secondaryText().name(QColor::HexArgb)));
    m_totals->setStyleSheet(QStringLiteral("QFrame#totalsCard { background: %1; border-radius: 14px; }").arg(cardBg().name()));
    m_lastReceipt->setStyleSheet(QStringLiteral("color: %1;").arg(secondaryText().name(QColor::HexArgb)));
    m_discountRow->setStyleSheet(QStringLiteral("color: %1;").arg(warningColor().name()));
    m_paidRow->setStyleSheet(QStringLiteral("color: %1;").arg(successColor().name()));
    m_balanceRow->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(dangerColor().name()));
    m_addCustomer->setIcon(SalePanePieces::icon(LineIcons::Icon::GroupAdd, accentColor()));
    m_clearCustomer->setIcon(SalePanePieces::icon(LineIcons::Icon::Close, dangerColor()));
    // This icon depends on the theme and on the override, so it is drawn here and again in
    // refresh(); a change to one place belongs in the other.
    m_dueClear->setIcon(salePaymentDueClearIcon(m_state->cart().dueDateOverride().has_value()));
    m_dueDate->setIcon(SalePanePieces::icon(LineIcons::Icon::Calendar, accentColor(), 18));
}

void SalePaymentPane::retranslate()
{
    m_checkoutHeading->setText(Tx{"Checkout", "ငွေရှင်းရန်"});
    m_paymentType->setItemText(0, Tx{"Cash", "ငွေသား"});
    m_paymentType->setItemText(1, Tx{"Credit", "အကြွေး"});
    m_paymentType->setToolTip(Tx{"Payment Type", "ငွေပေးချေမှု အမျိုးအစား"});
    m_tenderCaption->setText(Tx{"How was it paid?", "ဘယ်လိုပေးချေသလဲ?"});
    // at(i) relies on there being one chip for each tender, in the same order, as build() made
    // them.
    for (int i = 0; i < m_tenderChips.size(); ++i)
        m_tenderChips[i]->setText(PaymentTender::values().at(i).label());
    m_addCustomer->setToolTip(Tx{"Add new customer", "ဖောက်သည်အသစ် ထည့်ရန်"});
    m_clearCustomer->setToolTip(Tx{"Clear customer", "ဖောက်သည် ရှင်းရန်"});
    m_repeat->setText(Tx{"Repeat", "ထပ်လုပ်ရန်"});
    m_dueClear->setToolTip(Tx{"Clear", "ရှင်းရန်"});
    // The remaining texts mix words with amounts, dates and counts and are put together in
    // refresh(), so it has to run after a change of language as well.
    refresh();
}

// Reads the cart and the state and writes widgets, not the other way round, so running it again
// changes nothing in the sale. A new control needs three things here: its value, its visibility
// and its lock while processing.
void SalePaymentPane::refresh()
{
    const SaleCart& cart = m_state->cart();
    const bool processing = m_state->isProcessing();
    const bool credit = cart.paymentType() == u"CREDIT";
    const bool idle = !processing;
    m_paymentType->setCurrentIndex(credit ? 1 : 0);
    m_paymentType->setEnabled(idle);
    // Under credit with nothing received now the tenders take no room; typing the amount
    // received brings them in above it, and the sale screen keeps the field typed in where it
    // stood (StockOutPage::keepFocusedFieldInPlace).
    m_tenderBlock->setVisible(cart.tenderApplies());
    for (int i = 0; i < m_tenderChips.size(); ++i) {
        m_tenderChips[i]->setChecked(PaymentTender::values().at(i) == cart.tender());
        m_tenderChips[i]->setEnabled(idle);
    }
    m_tenderRef->setVisible(SaleCart::takesReference(cart.tender()));
    // setText moves the cursor to the end and drops the selection. What was just typed is already
    // in the cart and compares equal, so the field is left alone and editing in the middle works.
    // The amount and the discount below are guarded alike.
    if (m_tenderRef->text() != cart.tenderRef())
        m_tenderRef->setText(cart.tenderRef());
    m_tenderRef->setEnabled(idle);

    const std::optional<Row>& customer = cart.customer();
    m_customerField->setLabel(credit ? Tx::same("Customer") : Tx::same("Customer (optional)"));
    const QString customerName = customer ? SalePanePieces::text(*customer, "name") : QString();
    m_customerField->setValue(customerName.isEmpty() ? QStringLiteral("Select Customer") : customerName);
    m_customerField->setEnabled(idle);
    m_addCustomer->setEnabled(idle);
    // Under credit the button is hidden: a customer can be exchanged for another through the
    // field, but not taken off with it.
    m_clearCustomer->setVisible(!credit && customer.has_value());
    m_clearCustomer->setEnabled(idle);

    const std::optional<Row>& lastReceipt = m_state->lastCustomerReceipt();
    // Both are needed: a receipt still held by the state is not shown once no customer is chosen.
    const bool showLast = customer.has_value() && lastReceipt.has_value();
    m_lastReceiptRow->setVisible(showLast);
    if (showLast) {
        const Row& r = *lastReceipt;
        const qsizetype n = r.value(QStringLiteral("lines")).toArray().size();
        // The stored time is turned into local time: 03:30 UTC reads 10:00 on a computer set to
        // Myanmar time, 6:30 ahead. A missing or unreadable time shows "-" and leaves the rest of
        // the line standing.
        const QDateTime at = QDateTime::fromString(SalePanePieces::text(r, "created_at"), Qt::ISODateWithMs);
        const QString time = at.isValid() ? at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QStringLiteral("-");
        m_lastReceipt->setText(Tx{"Last: %1 item(s) • %2 • %3", "နောက်ဆုံး: ပစ္စည်း %1 ခု • %2 • %3"}
                                   .arg(n)
                                   .arg(F::mmk(r.value(QStringLiteral("total"))), time));
    }
    m_repeat->setEnabled(idle);

    m_amountPaid->setVisible(credit);
    if (m_amountPaid->text() != cart.amountPaidText())
        m_amountPaid->setText(cart.amountPaidText());
    m_amountPaid->setEnabled(idle);
    // The due date needs both credit and a customer. Without them the row is hidden and its text
    // is left as it was, to be written when the row shows again.
    m_dueRow->setVisible(credit && customer.has_value());
    if (credit && customer) {
        const std::optional<QDate> due = cart.effectiveDueDate();
        m_dueDate->setText(due ? Tx{"Due %1", "သတ်မှတ်ရက် %1"}.arg(F::date(*due)).text() : Tx{"No due date", "သတ်မှတ်ရက် မရှိ"}.text());
        const bool hasOverride = cart.dueDateOverride().has_value();
        m_dueClear->setIcon(salePaymentDueClearIcon(hasOverride));
        m_dueClear->setToolTip(hasOverride ? Tx{"Clear", "ရှင်းရန်"}.text() : QString());
    }
    m_dueDate->setEnabled(idle);
    m_dueClear->setEnabled(idle);
    if (m_discount->text() != cart.discountText())
        m_discount->setText(cart.discountText());
    m_discount->setEnabled(idle);

    // The amount comes from the cart and not from the field's text. With a cart total of 12000 and
    // a discount of 2000, both side rows show, and the total beside them is the cart's
    // finalTotal().
    const qint64 discount = cart.discountAmount();
    m_subtotalRow->setVisible(discount > 0);
    m_discountRow->setVisible(discount > 0);
    m_subtotalRow->setText(Tx{"Subtotal", "စုစုပေါင်း (လျှော့စျေးမပါ)"}.text() + QStringLiteral(": ") +
                           SalePanePieces::money(cart.cartTotal()));
    m_discountRow->setText(Tx{"Discount", "လျှော့စျေး"}.text() + QStringLiteral(": -") + SalePanePieces::money(discount));
    m_totalRow->setText(Tx{"Total", "စုစုပေါင်း"}.text() + QStringLiteral(": ") + SalePanePieces::money(cart.finalTotal()));
    // Under credit the amount paid now and the balance always stand in the card (0 and the
    // whole total before anything is received): its line is never an empty band.
    const qint64 paid = cart.amountPaidNow();
    for (QLabel* l : {m_paidRow, m_balanceRow})
        l->setVisible(credit || paid > 0);
    m_paidRow->setText(Tx{"Paid Now", "ယခုပေးငွေ"}.text() + QStringLiteral(": ") + SalePanePieces::money(paid));
    // The balance is worked out from the total after discount: 10000 with 4000 received leaves
    // 6000.
    m_balanceRow->setText(Tx{"Balance Due", "ကျန်ငွေ"}.text() + QStringLiteral(": ") + SalePanePieces::money(cart.finalTotal() - paid));

    m_checkout->setEnabled(idle && !cart.isEmpty());
    // The counts are the state's, so the label advances when a change signal from the state brings
    // refresh() round again.
    if (processing)
        m_checkout->setLiteralText(Tx{"Processing %1/%2...", "လုပ်ဆောင်နေသည် %1/%2..."}
                                       .arg(m_state->processedCount())
                                       .arg(m_state->processingLines()));
    else
        m_checkout->setLiteralText(Tx{"CHECKOUT (F9)", "ငွေရှင်းရန် (F9)"});
}

// ---------------------------------------------------------------------------------------------
// The customer

QCoro::Task<> SalePaymentPane::pickCustomer()
{
    // Lets the cashier choose a customer, then brings the rest of the sale into line: the customer
    // goes into the state, the price mode follows the customer's type, and the last receipt is
    // loaded for the repeat row.
    if (m_state->isProcessing())
        co_return;
    // A shared flag, held by value so that it outlives the screen. After a wait it must be read
    // before this or m_state is touched, because both may be gone while the coroutine still runs.
    const std::shared_ptr<bool> self = m_state->life();
    // A copy on purpose: the options are indexes into this list, and it must not shift while the
    // sheet is open, even if the state reads its customers again.
    const Rows customers = m_state->customers();
    const std::optional<Row> chosen = m_state->cart().customer();
    QVariantList options;
    options.reserve(customers.size());
    QVariant current;
    const QString currentId = chosen ? SalePanePieces::text(*chosen, "id") : QString();
    for (int i = 0; i < customers.size(); ++i) {
        options.append(i);
        // The first row with the chosen id is marked. If none has it, current stays invalid and
        // the sheet opens without a selection.
        if (chosen && !current.isValid() && SalePanePieces::text(customers.at(i), "id") == currentId)
            current = i;
    }
    // A customer's label is made from its row as last read, which follows the customers'
    // reloads while the sheet is open.
    SaleScreenState* state = m_state;
    // Goes from the fixed index to an id, and from the id to the row as the state has it now. If
    // index 2 was listed with id 7 and that customer has since moved to row 5, row 5 is answered.
    // A customer no longer in the list, or a state that is gone, gives the row as first listed.
    const auto live = [state, self, customers](int index) -> Row {
        const Row& listed = customers.at(index);
        if (!*self)
            return listed;
        const QString id = SalePanePieces::text(listed, "id");
        for (const Row& row : state->customers())
            if (SalePanePieces::text(row, "id") == id)
                return row;
        return listed;
    };
    const SearchableChoiceSheet::LabelOf labelOf = [live](const QVariant& v) {
        const Row c = live(v.toInt());
        const QString name = SalePanePieces::text(c, "name");
        const QString phone = SalePanePieces::text(c, "phone").trimmed();
        QString label = (name.isEmpty() ? QStringLiteral("-") : name) + QStringLiteral(" \u2022 ") +
                        (phone.isEmpty() ? QStringLiteral("-") : phone) + QStringLiteral(" \u2022 ");
        const double debt = F::asDouble(c.value(QStringLiteral("debt")));
        // A negative debt is money the shop owes the customer: -500 is shown as the shop owing
        // 500, not as a debt below zero.
        label += debt < 0 ? CreditTexts::shopOwes(-debt).text() : QStringLiteral("Debt ") + F::mmk(debt);
        if (SalePanePieces::text(c, "customer_type").toUpper() == u"WHOLESALE")
            label += QStringLiteral(" \u2022 ") + Tx{"Wholesale", "လက်ကား"}.text();
        return label;
    };
    QCoro::Task<QVariant> sheet = showSearchableChoiceSheet(this, current, options, labelOf, Tx{"Choose Customer", "ဖောက်သည် ရွေးပါ"});
    const QVariant result = co_await std::move(sheet);
    // An invalid result means the sheet was closed without a choice. Processing is tested again
    // because a checkout can have started while the sheet was open.
    if (!*self || !result.isValid() || m_state->isProcessing())
        co_return;
    // Looked up afresh, so the sale gets the customer's present row and not the one from when the
    // sheet opened.
    const Row customer = live(result.toInt());
    m_state->chooseCustomer(customer);
    const bool wholesale = SalePanePieces::text(customer, "customer_type").toUpper() == u"WHOLESALE";
    // Letter case is ignored in the type, and anything but wholesale counts as retail, an empty
    // type too. The message appears only on a real switch; choosing a retail customer also ends a
    // wholesale mode that was on before.
    if (wholesale != m_state->cart().wholesaleMode()) {
        m_state->setWholesaleMode(wholesale);
        TransientBar::show(this, wholesale ? Tx{"Switched to wholesale pricing", "လက်ကားစျေးနှုန်းသို့ ပြောင်းလိုက်ပြီ"}
                                           : Tx{"Switched to retail pricing", "လက်လီစျေးနှုန်းသို့ ပြောင်းလိုက်ပြီ"});
    }
    // Nothing is touched after this wait, so no test of the life flag follows it.
    QCoro::Task<> last = m_state->loadLastCustomerReceipt(SalePanePieces::text(customer, "id"));
    co_await std::move(last);
}

void SalePaymentPane::clearCustomer() { m_state->clearCustomer(); }

QCoro::Task<> SalePaymentPane::repeatLastSale()
{
    // The work is done at once, without a wait. It is a task so that the button can go through
    // launch() like the others.
    m_state->repeatLastSale();
    co_return;
}

QCoro::Task<> SalePaymentPane::quickAddCustomer()
{
    if (m_state->isProcessing())
        co_return;
    const std::shared_ptr<bool> self = m_state->life();
    // Read as the dialog opens: the new customer is saved as wholesale or retail according to the
    // prices the cart uses at that moment.
    const bool wholesale = m_state->cart().wholesaleMode();
    // Filled by the save below and read after the dialog has closed. It lives in this coroutine's
    // frame, which stays while untilClosed waits. Left empty, it means that no customer was added.
    std::optional<Row> created;
    const QPointer<QWidget> paneGuard(this);
    const ModalOverlay::Builder builder = [paneGuard, wholesale, &created](ModalOverlay& overlay) -> QWidget* {
        QFrame* frame = SalePanePieces::dialogFrame(QStringLiteral("addCustomerDialog"));
        QVBoxLayout* v = SalePanePieces::dialogColumn(frame, Tx{"Add Customer", "ဖောက်သည် ထည့်ရန်"}, accentColor(), 14);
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
        QPushButton* cancel = SalePanePieces::dialogButtons(v, frame, add, overlay);
        // A name of blanks alone is ignored. isBusy() stops a second submission during a save,
        // which would add the customer twice.
        const auto submit = [&overlay, paneGuard, wholesale, &created, name, phone, cancel, add] {
            if (name->text().trimmed().isEmpty() || add->isBusy())
                return;
            // The fields are locked so that they keep showing what is being saved, and "Cancel" so
            // that the dialog is not closed by it before the answer comes.
            name->setEnabled(false);
            phone->setEnabled(false);
            cancel->setEnabled(false);
            add->setBusy(true);
            QPointer<ModalOverlay> guard(&overlay);
            // This lambda is a coroutine, so it captures nothing: its closure is destroyed at the
            // end of the statement, while parameters are copied into the coroutine's frame and
            // last through the wait. The task is not awaited; QCoro starts it at once and lets it
            // run on when the handle is dropped.
            [](QPointer<ModalOverlay> dialog, QPointer<QWidget> pane, QString n, QString p, bool w, std::optional<Row>* out,
               QLineEdit* nameEdit, QLineEdit* phoneEdit, QPushButton* cancelButton, BusyButton* addButton) -> QCoro::Task<> {
                try {
                    QCoro::Task<Row> insert = SaleScreenData::addCustomer(n, p, w);
                    const Row row = co_await std::move(insert);
                    // out and the raw widget pointers are good only while the dialog lives, so
                    // they are used behind this test, here and after a failure.
                    if (dialog) {
                        *out = row;
                        dialog->close(true);
                    }
                } catch (...) {
                    // No one awaits this task, so a failure has to be dealt with here. The dialog
                    // stays open with the typed text and is unlocked for another try.
                    const std::exception_ptr failure = std::current_exception();
                    if (dialog) {
                        nameEdit->setEnabled(true);
                        phoneEdit->setEnabled(true);
                        cancelButton->setEnabled(true);
                        addButton->setBusy(false);
                    }
                    // The pane is guarded apart from the dialog, as the message is shown on the
                    // pane.
                    if (pane)
                        UiGuard::showFailure(pane, Tx{"Add customer error: ", "ဖောက်သည်ထည့် ချို့ယွင်းချက်: "}, failure);
                }
            }(guard, paneGuard, name->text(), phone->text(), wholesale, &created, name, phone, cancel, add);
        };
        QObject::connect(add, &QPushButton::clicked, &overlay, submit);
        // The name box has the keyboard as the dialog opens: a scan meant for the sale lands in
        // it. Its Enter adds no customer named by a code; "Add" still takes such a name.
        QObject::connect(name, &QLineEdit::returnPressed, &overlay, [submit, name] {
            if (!ScannedCode::looksLikeCode(name->text()))
                submit();
        });
        // Esc closes it as "Cancel" does (not while it saves); a click outside keeps what was typed.
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), frame);
        escape->setContext(Qt::WidgetWithChildrenShortcut);
        // click() does nothing on a disabled button, which is what holds Esc back during a save.
        // The shortcut's context limits it to a focus inside this frame.
        QObject::connect(escape, &QShortcut::activated, cancel, &QPushButton::click);
        // Put off to the next turn of the event loop, after the builder has returned and the frame
        // can be on screen. With name as context the call is dropped if the field is gone by then.
        QTimer::singleShot(0, name, [name] { name->setFocus(); });
        return frame;
    };
    QPointer<ModalOverlay> overlay = openBlurredDialog(this, builder, {}, false);
    if (!overlay)
        co_return;
    co_await ModalOverlay::untilClosed(overlay);
    if (!*self || !created)
        co_return;
    m_state->addCreatedCustomer(*created);
}

QCoro::Task<> SalePaymentPane::pickDueDate()
{
    // Proposes the date set by hand, else the customer's default, else today, and stores the
    // answer as an override that refresh() then shows.
    if (m_state->isProcessing())
        co_return;
    const std::shared_ptr<bool> self = m_state->life();
    // A reference into the state, so it is used before the wait only; afterwards the cart is asked
    // for again, behind the life test.
    const SaleCart& cart = m_state->cart();
    const QDate today = QDate::currentDate();
    QDate initial = today;
    if (cart.dueDateOverride())
        initial = cart.dueDateOverride()->date();
    else if (const std::optional<QDate> fallback = cart.customerDefaultDueDate(today))
        initial = *fallback;
    // A date already past is raised to today, the earliest day the picker is given: with a default
    // of the 2nd and today the 10th, it opens on the 10th.
    if (initial < today)
        initial = today;
    // The last date is 1 January five years on, whatever today's month: any day of 2030 gives 1
    // January 2035.
    const QDate last(today.year() + 5, 1, 1);
    // A default due date past the last date shows the last date.
    QCoro::Task<std::optional<QDate>> picker = showDatePicker(this, qMin(initial, last), today, last);
    const std::optional<QDate> picked = co_await std::move(picker);
    if (!*self || !picked || m_state->isProcessing())
        co_return;
    // Stored as the start of the picked day; the next opening takes date() of it and so gets the
    // same day back.
    m_state->cart().setDueDateOverride(picked->startOfDay());
}

// ---------------------------------------------------------------------------------------------
// Checkout

QCoro::Task<> SalePaymentPane::checkout()
{
    // Records the sale, shows that it succeeded, tells of a queued sale, ends the checkout in the
    // state, then offers the receipt. The steps wait for one another, and the life flag is tested
    // between them, as the screen can close during any of the waits.
    if (m_state->isProcessing())
        co_return;
    const std::shared_ptr<bool> self = m_state->life();
    QCoro::Task<SaleScreenState::CheckoutRecord> recording = m_state->recordSale();
    const SaleScreenState::CheckoutRecord record = co_await std::move(recording);
    // A refused sale ends here without a signal; a failed one still emits checkoutFinished, so
    // listeners hear that the attempt is over. The signal needs a living pane, hence the test
    // before it.
    if (record.outcome == SaleScreenState::CheckoutRecord::Outcome::Refused)
        co_return;
    if (record.outcome == SaleScreenState::CheckoutRecord::Outcome::Failed) {
        if (*self)
            emit checkoutFinished();
        co_return;
    }
    if (!*self)
        co_return;

    // From here on the figures come from the record and not from the cart, because the closing
    // dialog and the receipt come after endCheckout().
    const CheckoutSale sale = record.sale;
    const qsizetype count = sale.receiptLines.size();
    const QString successText = Tx{"Sale success - %1 item(s)", "ရောင်းချမှု အောင်မြင်ပါသည် - ပစ္စည်း %1 ခု"}.arg(count);
    QCoro::Task<> check = showSuccessCheck(this, successText);
    co_await std::move(check);
    if (!*self)
        co_return;
    // The notice has to be closed before the checkout goes on, but its answer is not read.
    if (record.queued) {
        const ModalOverlay::Builder queued = [](ModalOverlay& overlay) -> QWidget* { return SalePanePieces::queuedSaleDialog(overlay); };
        QCoro::Task<QVariant> notice = showBlurredDialog(this, queued);
        co_await std::move(notice);
        if (!*self)
            co_return;
    }
    QCoro::Task<> ending = m_state->endCheckout();
    co_await std::move(ending);
    if (!*self)
        co_return;

    const ModalOverlay::Builder closing = [sale, count](ModalOverlay& overlay) -> QWidget* {
        return SalePanePieces::saleCompleteDialog(overlay, sale, count);
    };
    // Sent before the closing dialog and not after it: slots connected directly have finished by
    // the time the dialog opens, so they do not act over it.
    emit checkoutFinished();
    QCoro::Task<QVariant> closingDialog = showBlurredDialog(this, closing);
    const QVariant answer = co_await std::move(closingDialog);
    // Only "Print Receipt" goes further; "Done" and an empty answer both end here, with the sale
    // already recorded.
    if (!*self || !answer.toBool())
        co_return;
    QCoro::Task<> printing =
        printReceipt(sale.receiptLines, sale.paymentType, sale.customerName, record.receiptNo, record.createdAt, sale.subtotal,
                     sale.discount, sale.total, sale.paidNow, sale.dueDate, sale.tender.wire(), sale.tenderRef);
    co_await std::move(printing);
}

QCoro::Task<> SalePaymentPane::printReceipt(QList<ReceiptLine> lines, QString paymentType, std::optional<QString> customerName,
                                            QString receiptNo, QDateTime createdAt, qint64 subtotal, qint64 discount,
                                            qint64 total, qint64 paidNow, std::optional<QDate> dueDate, QString tender,
                                            QString tenderRef)
{
    // The parameters are taken by value because they are used after the wait for the profile, when
    // references to a caller's variables could be dangling.
    const std::shared_ptr<bool> self = m_state->life();
    ReceiptPdfInput input;
    input.labels = ReceiptLabels::of(AppLocalizations::of());
    QCoro::Task<ShopProfile> loading = ShopProfileService::load();
    input.profile = co_await std::move(loading);
    if (!*self)
        co_return;
    // Nothing received is passed on as no amount, not as an amount of 0. The empty reference below
    // is treated the same way.
    input.amountPaid = paidNow > 0 ? std::optional<double>(double(paidNow)) : std::nullopt;
    input.createdAt = createdAt;
    input.customerName = customerName;
    input.lines = lines;
    input.paymentType = paymentType;
    // The receipt takes doubles; whole amounts convert exactly up to 2 to the power of 53.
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
