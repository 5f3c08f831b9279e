#pragma once

#include "core/rules/business_type.h"
#include "l10n/tx.h"
#include "widgets/auth_page_frame.h"

#include <QCoroTask>
#include <QMap>

#include <functional>
#include <optional>

class BusyButton;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;

// The form on which a signed-in member without a shop sets up a new shop and becomes its admin:
// name, business type, phone and address go to the backend in one call; then the starter
// categories of the type are made through the category service (offline writes), onDone tells
// the gate that the member now has a shop (also when the page has been closed meanwhile), and
// finished asks the owner to return to its first page.
//
// Seeding the categories never fails the creation: its first failure ends it and is reported
// ("createShop.seedCategories"). No back control; "Sign out" ends this device's session.
class CreateShopPage : public AuthPageFrame {
    Q_OBJECT
public:
    explicit CreateShopPage(std::function<void()> onDone, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* phoneField() const { return m_phone; }
    QLineEdit* addressField() const { return m_address; }
    // The choice chip of a business type.
    QPushButton* chip(BusinessType type) const { return m_chips.value(type); }
    BusinessType selectedType() const { return m_selected; }
    BusyButton* createButton() const { return m_submit; }
    QPushButton* signOutButton() const { return m_signOut; }
    QLabel* errorLabel() const { return m_error; }
    bool isBusy() const { return m_busy; }

    QCoro::Task<> submit();

signals:
    void finished();

private:
    void retranslate();
    void recolour();
    void setError(std::optional<Tx> error);
    void setBusy(bool busy);

    std::function<void()> m_onDone;
    QLabel* m_heading;
    QLabel* m_lead;
    QLineEdit* m_name;
    QLabel* m_typesLabel;
    QButtonGroup* m_types;
    QMap<BusinessType, QPushButton*> m_chips;
    QLineEdit* m_phone;
    QLineEdit* m_address;
    QLabel* m_error;
    BusyButton* m_submit;
    QPushButton* m_signOut;
    bool m_busy = false;
    std::optional<Tx> m_errorText;
    BusinessType m_selected = BusinessType::general;
};
