#pragma once

#include "ground/row.h"

#include <QCoroTask>
#include <QFrame>
#include <QJsonObject>
#include <QPointer>

#include <functional>
#include <optional>

class BusyButton;
class CustomerTypeSelector;
class ModalOverlay;
class QLabel;
class QLineEdit;
class QPushButton;

// The add and edit dialog of a customer: name, phone and address (both optional), the customer
// type chips and, where the page keeps credit terms, the credit term in days. "Save" with a
// name that is blank does nothing. Otherwise it hands the typed values to the page's save and
// turns busy until the save answers: true closes the dialog (if still open), false returns it to
// editing with what was typed. A click outside or Esc closes it at any time; a save that is
// running goes on to its end.
class CustomerFormDialog : public QFrame {
    Q_OBJECT
public:
    // What was typed, made ready to store: trimmed, Zawgyi made Unicode; an empty phone or
    // address is none. termText is the term field as typed (empty without the field).
    struct Values {
        QString name;
        std::optional<QString> phone;
        std::optional<QString> address;
        QString customerType;
        QString termText;
    };
    using Save = std::function<QCoro::Task<bool>(Values values)>;

    // row: the customer edited, none for a new one.
    static QCoro::Task<> run(QWidget* page, std::optional<Row> row, bool withTerm, Save save);

    // The term to store: the trimmed text as a whole number clamped to 0..3650; text that is not
    // a whole number keeps the row's term (credit_term_days read leniently, cut; 0 without one).
    static int termOf(const QString& typed, const std::optional<Row>& row);
    // The columns whose new value differs from the row's: name, phone, address, customer_type,
    // and with a term credit_term_days (as a whole number).
    static QJsonObject patchOf(const Row& row, const Values& values, std::optional<int> term);
    // The values of the dialog's fields (see Values).
    static Values valuesOf(const QString& name, const QString& phone, const QString& address,
                           const QString& customerType, const QString& termText);

    QLineEdit* nameEdit() const { return m_name; }
    QLineEdit* phoneEdit() const { return m_phone; }
    QLineEdit* addressEdit() const { return m_address; }
    QLineEdit* termEdit() const { return m_term; }
    CustomerTypeSelector* typeSelector() const { return m_type; }
    BusyButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    bool isBusy() const;
    static CustomerFormDialog* openIn(QWidget* w);
    void submit();

private slots:
    void restoreEditing();

private:
    CustomerFormDialog(ModalOverlay& overlay, QWidget* page, const std::optional<Row>& row, bool withTerm, Save save);
    void setBusy(bool busy);

    ModalOverlay& m_overlay;
    QPointer<QWidget> m_page;
    Save m_save_fn;
    QLabel* m_title;
    QLineEdit* m_name;
    QLineEdit* m_phone;
    QLineEdit* m_address;
    CustomerTypeSelector* m_type;
    QLineEdit* m_term = nullptr;
    QPushButton* m_cancel;
    BusyButton* m_save;
};
