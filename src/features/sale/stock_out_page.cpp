#include "features/sale/stock_out_page.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "data/sync_engine.h"
#include "data/table_watch.h"
#include "features/sale/sale_cart_pane.h"
#include "features/sale/sale_payment_pane.h"
#include "features/sale/sale_pick_pane.h"
#include "ground/f.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "shop/sales/sale_cart.h"
#include "widgets/app_scanner.h"
#include "widgets/busy_button.h"
#include "widgets/modal_overlay.h"
#include "widgets/skeleton_list_page.h"
#include "widgets/transient_bar.h"
#include "widgets/ui_guard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

const Tx kStockOutLoadError{"Load error: ", "ဖွင့်၍မရပါ: "};

// Scrolls the least that brings the whole of w into the scroll's view (its top when it is
// taller). QScrollArea::ensureWidgetVisible brings only a text field's cursor into view.
void stockOutShowWhole(QScrollArea* scroll, QWidget* w)
{
    QScrollBar* bar = scroll->verticalScrollBar();
    const int top = w->mapTo(scroll->widget(), QPoint(0, 0)).y();
    const int view = scroll->viewport()->height();
    const int at = bar->value();
    if (top < at || w->height() > view)
        bar->setValue(top);
    else if (top + w->height() > at + view)
        bar->setValue(top + w->height() - view);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction

StockOutPage::StockOutPage(QWidget* parent) : QWidget(parent), m_state(new SaleScreenState(this))
{
    setObjectName(QStringLiteral("stockOutPage"));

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

    m_pickPane = new SalePickPane(m_state);
    m_paymentPane = new SalePaymentPane(m_state, m_body);
    m_cartPane = new SaleCartPane(m_state, m_paymentPane);
    // F9 checks out from anywhere on the page, as the button says; not while a dialog is open.
    auto* checkoutKey = new QShortcut(QKeySequence(Qt::Key_F9), this);
    checkoutKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(checkoutKey, &QShortcut::activated, this, [this] {
        if (dialogOpen())
            return;
        BusyButton* checkout = m_paymentPane->checkoutButton();
        if (checkout->isEnabled() && checkout->isVisible())
            checkout->click();
    });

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
    stickyRow->addWidget(m_stickyCount);
    stickyRow->addStretch(1);
    stickyRow->addWidget(m_stickyTotal);
    outer->addWidget(m_sticky);
    // Its place is kept while the cart is empty: the first line does not lift the totals and
    // CHECKOUT under the pointer.
    QSizePolicy stickyPlace = m_sticky->sizePolicy();
    stickyPlace.setRetainSizeWhenHidden(true);
    m_sticky->setSizePolicy(stickyPlace);

    connect(&m_state->cart(), &SaleCart::changed, this, [this] {
        keepFocusedFieldInPlace();
        refreshFrame();
    });
    connect(m_state, &SaleScreenState::changed, this, [this] { refreshFrame(); });
    connect(m_state, &SaleScreenState::notice, this, [this](const QString& text) { showBar(text); });
    connect(m_state, &SaleScreenState::failed, this,
            [this](const QString& prefix, const std::exception_ptr& error) { UiGuard::showFailure(this, prefix, error); });
    connect(m_state, &SaleScreenState::initialLoadFinished, this, &StockOutPage::initialLoadFinished);
    connect(m_state, &SaleScreenState::itemsLoaded, this, &StockOutPage::itemsLoaded);
    connect(m_state, &SaleScreenState::lastReceiptSettled, this, &StockOutPage::lastReceiptSettled);
    connect(m_state, &SaleScreenState::draftRestored, this, &StockOutPage::draftRestored);
    connect(m_state, &SaleScreenState::customersLoaded, this, &StockOutPage::customersLoaded);
    connect(m_paymentPane, &SalePaymentPane::checkoutFinished, this, &StockOutPage::checkoutFinished);
    // After a checkout, and whenever a dialog of this screen closes, the keyboard is back in the
    // search box, whichever control had it before.
    connect(m_paymentPane, &SalePaymentPane::checkoutFinished, this, [this] { focusSearchSoon(); });
    ModalOverlay::setFocusHome(this, m_pickPane->searchBox());
    // Nor is the keyboard ever left nowhere: when the control that had it goes (Hold, Clear, the
    // last line removed hide theirs) or it falls back on the shell around this screen (a click on
    // the top bar, a dialog of the shell answered), or on nothing at all, the search box takes it.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        const bool gone = old && isAncestorOf(old) && (!old->isVisible() || !old->isEnabled());
        const bool nowhere = now ? now->isAncestorOf(this) : window()->isActiveWindow();
        if (gone || nowhere)
            focusSearchSoon();
    });
    // Whatever gives the search box the keyboard (a dialog closing, a sale ending, a scan typed
    // at a button), the box comes into view with it; and what is typed at a control that takes
    // no text goes into it (typedAtControl).
    qApp->installEventFilter(this);
    // The app's scanner sees a key before this filter sends it on to the search box.
    AppScanner::install();

    Retranslatable::bind(this, [this] { refreshFrame(); });
    restyle();
    connect(&appThemeNotifier(), &ObservableBase::changed, this, [this] { restyle(); });
    applyLayout();
    m_cartPane->refresh();
    m_paymentPane->refresh();
    // The items follow every change of the device's copy (an import, a receipt of stock, a pull
    // that brought rows): while the tab is hidden a change only marks it stale, read once shown.
    auto* changes = new TableWatch(this, {QStringLiteral("items"), QStringLiteral("stock_movements")},
                                   [this] { m_state->reloadFromRealtime(); });
    m_state->followItemWatch(changes);
    SyncEngine::dataChanged().listen(this, [changes](const int&) { changes->poke(); });
    launch(kStockOutLoadError.text(), [this] { return m_state->loadInitialData(); });
}

