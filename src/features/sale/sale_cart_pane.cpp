/*
 * Shows the cart of a sale above the payment pane it is given, and turns clicks on it into changes
 * of the cart. The cart and the held carts live in SaleScreenState; the pane itself keeps only its
 * layout and the line last touched. A click calls the state or the cart, their change signals call
 * refresh(), and refresh() writes the widgets again from the state. Actions that may need a dialog
 * are coroutines started through launch(), which reports their failures. After a dialog they test
 * the state's life flag before using the state again, because the screen can close during the
 * wait.
 */
#include "features/sale/sale_cart_pane.h"

#include "core/services/item_photo_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "features/sale/cart_line_delegate.h"
#include "features/sale/sale_pane_pieces.h"
#include "features/sale/sale_payment_pane.h"
#include "features/sale/sale_screen_state.h"
#include "ground/f.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "shop/catalogue/item_row.h"
#include "shop/sales/sale_cart.h"
#include "widgets/app_fields.h"
#include "widgets/app_fx.h"
#include "widgets/confirm_dialog.h"
#include "widgets/empty_state.h"
#include "widgets/line_icons.h"
#include "widgets/modal_overlay.h"
#include "widgets/ui_guard.h"
#include "widgets/wrap_label.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const Tx kSaleCartError{"Error: ", "အမှား: "};
const Tx kSaleCartHoldError{"Hold error: ", "ဖိထားရာတွင် အမှား: "};

// The bottom sheet of the held carts: each with its line count, total and time, "Delete" and
// "Resume". It closes with {"resume": i} or {"delete": i}.
QWidget* saleCartHeldSheet(ModalOverlay& overlay, const QList<CartSnapshot>& carts, int maxListHeight)
{
    // The indexes sent back count within the list given here, a copy that does not follow later
    // changes. The callers therefore check an index against the live list before using it.
    auto* sheet = new QFrame;
    sheet->setObjectName(QStringLiteral("heldCartsSheet"));
    // The selector names this frame because QLabel is a QFrame too: a plain QFrame rule would give
    // the labels inside the background and the round corners as well.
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
        // A long list scrolls inside this height instead of stretching the sheet.
        scroll->setMaximumHeight(maxListHeight);
        auto* inner = new QWidget;
        auto* list = new QVBoxLayout(inner);
        list->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < carts.size(); ++i) {
            const CartSnapshot& cart = carts.at(i);
            auto* card = new QFrame(inner);
            // The number makes the name unique, so each card's style rule matches that card and
            // not the labels within it.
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
            // A cart held without a time simply has no second line.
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
            // The overlay is the connection's context, so the connection ends with it and the
            // captured reference is not used after that. The index is copied, since the loop
            // variable is gone by then.
            QObject::connect(remove, &QToolButton::clicked, &overlay,
                             [&overlay, i] { overlay.close(QVariantMap{{QStringLiteral("delete"), i}}); });
            QObject::connect(resume, &QPushButton::clicked, &overlay,
                             [&overlay, i] { overlay.close(QVariantMap{{QStringLiteral("resume"), i}}); });
            list->addWidget(card);
        }
        // Takes up the spare height, so a few cards stay together at the top.
        list->addStretch(1);
        scroll->setWidget(inner);
        v->addWidget(scroll);
    }
    v->addStretch(1);
    return sheet;
}

}  // namespace

// build() has to come first: refresh(), retranslate() and restyle() use its widgets without
// testing for null. The cart's signal covers its lines, and the state's covers the rest of what
// refresh() reads, such as processing and the held carts.
SaleCartPane::SaleCartPane(SaleScreenState* state, SalePaymentPane* payment, QWidget* parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("cartPane"));
    build(payment);
    connect(&m_state->cart(), &SaleCart::changed, this, [this] { refresh(); });
    connect(m_state, &SaleScreenState::changed, this, [this] { refresh(); });
    Retranslatable::bind(this, [this] { retranslate(); });
    restyle();
    connect(&appThemeNotifier(), &ObservableBase::changed, this, [this] { restyle(); });
}

