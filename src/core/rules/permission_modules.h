#pragma once

#include "core/rules/staff_access.h"
#include "l10n/tx.h"

#include <QList>
#include <QString>

// One permission module: its key and its label in both languages.
struct PermissionModule {
    QString key;
    Tx label;
};

// The twelve permission modules in their fixed order.
const QList<PermissionModule>& kPermissionModules();

// The module's label; a key that is not a module is given back as it is.
Tx permissionModuleLabel(const QString& key);

// The effective permissions: the role's entries with the member's own laid over them.
PermissionMap resolvePermissions(const PermissionMap& own, const PermissionMap& role);

// The personal overrides that turn the role's permissions into the chosen ones: for each module
// (a missing entry counting as off), the chosen value where it differs from the role's.
PermissionMap permissionOverrides(const PermissionMap& chosen, const PermissionMap& role);
