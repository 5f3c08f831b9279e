#pragma once

#include "core/rules/staff_access.h"
#include "l10n/tx.h"
#include "widgets/auth_page_frame.h"
#include "widgets/load_error_panel.h"
#include "widgets/modal_overlay.h"

#include <QDate>
#include <QPointer>

#include <QCoroTask>

#include <functional>
#include <optional>

class AccountTile;
class PremiumCard;
class ProfileAvatar;
class ProgressCircle;
class QLabel;
class QPushButton;
class QToolButton;

// The member's own account page ("My Account"): name, photo, e-mail, role, position and date of
// joining, and the ways to change the name, the photo, the sign-in e-mail, the password and the
// authenticator app, to sign out of every device and to ask for the account's deletion. It talks
// to the backend directly (profiles row, update_own_profile, storage bucket "item-photos", auth),
// so everything here needs the network.
//
// The e-mail, password and two-factor pages open above it in the PageStack that holds it. A new
// or removed photo takes the old file out of storage.
class AccountProfilePage : public AuthPageFrame {
    Q_OBJECT
public:
    static inline const QString kBucket = QStringLiteral("item-photos");
    static constexpr int kColumnWidth = 760;

    // Chooses a picture file; an empty answer means nothing was chosen. Tests put their own in
    // place of the system's file dialog; null restores it.
    using ImagePicker = std::function<QString(QWidget* parent)>;
    static void setImagePicker(ImagePicker picker);

    explicit AccountProfilePage(StaffAccess access, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    QString fullName() const { return m_fullName; }
    const std::optional<QString>& avatarPath() const { return m_avatarPath; }
    QDate memberSince() const { return m_createdAt; }
    bool twoFactorOn() const { return m_twoFactor; }
    bool isSigningOut() const { return m_signingOut; }
    bool isPhotoBusy() const { return m_photoBusy; }
    // The session's e-mail, or "-".
    static QString email();
    std::optional<QString> avatarUrl() const;

    ProfileAvatar* avatar() const { return m_avatar; }
    QLabel* nameLabel() const { return m_name; }
    QLabel* loadErrorLabel() const { return m_loadErrorPanel->label(); }
    QPushButton* retryButton() const { return m_loadErrorPanel->retryButton(); }
    QLabel* emailLabel() const { return m_email; }
    QLabel* roleChip() const { return m_role; }
    QLabel* positionChip() const { return m_position; }
    QLabel* memberSinceLabel() const { return m_since; }
    QToolButton* editNameButton() const { return m_editName; }
    // 0 change e-mail, 1 change password, 2 two-factor, 3 sign out everywhere, 4 deletion.
    AccountTile* tile(int index) const { return m_tiles.value(index); }
    // The dialog open now, if any.
    ModalOverlay* dialog() const { return m_dialog; }

    QCoro::Task<> load();
    QCoro::Task<> editName();
    QCoro::Task<> choosePhotoAction();
    QCoro::Task<> pickAvatar();
    QCoro::Task<> removeAvatar();
    QCoro::Task<> signOutAllDevices();
    QCoro::Task<> requestDeletion();
    void openSupport();

private:
    void retranslate();
    void refresh();
    void loadAvatarImage();
    void openPage(QWidget* page);
    void closePage(QWidget* page);
    void openChangeEmail();
    void openChangePassword();
    void openTwoFactor();
    QCoro::Task<QVariant> ask(std::function<QWidget*(ModalOverlay&)> builder);
    // Removes a photo file that no longer belongs to the profile; a failure is only reported.
    QCoro::Task<> deleteStoredPhoto(QString path);

    StaffAccess m_access;
    bool m_loading = true;
    // What could not be read: the name and the authenticator state are then not shown at all
    // (never "No name set" or "Disabled" for a read that failed), and the load error is.
    std::optional<Tx> m_loadError;
    bool m_profileRead = false;
    bool m_factorsRead = false;
    QString m_fullName;
    std::optional<QString> m_avatarPath;
    QDate m_createdAt;
    bool m_twoFactor = false;
    bool m_signingOut = false;
    bool m_photoBusy = false;

    ProgressCircle* m_progress;
    QWidget* m_content;
    PremiumCard* m_header;
    ProfileAvatar* m_avatar;
    QLabel* m_name;
    LoadErrorPanel* m_loadErrorPanel = nullptr;
    QLabel* m_email;
    QToolButton* m_editName;
    QLabel* m_role;
    QLabel* m_position;
    QLabel* m_since;
    QList<AccountTile*> m_tiles;
    QPointer<ModalOverlay> m_dialog;
};
