#pragma once

#include "core/rules/staff_access.h"
#include "ground/row.h"

#include <QCoroTask>
#include <QFrame>
#include <QMap>

#include <optional>

class ModalOverlay;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The sheet where the admin sets one member's job title, shop role and twelve module switches.
// It opens on the member's current title, role and rights in force; choosing a role puts every
// switch to that role's (a switch changed before is lost), "No role" puts every switch off.
// "Save" answers the choice; any other way of closing answers nothing.
class MemberPermissionsSheet : public QFrame {
    Q_OBJECT
public:
    struct Choice {
        QString title;
        PermissionMap switches;         // all twelve modules
        std::optional<QString> roleId;  // none for "No role"
    };

    // Shows the sheet over the window of context for the member, with the shop's role rows.
    static QCoro::Task<std::optional<Choice>> ask(QWidget* context, Row member, Rows roles);

    // The starting switches: the member's rights in force, each on only when exactly true.
    static PermissionMap startingSwitches(const Row& member, const Rows& roles);

    QLineEdit* titleField() const { return m_title; }
    QComboBox* roleBox() const { return m_role; }
    QCheckBox* moduleSwitch(const QString& key) const { return m_switches.value(key); }
    QPushButton* saveButton() const { return m_save; }
    QLabel* roleNote() const { return m_note; }
    Choice choice() const;

private:
    MemberPermissionsSheet(ModalOverlay& overlay, const Row& member, const Rows& roles);
    void chooseRole(int index);

    Rows m_roles;
    QLineEdit* m_title;
    QComboBox* m_role;
    QLabel* m_note;
    QMap<QString, QCheckBox*> m_switches;
    QPushButton* m_save;
};
