#pragma once

#include <QCoroTask>
#include <QFrame>
#include <QWidget>

#include <functional>

class CartLineDelegate;
class EmptyState;
class QBoxLayout;
class QLabel;
class QListView;
class QPushButton;
class QStandardItemModel;
class SalePaymentPane;
class SaleScreenState;

// The sale screen's cart pane: the cart's lines (quantity steps, a price of its own, removal),
// clearing, holding and the held carts, and under the lines the payment controls it is given.
class SaleCartPane : public QWidget {
    Q_OBJECT
public:
    SaleCartPane(SaleScreenState* state, SalePaymentPane* payment, QWidget* parent = nullptr);

    QCoro::Task<> clearCart();
    void removeFromCart(int index);
    void adjustCartQty(int index, int delta);
    QCoro::Task<> editCartLinePrice(int index);
    QCoro::Task<> holdCart();
    QCoro::Task<> showHeldCartsSheet();
    QCoro::Task<> resumeHeldCart(int index);
    QCoro::Task<> deleteHeldCart(int index);

    // The lines and the buttons as the cart and the state now stand.
    void refresh();
    // The height kept for the lines (or the empty cart), whatever the cart holds: the payment
    // controls below never move when a line comes or goes. More lines scroll within it, the
    // one changed last in view.
    void setLinesHeight(int height);
    int linesHeight() const { return m_linesHeight; }
    // The height the pane takes above its payment controls with lines of the given height (not
    // pinned), as its layout will place them.
    int heightAbovePayment(int linesHeight) const;
    // The line added or changed last (-1 for an empty cart).
    int lastTouchedLine() const { return m_lastTouched; }
    // The header and the lines, as one box: above the payment controls in this pane, or pinned
    // by the screen where it stays in view while the rest scrolls.
    QWidget* linesBox() const { return m_linesBox; }
    // Pinned: the box is laid out by the screen, denser and with a rule above it. Not pinned: it
    // comes back to the top of this pane.
    void setLinesPinned(bool pinned);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build(SalePaymentPane* payment);
    void retranslate();
    void restyle();
    void launch(const QString& prefix, std::function<QCoro::Task<>()> action);

    SaleScreenState* m_state;
    QFrame* m_linesBox;
    QBoxLayout* m_linesLayout;
    QBoxLayout* m_headerLayout;
    bool m_linesPinned = false;
    QLabel* m_cartHeader;
    QPushButton* m_clearCart;
    QPushButton* m_hold;
    QPushButton* m_heldButton;
    EmptyState* m_cartEmpty;
    QListView* m_cartList;
    QStandardItemModel* m_cartModel;
    CartLineDelegate* m_cartDelegate;
    int m_linesHeight = 240;
    int m_lastTouched = -1;
};