// The action is passed as a function, not as a running task, so UiGuard starts it and can put the
// prefix before any failure.
void SaleCartPane::launch(const QString& prefix, std::function<QCoro::Task<>()> action)
{
    UiGuard::launch(this, prefix, std::move(action));
}

// Sets no visible words on the header's buttons or the empty view; those come from retranslate()
// and refresh(). The payment pane is made by the caller and only placed here. The lines box must
// be the first item, the position setLinesPinned() puts it back to.
void SaleCartPane::build(SalePaymentPane* payment)
{
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(16, 12, 16, 16);
    v->setSpacing(10);

    // The header and the lines stand in a box of their own, which the screen can pin in view
    // under its scrolling column (see setLinesPinned).
    m_linesBox = new QFrame(this);
    m_linesBox->setObjectName(QStringLiteral("cartLinesBox"));
    m_linesLayout = new QBoxLayout(QBoxLayout::TopToBottom, m_linesBox);
    m_linesLayout->setContentsMargins(0, 0, 0, 0);
    m_linesLayout->setSpacing(10);
    auto* header = new QBoxLayout(QBoxLayout::LeftToRight);
    m_headerLayout = header;
    m_cartHeader = SalePanePieces::boldLabel(QStringLiteral("cartHeader"), m_linesBox, 1.15);
    m_clearCart = SalePanePieces::textButton(QStringLiteral("clearCart"), m_linesBox);
    m_hold = SalePanePieces::textButton(QStringLiteral("hold"), m_linesBox);
    m_heldButton = SalePanePieces::textButton(QStringLiteral("held"), m_linesBox);
    // The header text takes the spare width, which pushes the buttons to the right edge.
    header->addWidget(m_cartHeader, 1);
    header->addWidget(m_clearCart);
    header->addWidget(m_hold);
    header->addWidget(m_heldButton);
    // The header keeps its height when its buttons come with the first line: nothing below moves.
    for (QWidget* b : {static_cast<QWidget*>(m_clearCart), static_cast<QWidget*>(m_hold)}) {
        QSizePolicy keep = b->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        b->setSizePolicy(keep);
    }
    m_linesLayout->addLayout(header);
    // The prefix is looked up at the click, so it follows a language change made after
    // construction.
    connect(m_clearCart, &QPushButton::clicked, this, [this] { launch(kSaleCartError.text(), [this] { return clearCart(); }); });
    connect(m_hold, &QPushButton::clicked, this, [this] { launch(kSaleCartHoldError.text(), [this] { return holdCart(); }); });
    connect(m_heldButton, &QPushButton::clicked, this,
            [this] { launch(kSaleCartError.text(), [this] { return showHeldCartsSheet(); }); });

    m_cartEmpty = new EmptyState(LineIcons::icon(LineIcons::Icon::Cart), QString(), QString(), m_linesBox);
    m_cartEmpty->setObjectName(QStringLiteral("cartEmpty"));
    m_linesLayout->addWidget(m_cartEmpty);
    m_cartList = new QListView(m_linesBox);
    m_cartList->setObjectName(QStringLiteral("cartList"));
    m_cartList->setFrameShape(QFrame::NoFrame);
    m_cartList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_cartList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_cartList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows are neither selected nor edited in place; changes come through the delegate's signals
    // and the context menu.
    m_cartList->setSelectionMode(QAbstractItemView::NoSelection);
    m_cartList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_cartList->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_cartList->setContextMenuPolicy(Qt::CustomContextMenu);
    m_cartModel = new QStandardItemModel(this);
    m_cartList->setModel(m_cartModel);
    m_cartDelegate = new CartLineDelegate(m_cartList);
    m_cartList->setItemDelegate(m_cartDelegate);
    m_linesLayout->addWidget(m_cartList);
    v->addWidget(m_linesBox);
    // A row number can serve directly as a cart index because refresh() keeps row i showing line
    // i.
    connect(m_cartDelegate, &CartLineDelegate::removeClicked, this, [this](int row) { removeFromCart(row); });
    connect(m_cartDelegate, &CartLineDelegate::adjustClicked, this, [this](int row, int delta) { adjustCartQty(row, delta); });
    connect(m_cartDelegate, &CartLineDelegate::priceClicked, this,
            [this](int row) { launch(kSaleCartError.text(), [this, row] { return editCartLinePrice(row); }); });
    // The menu offers the same actions as the row itself. It stays away from empty space and while
    // a sale is being processed, when the delegate is not interactive either.
    connect(m_cartList, &QListView::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = m_cartList->indexAt(pos);
        if (!index.isValid() || m_state->isProcessing())
            return;
        const int row = index.row();
        // The menu can live on the stack because exec() returns only after it has closed.
        QMenu menu(this);
        menu.addAction(Tx{"Increase quantity", "အရေအတွက် တိုးရန်"}, this, [this, row] { adjustCartQty(row, 1); });
        menu.addAction(Tx{"Decrease quantity", "အရေအတွက် လျှော့ရန်"}, this, [this, row] { adjustCartQty(row, -1); });
        menu.addAction(Tx{"Edit Price", "စျေးနှုန်း ပြင်ရန်"}, this,
                       [this, row] { launch(kSaleCartError.text(), [this, row] { return editCartLinePrice(row); }); });
        menu.addSeparator();
        menu.addAction(Tx{"Remove", "ဖယ်ရှားရန်"}, this, [this, row] { removeFromCart(row); });
        // The position arrives in the viewport's coordinates, not the list's, so the viewport must
        // do the mapping.
        menu.exec(m_cartList->viewport()->mapToGlobal(pos));
    });
    m_cartList->installEventFilter(this);

    v->addWidget(payment);
    v->addStretch(1);
}

