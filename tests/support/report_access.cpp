/*
 * Builds staff access from a role name, leaving the admin's permissions without an entry.
 */
#include "support/report_access.h"

StaffAccess reportAccessAs(const char* role)
{
    StaffAccess a;
    a.role = QString::fromLatin1(role);
    if (a.role != QLatin1String("admin"))
        a.permissions.insert(QStringLiteral("reports"), true);
    return a;
}