StockOutPage::~StockOutPage()
{
    // The widget's own teardown moves the keyboard and sends events: by then this page is gone,
    // so it hears neither.
    disconnect(m_focusWatch);
    qApp->removeEventFilter(this);
    m_state->close();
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

// Every colour the page sets itself, from the current theme: at construction and on each theme change.
void StockOutPage::restyle()
{
    m_divider->setStyleSheet(QStringLiteral("background: %1;").arg(chipBorder().name(QColor::HexArgb)));
    m_sticky->setStyleSheet(QStringLiteral("QFrame#stickyBar { background: %1; border-top: 1px solid %2; }")
                                .arg(cardBg().name(), chipBorder().name(QColor::HexArgb)));
}

bool StockOutPage::dialogOpen() const
{
    const QList<ModalOverlay*> overlays = window()->findChildren<ModalOverlay*>();
    return std::any_of(overlays.begin(), overlays.end(), [](ModalOverlay* overlay) { return !overlay->isClosing(); });
}

void StockOutPage::focusSearchSoon()
{
    QTimer::singleShot(0, this, [this] {
        QLineEdit* search = m_pickPane->searchBox();
        if (isVisible() && !m_state->isLoading() && !dialogOpen() && search->isVisible())
            search->setFocus(Qt::OtherFocusReason);
    });
}

QScrollArea* StockOutPage::scrollHolding(const QWidget* w) const
{
    for (QScrollArea* scroll : {m_pickScroll, m_cartScroll, m_stackScroll})
        if (w && scroll->isVisible() && scroll->widget() && scroll->widget()->isAncestorOf(w))
            return scroll;
    return nullptr;
}

void StockOutPage::showField(QLineEdit* field)
{
    if (QScrollArea* scroll = scrollHolding(field); scroll && field->isVisible())
        stockOutShowWhole(scroll, field);
}

void StockOutPage::keepFocusedFieldInPlace()
{
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QScrollArea* scroll = scrollHolding(field);
    if (!scroll)
        return;
    // Where it stood before the key that changed the cart: the pane may have begun to lay
    // itself out anew already.
    const int before = m_typedField == field ? m_typedFieldY : field->mapTo(scroll->viewport(), QPoint(0, 0)).y();
    const QPointer<QLineEdit> typedIn(field);
    const auto holdInPlace = [this, typedIn, before] {
        QScrollArea* holder = scrollHolding(typedIn);
        if (!typedIn || !holder || !typedIn->hasFocus())
            return;
        // The panes' layouts settle one level at a time; then the scroll takes the pane's new
        // height, so that its range has room for the step.
        for (int i = 0; i < 4; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (QLayout* layout = holder->widget()->layout())
            layout->activate();
        QEvent settle(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(holder, &settle);
        const int moved = typedIn->mapTo(holder->viewport(), QPoint(0, 0)).y() - before;
        if (moved != 0)
            holder->verticalScrollBar()->setValue(holder->verticalScrollBar()->value() + moved);
        // Where the pane had no room to keep it in place, the field still stands whole in view.
        stockOutShowWhole(holder, typedIn);
    };
    // Once the layouts have caught up, and again after the controls that came in have taken
    // their polished sizes. Keys typed meanwhile keep the place it had before the first.
    m_typedField = field;
    m_typedFieldY = before;
    m_holdingUntil = QDateTime::currentMSecsSinceEpoch() + 150;
    for (const int delay : {0, 30, 120})
        QTimer::singleShot(delay, this, holdInPlace);
}

void StockOutPage::showPaymentPaneSoon()
{
    QTimer::singleShot(0, this, [this] {
        if (!m_split || !m_paymentPane->isVisible() || m_cartScroll->widget() != m_cartPane ||
            m_state->cart().paymentType() != u"CREDIT")
            return;
        if (qobject_cast<QLineEdit*>(QApplication::focusWidget()) && scrollHolding(QApplication::focusWidget()) == m_cartScroll)
            return;
        stockOutShowWhole(m_cartScroll, m_paymentPane);
    });
}

bool StockOutPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && (watched == m_paymentPane || watched == m_paymentPane->checkoutFooter())) {
        // Its text has changed size (the language, the text size): the lines make room anew.
        QTimer::singleShot(0, this, [this] { fitCartLines(); });
        showPaymentPaneSoon();
        return false;
    }
    if (event->type() == QEvent::FocusIn && isAncestorOf(qobject_cast<QWidget*>(watched))) {
        // A text field that takes the keyboard (a click, Tab, a dialog or a sale ending gives
        // it back to the search box) stands whole in view: now, and again once the layouts have
        // caught up with what gave it the focus (a sale ended empties the cart).
        if (auto* field = qobject_cast<QLineEdit*>(watched); field && scrollHolding(field)) {
            showField(field);
            const QPointer<QLineEdit> guard(field);
            QTimer::singleShot(0, this, [this, guard] {
                if (guard && guard->hasFocus())
                    showField(guard);
            });
        }
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* field = qobject_cast<QLineEdit*>(watched);
        if (field && field == QApplication::focusWidget() && isAncestorOf(field)) {
            QScrollArea* scroll = scrollHolding(field);
            if (scroll && (field != m_typedField || QDateTime::currentMSecsSinceEpoch() > m_holdingUntil)) {
                m_typedField = field;
                m_typedFieldY = field->mapTo(scroll->viewport(), QPoint(0, 0)).y();
            }
        }
        return typedAtControl(watched, event);
    }
    return false;
}

QWidget* StockOutPage::scanPage() { return this; }

// A scanner's code, taken by the app's scanner wherever the keyboard was on this screen or in
// its dialogs (the field it passed already holds again what it held), goes to the search box and
// is added as it would be there.
void StockOutPage::takeScan(const QString& code)
{
    // A dialog or an open drop-down keeps the keyboard; from a field of the screen, the search
    // box takes it, as after any scan.
    QLineEdit* search = m_pickPane->searchBox();
    if (!dialogOpen() && !QApplication::activePopupWidget() && search->isVisible())
        search->setFocus(Qt::OtherFocusReason);
    m_pickPane->takeScannedCode(code);
}

// A scanner types its code into whatever has the keyboard, then presses Enter. After a click on
// a button of this screen (a line's "+", a tender, a chip), on the cart's lines or on a
// drop-down, that control has it: the code would be lost and its Enter would press the control
// again. So what is typed there goes to the search box, where its Enter adds the code. Space,
// Enter, arrows, Tab and shortcuts still work the control, so selling by Tab is as it was.
bool StockOutPage::typedAtControl(QObject* watched, QEvent* event)
{
    auto* target = qobject_cast<QWidget*>(watched);
    if (!target || target != QApplication::focusWidget() || !isAncestorOf(target))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    if (text.isEmpty() || !text.at(0).isPrint() || key->key() == Qt::Key_Space ||
        (key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) != Qt::NoModifier)
        return false;
    const auto* box = qobject_cast<QComboBox*>(target);
    if (qobject_cast<QLineEdit*>(target) || qobject_cast<QAbstractSpinBox*>(target) || qobject_cast<QTextEdit*>(target) ||
        qobject_cast<QPlainTextEdit*>(target) || (box && box->isEditable()))
        return false;
    QLineEdit* search = m_pickPane->searchBox();
    if (m_state->isLoading() || !search->isVisible() || !search->isEnabled() || dialogOpen())
        return false;
    // Given the keyboard other than by a click, the box selects what it holds: the code replaces
    // a search left there.
    search->setFocus(Qt::OtherFocusReason);
    QKeyEvent again(QEvent::KeyPress, key->key(), key->modifiers(), text, key->isAutoRepeat(), key->count());
    QApplication::sendEvent(search, &again);
    return true;
}

void StockOutPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    focusSearchSoon();
}

