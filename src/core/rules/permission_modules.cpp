/*
 * Holds the fixed list of permission modules and combines a role's permissions with a member's
 * own. permissionOverrides() keeps only the differences from the role and resolvePermissions()
 * lays them back over it, so together they restore the chosen value of every listed module. Keys
 * outside the list pass through resolvePermissions() but are dropped by permissionOverrides().
 */
#include "core/rules/permission_modules.h"

const QList<PermissionModule>& kPermissionModules()
{
    static const QList<PermissionModule> modules{
        {QStringLiteral("dashboard"), Tx{"Dashboard", "ပင်မစာမျက်နှာ"}},
        {QStringLiteral("stock"), Tx{"Stock (add/edit/delete items)", "ပစ္စည်း (ထည့်/ပြင်/ဖျက်ခွင့်)"}},
        {QStringLiteral("customers"), Tx{"Customers", "ဖောက်သည်များ"}},
        {QStringLiteral("customerCredit"), Tx{"Credit - add / collect customer debt", "ကြွေး - ကြွေးတင်/ကြွေးကောက်ခြင်း"}},
        {QStringLiteral("sales"), Tx{"Sales", "အရောင်း"}},
        {QStringLiteral("reports"), Tx{"Reports", "အစီရင်ခံစာ"}},
        {QStringLiteral("movementHistory"), Tx{"Movement History", "ပစ္စည်းလှုပ်ရှားမှုမှတ်တမ်း"}},
        {QStringLiteral("supplierCredit"), Tx{"Supplier / Purchase Credit", "ကုန်ပို့သူ / ဝယ်ယူအကြွေး"}},
        {QStringLiteral("expenses"), Tx{"Expenses", "အသုံးစရိတ်"}},
        {QStringLiteral("returns"), Tx{"Return / Refund", "ပြန်အမ်း / ငွေပြန်အမ်း"}},
        {QStringLiteral("categories"), Tx{"Categories", "အမျိုးအစားများ"}},
        {QStringLiteral("restockList"), Tx{"Restock List", "ပစ္စည်းမှာယူစာရင်း"}},
    };
    return modules;
}

Tx permissionModuleLabel(const QString& key)
{
    for (const PermissionModule& m : kPermissionModules()) {
        if (m.key == key)
            return m.label;
    }
    return Tx(key, key);
}

PermissionMap resolvePermissions(const PermissionMap& own, const PermissionMap& role)
{
    // Inserting replaces an entry with the same key, so a personal false switches off what the
    // role allows.
    PermissionMap effective = role;
    for (auto it = own.begin(); it != own.end(); ++it)
        effective.insert(it.key(), it.value());
    return effective;
}

PermissionMap permissionOverrides(const PermissionMap& chosen, const PermissionMap& role)
{
    PermissionMap overrides;
    for (const PermissionModule& m : kPermissionModules()) {
        const bool want = chosen.value(m.key, false);
        // If the role has sales on and the choice is off, sales is stored as false. If one side is
        // off and the other has no entry, nothing is stored, and the member follows later changes
        // to the role.
        if (want != role.value(m.key, false))
            overrides.insert(m.key, want);
    }
    return overrides;
}
