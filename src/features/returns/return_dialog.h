#pragma once

#include "l10n/tx.h"
#include "shop/returns/return_refund_math.h"

#include <QCoroTask>
#include <QFrame>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

// "Return: <item>": what was sold, returned and can still be returned, then the quantity (it
// starts at what is left), the refund (it follows each change of the quantity: the refund of
// that many pieces rounded down) and a note. On a credit sale, given the customer's debt, a line
// under the refund says how much of it comes off the debt and how much is cash to hand back
// beyond the debt; it follows the refund as typed. "Return" answers the three texts as typed;
// the page checks them. Cancel, Esc or a click outside answer nothing.
class ReturnDialog : public QFrame {
    Q_OBJECT
public:
    struct Answer {
        QString qty;
        QString refund;
        QString note;
    };

    // creditDebt: the customer's debt when the sale is a credit sale, none otherwise.
    ReturnDialog(const QString& itemName, const ReturnRefundMath& math, std::function<void(const Answer&)> onReturn,
                 std::function<void()> onCancel, std::optional<double> creditDebt = std::nullopt);

    QLineEdit* qtyEdit() const { return m_qty; }
    QLineEdit* refundEdit() const { return m_refund; }
    QLineEdit* noteEdit() const { return m_note; }
    QLabel* figuresLabel() const { return m_figures; }
    QLabel* creditRefundLabel() const { return m_creditRefund; }
    QPushButton* returnButton() const { return m_return; }
    QPushButton* cancelButton() const { return m_cancel; }

    static QCoro::Task<std::optional<Answer>> ask(QWidget* context, QString itemName, ReturnRefundMath math,
                                                  std::optional<double> creditDebt = std::nullopt);
    // What the line under the refund says of a refund on a credit sale.
    static Tx creditRefundText(const ReturnRefundMath::CreditRefund& split);

private:
    void recalc();
    void showCreditRefund();

    ReturnRefundMath m_math;
    std::optional<double> m_creditDebt;
    QLabel* m_figures;
    QLabel* m_creditRefund = nullptr;
    QLineEdit* m_qty;
    QLineEdit* m_refund;
    QLineEdit* m_note;
    QPushButton* m_return;
    QPushButton* m_cancel;
};