// Refreshes the rows when the list changes size. The refresh waits for the next turn of the event
// loop because it sets the list's height, which should not happen inside the resize being handled.
// It settles by itself: setting the same height again causes no further resize. The event is
// passed on, not consumed.
bool SaleCartPane::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_cartList && event->type() == QEvent::Resize)
        QTimer::singleShot(0, this, [this] { refresh(); });
    return QWidget::eventFilter(watched, event);
}

// Every colour the pane sets itself, from the current theme: at construction and on each theme change.
void SaleCartPane::restyle()
{
    m_clearCart->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(dangerColor().name()));
    m_linesBox->setStyleSheet(m_linesPinned ? QStringLiteral("QFrame#cartLinesBox { border-top: 1px solid %1; }")
                                                  .arg(chipBorder().name(QColor::HexArgb))
                                            : QString());
}

// Switches the lines box between its place above the payment pane and a flat strip kept in view
// elsewhere. Pinning takes the box out of this pane's layout but leaves it a child of the pane, so
// giving it a new parent is up to the caller. Unpinning brings it back.
void SaleCartPane::setLinesPinned(bool pinned)
{
    m_linesPinned = pinned;
    if (pinned) {
        // The header stands at the right of the lines, its buttons one above the other: the
        // lines take the box's whole height.
        layout()->removeWidget(m_linesBox);
        // The header was added first, so this direction places it at the right and the lines at
        // the left without rebuilding the layout.
        m_linesLayout->setDirection(QBoxLayout::RightToLeft);
        m_linesLayout->setContentsMargins(16, 4, 16, 4);
        m_linesLayout->setSpacing(8);
        m_headerLayout->setDirection(QBoxLayout::TopToBottom);
        m_headerLayout->setSpacing(0);
        // The stretch moves from the header text to the lines: stacked in a column the header
        // needs no spare room, while the lines should get all the width left beside it.
        m_headerLayout->setStretchFactor(m_cartHeader, 0);
        m_linesLayout->setStretchFactor(m_cartEmpty, 1);
        m_linesLayout->setStretchFactor(m_cartList, 1);
        // The strip is low, so the empty view shows its words without the picture.
        m_cartEmpty->setIconShown(false);
    } else {
        m_linesLayout->setDirection(QBoxLayout::TopToBottom);
        m_linesLayout->setContentsMargins(0, 0, 0, 0);
        m_linesLayout->setSpacing(10);
        m_headerLayout->setDirection(QBoxLayout::LeftToRight);
        m_headerLayout->setSpacing(6);
        m_headerLayout->setStretchFactor(m_cartHeader, 1);
        m_linesLayout->setStretchFactor(m_cartEmpty, 0);
        m_linesLayout->setStretchFactor(m_cartList, 0);
        m_cartEmpty->setIconShown(true);
        // Only a box that was given another parent is inserted again, so a call on a pane that was
        // never pinned does not add it twice. insertWidget() also makes it this pane's child
        // again.
        if (m_linesBox->parentWidget() != this)
            static_cast<QVBoxLayout*>(layout())->insertWidget(0, m_linesBox);
    }
    // The top border exists only while pinned, so the style depends on the flag set above as well
    // as on the theme.
    restyle();
}

