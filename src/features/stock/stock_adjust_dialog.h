#pragma once

#include <QCoroTask>
#include <QFrame>

#include <functional>
#include <optional>

class ModalOverlay;
class QLabel;
class QLineEdit;
class QPushButton;

// "Adjust Current Stock": the current stock, the new quantity (starting at the current stock cut
// to a whole number) with the difference it makes shown as it is typed, and a note. Save answers
// the typed quantity and the note; Cancel, Esc or a click outside answer nothing.
class StockAdjustDialog : public QFrame {
    Q_OBJECT
public:
    struct Answer {
        double newQty = 0;  // the field read leniently: an empty field is 0
        QString note;       // trimmed
    };

    StockAdjustDialog(double current, std::function<void(const Answer&)> onSave, std::function<void()> onCancel);

    QLineEdit* qtyEdit() const { return m_qty; }
    QLineEdit* noteEdit() const { return m_note; }
    QLabel* diffLabel() const { return m_diff; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }

    static QCoro::Task<std::optional<Answer>> ask(QWidget* context, double current);

private:
    void showDiff();

    double m_current;
    QLineEdit* m_qty;
    QLineEdit* m_note;
    QLabel* m_diff;
    QPushButton* m_save;
    QPushButton* m_cancel;
};
