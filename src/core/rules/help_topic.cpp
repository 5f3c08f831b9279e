#include "core/rules/help_topic.h"

QString HelpCategoryX::label(HelpCategory category, const QString& languageCode)
{
    const bool my = languageCode == QLatin1String("my");
    switch (category) {
    case HelpCategory::signIn: return QString::fromUtf8(my ? "အကောင့်ဝင်ခြင်း" : "Signing in");
    case HelpCategory::gettingStarted: return QString::fromUtf8(my ? "စတင်အသုံးပြုခြင်း" : "Getting started");
    case HelpCategory::stock: return QString::fromUtf8(my ? "ပစ္စည်းစာရင်း" : "Stock");
    case HelpCategory::sync: return QString::fromUtf8(my ? "အင်တာနက်မရှိချိန်နှင့် sync" : "Offline and sync");
    case HelpCategory::credit: return QString::fromUtf8(my ? "အကြွေး" : "Credit");
    case HelpCategory::staff: return QString::fromUtf8(my ? "ဝန်ထမ်းများ" : "Staff");
    case HelpCategory::data: return QString::fromUtf8(my ? "အရန်သိမ်းခြင်းနှင့် အချက်အလက်" : "Backup and data");
    }
    return {};
}

const QList<HelpTopic>& kHelpTopics()
{
    static const QList<HelpTopic> topics = {
        {QStringLiteral("cannot-sign-in"), HelpCategory::signIn,
         QString::fromUtf8("I can't sign in"),
         QString::fromUtf8("အကောင့်ဝင်လို့ မရဘူး"),
         QString::fromUtf8("Check the email address for typos, and remember the password is case sensitive. Signing in needs an internet connection, so try again on a stable connection."),
         QString::fromUtf8("အီးမေးလ်လိပ်စာ မှားနေခြင်း ရှိမရှိ စစ်ပါ။ စကားဝှက်တွင် စာလုံးအကြီးအသေး ကွာခြားပါသည်။ အကောင့်ဝင်ရန် အင်တာနက် လိုအပ်သဖြင့် လိုင်းကောင်းသည့်အခါ ပြန်စမ်းပါ။"),
         true},
        {QStringLiteral("forgot-password"), HelpCategory::signIn,
         QString::fromUtf8("I forgot my password"),
         QString::fromUtf8("စကားဝှက် မေ့သွားပြီ"),
         QString::fromUtf8("Tap \"Forgot password?\" on the login screen and enter your email. A reset link is emailed to you - check the spam folder if it does not arrive within a few minutes."),
         QString::fromUtf8("အကောင့်ဝင်သည့် စာမျက်နှာတွင် \"စကားဝှက် မေ့နေပါသလား?\" ကို နှိပ်ပြီး သင့်အီးမေးလ်ကို ထည့်ပါ။ စကားဝှက်ပြန်လည်သတ်မှတ်ရန် လင့်ခ်ကို အီးမေးလ်ဖြင့် ပို့ပေးပါမည်။ မိနစ်အနည်းငယ်အတွင်း မရောက်ပါက spam folder ကိုပါ ကြည့်ပါ။"),
         true},
        {QStringLiteral("verification-code"), HelpCategory::signIn,
         QString::fromUtf8("The verification email or code hasn't arrived"),
         QString::fromUtf8("အတည်ပြုအီးမေးလ် သို့မဟုတ် ကုဒ် မရောက်ဘူး"),
         QString::fromUtf8("Check the spam folder first. The verification screen can resend the code every 30 seconds. If the address you signed up with was wrong, sign up again with the correct one."),
         QString::fromUtf8("ဦးစွာ spam folder ကို စစ်ပါ။ အတည်ပြုသည့် စာမျက်နှာမှ ၃၀ စက္ကန့်တစ်ကြိမ် ကုဒ်ကို ပြန်ပို့နိုင်ပါသည်။ စာရင်းသွင်းစဉ်က အီးမေးလ်လိပ်စာ မှားထည့်မိပါက မှန်ကန်သော လိပ်စာဖြင့် ပြန်လည် စာရင်းသွင်းပါ။"),
         true},
        {QStringLiteral("sign-in-offline"), HelpCategory::signIn,
         QString::fromUtf8("Do I need internet to sign in?"),
         QString::fromUtf8("အကောင့်ဝင်ရန် အင်တာနက် လိုသလား?"),
         QString::fromUtf8("Yes - the first sign-in on a device needs a connection. After that the app keeps you signed in, and selling, adding stock and recording payments all keep working offline."),
         QString::fromUtf8("လိုပါသည် - ဖုန်းတစ်လုံးတွင် ပထမဆုံးအကြိမ် ဝင်ရောက်ရန် အင်တာနက် လိုအပ်သည်။ ထို့နောက် အက်ပ်က သင့်ကို ဝင်ထားပြီးသား အဖြစ် ဆက်ထားပေးသဖြင့် ရောင်းချခြင်း၊ ပစ္စည်းသွင်းခြင်း၊ ငွေလက်ခံခြင်းများကို အင်တာနက်မရှိဘဲ ဆက်လုပ်နိုင်ပါသည်။"),
         true},
        {QStringLiteral("create-or-join"), HelpCategory::gettingStarted,
         QString::fromUtf8("Should I create a shop or join one?"),
         QString::fromUtf8("ဆိုင်အသစ်ဖွင့်ရမလား၊ ရှိပြီးသားဆိုင်သို့ ဝင်ရမလား?"),
         QString::fromUtf8("The owner creates the shop once, and becomes its admin. Everyone else joins that same shop with the invite code the admin shares from Settings > Staff Management. Creating a second shop gives you an empty one, not your colleague's stock."),
         QString::fromUtf8("ဆိုင်ရှင်က ဆိုင်ကို တစ်ကြိမ်တည်း ဖန်တီးပြီး admin ဖြစ်သွားပါသည်။ ကျန်သူများက admin မှ Settings > ဝန်ထမ်းစီမံခန့်ခွဲမှု တွင် ထုတ်ပေးသော ဖိတ်ကြားကုဒ်ဖြင့် ထိုဆိုင်ထဲသို့ ဝင်ရပါသည်။ ဆိုင်အသစ် ထပ်ဖွင့်ပါက ဗလာဆိုင်တစ်ခုသာ ရမည်ဖြစ်ပြီး လုပ်ဖော်ကိုင်ဖက်၏ ပစ္စည်းစာရင်းကို မြင်ရမည် မဟုတ်ပါ။"),
         true},
        {QStringLiteral("first-items"), HelpCategory::gettingStarted,
         QString::fromUtf8("How do I add my first items?"),
         QString::fromUtf8("ပစ္စည်းများကို ဘယ်လို စတင်ထည့်ရမလဲ?"),
         QString::fromUtf8("Open the Stock tab and add each item with its name, cost price, sale price and the quantity you have right now. Barcodes and categories are optional, but they make Stock Out much faster later."),
         QString::fromUtf8("ပစ္စည်းစာရင်း tab ကို ဖွင့်ပြီး ပစ္စည်းတစ်ခုချင်းစီ၏ အမည်၊ ဝယ်ဈေး၊ ရောင်းဈေးနှင့် လက်ရှိလက်ကျန်ကို ထည့်ပါ။ barcode နှင့် အမျိုးအစားများမှာ မထည့်လည်း ရသော်လည်း ထည့်ထားပါက နောင်တွင် ပစ္စည်းထုတ်ရာ၌ များစွာ မြန်ဆန်စေပါသည်။"),
         false},
        {QStringLiteral("tabs"), HelpCategory::gettingStarted,
         QString::fromUtf8("What is each bottom tab for?"),
         QString::fromUtf8("အောက်ခြေရှိ tab တစ်ခုချင်းစီက ဘာအတွက်လဲ?"),
         QString::fromUtf8("Dashboard is today's summary; Stock is the item list; In records goods arriving; Out records a sale; Credit is money owed; Customers is the customer list; More holds reports, settings and everything else."),
         QString::fromUtf8("ဒက်ရှ်ဘုတ် က ယနေ့၏ အနှစ်ချုပ်၊ ပစ္စည်းစာရင်း က ပစ္စည်းများစာရင်း၊ ပစ္စည်းသွင်း က ပစ္စည်းဝင်လာမှု မှတ်တမ်း၊ ပစ္စည်းထုတ် က အရောင်းမှတ်တမ်း၊ အကြွေး က ပေးရန်/ရရန်ငွေ၊ ဖောက်သည် က ဖောက်သည်စာရင်း၊ အခြား တွင် အစီရင်ခံစာများနှင့် ဆက်တင်များ ရှိပါသည်။"),
         false},
        {QStringLiteral("stock-in-vs-out"), HelpCategory::stock,
         QString::fromUtf8("What's the difference between Stock In and Stock Out?"),
         QString::fromUtf8("ပစ္စည်းသွင်းခြင်းနှင့် ပစ္စည်းထုတ်ခြင်း ဘာကွာလဲ?"),
         QString::fromUtf8("Stock In is goods arriving from a supplier - it raises the quantity and records what you paid. Stock Out is a sale to a customer - it lowers the quantity, records the sale price and the profit, and can print a receipt."),
         QString::fromUtf8("ပစ္စည်းသွင်းခြင်း သည် ပေးသွင်းသူထံမှ ပစ္စည်းဝင်လာခြင်းဖြစ်ပြီး လက်ကျန်ကို တိုးစေကာ ဝယ်ယူသည့်ငွေကို မှတ်တမ်းတင်သည်။ ပစ္စည်းထုတ်ခြင်း သည် ဖောက်သည်ထံ ရောင်းချခြင်းဖြစ်ပြီး လက်ကျန်ကို လျှော့ကာ ရောင်းဈေးနှင့် အမြတ်ကို မှတ်တမ်းတင်ပြီး ဘောက်ချာလည်း ထုတ်နိုင်ပါသည်။"),
         false},
        {QStringLiteral("stock-looks-wrong"), HelpCategory::stock,
         QString::fromUtf8("The quantity on an item looks wrong"),
         QString::fromUtf8("ပစ္စည်းတစ်ခု၏ လက်ကျန် မှားနေသလို ဖြစ်နေတယ်"),
         QString::fromUtf8("Open Settings > Movement History and filter to that item: every in, out, return and adjustment is listed there with who made it and when. If a sale is still queued (Settings > Sync shows pending writes), another device will only see it after the queue clears."),
         QString::fromUtf8("Settings > ရွှေ့ပြောင်းမှတ်တမ်း ကိုဖွင့်၍ ထိုပစ္စည်းကို စစ်ထုတ်ကြည့်ပါ - ဝင်၊ ထွက်၊ ပြန်အမ်း၊ ပြင်ဆင်မှု အားလုံးကို မည်သူ မည်သည့်အချိန်က လုပ်သည်နှင့်တကွ တွေ့ရပါမည်။ အရောင်းတစ်ခု queue ထဲ ကျန်နေသေးပါက (Settings > Sync တွင် ပြသည်) အခြားဖုန်းများတွင် queue ရှင်းပြီးမှသာ မြင်ရပါမည်။"),
         false},
        {QStringLiteral("low-stock"), HelpCategory::stock,
         QString::fromUtf8("How do I know what to reorder?"),
         QString::fromUtf8("ဘာတွေ ပြန်မှာရမလဲ ဘယ်လိုသိမလဲ?"),
         QString::fromUtf8("Set a low-stock alert level on each item. Anything at or below it shows on the Dashboard's low stock card, and Settings > Restock List keeps the list you are actually going to order from."),
         QString::fromUtf8("ပစ္စည်းတစ်ခုချင်းစီအတွက် လက်ကျန်နည်းသည့် သတိပေးအရေအတွက်ကို သတ်မှတ်ပါ။ ထိုအရေအတွက်အောက် ရောက်သွားသည်များကို ဒက်ရှ်ဘုတ်တွင် ပြပေးပြီး Settings > ပြန်လည်ဖြည့်တင်းရန်စာရင်း တွင် အမှာတင်ရန် စာရင်းကို သိမ်းထားနိုင်ပါသည်။"),
         false},
        {QStringLiteral("works-offline"), HelpCategory::sync,
         QString::fromUtf8("Does the app work without internet?"),
         QString::fromUtf8("အင်တာနက်မရှိဘဲ သုံးလို့ရလား?"),
         QString::fromUtf8("Yes. Once you are signed in, selling, adding stock and recording payments are all saved on the device and sent to the server automatically the moment the connection comes back."),
         QString::fromUtf8("ရပါသည်။ တစ်ကြိမ်အကောင့်ဝင်ပြီးပါက ရောင်းချခြင်း၊ ပစ္စည်းသွင်းခြင်း၊ ငွေလက်ခံခြင်းများကို ဖုန်းထဲတွင် သိမ်းထားပြီး အင်တာနက် ပြန်ရသည်နှင့် အလိုအလျောက် server သို့ ပို့ပေးပါသည်။"),
         false},
        {QStringLiteral("pending-writes"), HelpCategory::sync,
         QString::fromUtf8("What does \"pending writes\" mean?"),
         QString::fromUtf8("\"pending writes\" ဆိုတာ ဘာလဲ?"),
         QString::fromUtf8("It is how many records are still waiting on this device to reach the server. They are already saved and safe - none of them is lost by closing the app. Settings > Sync shows the queue and syncs it when you are online."),
         QString::fromUtf8("ဤဖုန်းမှ server သို့ မရောက်သေးသည့် မှတ်တမ်း အရေအတွက် ဖြစ်သည်။ ဖုန်းထဲတွင် သိမ်းပြီးသား ဖြစ်၍ အက်ပ်ကို ပိတ်လိုက်လည်း ပျောက်မသွားပါ။ Settings > Sync တွင် ထို queue ကို ကြည့်နိုင်ပြီး အင်တာနက်ရှိချိန်တွင် sync လုပ်ပေးပါသည်။"),
         false},
        {QStringLiteral("failed-writes"), HelpCategory::sync,
         QString::fromUtf8("A record failed to sync"),
         QString::fromUtf8("မှတ်တမ်းတစ်ခု sync မဖြစ်ဘူး"),
         QString::fromUtf8("Settings > Sync lists every write the server refused, with the reason, and lets you retry or discard each one. Nothing is dropped silently - a failed sale stays there until a person decides."),
         QString::fromUtf8("Settings > Sync တွင် server က လက်မခံသည့် မှတ်တမ်းများကို အကြောင်းရင်းနှင့်တကွ ပြပေးပြီး ပြန်ပို့ရန် သို့မဟုတ် ဖျက်ရန် ရွေးနိုင်ပါသည်။ မှတ်တမ်းတစ်ခုကိုမျှ အလိုအလျောက် ဖျက်ပစ်ခြင်း မရှိပါ - လူတစ်ယောက်က ဆုံးဖြတ်သည်အထိ ထိုနေရာတွင် ရှိနေပါမည်။"),
         false},
        {QStringLiteral("customer-credit"), HelpCategory::credit,
         QString::fromUtf8("How do I record a sale on credit and its repayment?"),
         QString::fromUtf8("အကြွေးရောင်းခြင်းနှင့် ငွေပြန်ဆပ်ခြင်းကို ဘယ်လို မှတ်ရမလဲ?"),
         QString::fromUtf8("Pick the customer during Stock Out and record the sale as unpaid or part paid. When they pay, open the Credit tab (or the customer's profile) and record the payment - it is applied to their oldest unpaid sales first."),
         QString::fromUtf8("ပစ္စည်းထုတ်စဉ် ဖောက်သည်ကို ရွေးပြီး ငွေမရှင်းရသေးကြောင်း သို့မဟုတ် တစ်ပိုင်းသာ ရှင်းထားကြောင်း မှတ်ပါ။ ငွေဆပ်လာသည့်အခါ အကြွေး tab (သို့မဟုတ် ဖောက်သည်၏ စာမျက်နှာ) တွင် မှတ်ပါ - အဟောင်းဆုံး အကြွေးများမှ စတင်၍ နှုတ်ပေးပါသည်။"),
         false},
        {QStringLiteral("supplier-credit"), HelpCategory::credit,
         QString::fromUtf8("What about money I owe a supplier?"),
         QString::fromUtf8("ပေးသွင်းသူကို ပေးရန်ရှိသည့် ငွေကော?"),
         QString::fromUtf8("Settings > Supplier Credit tracks the other direction: what each supplier is owed from stock you took on credit, and the payments you have made against it."),
         QString::fromUtf8("Settings > ပေးသွင်းသူ အကြွေး တွင် ပြောင်းပြန်ကို မှတ်ထားပါသည် - အကြွေးဖြင့် ယူထားသော ပစ္စည်းအတွက် ပေးသွင်းသူတစ်ဦးချင်းစီကို ပေးရန်ကျန်ငွေနှင့် ပေးပြီးသမျှ မှတ်တမ်းများ ဖြစ်သည်။"),
         false},
        {QStringLiteral("add-staff"), HelpCategory::staff,
         QString::fromUtf8("How do I add a staff member?"),
         QString::fromUtf8("ဝန်ထမ်းတစ်ယောက် ဘယ်လိုထည့်ရမလဲ?"),
         QString::fromUtf8("Settings > Staff Management creates an invite code. The staff member signs up with their own email, then enters that code when the app asks whether they are creating or joining a shop."),
         QString::fromUtf8("Settings > ဝန်ထမ်းစီမံခန့်ခွဲမှု တွင် ဖိတ်ကြားကုဒ် ထုတ်ပါ။ ဝန်ထမ်းက မိမိအီးမေးလ်ဖြင့် စာရင်းသွင်းပြီး ဆိုင်အသစ်ဖွင့်မလား ဝင်မလား မေးသည့်အခါ ထိုကုဒ်ကို ထည့်ရပါမည်။"),
         false},
        {QStringLiteral("staff-permissions"), HelpCategory::staff,
         QString::fromUtf8("A staff member can't see a screen they need"),
         QString::fromUtf8("ဝန်ထမ်းက လိုအပ်သည့် စာမျက်နှာကို မမြင်ရဘူး"),
         QString::fromUtf8("Each screen is granted separately in Settings > Staff Management. The staff member sees the change after their next sign-in."),
         QString::fromUtf8("စာမျက်နှာတစ်ခုချင်းစီကို Settings > ဝန်ထမ်းစီမံခန့်ခွဲမှု တွင် သီးခြား ခွင့်ပြုပေးရပါသည်။ ဝန်ထမ်းက နောက်တစ်ကြိမ် အကောင့်ဝင်မှ အပြောင်းအလဲကို မြင်ရပါမည်။"),
         false},
        {QStringLiteral("backup"), HelpCategory::data,
         QString::fromUtf8("How do I back up my data?"),
         QString::fromUtf8("အချက်အလက်များကို ဘယ်လို အရန်သိမ်းရမလဲ?"),
         QString::fromUtf8("Settings > Backup Data does both: a cloud snapshot, and a local JSON file you keep yourself. Take one before changing phones. The page also reminds you when the last backup is getting old."),
         QString::fromUtf8("Settings > အချက်အလက် အရန်သိမ်းခြင်း တွင် နှစ်မျိုးလုံး ရှိပါသည် - cloud တွင် သိမ်းခြင်းနှင့် ကိုယ်တိုင်သိမ်းထားနိုင်သော JSON ဖိုင်။ ဖုန်းမပြောင်းမီ တစ်ကြိမ် သိမ်းထားပါ။ နောက်ဆုံးအရန်သိမ်းသည်မှာ ကြာလာပါက ထိုစာမျက်နှာက သတိပေးပါသည်။"),
         false},
        {QStringLiteral("new-phone"), HelpCategory::data,
         QString::fromUtf8("I got a new phone"),
         QString::fromUtf8("ဖုန်းအသစ် ပြောင်းလိုက်တယ်"),
         QString::fromUtf8("Install the app and sign in with the same email - your shop's data comes down from the server. Before you stop using the old phone, open Settings > Sync on it and make sure nothing is still pending."),
         QString::fromUtf8("အက်ပ်ကို ထည့်သွင်းပြီး ယခင်အီးမေးလ်ဖြင့်ပင် ဝင်ပါ - ဆိုင်၏ အချက်အလက်များ server မှ ပြန်ဆွဲယူပေးပါမည်။ ဖုန်းအဟောင်းကို မသုံးတော့မီ ထိုဖုန်းတွင် Settings > Sync ကိုဖွင့်၍ မပို့ရသေးသည့် မှတ်တမ်း မကျန်စေရန် သေချာအောင် စစ်ပါ။"),
         false},
        {QStringLiteral("delete-account"), HelpCategory::data,
         QString::fromUtf8("How do I delete my account and its data?"),
         QString::fromUtf8("အကောင့်နှင့် အချက်အလက်များကို ဘယ်လို ဖျက်ရမလဲ?"),
         QString::fromUtf8("Settings > My Account has the in-app deletion request, and Settings > App Info links to the web form for the same thing. Deletion removes the shop's records, so export a local backup first if you want to keep them."),
         QString::fromUtf8("Settings > ကျွန်ုပ်၏အကောင့် တွင် အက်ပ်ထဲမှ ဖျက်ရန်တောင်းဆိုနိုင်ပြီး Settings > အက်ပ်အချက်အလက် တွင် ဝဘ်ဆိုက်မှ တောင်းဆိုနိုင်သည့် လင့်ခ် ရှိပါသည်။ ဖျက်လိုက်ပါက ဆိုင်၏ မှတ်တမ်းများ ပါသွားမည်ဖြစ်၍ သိမ်းထားလိုပါက အရန်ဖိုင်ကို အရင် ထုတ်ယူထားပါ။"),
         false},
    };
    return topics;
}
bool HelpTopic::matches(const QString& query) const
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return true;
    const QString haystack = (titleEn + QLatin1Char(' ') + answerEn + QLatin1Char(' ') + titleMy + QLatin1Char(' ') + answerMy).toLower();
    return haystack.contains(q);
}

QList<HelpTopic> kPreLoginHelpTopics()
{
    QList<HelpTopic> topics;
    for (const HelpTopic& t : kHelpTopics()) {
        if (t.preLogin)
            topics << t;
    }
    return topics;
}
