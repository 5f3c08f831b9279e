#pragma once

#include "l10n/tx.h"
#include "platform/backend/auth_client.h"

#include <QWidget>

#include <QCoroTask>

#include <optional>

class BusyButton;
class OtpOrbitField;
class QLabel;
class QVBoxLayout;
class ResendCodeButton;

// The code step of the pages that e-mail a 6-digit code (sign-up verification, e-mail change):
// an opened envelope, "Verify Your Email", where the code went, the code field, a message line,
// "VERIFY" and "Resend code" with its cooldown. The page that holds it checks the code with the
// service; the step words the length check, shows the page's state and resends by itself.
//
// The message line shows the error in the danger colour, else the outcome of the last resend in
// the secondary colour.
class EmailCodeStep : public QWidget {
    Q_OBJECT
public:
    EmailCodeStep(OtpType type, QWidget* parent = nullptr);

    void setEmail(const QString& email);
    QString email() const { return m_email; }
    // Where the page may add widgets of its own (index 3: under the sent-to text).
    QVBoxLayout* contentLayout() const { return m_layout; }

    OtpOrbitField* codeField() const { return m_code; }
    BusyButton* verifyButton() const { return m_verify; }
    ResendCodeButton* resendButton() const { return m_resend; }
    QLabel* messageLabel() const { return m_message; }

    // The typed code trimmed when it has 6 characters; otherwise the error line asks for it and
    // the answer is nothing.
    std::optional<QString> takeCode();
    bool isVerifying() const { return m_verifying; }
    void setVerifying(bool verifying);
    void setVerified(bool verified);
    void setError(std::optional<Tx> error);

    // Sends the code again (not during a cooldown); the outcome goes to the message line.
    QCoro::Task<> resend();

signals:
    // VERIFY or Enter in the code field, while not verifying.
    void verifyRequested();

private:
    void retranslate();
    void refresh();

    OtpType m_type;
    QString m_email;
    QVBoxLayout* m_layout;
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_sentTo;
    OtpOrbitField* m_code;
    QLabel* m_message;
    BusyButton* m_verify;
    ResendCodeButton* m_resend;
    bool m_verifying = false;
    bool m_verified = false;
    std::optional<Tx> m_error;
    std::optional<Tx> m_notice;
};
