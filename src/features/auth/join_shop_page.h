#pragma once

#include "l10n/tx.h"
#include "widgets/auth_page_frame.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class BusyButton;
class QLabel;
class QLineEdit;
class QPushButton;

// Joining an existing shop with the invitation code its admin shared: the code is sent as typed
// (trimmed only), the member is greeted with the shop's name, onDone tells the gate that the
// member now has a shop, and finished asks the owner to return to its first page.
//
// A join that succeeds after the page was closed ("Back" while it ran) still runs onDone: the
// backend has made the member part of the shop, so the gate must route on to the home shell.
// Signals for the owner (OnboardingFlow): finished, backRequested.
class JoinShopPage : public AuthPageFrame {
    Q_OBJECT
public:
    JoinShopPage(std::function<void()> onDone, std::optional<QString> initialCode, QWidget* parent = nullptr);

    QLineEdit* codeField() const { return m_code; }
    BusyButton* joinButton() const { return m_submit; }
    QPushButton* backLink() const { return m_backLink; }
    QLabel* errorLabel() const { return m_error; }
    bool isBusy() const { return m_busy; }

    QCoro::Task<> submit();

signals:
    void finished();

private:
    void retranslate();
    void setError(std::optional<Tx> error);
    void setBusy(bool busy);

    std::function<void()> m_onDone;
    QLabel* m_icon;
    QLabel* m_heading;
    QLabel* m_lead;
    QLineEdit* m_code;
    QLabel* m_error;
    BusyButton* m_submit;
    QPushButton* m_backLink;
    bool m_busy = false;
    std::optional<Tx> m_errorText;
};