void SaleCartPane::retranslate()
{
    m_clearCart->setText(Tx{"Clear", "ရှင်းရန်"});
    m_hold->setText(Tx{"Hold", "ဖိထားရန်"});
    m_cartEmpty->setTitle(Tx{"Cart is empty", "Cart ဗလာ ဖြစ်နေပါသည်"});
    m_cartEmpty->setSubtitle(Tx{"Add items above to start a sale", "အရောင်းစတင်ရန် အထက်မှ ပစ္စည်းများ ထည့်ပါ"});
    // The counts, the held button and the stock warnings are worded in refresh(), so they need it
    // to change language.
    refresh();
}

// Brings every widget in line with the state and can be called at any time and any number of
// times. It changes nothing in the cart, so it cannot set off the signals that call it.
void SaleCartPane::refresh()
{
    const SaleCart& cart = m_state->cart();
    const bool processing = m_state->isProcessing();
    const QList<CartSnapshot>& held = m_state->heldCarts();
    const qsizetype n = cart.lineCount();
    m_cartHeader->setText(QStringLiteral("Cart (%1)").arg(n));
    m_clearCart->setVisible(n > 0);
    m_hold->setVisible(n > 0);
    // Depends on the held carts alone: with an empty cart the user can still reach them.
    m_heldButton->setVisible(!held.isEmpty());
    m_heldButton->setText(Tx{"Held (%1)", "ဖိထား (%1)"}.arg(held.size()));
    m_clearCart->setEnabled(!processing);
    m_hold->setEnabled(!processing);
    m_heldButton->setEnabled(!processing);
    m_cartEmpty->setVisible(n == 0);
    m_cartList->setVisible(n > 0);
    m_cartDelegate->setInteractive(!processing);

    // The model follows the cart: rows are changed in place, added or dropped at the end.
    const QList<CartLine>& lines = cart.lines();
    // Surplus rows go from the end, whichever line was removed. With quantities 2, 1, 3 and the
    // first line removed, the third row is dropped and the other two are rewritten as 1 and 3.
    if (m_cartModel->rowCount() > n)
        m_cartModel->removeRows(int(n), m_cartModel->rowCount() - int(n));
    int touched = -1;  // the line added or changed last, brought into view
    for (int i = 0; i < n; ++i) {
        const CartLine& line = lines.at(i);
        QStandardItem* item = m_cartModel->item(i);
        if (!item) {
            item = new QStandardItem;
            m_cartModel->appendRow(item);
            touched = i;
        } else if (item->data(CartLineDelegate::QtyRole).toString() != F::numOnly(line.qty)) {
            // The old quantity is still in the row here, as it is overwritten further down. Shown
            // texts are compared, so a new price or note alone does not count. When several rows
            // differ, the last one wins.
            touched = i;
        }
        QString name = SalePanePieces::nameOf(line.item);
        if (line.packLabel)
            name += QStringLiteral(" \u00B7 ") + *line.packLabel;
        // Subtracts what the cart reports for the item's id, not this line's quantity, so the
        // warning concerns the item and not the line.
        const double left = F::asDouble(line.item.value(ItemRow::kCurrentQty)) - cart.cartQtyFor(line.itemId());
        const QJsonValue alertValue = line.item.value(QStringLiteral("alert_qty"));
        // A missing or null limit counts as 5, but a stored 0 is kept and warns only when nothing
        // would be left. With stock 12 and no limit, 7 in the cart leaves 5 and warns, while 6
        // leaves 6 and does not.
        const double alert = alertValue.isUndefined() || alertValue.isNull() ? 5.0 : F::asDouble(alertValue);
        const QString warning = left <= alert ? Tx{"Low stock after sale: %1 left", "ရောင်းပြီးလျှင် လက်ကျန်နည်းမည်: %1 ကျန်မည်"}
                                                    .arg(F::numOnly(left))
                                                    .text()
                                              : QString();
        const ItemPhotoRef photo = ItemPhotoService::refFor(line.item);
        // Every role is written for every row, with an empty text where there is nothing to show.
        // A reused row would otherwise keep the warning or photo of the line it showed before.
        item->setData(name, CartLineDelegate::NameRole);
        item->setData(F::numOnly(line.qty), CartLineDelegate::QtyRole);
        item->setData(QStringLiteral("\u00D7 ") + F::mmk(line.salePrice) + QStringLiteral(" = ") + F::mmk(line.amount()),
                      CartLineDelegate::PriceTextRole);
        item->setData(line.note, CartLineDelegate::NoteRole);
        item->setData(warning, CartLineDelegate::WarningRole);
        item->setData(photo.hasLocalPath() ? *photo.localPath : QString(), CartLineDelegate::PhotoPathRole);
        item->setToolTip(name);
    }
    if (touched >= 0)
        m_lastTouched = touched;
    if (m_lastTouched >= n)
        m_lastTouched = int(n) - 1;
    // The list and the empty view get the same height, so the payment pane below does not move
    // when the first line comes or the last one goes.
    m_cartList->setFixedHeight(m_linesHeight);
    m_cartEmpty->setFixedHeight(m_linesHeight);
    if (touched >= 0) {
        // Once the view has laid out the new row.
        const QPersistentModelIndex at(m_cartModel->index(touched, 0));
        // The row may be removed before the timer fires. The persistent index then becomes invalid
        // and nothing is scrolled, where a plain row number could point at another line.
        QTimer::singleShot(0, m_cartList, [list = m_cartList, at] {
            if (at.isValid())
                list->scrollTo(at);
        });
    }
    // setInteractive() changes how rows are drawn without changing the model, so the view would
    // not repaint for it by itself.
    m_cartList->viewport()->update();
}

