#pragma once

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
// that many pieces rounded down) and a note. "Return" answers the three texts as typed; the
// page checks them. Cancel, Esc or a click outside answer nothing.
class ReturnDialog : public QFrame {
    Q_OBJECT
public:
    struct Answer {
        QString qty;
        QString refund;
        QString note;
    };

    ReturnDialog(const QString& itemName, const ReturnRefundMath& math, std::function<void(const Answer&)> onReturn,
                 std::function<void()> onCancel);

    QLineEdit* qtyEdit() const { return m_qty; }
    QLineEdit* refundEdit() const { return m_refund; }
    QLineEdit* noteEdit() const { return m_note; }
    QLabel* figuresLabel() const { return m_figures; }
    QPushButton* returnButton() const { return m_return; }
    QPushButton* cancelButton() const { return m_cancel; }

    static QCoro::Task<std::optional<Answer>> ask(QWidget* context, QString itemName, ReturnRefundMath math);

private:
    void recalc();

    ReturnRefundMath m_math;
    QLabel* m_figures;
    QLineEdit* m_qty;
    QLineEdit* m_refund;
    QLineEdit* m_note;
    QPushButton* m_return;
    QPushButton* m_cancel;
};
