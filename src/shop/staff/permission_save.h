#pragma once

#include "core/rules/staff_access.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

// Storing one member's module switches, job title and role so that the member never holds more
// (or other) rights than the old ones or the chosen ones, whichever call fails.
//
// With a role chosen it takes three calls, each of which leaves exactly the chosen rights in
// force: the twelve chosen switches as the member's own (they cover whatever role is assigned),
// then the role without clearing those, then only the switches that differ from the role.
// Without a role it is the one call with the twelve switches. A save that failed keeps how far it
// came; run() again sends only the calls not yet done.
class PermissionSave {
public:
    struct Call {
        enum class Kind { permissions, roleAssignment };
        Kind kind = Kind::permissions;
        PermissionMap permissions;  // permissions: the map sent
        QString roleId;             // roleAssignment: the role given
        bool operator==(const Call&) const = default;
    };

    // chosen: the twelve switches; roleId and rolePermissions: the chosen role and its map.
    static PermissionSave plan(QString userId, PermissionMap chosen, std::optional<QString> roleId,
                               PermissionMap rolePermissions, QString title);

    const QString& userId() const { return m_userId; }
    const QString& title() const { return m_title; }
    const QList<Call>& calls() const { return m_calls; }
    int doneCount() const { return m_done; }
    bool isFinished() const { return m_done >= m_calls.size(); }
    // The same calls for the same member and title.
    bool sameAs(const PermissionSave& other) const;

    // Sends the calls not yet done, in order, through ShopService; a failure stops there and is
    // thrown (what was done stays counted).
    QCoro::Task<> run();

private:
    QString m_userId;
    QString m_title;
    QList<Call> m_calls;
    int m_done = 0;
};