// Works out where the payment pane starts for a given height of the lines, without laying anything
// out. The sum must follow the unpinned arrangement of build(): with its margins and a header 32
// high, lines of 200 give 12 + 0 + 32 + 10 + 200 + 0 + 10 = 264. The Clear and Hold buttons keep
// their size when hidden, so an empty cart gives the same result.
int SaleCartPane::heightAbovePayment(int linesHeight) const
{
    const QMargins box = m_linesLayout->contentsMargins() + m_linesBox->contentsMargins();
    return layout()->contentsMargins().top() + box.top() + m_headerLayout->sizeHint().height() + m_linesLayout->spacing() +
           linesHeight + box.bottom() + layout()->spacing();
}

void SaleCartPane::setLinesHeight(int height)
{
    // An unchanged height ends here, so a caller may set it on every layout pass without
    // refreshing all the rows each time.
    if (height == m_linesHeight)
        return;
    m_linesHeight = height;
    refresh();
}

QCoro::Task<> SaleCartPane::clearCart()
{
    if (m_state->cart().isEmpty() || m_state->isProcessing())
        co_return;
    // The flag is shared, so it can still be read when the screen has gone during the question.
    const std::shared_ptr<bool> self = m_state->life();
    const ConfirmDialog::Question question{
        .title = Tx{"Clear Cart", "Cart ရှင်းရန်"},
        .message = Tx{"Remove all %1 item(s) from the cart?", "Cart ထဲမှ ပစ္စည်း %1 ခု အားလုံးကို ဖယ်ရှားမလား?"}.arg(
            m_state->cart().lineCount()),
        .confirm = Tx{"Clear", "ရှင်းရန်"}};
    QCoro::Task<bool> asking = ConfirmDialog::ask(this, question);
    const bool yes = co_await std::move(asking);
    // The order matters: the flag is read before m_state is touched. Processing is tested again
    // because it may have begun while the question was open.
    if (yes && *self && !m_state->isProcessing())
        m_state->cart().clearLines();
}

