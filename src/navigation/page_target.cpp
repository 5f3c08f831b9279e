/*
 * Gives each page target its English and Burmese title, and lists the targets in the order the
 * enum declares them. Both functions are stateless and depend on the enum in the header: the
 * titles on its names, the list on its order and its first and last entries. A new target
 * therefore needs a title here and a place between those two ends.
 */
#include "navigation/page_target.h"

Tx PageTargets::title(PageTarget target)
{
    // No default case, so a compiler that warns about unhandled enumerators can point out a target
    // added without a title.
    switch (target) {
    case PageTarget::dashboard: return {"Dashboard", "ဒက်ရှ်ဘုတ်"};
    case PageTarget::stock: return {"Stock", "ကုန်လက်ကျန်"};
    case PageTarget::stockIn: return {"Stock IN", "ကုန်အဝင်"};
    case PageTarget::stockOut: return {"Stock OUT", "ကုန်အထွက်"};
    case PageTarget::credit: return {"Credit", "အကြွေး"};
    case PageTarget::customers: return {"Customers", "ဖောက်သည်များ"};
    case PageTarget::more: return {"More", "နောက်ထပ်"};
    case PageTarget::account: return {"My Account", "ကျွန်ုပ်၏ အကောင့်"};
    case PageTarget::appSettings: return {"App Settings", "App ဆက်တင်များ"};
    case PageTarget::sync: return {"Offline & Sync", "Offline နှင့် Sync"};
    case PageTarget::salesReport: return {"Sales Report", "အရောင်း အစီရင်ခံစာ"};
    case PageTarget::advancedReport: return {"Advanced Report", "အသေးစိတ် အစီရင်ခံစာ"};
    case PageTarget::staffReport: return {"Staff Report", "ဝန်ထမ်း အစီရင်ခံစာ"};
    case PageTarget::dayClose: return {"Day Close", "နေ့စာရင်းပိတ်"};
    case PageTarget::receiptHistory: return {"Receipt History", "ဘောင်ချာ မှတ်တမ်း"};
    case PageTarget::movementHistory: return {"Movement History", "ကုန်အဝင်အထွက် မှတ်တမ်း"};
    case PageTarget::supplierCredit: return {"Supplier / Purchase Credit", "ပေးသွင်းသူ / အဝယ်အကြွေး"};
    case PageTarget::expense: return {"Expense", "အသုံးစရိတ်"};
    case PageTarget::returnRefund: return {"Return / Refund", "ပစ္စည်းပြန်လဲ / ငွေပြန်အမ်း"};
    case PageTarget::categories: return {"Categories", "အမျိုးအစားများ"};
    case PageTarget::restockList: return {"Restock List", "ပြန်မှာရန် စာရင်း"};
    case PageTarget::stockTake: return {"Stock Take", "ကုန်စာရင်း စစ်ဆေးခြင်း"};
    case PageTarget::staffManagement: return {"Staff Management", "ဝန်ထမ်း စီမံခန့်ခွဲမှု"};
    case PageTarget::photoStorage: return {"Item photos", "ပစ္စည်း ဓာတ်ပုံများ"};
    case PageTarget::backupData: return {"Backup Data", "ဒေတာ Backup"};
    case PageTarget::help: return {"Help & Support", "အကူအညီနှင့် ပံ့ပိုးမှု"};
    case PageTarget::about: return {"App Info", "App အချက်အလက်"};
    case PageTarget::globalSearch: return {"Search", "ရှာဖွေရန်"};
    case PageTarget::lowStock: return {"Low Stock", "ကုန်နည်းနေသည်"};
    case PageTarget::terms: return {"Terms and Conditions", "စည်းမျဉ်းစည်းကမ်းများ"};
    case PageTarget::customerProfile: return {"Customer Profile", "ဖောက်သည် အချက်အလက်"};
    }
    // Reached only by a value outside the cases above, such as a number cast to the enum; it gets
    // an empty Tx.
    return {};
}

QList<PageTarget> PageTargets::all()
{
    QList<PageTarget> targets;
    // The enumerators have no explicit values, so they run without gaps from dashboard = 0 to
    // customerProfile = 30, which makes 31 targets and every cast valid. One declared after
    // customerProfile would be left out.
    for (int t = int(PageTarget::dashboard); t <= int(PageTarget::customerProfile); ++t)
        targets << PageTarget(t);
    return targets;
}
