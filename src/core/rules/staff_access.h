#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>

// Module key to on/off: a member's effective permissions, a role's, or personal overrides.
using PermissionMap = QMap<QString, bool>;

// The signed-in member's access to the shop, as get_my_access answers it. The default access
// (staff, active, nothing permitted) stands in while no better answer exists.
class StaffAccess {
public:
    QString role = QStringLiteral("staff");  // "admin" or "staff"
    bool isActive = true;
    std::optional<QString> positionTitle;
    PermissionMap permissions;  // effective
    std::optional<QString> displayName;
    std::optional<QString> roleId;
    std::optional<QString> roleName;
    PermissionMap overrides;  // the member's own, over the role's

    bool isAdmin() const { return role == u"admin"; }
    // Cost prices, purchase prices and profit are for the admin only: every screen, report and
    // export that could show them asks this, whatever permissions a staff member holds.
    bool canSeeCostPrices() const { return isAdmin(); }

    // Each is true only when the module's permission is exactly true; the role is not looked at
    // (an admin's map may be empty: callers test isAdmin() themselves).
    bool can(const QString& moduleKey) const { return permissions.value(moduleKey, false); }
    bool canViewDashboard() const { return can(QStringLiteral("dashboard")); }
    bool canViewStock() const { return can(QStringLiteral("stock")); }
    bool canViewCustomers() const { return can(QStringLiteral("customers")); }
    bool canViewCustomerCredit() const { return can(QStringLiteral("customerCredit")); }
    bool canViewSales() const { return can(QStringLiteral("sales")); }
    bool canViewReports() const { return can(QStringLiteral("reports")); }
    bool canViewMovementHistory() const { return can(QStringLiteral("movementHistory")); }
    bool canViewSupplierCredit() const { return can(QStringLiteral("supplierCredit")); }
    bool canViewExpenses() const { return can(QStringLiteral("expenses")); }
    bool canViewReturns() const { return can(QStringLiteral("returns")); }
    bool canViewCategories() const { return can(QStringLiteral("categories")); }
    bool canViewRestockList() const { return can(QStringLiteral("restockList")); }

    // The eight keys role, is_active, position_title, permissions, display_name, role_id,
    // role_name, overrides; fromJson(toJson()) gives back an equal access.
    QJsonObject toJson() const;
    static StaffAccess fromJson(const QJsonObject& json);

    // Builds the access from a get_my_access answer: only "admin" exactly makes an admin;
    // "is_active" false (or the text "false" in any case) deactivates; permission values count
    // only as the bool true or the text "true"; blank titles and names are none; the display
    // name is the full name, else the e-mail address. A value of the wrong kind (a number for a
    // text, a list for a map) throws ArgumentError.
    static StaffAccess fromAnswer(const QJsonObject& answer);

    // A permission map read leniently (true or "true" in any case; anything else is false).
    static PermissionMap permissionMap(const QJsonValue& value);
    static QJsonObject permissionJson(const PermissionMap& map);

    bool operator==(const StaffAccess& other) const = default;
};