void StockOutPage::refreshFrame()
{
    const bool loading = m_state->isLoading();
    if (!loading && m_stack->currentIndex() == 0)
        focusSearchSoon();  // the first load has ended: the panes replace the placeholder
    m_stack->setCurrentIndex(loading ? 0 : 1);
    const SaleCart& cart = m_state->cart();
    const qsizetype n = cart.lineCount();
    m_sticky->setVisible(n > 0 && !loading);
    m_stickyCount->setText(Tx{"%1 item(s)", "ပစ္စည်း %1 ခု"}.arg(n));
    m_stickyTotal->setText(Tx{"Total: %1", "စုစုပေါင်း: %1"}.arg(F::mmk(cart.finalTotal())));
}

// ---------------------------------------------------------------------------------------------
// Frame

void StockOutPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyLayout();
    refreshFrame();
    // A short window has no room for the totals above CHECKOUT, nor for a roomy bar.
    const bool compact = height() < kCompactHeight;
    m_paymentPane->setCompactFooter(compact);
    const int stickyMargin = compact ? 5 : 10;
    if (m_sticky->layout()->contentsMargins().top() != stickyMargin) {
        m_sticky->layout()->setContentsMargins(16, stickyMargin, 16, stickyMargin);
        m_sticky->updateGeometry();  // the bar keeps its place while hidden: that place changes too
    }
    // The lines' place follows the window, not the cart: about two lines at 768 pixels high side
    // by side; one above the other, where it is pinned under the scrolling column, a line or more.
    // One above the other, the search box the scanner types into stays in view as the
    // column's room changes.
    QTimer::singleShot(0, this, [this] {
        QLineEdit* search = m_pickPane->searchBox();
        if (!m_split && search->hasFocus())
            stockOutShowWhole(m_stackScroll, search);
    });
    fitCartLines();
    showPaymentPaneSoon();
}

