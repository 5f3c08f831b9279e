#pragma once

#include <QCoroTask>
#include <QFrame>

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;

// "Add to restock list" for one item: its name, an optional quantity (digits and the point) and
// an optional note. Add answers both fields trimmed; Cancel, Esc or a click outside answer nothing.
class RestockAddDialog : public QFrame {
    Q_OBJECT
public:
    struct Answer {
        QString qty;
        QString note;
    };

    RestockAddDialog(const QString& name, std::function<void(const Answer&)> onAdd, std::function<void()> onCancel);

    QLineEdit* qtyEdit() const { return m_qty; }
    QLineEdit* noteEdit() const { return m_note; }
    QPushButton* addButton() const { return m_add; }

    static QCoro::Task<std::optional<Answer>> ask(QWidget* context, QString name);

private:
    QLineEdit* m_qty;
    QLineEdit* m_note;
    QPushButton* m_add;
};
