#pragma once

#include "l10n/tx.h"
#include "platform/backend/auth_mfa.h"
#include "widgets/auth_page_frame.h"
#include "widgets/load_error_panel.h"

#include <QCoroTask>

#include <functional>
#include <optional>

class BusyButton;
class OtpOrbitField;
class PremiumCard;
class ProgressCircle;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The member turns the authenticator-app second factor on and off.
// On: the service makes an unverified factor; the page shows its otpauth address as a QR code
// and its key as text (copying the key puts it on the clipboard for a minute), and a code from
// the app verifies the factor. Off: a current code proves the app, then the factor is removed.
//
// Shows one card at a time: progress while loading, the enrolment card while an enrolment is
// pending, the removal card while asked for, else Disabled or Enabled.
//
// Signals: backRequested (the back arrow). Talks to AuthClient::shared().
class TwoFactorAuthPage : public AuthPageFrame {
    Q_OBJECT
public:
    static constexpr int kSuccessPauseMs = 900;
    static constexpr int kQrSize = 180;
    static constexpr int kQrMargin = 10;
    // LoadFailed: the factors could not be read and none was known before: the load error and
    // a retry, never "Disabled" as if it were known.
    enum class Card { Loading, Enrol, Removal, Disabled, Enabled, LoadFailed };

    explicit TwoFactorAuthPage(QWidget* parent = nullptr);

    Card card() const;
    bool isBusy() const { return m_busy; }
    const std::optional<MfaFactor>& factor() const { return m_factor; }
    const std::optional<QString>& pendingFactorId() const { return m_pendingId; }

    BusyButton* enableButton() const { return m_enable; }
    QLabel* qrLabel() const { return m_qr; }
    QLabel* secretLabel() const { return m_secret; }
    QPushButton* copyButton() const { return m_copy; }
    OtpOrbitField* enrolCodeField() const { return m_enrol.code; }
    QLabel* enrolErrorLabel() const { return m_enrol.error; }
    QPushButton* enrolCancelButton() const { return m_enrol.cancel; }
    BusyButton* enrolVerifyButton() const { return m_enrol.confirm; }
    QLabel* enabledSinceLabel() const { return m_since; }
    QLabel* loadErrorLabel() const { return m_loadErrorPanel->label(); }
    QPushButton* retryButton() const { return m_loadErrorPanel->retryButton(); }
    QPushButton* disableButton() const { return m_disable; }
    OtpOrbitField* removalCodeField() const { return m_removal.code; }
    QLabel* removalErrorLabel() const { return m_removal.error; }
    QPushButton* removalCancelButton() const { return m_removal.cancel; }
    BusyButton* removalConfirmButton() const { return m_removal.confirm; }

    QCoro::Task<> load();
    QCoro::Task<> startEnroll();
    QCoro::Task<> verifyEnroll();
    void cancelEnroll();
    void startDisableFlow();
    void cancelDisableFlow();
    QCoro::Task<> confirmDisable();

private:
    // The code entry of the enrolment and of the removal: the code field, its error line, Cancel
    // and the confirming button, with the error shown and the success mark.
    struct CodeConfirm {
        OtpOrbitField* code = nullptr;
        QLabel* error = nullptr;
        QPushButton* cancel = nullptr;
        BusyButton* confirm = nullptr;
        std::optional<Tx> errorText;
        bool success = false;
    };
    // The object names of a code confirmation's widgets.
    struct CodeConfirmNames {
        const char* code;
        const char* error;
        const char* cancel;
        const char* confirm;
    };

    PremiumCard* makeCard(QWidget* body);
    // A Disabled or Enabled card: the icon, the centred title and muted text over button.
    QWidget* buildStateCard(QLabel*& icon, QLabel*& title, QLabel*& text, QPushButton* button);
    // Adds entry's field, error line and buttons (Cancel beside the confirming one) to layout.
    void addCodeConfirm(CodeConfirm& entry, QVBoxLayout* layout, const CodeConfirmNames& names,
                        const char* confirmKind = "primary");
    QWidget* buildDisabledState();
    QWidget* buildEnrollFlow();
    QWidget* buildEnabledState();
    QWidget* buildDisableFlow();
    void retranslate();
    void refresh();
    void refreshCodeConfirm(CodeConfirm& entry);
    void showRemoval(bool shown);
    // Forgets the pending enrolment and its typed code.
    void dropEnrolment();
    void copySecret();
    QCoro::Task<> unenrollAbandoned(QString factorId);
    // The common run of the enable and disable confirmations: checks the 6-digit code in entry,
    // runs step with it while busy, shows a failure (failurePrefix and its text) in entry, or
    // holds its success mark a moment. Answers true after a success while the page is shown.
    QCoro::Task<bool> confirmWithCode(CodeConfirm& entry, const Tx& failurePrefix,
                                      const std::function<QCoro::Task<>(QString code)>& step);
    // After a confirmed step: the notice, the factors read again, idle.
    QCoro::Task<> finishConfirmed(const Tx& notice);

    bool m_loading = true;
    bool m_factorKnown = false;  // a read of the factors has answered
    std::optional<Tx> m_loadError;
    LoadErrorPanel* m_loadErrorPanel = nullptr;
    bool m_busy = false;
    std::optional<MfaFactor> m_factor;
    std::optional<QString> m_pendingId;
    std::optional<QString> m_pendingSecret;
    std::optional<QString> m_pendingUri;
    CodeConfirm m_enrol;
    bool m_removing = false;
    CodeConfirm m_removal;

    ProgressCircle* m_progress;
    PremiumCard* m_disabledCard;
    PremiumCard* m_enrolCard;
    PremiumCard* m_enabledCard;
    PremiumCard* m_removalCard;

    QLabel* m_disabledIcon;
    QLabel* m_disabledTitle;
    QLabel* m_disabledText;
    BusyButton* m_enable;

    QLabel* m_scanText;
    QWidget* m_qrPanel;
    QLabel* m_qr;
    QLabel* m_manualText;
    QLabel* m_secret;
    QPushButton* m_copy;
    QLabel* m_confirmText;

    QLabel* m_enabledIcon;
    QLabel* m_enabledTitle;
    QLabel* m_since;
    QPushButton* m_disable;

    QLabel* m_removalTitle;
    QLabel* m_removalText;
};