void StockOutPage::fitCartLines()
{
    if (!m_split) {
        m_cartPane->setLinesHeight(qMax(kMinPinnedLinesHeight, height() / 5));
        return;
    }
    // Side by side, the lines give up height, down to one line with room to spare, until the
    // payment type and every tender stand whole above the totals and CHECKOUT without scrolling
    // (Myanmar and the larger text sizes need more room for them). The room left goes to the lines,
    // up to about two of them at 768 pixels high.
    const int view = height() - m_sticky->sizeHint().height() - m_paymentPane->checkoutFooter()->sizeHint().height();
    const int room = view - m_cartPane->heightAbovePayment(0) - m_paymentPane->heightThroughTenders();
    m_cartPane->setLinesHeight(std::clamp(room, kMinLinesHeight, qMax(kMinLinesHeight, height() * 3 / 10)));
}

void StockOutPage::applyLayout()
{
    const bool split = width() >= kSplitWidth;
    if (split == m_split && (m_pickPane->parentWidget() != nullptr))
        return;
    m_split = split;
    QWidget* footer = m_paymentPane->checkoutFooter();
    QWidget* lines = m_cartPane->linesBox();
    if (split) {
        m_bodyColumn->removeWidget(lines);
        m_cartPane->setLinesPinned(false);
        m_stackScroll->hide();
        m_pickScroll->setWidget(m_pickPane);
        m_cartScroll->setWidget(m_cartPane);
        m_bodyColumn->removeWidget(footer);
        m_cartColumnLayout->addWidget(footer);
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
        // The cart's lines stand pinned above the totals, in view while the cashier scans into
        // the search box far above them; the payment controls stay in the scrolling column.
        m_cartColumnLayout->removeWidget(footer);
        m_bodyColumn->removeWidget(footer);
        m_cartPane->setLinesPinned(true);
        m_bodyColumn->addWidget(lines);
        m_bodyColumn->addWidget(footer);
        lines->show();
    }
    footer->show();
    applyTabOrder();
}

