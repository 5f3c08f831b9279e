#pragma once

#include "core/rules/staff_access.h"
#include "data/load_generation.h"
#include "ground/row.h"
#include "widgets/admin_page_frame.h"

#include <QCoroTask>
#include <QMap>
#include <QSet>

#include <functional>
#include <optional>

class EmptyState;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class SkeletonListPage;

// The admin's page of the shop's roles: named sets of module permissions, each with the number
// of members on it. The admin creates, renames and edits roles, deletes them and picks the role
// new staff receive (or none). Everything goes straight to the backend.
class RoleManagerPage : public AdminPageFrame {
    Q_OBJECT
public:
    // What the role sheet answers: the name and the twelve switches.
    struct Edit {
        QString name;
        PermissionMap switches;
    };
    // Asks for a role's name and modules (a new role when role is empty); nothing when closed
    // without "Save". Tests may replace it.
    using EditAsker = std::function<QCoro::Task<std::optional<Edit>>(QWidget* context, std::optional<Row> role)>;

    explicit RoleManagerPage(QWidget* parent = nullptr);

    QCoro::Task<> load();
    QCoro::Task<> toggleDefault(Row role);
    QCoro::Task<> deleteRole(Row role);
    QCoro::Task<> edit(std::optional<Row> role);
    void setEditAsker(EditAsker asker) { m_asker = std::move(asker); }

    // The role sheet over the window of context.
    static QCoro::Task<std::optional<Edit>> askEdit(QWidget* context, std::optional<Row> role);
    // How many of the twelve modules a role row allows (only true or the exact text "true").
    static int allowedCount(const Row& role);

    const Rows& roles() const { return m_roles; }
    const QMap<QString, int>& staffCounts() const { return m_counts; }
    bool isLoading() const { return m_loading; }
    bool isBusy(const QString& roleId) const { return m_busy.contains(roleId); }
    QWidget* cardOf(const QString& roleId) const;
    QLabel* noDefaultLine() const { return m_noDefault; }
    EmptyState* emptyState() const { return m_empty; }
    QPushButton* newRoleButton() const { return m_newRole; }

signals:
    void loadFinished();
    void actionFinished();

protected:
    void startLoads() override;
    void dropLoads() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void retranslate();
    void rebuild();
    QWidget* roleCard(const Row& role);
    void report(const std::exception_ptr& failure);
    // Marks the role busy (none for an empty id), runs call and reads the roles again; a failure
    // shows the page's error bar.
    QCoro::Task<> runRoleAction(QString id, std::function<QCoro::Task<>()> call);

    Rows m_roles;
    QMap<QString, int> m_counts;
    bool m_loading = true;
    QSet<QString> m_busy;
    LoadGeneration m_loads;
    EditAsker m_asker;

    QStackedWidget* m_stack = nullptr;
    SkeletonListPage* m_skeleton = nullptr;
    QWidget* m_content = nullptr;
    QLabel* m_intro = nullptr;
    QLabel* m_noDefault = nullptr;
    QVBoxLayout* m_cards = nullptr;
    EmptyState* m_empty = nullptr;
    QPushButton* m_newRole = nullptr;
    QToolButton* m_refresh = nullptr;
};
