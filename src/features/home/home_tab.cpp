/*
 * Works out which tabs a member's access allows and what each tab shows: its texts, its icon and
 * its page target. The list is built in the order of the enum, and a position in it is the index
 * that carriedIndex translates from an old list to a new one. Everything is computed from the
 * arguments, with no state kept between calls.
 */
#include "features/home/home_tab.h"

#include <algorithm>

QList<HomeTab> HomeTabs::forAccess(const StaffAccess& access)
{
    if (access.isAdmin())
        return {HomeTab::dashboard, HomeTab::stock,  HomeTab::stockIn,  HomeTab::stockOut,
                HomeTab::credit,    HomeTab::customers, HomeTab::more};
    QList<HomeTab> tabs;
    if (access.canViewDashboard())
        tabs << HomeTab::dashboard;
    if (access.canViewStock())
        tabs << HomeTab::stock;
    // Added without a permission check, as More is below, so the list is never empty and index 0
    // names a tab for every member.
    tabs << HomeTab::stockIn << HomeTab::stockOut;
    if (access.canViewCustomerCredit())
        tabs << HomeTab::credit;
    if (access.canViewCustomers())
        tabs << HomeTab::customers;
    tabs << HomeTab::more;
    return tabs;
}

Tx HomeTabs::title(HomeTab tab) { return PageTargets::title(target(tab)); }

Tx HomeTabs::navLabel(HomeTab tab)
{
    switch (tab) {
    case HomeTab::dashboard: return {"Dash", "ဒက်ရှ်"};
    case HomeTab::stock: return {"Stock", "လက်ကျန်"};
    case HomeTab::stockIn: return {"In", "အဝင်"};
    case HomeTab::stockOut: return {"Out", "အထွက်"};
    case HomeTab::credit: return {"Credit", "အကြွေး"};
    case HomeTab::customers: return {"Cust", "ဖောက်သည်"};
    case HomeTab::more: return {"More", "နောက်ထပ်"};
    }
    return {};
}

LineIcons::Icon HomeTabs::icon(HomeTab tab)
{
    switch (tab) {
    case HomeTab::dashboard: return LineIcons::Icon::Dashboard;
    case HomeTab::stock: return LineIcons::Icon::Inventory;
    case HomeTab::stockIn: return LineIcons::Icon::ShoppingBag;
    case HomeTab::stockOut: return LineIcons::Icon::Cart;
    case HomeTab::credit: return LineIcons::Icon::Calendar;
    case HomeTab::customers: return LineIcons::Icon::People;
    case HomeTab::more: return LineIcons::Icon::More;
    }
    return LineIcons::Icon::More;
}

PageTarget HomeTabs::target(HomeTab tab)
{
    switch (tab) {
    case HomeTab::dashboard: return PageTarget::dashboard;
    case HomeTab::stock: return PageTarget::stock;
    case HomeTab::stockIn: return PageTarget::stockIn;
    case HomeTab::stockOut: return PageTarget::stockOut;
    case HomeTab::credit: return PageTarget::credit;
    case HomeTab::customers: return PageTarget::customers;
    case HomeTab::more: return PageTarget::more;
    }
    return PageTarget::more;
}

int HomeTabs::carriedIndex(const QList<HomeTab>& oldTabs, int oldIndex, const QList<HomeTab>& newTabs)
{
    // Has to come before the clamp: an empty list would make its upper bound -1, below the lower
    // bound 0, which std::clamp does not allow.
    if (oldTabs.isEmpty())
        return 0;
    const HomeTab shown = oldTabs.at(std::clamp(oldIndex, 0, int(oldTabs.size()) - 1));
    // Looks for the tab itself, since its position shifts when tabs before it come or go: stockOut
    // at 2 in {stock, stockIn, stockOut, more} is at 1 once stock is gone.
    const int at = int(newTabs.indexOf(shown));
    return at < 0 ? 0 : at;
}
