/*
 * Builds the rows of the settings menu that one person may see, in the order in which they are
 * shown. entriesFor() takes the person's access, works out whether they are an admin, and appends
 * each row that passes its check; page() fills in the rows that open a page. Nothing is kept
 * between calls, so a change of role or permissions shows up only in a newly built list. Rows
 * without a check are there for everybody, even with no permission granted.
 */
#include "features/settings/settings_menu.h"

namespace {

// For rows that open a page. The title is looked up from the target, so a caller gives only the
// subtitle, and the action is fixed to openPage; rows that do something else have to be built by
// hand.
SettingsEntry page(const char* id, PageTarget target, Tx subtitle, LineIcons::Icon icon)
{
    return {QString::fromLatin1(id), PageTargets::title(target), std::move(subtitle), icon, SettingsEntry::Action::openPage, target};
}

}  // namespace

QList<SettingsEntry> SettingsMenu::entriesFor(const StaffAccess& access)
{
    using I = LineIcons::Icon;
    // An exact comparison: "Admin" with a capital letter would not match and would be treated as
    // staff.
    const bool admin = access.role == u"admin";
    // An admin passes without the single permissions being looked at. For others the module key
    // decides: someone granted only "sales" ends up with nine rows, six that everybody gets plus
    // the sales report, the day close and the receipt history.
    const auto perm = [&](const char* module) { return admin || access.can(QString::fromLatin1(module)); };

    // The order of the appends is the order of the rows, so moving a block below moves its rows in
    // the menu.
    QList<SettingsEntry> entries;
    entries << page("myAccount", PageTarget::account, {"Name, email, password and 2FA", "အမည်၊ email၊ စကားဝှက်နှင့် 2FA"},
                    I::VerifiedUser);
    if (admin)
        entries << page("appSettings", PageTarget::appSettings,
                        {"Font size, language and other app preferences", "စာလုံးအရွယ်အစား၊ ဘာသာစကားနှင့် အခြား app ဆက်တင်များ"},
                        I::Settings);
    entries << page("offlineSync", PageTarget::sync, {"Data stored on this device", "ဤစက်ပေါ်တွင် သိမ်းထားသော ဒေတာ"}, I::Sync);
    if (perm("sales"))
        entries << page("salesReport", PageTarget::salesReport,
                        {"Search, category filters and PDF export", "ရှာဖွေခြင်း၊ အမျိုးအစားအလိုက် စစ်ထုတ်ခြင်းနှင့် PDF ထုတ်ခြင်း"},
                        I::Dashboard);
    // The key tested is the permission module's and not the row's id; here they differ, as they do
    // for "expenses" and "returns" further down. Mixing them up would test a different permission.
    if (perm("reports"))
        entries << page("advancedReport", PageTarget::advancedReport,
                        {"Date range, KPIs, profit and item breakdown", "ရက်အပိုင်းအခြား၊ KPI၊ အမြတ်နှင့် ပစ္စည်းအလိုက် ခွဲခြမ်းချက်"},
                        I::Dashboard);
    if (admin)
        entries << page("staffReport", PageTarget::staffReport,
                        {"Sales, discounts and returns per staff member", "ဝန်ထမ်းတစ်ဦးချင်း၏ အရောင်း၊ လျှော့ဈေးနှင့် ပြန်အမ်းမှုများ"},
                        I::People);
    // One permission opens both rows. They stand apart from the sales report, which has the same
    // check, because the report rows come between them.
    if (perm("sales")) {
        entries << page("dayClose", PageTarget::dayClose,
                        {"Open the drawer with a float, count it at the end of the day",
                         "အကြွေငွေဖြင့် ငွေအံဆွဲကို ဖွင့်ပြီး နေ့ကုန်တွင် ရေတွက်ပါ"},
                        I::Lock);
        entries << page("receiptHistory", PageTarget::receiptHistory,
                        {"View and reprint past sale receipts", "ယခင် အရောင်းဘောင်ချာများကို ကြည့်ပြီး ပြန်ထုတ်ပါ"}, I::ContentCopy);
    }
    if (perm("movementHistory"))
        entries << page("movementHistory", PageTarget::movementHistory,
                        {"View IN/OUT history and reverse mistakes", "အဝင်/အထွက် မှတ်တမ်းကို ကြည့်ပြီး အမှားများကို ပြန်ပြင်ပါ"},
                        I::ClearAll);
    if (perm("supplierCredit"))
        entries << page("supplierCredit", PageTarget::supplierCredit,
                        {"Supplier list, purchase credit items and payment history",
                         "ပေးသွင်းသူစာရင်း၊ အဝယ်အကြွေးများနှင့် ငွေပေးချေမှု မှတ်တမ်း"},
                        I::Storefront);
    if (perm("expenses"))
        entries << page("expense", PageTarget::expense,
                        {"Daily/monthly shop expenses, filters and PDF export",
                         "နေ့စဉ်/လစဉ် ဆိုင်အသုံးစရိတ်များ၊ စစ်ထုတ်ခြင်းနှင့် PDF ထုတ်ခြင်း"},
                        I::ShoppingBag);
    if (perm("returns"))
        entries << page("returnRefund", PageTarget::returnRefund,
                        {"Return sold items, refund money and add stock back",
                         "ရောင်းပြီးပစ္စည်းကို ပြန်လက်ခံ၊ ငွေပြန်အမ်းပြီး ကုန်လက်ကျန်သို့ ပြန်ထည့်ပါ"},
                        I::ArrowBack);
    if (perm("categories"))
        entries << page("categories", PageTarget::categories,
                        {"Add, edit, delete - tap a category to manage its sub-categories",
                         "ထည့်၊ ပြင်၊ ဖျက်ပါ - အမျိုးအစားခွဲများကို စီမံရန် အမျိုးအစားကို နှိပ်ပါ"},
                        I::ClearAll);
    if (perm("restockList"))
        entries << page("restockList", PageTarget::restockList,
                        {"Note items to reorder, check them off on arrival",
                         "ပြန်မှာရမည့် ပစ္စည်းများကို မှတ်ထားပြီး ရောက်လာလျှင် အမှန်ခြစ်ပါ"},
                        I::Check);
    // Tied to the role itself and not to a module, so granting permissions to a staff member does
    // not bring up these four rows.
    if (admin) {
        entries << page("stockTake", PageTarget::stockTake,
                        {"Count the shelf and reconcile it against the ledger",
                         "စင်ပေါ်ရှိ ပစ္စည်းများကို ရေတွက်ပြီး စာရင်းနှင့် တိုက်စစ်ပါ"},
                        I::Inventory);
        entries << page("staffManagement", PageTarget::staffManagement,
                        {"Set who is Admin vs Staff, and what Staff can access",
                         "မည်သူက Admin သို့မဟုတ် Staff ဖြစ်သည်နှင့် Staff အသုံးပြုနိုင်သည်များကို သတ်မှတ်ပါ"},
                        I::GroupAdd);
        entries << page("photoStorage", PageTarget::photoStorage,
                        {"Where new photos are kept, and how much space they use",
                         "ဓာတ်ပုံအသစ်များ သိမ်းမည့်နေရာနှင့် အသုံးပြုထားသော နေရာပမာဏ"},
                        I::PhotoLibrary);
        entries << page("backupData", PageTarget::backupData,
                        {"Local file backup or cloud backup, all in one place",
                         "စက်တွင်းဖိုင် backup သို့မဟုတ် cloud backup အားလုံး တစ်နေရာတည်းတွင်"},
                        I::CloudUpload);
    }
    // Built by hand because page() would set the action to openPage. The target still has to hold
    // something and says account, so code that handles a click must look at the action first;
    // going by the target alone would lead to the account page.
    entries << SettingsEntry{QStringLiteral("privacyPolicy"),
                             {"Privacy Policy", "ကိုယ်ရေးအချက်အလက် မူဝါဒ"},
                             {"What Tolvane stores about your shop, and why", "Tolvane က သင့်ဆိုင်အကြောင်း ဘာတွေ သိမ်းထားသလဲ၊ ဘာကြောင့်လဲ"},
                             I::Shield,
                             SettingsEntry::Action::privacyPolicy,
                             PageTarget::account};
    entries << page("helpSupport", PageTarget::help,
                    {"Common questions, troubleshooting and contact", "မေးလေ့ရှိသော မေးခွန်းများ၊ ပြဿနာဖြေရှင်းခြင်းနှင့် ဆက်သွယ်ရန်"},
                    I::Help);
    entries << page("appInfo", PageTarget::about, {"Version, support and licences", "ဗားရှင်း၊ ပံ့ပိုးမှုနှင့် လိုင်စင်များ"},
                    I::SystemUpdate);
    // Like the privacy row, this one is told apart by its action and not by its target. It is
    // appended without a check, so everybody can sign out, and it stays last as long as nothing is
    // added after it.
    entries << SettingsEntry{QStringLiteral("logout"),
                             {"Logout", "ထွက်မည်"},
                             {"Sign out from this device", "ဤစက်မှ အကောင့်ထွက်ပါ"},
                             I::PersonRemove,
                             SettingsEntry::Action::logout,
                             PageTarget::account};
    return entries;
}