// Goes through the state rather than the cart, as adjustCartQty() does; the list follows when the
// change signal reaches refresh().
void SaleCartPane::removeFromCart(int index) { m_state->removeLine(index); }

void SaleCartPane::adjustCartQty(int index, int delta) { m_state->adjustQty(index, delta); }

// Asks for a new price for one line. The index is checked before the dialog because the line's
// present price is read to fill the field.
QCoro::Task<> SaleCartPane::editCartLinePrice(int index)
{
    if (m_state->isProcessing() || index < 0 || index >= m_state->cart().lineCount())
        co_return;
    const std::shared_ptr<bool> self = m_state->life();
    // The dialog gets the price as a text of its own, so its builder does not reach into the cart.
    const QString start = F::editableNum(m_state->cart().lines().at(index).salePrice);
    const ModalOverlay::Builder builder = [start](ModalOverlay& overlay) -> QWidget* {
        QFrame* frame = SalePanePieces::dialogFrame(QStringLiteral("editPriceDialog"));
        QVBoxLayout* v = SalePanePieces::dialogColumn(frame, Tx{"Edit Price", "စျေးနှုန်း ပြင်ရန်"}, accentColor(), 14);
        auto* edit = SalePanePieces::numberField(QStringLiteral("priceEdit"), frame);
        appDialogInput(edit, Tx::same("Sale Price"));
        edit->setText(start);
        v->addWidget(edit);
        auto* ok = new QPushButton(Tx::same("OK"), frame);
        ok->setObjectName(QStringLiteral("okButton"));
        ok->setDefault(true);
        SalePanePieces::dialogButtons(v, frame, ok, overlay);
        // OK and Return close the dialog with the field's text, which is the answer awaited below.
        QObject::connect(ok, &QPushButton::clicked, &overlay, [&overlay, edit] { overlay.close(edit->text()); });
        QObject::connect(edit, &QLineEdit::returnPressed, &overlay, [&overlay, edit] { overlay.close(edit->text()); });
        // Waits until the dialog has been put up, since a field not yet shown cannot properly take
        // the focus. With the old price selected, typing replaces it.
        QTimer::singleShot(0, edit, [edit] {
            edit->setFocus();
            edit->selectAll();
        });
        return frame;
    };
    QCoro::Task<QVariant> dialog = showBlurredDialog(this, builder);
    const QVariant answer = co_await std::move(dialog);
    // An invalid answer means the dialog closed without a text, and the price stays as it was. The
    // flag is again read before the state.
    if (!*self || !answer.isValid() || m_state->isProcessing())
        co_return;
    m_state->cart().setLinePrice(index, F::asDouble(answer.toString()));
}

// ---------------------------------------------------------------------------------------------
// Held carts

QCoro::Task<> SaleCartPane::holdCart()
{
    // Nothing is awaited here. Being a coroutine gives it the form launch() expects, and a failure
    // inside travels through the task to the message with the hold prefix.
    m_state->holdCart();
    co_return;
}

