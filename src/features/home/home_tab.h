#pragma once

#include "core/rules/staff_access.h"
#include "l10n/tx.h"
#include "navigation/page_target.h"
#include "widgets/line_icons.h"

#include <QList>

// The home shell's tabs, in their one order.
enum class HomeTab { dashboard, stock, stockIn, stockOut, credit, customers, more };

// The tabs a member sees and what each shows.
class HomeTabs {
public:
    // An admin (role text exactly "admin") sees all seven. Anyone else: Dashboard with the
    // "dashboard" permission, Stock with "stock", Stock IN and Stock OUT always, Credit with
    // "customerCredit", Customers with "customers", More always.
    static QList<HomeTab> forAccess(const StaffAccess& access);

    // The title in the app bar ("Stock IN") and the label in the bar and rail ("In").
    static Tx title(HomeTab tab);
    static Tx navLabel(HomeTab tab);
    static LineIcons::Icon icon(HomeTab tab);
    static PageTarget target(HomeTab tab);

    // After an access change: the index of the tab that was shown (at oldIndex, clamped, in the
    // old list) in the new list, or 0 when the new list lacks it.
    static int carriedIndex(const QList<HomeTab>& oldTabs, int oldIndex, const QList<HomeTab>& newTabs);
};