// The keyboard's road through a sale: search, quantity, add, then the payment type, the tenders,
// the customer, the amount received and the due date together, then CHECKOUT; the other
// controls follow in their own order. Tab passes over what is hidden.
void StockOutPage::applyTabOrder()
{
    QList<QWidget*> road{m_pickPane->searchBox(), m_pickPane->qtyBox(), m_pickPane->addButton()};
    road << m_paymentPane->keyboardRoad() << m_paymentPane->checkoutButton();
    for (qsizetype i = 1; i < road.size(); ++i)
        QWidget::setTabOrder(road.at(i - 1), road.at(i));
}

// ---------------------------------------------------------------------------------------------
// What the page answers for its state and panes

void StockOutPage::reloadOnReentry()
{
    // What changed while the tab was hidden is read as it shows (the watch above); only a screen
    // whose items never loaded reads everything again.
    if (!m_state->hasLoadedItems())
        launch(kStockOutLoadError.text(), [this] { return m_state->loadInitialData(); });
}

void StockOutPage::selectItem(const QString& itemId) { m_state->selectItem(itemId); }
QCoro::Task<> StockOutPage::loadInitialData() { return m_state->loadInitialData(); }
void StockOutPage::showItems(const Rows& rows, const QHash<QString, double>& sold) { m_state->showItems(rows, sold); }
QList<int> StockOutPage::filteredItems() const { return m_pickPane->filteredItems(); }
void StockOutPage::handleSearchSubmitted(const QString& text) { m_pickPane->handleSearchSubmitted(text); }
QCoro::Task<> StockOutPage::holdCart() { return m_cartPane->holdCart(); }
QCoro::Task<> StockOutPage::resumeHeldCart(int index) { return m_cartPane->resumeHeldCart(index); }
void StockOutPage::saveDraft() { m_state->saveDraft(); }

SaleCart& StockOutPage::cart() const { return m_state->cart(); }
const SaleCatalogue& StockOutPage::catalogue() const { return m_state->catalogue(); }
const Rows& StockOutPage::customers() const { return m_state->customers(); }
const QList<CartSnapshot>& StockOutPage::heldCarts() const { return m_state->heldCarts(); }
const std::optional<Row>& StockOutPage::selectedItem() const { return m_pickPane->selectedItem(); }
const std::optional<Row>& StockOutPage::lastCustomerReceipt() const { return m_state->lastCustomerReceipt(); }
bool StockOutPage::isLoading() const { return m_state->isLoading(); }
bool StockOutPage::isProcessing() const { return m_state->isProcessing(); }
QString StockOutPage::memberId() const { return m_state->memberId(); }
QString StockOutPage::selectedCategory() const { return m_state->selectedCategory(); }
int StockOutPage::itemLoads() const { return m_state->itemLoads(); }
QLineEdit* StockOutPage::searchBox() const { return m_pickPane->searchBox(); }
QWidget* StockOutPage::stickyBar() const { return m_sticky; }