// Deletes a held cart after asking. The index comes from a sheet that showed a copy of the list,
// so it is checked on entry and once more after the question.
QCoro::Task<> SaleCartPane::deleteHeldCart(int index)
{
    if (index < 0 || index >= m_state->heldCarts().size())
        co_return;
    const std::shared_ptr<bool> self = m_state->life();
    // The index alone could mean another cart after the wait, so the time it was held identifies
    // it. If carts from 10:00 and 10:05 are listed and the first disappears during the question,
    // index 0 now gives 10:05, the texts differ and nothing is deleted.
    const QString key = CartSnapshot::timeText(m_state->heldCarts().at(index).heldAt.value_or(QDateTime()));
    const ConfirmDialog::Question question{.title = Tx{"Delete Held Cart?", "ဖိထားသော Cart ကို ဖျက်မလား?"},
                                           .message = Tx{"This held cart will be removed and cannot be brought back.",
                                                         "ဤဖိထားသော cart ကို ဖျက်ပစ်မည်ဖြစ်ပြီး ပြန်ယူ၍ မရပါ။"},
                                           .confirm = Tx{"Delete", "ဖျက်ရန်"}};
    QCoro::Task<bool> asking = ConfirmDialog::ask(this, question);
    const bool yes = co_await std::move(asking);
    // Each test makes the next one possible: the flag before the state is used, and the size
    // before the element is read.
    if (!yes || !*self || index >= m_state->heldCarts().size() ||
        CartSnapshot::timeText(m_state->heldCarts().at(index).heldAt.value_or(QDateTime())) != key)
        co_return;
    m_state->removeHeldCart(index);
}

QCoro::Task<> SaleCartPane::resumeHeldCart(int index)
{
    if (index < 0 || index >= m_state->heldCarts().size() || m_state->isProcessing())
        co_return;
    const std::shared_ptr<bool> self = m_state->life();
    // A copy, taken before any question: the cart resumed is the one chosen, even if the list of
    // held carts shifts meanwhile.
    const CartSnapshot held = m_state->heldCarts().at(index);
    // Resuming replaces the lines in the cart, so the user is asked only when there are some to
    // lose.
    if (!m_state->cart().isEmpty()) {
        const qsizetype n = m_state->cart().lineCount();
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
    QCoro::Task<> resume = m_state->resumeHeldCart(held);
    co_await std::move(resume);
}

// Shows the held carts and carries out what was chosen there. The sheet only reports a choice;
// resuming and deleting, with their own questions, happen here after it has closed.
QCoro::Task<> SaleCartPane::showHeldCartsSheet()
{
    const std::shared_ptr<bool> self = m_state->life();
    ModalOverlay::Options options;
    options.presentation = ModalOverlay::Presentation::BottomSheet;
    options.sheetHeightFraction = 0.6;
    // Copied so that the sheet and its indexes stay fixed while it is open, whatever happens to
    // the state's list.
    const QList<CartSnapshot> carts = m_state->heldCarts();
    // The list may take half the window's height: 450 in a window 900 high.
    const int maxListHeight = window() ? window()->height() / 2 : 400;
    const ModalOverlay::Builder builder = [carts, maxListHeight](ModalOverlay& overlay) -> QWidget* {
        return saleCartHeldSheet(overlay, carts, maxListHeight);
    };
    QPointer<ModalOverlay> overlay = ModalOverlay::open(this, options, builder);
    if (!overlay)
        co_return;
    const QVariant answer = co_await ModalOverlay::untilClosed(overlay);
    if (!*self)
        co_return;
    // Closing the sheet without a choice gives an empty map, which matches neither key, and the
    // function ends.
    const QVariantMap map = answer.toMap();
    if (map.contains(QStringLiteral("resume"))) {
        QCoro::Task<> resume = resumeHeldCart(map.value(QStringLiteral("resume")).toInt());
        co_await std::move(resume);
    } else if (map.contains(QStringLiteral("delete"))) {
        QCoro::Task<> removal = deleteHeldCart(map.value(QStringLiteral("delete")).toInt());
        co_await std::move(removal);
        // The sheet shows itself again over what is left.
        if (*self && !m_state->heldCarts().isEmpty()) {
            // The new call takes a fresh copy of the list, so its indexes fit what is left. It
            // comes after a declined deletion too, but not after a resume, and it stops once no
            // held cart remains. Each call waits for the next, so the first one finishes last.
            QCoro::Task<> again = showHeldCartsSheet();
            co_await std::move(again);
        }
    }
}
