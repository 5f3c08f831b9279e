#pragma once

#include "data/load_generation.h"
#include "ground/row.h"
#include "shop/staff/permission_save.h"
#include "shop/staff/staff_members.h"
#include "widgets/admin_page_frame.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

class EmptyState;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class SkeletonListPage;

// The admin's page for the people of the shop: the invitation code (share, copy, replace) with
// the latest joins, and every member as a card that can be searched and sorted. From a card the
// admin changes the member's role, suspends or reactivates them, removes them, edits their
// permissions (MemberPermissionsSheet) and opens their activity. The app bar leads to the role
// manager. Everything goes straight to the backend.
class StaffManagementPage : public AdminPageFrame {
    Q_OBJECT
public:
    // selfId: the signed-in member (the session's when empty).
    explicit StaffManagementPage(QString selfId = {}, QWidget* parent = nullptr);

    QCoro::Task<> load();
    QCoro::Task<> loadInvite();
    QCoro::Task<> loadJoins();
    QCoro::Task<> regenerateInvite();
    void copyInvite();
    void shareInvite();
    QCoro::Task<> setRole(Row member, QString role);
    QCoro::Task<> toggleActive(Row member, bool active);
    QCoro::Task<> removeStaff(Row member);
    QCoro::Task<> openPermissionsSheet(Row member);
    // Sends again what a failed permissions save of the member left unsent.
    QCoro::Task<> retryPermissions(QString userId);
    void openActivity(const Row& member);
    QCoro::Task<> openRoleManager();
    Rows filteredProfiles() const;
    void setSort(StaffSort sort);

    // The text handed on by "Share Link".
    static QString invitationText(const QString& code);

    const Rows& members() const { return m_members; }
    const Rows& roles() const { return m_roles; }
    const Rows& joins() const { return m_joins; }
    std::optional<QString> inviteCode() const { return m_code; }
    bool isLoading() const { return m_loading; }
    bool isBusy(const QString& userId) const { return m_busy.contains(userId); }
    bool hasUnsentPermissions(const QString& userId) const { return m_unsent.contains(userId); }
    QLineEdit* searchField() const { return m_search; }
    QLabel* codeLabel() const { return m_codeLabel; }
    QWidget* cardOf(const QString& userId) const;
    QToolButton* joinsToggle() const { return m_joinsToggle; }
    EmptyState* emptyState() const { return m_empty; }

signals:
    void loadFinished();
    void inviteFinished();
    void joinsFinished();
    void actionFinished();

protected:
    void startLoads() override;
    void dropLoads() override;

private:
    void buildBody();
    void retranslate();
    // The colours of the theme now: run at construction and on every theme change.
    void recolour();
    void rebuild();
    void rebuildInvite();
    void rebuildJoins();
    QWidget* memberCard(const Row& member, int index);
    QCoro::Task<> runPermissions(std::shared_ptr<PermissionSave> save);
    // Marks the member busy, runs call, reads the members again and then runs onDone; a failure
    // shows failurePrefix and the failure's text.
    QCoro::Task<> runMemberAction(QString id, Tx failurePrefix, std::function<QCoro::Task<>()> call, std::function<void()> onDone);

    QString m_self;
    Rows m_members;
    Rows m_roles;
    std::optional<QString> m_code;
    bool m_loading = true;
    bool m_inviteLoading = true;
    bool m_regenerating = false;
    StaffSort m_sort = StaffSort::name;
    Rows m_joins;
    bool m_joinsLoading = true;
    bool m_joinsExpanded = false;
    QSet<QString> m_busy;
    QHash<QString, std::shared_ptr<PermissionSave>> m_unsent;
    LoadGeneration m_loads;
    LoadGeneration m_inviteLoads;
    LoadGeneration m_joinLoads;

    QStackedWidget* m_stack = nullptr;
    SkeletonListPage* m_skeleton = nullptr;
    QWidget* m_content = nullptr;
    QFrame* m_invite = nullptr;
    QLabel* m_inviteHeading = nullptr;
    QLabel* m_inviteLine = nullptr;
    QWidget* m_inviteProgress = nullptr;
    QWidget* m_inviteBody = nullptr;
    QLabel* m_codeLabel = nullptr;
    QPushButton* m_share = nullptr;
    QToolButton* m_copy = nullptr;
    QToolButton* m_regenerate = nullptr;
    QWidget* m_regenerateBusy = nullptr;
    QToolButton* m_joinsToggle = nullptr;
    QWidget* m_joinsBox = nullptr;
    QVBoxLayout* m_joinsList = nullptr;
    QLineEdit* m_search = nullptr;
    QToolButton* m_sortButton = nullptr;
    QVBoxLayout* m_cards = nullptr;
    EmptyState* m_empty = nullptr;
    QToolButton* m_rolesButton = nullptr;
    QToolButton* m_refreshButton = nullptr;
};
