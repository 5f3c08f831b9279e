#pragma once

#include <QCoroTask>
#include <QWidget>

#include <functional>

class CartLineDelegate;
class EmptyState;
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build(SalePaymentPane* payment);
    void retranslate();
    void restyle();
    void launch(const QString& prefix, std::function<QCoro::Task<>()> action);

    SaleScreenState* m_state;
    QLabel* m_cartHeader;
    QPushButton* m_clearCart;
    QPushButton* m_hold;
    QPushButton* m_heldButton;
    EmptyState* m_cartEmpty;
    QListView* m_cartList;
    QStandardItemModel* m_cartModel;
    CartLineDelegate* m_cartDelegate;
};
