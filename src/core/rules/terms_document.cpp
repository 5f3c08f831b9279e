/*
 * Builds the terms and conditions in English and Burmese as structured text, and turns the **
 * markers in such text into bold runs or HTML. Each language has its own builder, which reads the
 * contact details from BuildConfig, fills them into the strings and returns a whole document.
 * kTermsEn() and kTermsMy() run their builder on first use and hand out the same document from
 * then on. TermsRichText works on one marked-up string at a time, and html() is built on runs().
 */
#include "core/rules/terms_document.h"

#include "ground/build_config.h"

namespace {

// Gives the configured value, or the fallback wording when it is empty or null, so that the
// contact lines still read as whole sentences. A value of spaces is not empty and is used as it
// is. The fallback is decoded as UTF-8 because the Burmese builder passes Burmese text, which a
// Latin-1 conversion would garble.
QString termsContactOr(const QString& value, const char* fallback) { return value.isEmpty() ? QString::fromUtf8(fallback) : value; }

// Assembles the English document: contact details, heading lines, then the sections in reading
// order. The Burmese builder mirrors it block for block, and no code compares the two, so a clause
// added, moved or removed here needs the same change there. Screens are named in plain words, such
// as Settings → Backup, so renaming one means editing both texts.
TermsDocument termsBuildEn()
{
    // Without a configured address the contact section reads "E-mail: the address shown on the
    // Help & Support page", which is why the fallback is a phrase with no capital or full stop.
    const QString email = termsContactOr(BuildConfig::supportEmail(), "the address shown on the Help & Support page");
    const QString handle = termsContactOr(BuildConfig::supportMessengerHandle(), "the handle shown on the Help & Support page");
    // Used twice in section 4, for the privacy page and the account deletion page. The paths are
    // typed into those sentences and no scheme is added, so a configured host appears just as
    // BuildConfig gives it.
    const QString web = BuildConfig::webHost().isEmpty() ? QStringLiteral("the product's web site") : BuildConfig::webHost();
    TermsDocument d;
    d.title = QStringLiteral("Terms and Conditions");
    d.subtitle = QString::fromUtf8("Tolvane — Shop Inventory & Sales Management");
    // Typed by hand, not taken from a clock or the build. A change to the wording needs a new date
    // here and in the Burmese builder, which writes the same day in Burmese digits.
    d.revision = QStringLiteral("Last updated: 25 September 2026");
    // Adjacent literals are joined with nothing between them, so a piece that is continued ends in
    // its own space; without it two words would run together.
    d.closing = QStringLiteral(
        "These terms and conditions have been read and understood by the user, and the Application is used on the basis of their "
        "own free acceptance of them.");
    // Each entry is a heading followed by its blocks, and a block is a paragraph (TermsText) or a
    // bullet list (TermsBullets); section 5 mixes two paragraphs with two separate lists. The
    // numbers are part of the headings, so inserting a section means renumbering the later ones by
    // hand. A ** pair has to open and close within one string, because runs() carries no bold
    // state from one call to the next.
    d.sections = {
        {QStringLiteral("1. Acceptance"),
         {TermsText{QStringLiteral("By downloading Tolvane (the **Application**), creating an account or using it in any way, you accept "
                                   "these terms and conditions.")},
          TermsText{QStringLiteral("If you do not agree with them, stop using the Application and uninstall it from your devices.")}}},
        {QStringLiteral("2. What the Application is, and what you may do with it"),
         {TermsBullets{{QStringLiteral("The Application is built for shops and trading businesses to manage stock, sales, customer credit, "
                                       "suppliers, expenses and returns."),
                        QStringLiteral("You receive a **licence to use** the Application. Its ownership, source code, design and branding "
                                       "are not sold to you."),
                        QStringLiteral("You may not reverse engineer, copy, redistribute, resell or republish the Application or any part "
                                       "of it."),
                        QStringLiteral("The Application is a **record-keeping tool**. It does not process payments between your shop and "
                                       "your customers.")}}}},
        {QStringLiteral("3. Your account and your responsibility for it"),
         {TermsBullets{{QStringLiteral("One account belongs to one business owner and their shop. An account may not be rented, transferred "
                                       "or resold."),
                        QStringLiteral("You keep your e-mail address, password, app-lock PIN and signed-in devices secure, and you tell us "
                                       "at once if you suspect someone else has reached your account."),
                        QStringLiteral("You answer for the staff members you give access to your shop."),
                        QStringLiteral("We are not liable for losses that follow from a password you exposed."),
                        QStringLiteral("You confirm that you have the legal capacity to run a business.")}}}},
        {QStringLiteral("4. Your data belongs to you"),
         {TermsBullets{{QStringLiteral("Your stock lists, sales, customers, credit and supplier records **belong to your shop**."),
                        QStringLiteral("We never sell them or share them with anyone."),
                        QStringLiteral("We look at them only to keep the system running or to fix a problem you reported, and we treat "
                                       "what we see in confidence."),
                        QStringLiteral("You can export your data at any time (Settings → Backup)."),
                        QStringLiteral("The privacy policy at %1/tolvane/privacy is part of these terms.").arg(web),
                        QStringLiteral("You can ask for your account and its data to be deleted in the Application or at "
                                       "%1/tolvane/delete-account.")
                            .arg(web)}}}},
        {QStringLiteral("5. Offline use and sync"),
         {TermsText{QStringLiteral("The Application keeps working without an internet connection and sends what you recorded once the "
                                   "connection returns.")},
          TermsText{QStringLiteral("Until it has been synced, data exists **only on your device**.")},
          TermsBullets{{QStringLiteral("We are not responsible for unsynced data lost by uninstalling the Application or clearing its data."),
                        QStringLiteral("We are not responsible for unsynced data lost with a lost, damaged or reset device.")}},
          TermsBullets{{QStringLiteral("Sync whenever you are connected."),
                        QStringLiteral("When several devices change the same record at the same time, the last change to sync stands.")}}}},
        {QStringLiteral("6. Accuracy of your records"),
         {TermsBullets{{QStringLiteral("The figures the Application shows rest only on the data your shop entered."),
                        QStringLiteral("We are not responsible for wrong or missing entries."),
                        QStringLiteral("Reports are **not official tax or legal documents**.")}}}},
        {QStringLiteral("7. Prohibited use"),
         {TermsText{QStringLiteral("You may not use the Application for:")},
          TermsBullets{{QStringLiteral("trading illegal goods;"),
                        QStringLiteral("reaching another person's account without permission;"),
                        QStringLiteral("scripts or bots that overload the servers;"),
                        QStringLiteral("collecting other users' information without their permission.")}}}},
        {QStringLiteral("8. Support and updates"),
         {TermsBullets{{QStringLiteral("Support is given by chat, e-mail and Telegram."),
                        QStringLiteral("Faults you report are fixed as quickly as possible."),
                        QStringLiteral("New features and security patches come at no extra charge."),
                        QStringLiteral("Keep the Application updated to receive them.")}}}},
        {QStringLiteral("9. Service interruptions and limitations"),
         {TermsBullets{{QStringLiteral("The service may pause for server maintenance; we announce such pauses where we can."),
                        QStringLiteral("We are not responsible for network outages, faults of your device or outside services going down."),
                        QStringLiteral("The Application is provided **\"as is\"**."),
                        QStringLiteral("Keep your own backups; the Application offers local and cloud backup for this.")}}}},
        {QStringLiteral("10. Limitation of liability"),
         {TermsBullets{{QStringLiteral("We are not liable for lost business profit, lost opportunity or other indirect losses."),
                        QStringLiteral("Nothing in these terms limits a responsibility that the applicable law does not allow to be "
                                       "limited.")}}}},
        {QStringLiteral("11. Account suspension"),
         {TermsText{QStringLiteral("We may suspend an account for:")},
          TermsBullets{{QStringLiteral("illegal or fraudulent use;"),
                        QStringLiteral("renting out or transferring the account;"),
                        QStringLiteral("breaching these terms;"),
                        QStringLiteral("compromising the security of the system.")}}}},
        {QStringLiteral("12. Changes to these terms"),
         {TermsBullets{{QStringLiteral("We may revise these terms."),
                        QStringLiteral("Revisions are announced inside the Application."),
                        QStringLiteral("Using the Application after the announcement means you accept the revised terms.")}}}},
        {QStringLiteral("13. Contact us"),
         {TermsText{QStringLiteral("The Application is published by the Tolvane team.")},
          TermsText{QString::fromUtf8("If you have a question about these terms —")},
          TermsBullets{{QStringLiteral("E-mail: %1").arg(email), QStringLiteral("Telegram: %1").arg(handle),
                        QString::fromUtf8("In the Application: Settings → Help & Support")}}}},
        {QStringLiteral("14. Governing law"),
         {TermsText{QStringLiteral("These terms are governed by the law of the Republic of the Union of Myanmar.")}}},
    };
    return d;
}

// Assembles the Burmese document from the same three BuildConfig values and in the same shape,
// fourteen sections with matching blocks and bullets. The headings carry Burmese digits, but the
// placeholders stay as %1 with an ASCII digit. If a translation loses its placeholder, arg() only
// logs a warning and the text appears without its address, handle or host.
TermsDocument termsBuildMy()
{
    // The fallbacks are Burmese phrases of their own, so an unset value does not put English words
    // into a Burmese sentence. Configured values are the same in both languages.
    const QString email = termsContactOr(BuildConfig::supportEmail(), "အကူအညီနှင့် ပံ့ပိုးမှု စာမျက်နှာတွင် ပြထားသော လိပ်စာ");
    const QString handle = termsContactOr(BuildConfig::supportMessengerHandle(), "အကူအညီနှင့် ပံ့ပိုးမှု စာမျက်နှာတွင် ပြထားသော အမည်");
    const QString web = BuildConfig::webHost().isEmpty() ? QString::fromUtf8("ထုတ်ကုန်၏ ဝက်ဘ်ဆိုက်") : BuildConfig::webHost();
    // Shortens the UTF-8 conversion the strings below need, and returns a QString so that arg()
    // can be chained to it. The parentheses matter: u("...") calls this lambda, while u"..."
    // without them is a char16_t literal, a different type that never reaches the conversion.
    const auto u = [](const char* text) { return QString::fromUtf8(text); };
    TermsDocument d;
    d.title = u("စည်းမျဉ်းစည်းကမ်းများ");
    d.subtitle = u("Tolvane — ဆိုင်ကုန်ပစ္စည်းနှင့် အရောင်း စီမံခန့်ခွဲမှု");
    d.revision = u("နောက်ဆုံးပြင်ဆင်သည့်ရက် - ၂၀၂၆ ခုနှစ် စက်တင်ဘာ ၂၅ ရက်");
    d.closing = u("ဤစည်းမျဉ်းစည်းကမ်းများကို အသုံးပြုသူက ဖတ်ရှုနားလည်ပြီး မိမိ၏ ဆန္ဒအလျောက် လက်ခံ၍ Application ကို အသုံးပြုပါသည်။");
    // The ** pairs enclose the Burmese words that carry the emphasis, wherever they fall in the
    // sentence; they need not stand where the English ones do. runs() looks only for the
    // asterisks, so the script makes no difference.
    d.sections = {
        {u("၁။ လက်ခံခြင်း"),
         {TermsText{u("Tolvane (**Application**) ကို ဒေါင်းလုဒ်လုပ်ခြင်း၊ အကောင့်ဖွင့်ခြင်း သို့မဟုတ် မည်သို့ပင် အသုံးပြုခြင်းဖြင့် "
                      "ဤစည်းမျဉ်းစည်းကမ်းများကို သင် လက်ခံပါသည်။")},
          TermsText{u("သဘောမတူပါက Application ကို ဆက်မသုံးဘဲ သင့်စက်များမှ ဖြုတ်ပစ်ပါ။")}}},
        {u("၂။ Application ဆိုသည်မှာ နှင့် သင် ပြုလုပ်နိုင်သည်များ"),
         {TermsBullets{{u("Application ကို ဆိုင်များနှင့် ကုန်သွယ်ရေးလုပ်ငန်းများ ကုန်ပစ္စည်း၊ အရောင်း၊ ဖောက်သည်အကြွေး၊ ပေးသွင်းသူ၊ "
                         "အသုံးစရိတ်နှင့် ပြန်အမ်းမှုများကို စီမံနိုင်ရန် ပြုလုပ်ထားပါသည်။"),
                        u("သင်သည် Application ကို **အသုံးပြုခွင့်** ရရှိခြင်းသာ ဖြစ်ပါသည်။ ပိုင်ဆိုင်မှု၊ source code၊ ဒီဇိုင်းနှင့် "
                          "အမှတ်တံဆိပ်ကို ရောင်းချခြင်း မဟုတ်ပါ။"),
                        u("Application သို့မဟုတ် ၎င်း၏ အစိတ်အပိုင်းကို ပြောင်းပြန်ခွဲခြမ်းခြင်း၊ ကူးယူခြင်း၊ ပြန်လည်ဖြန့်ဝေခြင်း၊ "
                          "ပြန်ရောင်းခြင်း သို့မဟုတ် ပြန်လည်ထုတ်ဝေခြင်း မပြုရပါ။"),
                        u("Application သည် **မှတ်တမ်းထားရှိသည့် ကိရိယာ** ဖြစ်ပါသည်။ သင့်ဆိုင်နှင့် ဖောက်သည်ကြား ငွေပေးချေမှုကို "
                          "ဆောင်ရွက်ပေးခြင်း မရှိပါ။")}}}},
        {u("၃။ သင့်အကောင့်နှင့် ၎င်းအတွက် သင့်တာဝန်"),
         {TermsBullets{{u("အကောင့်တစ်ခုသည် လုပ်ငန်းရှင်တစ်ဦးနှင့် ၎င်း၏ ဆိုင်အတွက်သာ ဖြစ်ပါသည်။ ငှားရမ်းခြင်း၊ လွှဲပြောင်းခြင်း သို့မဟုတ် "
                          "ပြန်ရောင်းခြင်း မပြုရပါ။"),
                        u("သင့်အီးမေးလ်၊ စကားဝှက်၊ App Lock PIN နှင့် ဝင်ထားသော စက်များကို လုံခြုံစွာ ထိန်းသိမ်းရပြီး အခြားသူ "
                          "ဝင်ရောက်သည်ဟု သံသယရှိပါက ချက်ချင်း အကြောင်းကြားရပါမည်။"),
                        u("သင့်ဆိုင်သို့ ဝင်ခွင့်ပေးထားသော ဝန်ထမ်းများအတွက် သင်တာဝန်ရှိပါသည်။"),
                        u("သင်ကိုယ်တိုင် ထုတ်ဖော်မိသော စကားဝှက်ကြောင့် ဖြစ်သော ဆုံးရှုံးမှုအတွက် ကျွန်ုပ်တို့ တာဝန်မရှိပါ။"),
                        u("လုပ်ငန်းလုပ်ကိုင်ရန် ဥပဒေအရ အရည်အချင်းပြည့်မီကြောင်း သင် အတည်ပြုပါသည်။")}}}},
        {u("၄။ သင့်ဒေတာသည် သင်ပိုင်ပါသည်"),
         {TermsBullets{{u("သင့်ကုန်ပစ္စည်းစာရင်း၊ အရောင်း၊ ဖောက်သည်၊ အကြွေးနှင့် ပေးသွင်းသူ မှတ်တမ်းများသည် **သင့်ဆိုင်ပိုင်** ဖြစ်ပါသည်။"),
                        u("၎င်းတို့ကို မည်သူ့ကိုမျှ မရောင်းချ၊ မမျှဝေပါ။"),
                        u("စနစ်လည်ပတ်နေစေရန် သို့မဟုတ် သင်တိုင်ကြားသော ပြဿနာကို ဖြေရှင်းရန်သာ ကြည့်ရှုပြီး တွေ့ရှိသည်များကို "
                          "လျှို့ဝှက်စွာ ထားပါသည်။"),
                        u("သင့်ဒေတာကို အချိန်မရွေး ထုတ်ယူနိုင်ပါသည် (ဆက်တင်များ → Backup)။"),
                        u("%1/tolvane/privacy ရှိ ကိုယ်ရေးအချက်အလက် မူဝါဒသည် ဤစည်းမျဉ်းများ၏ အစိတ်အပိုင်း ဖြစ်ပါသည်။").arg(web),
                        u("အကောင့်နှင့် ၎င်း၏ ဒေတာကို ဖျက်ရန် Application အတွင်း သို့မဟုတ် %1/tolvane/delete-account တွင် "
                          "တောင်းဆိုနိုင်ပါသည်။")
                            .arg(web)}}}},
        {u("၅။ အင်တာနက်မရှိဘဲ အသုံးပြုခြင်းနှင့် sync"),
         {TermsText{u("Application သည် အင်တာနက်မရှိလည်း ဆက်အလုပ်လုပ်ပြီး လိုင်းပြန်ရသည့်အခါ မှတ်တမ်းများကို ပို့ပေးပါသည်။")},
          TermsText{u("sync မပြီးမချင်း ဒေတာသည် **သင့်စက်ပေါ်တွင်သာ** ရှိပါသည်။")},
          TermsBullets{{u("Application ကို ဖြုတ်ခြင်း သို့မဟုတ် ၎င်း၏ ဒေတာကို ရှင်းလင်းခြင်းကြောင့် ပျောက်ဆုံးသော sync မဖြစ်သေးသည့် "
                          "ဒေတာအတွက် ကျွန်ုပ်တို့ တာဝန်မရှိပါ။"),
                        u("စက်ပျောက်ခြင်း၊ ပျက်စီးခြင်း သို့မဟုတ် reset ချခြင်းကြောင့် ပျောက်ဆုံးသော sync မဖြစ်သေးသည့် ဒေတာအတွက် "
                          "ကျွန်ုပ်တို့ တာဝန်မရှိပါ။")}},
          TermsBullets{{u("အင်တာနက်ရသည့်အခါတိုင်း sync လုပ်ပါ။"),
                        u("စက်အများအပြားက မှတ်တမ်းတစ်ခုတည်းကို တစ်ချိန်တည်း ပြင်ပါက နောက်ဆုံး sync ဖြစ်သော ပြင်ဆင်မှုသာ "
                          "တည်ပါသည်။")}}}},
        {u("၆။ သင့်မှတ်တမ်းများ၏ တိကျမှု"),
         {TermsBullets{{u("Application က ပြသော ကိန်းဂဏန်းများသည် သင့်ဆိုင်က ထည့်သွင်းသော ဒေတာပေါ်တွင်သာ အခြေခံပါသည်။"),
                        u("မှားယွင်းသော သို့မဟုတ် ကျန်ခဲ့သော မှတ်တမ်းများအတွက် ကျွန်ုပ်တို့ တာဝန်မရှိပါ။"),
                        u("အစီရင်ခံစာများသည် **တရားဝင် အခွန် သို့မဟုတ် ဥပဒေဆိုင်ရာ စာရွက်စာတမ်းများ မဟုတ်ပါ**။")}}}},
        {u("၇။ တားမြစ်ထားသော အသုံးပြုမှု"),
         {TermsText{u("Application ကို အောက်ပါတို့အတွက် အသုံးမပြုရပါ -")},
          TermsBullets{{u("တရားမဝင် ကုန်ပစ္စည်း ရောင်းဝယ်ခြင်း၊"),
                        u("ခွင့်ပြုချက်မရှိဘဲ အခြားသူ၏ အကောင့်သို့ ဝင်ရောက်ခြင်း၊"),
                        u("ဆာဗာများကို ဝန်ပိစေသော script သို့မဟုတ် bot များ အသုံးပြုခြင်း၊"),
                        u("ခွင့်ပြုချက်မရှိဘဲ အခြားအသုံးပြုသူများ၏ အချက်အလက်ကို စုဆောင်းခြင်း။")}}}},
        {u("၈။ ပံ့ပိုးမှုနှင့် အပ်ဒိတ်များ"),
         {TermsBullets{{u("chat၊ အီးမေးလ်နှင့် Telegram ဖြင့် ပံ့ပိုးပေးပါသည်။"),
                        u("သင်တိုင်ကြားသော ချို့ယွင်းချက်များကို အမြန်ဆုံး ပြင်ဆင်ပေးပါသည်။"),
                        u("လုပ်ဆောင်ချက်အသစ်များနှင့် လုံခြုံရေးပြင်ဆင်ချက်များကို အပိုကြေး မယူပါ။"),
                        u("၎င်းတို့ကို ရရှိရန် Application ကို အပ်ဒိတ်လုပ်ထားပါ။")}}}},
        {u("၉။ ဝန်ဆောင်မှု ရပ်ဆိုင်းခြင်းနှင့် ကန့်သတ်ချက်များ"),
         {TermsBullets{{u("ဆာဗာ ပြုပြင်ထိန်းသိမ်းမှုအတွက် ဝန်ဆောင်မှု ခေတ္တရပ်နိုင်ပြီး ဖြစ်နိုင်သမျှ ကြိုတင်အသိပေးပါမည်။"),
                        u("ကွန်ရက်ပြတ်တောက်ခြင်း၊ သင့်စက်ချို့ယွင်းခြင်း သို့မဟုတ် ပြင်ပဝန်ဆောင်မှုများ ရပ်ဆိုင်းခြင်းအတွက် "
                          "ကျွန်ုပ်တို့ တာဝန်မရှိပါ။"),
                        u("Application ကို **\"ရှိသည့်အတိုင်း\"** ပေးအပ်ပါသည်။"),
                        u("ကိုယ်ပိုင် backup များ ထားရှိပါ။ Application တွင် စက်တွင်းနှင့် cloud backup ပါရှိပါသည်။")}}}},
        {u("၁၀။ တာဝန်ကန့်သတ်ချက်"),
         {TermsBullets{{u("လုပ်ငန်းအမြတ် ဆုံးရှုံးခြင်း၊ အခွင့်အလမ်း ဆုံးရှုံးခြင်း သို့မဟုတ် သွယ်ဝိုက်ဆုံးရှုံးမှုများအတွက် ကျွန်ုပ်တို့ "
                          "တာဝန်မရှိပါ။"),
                        u("သက်ဆိုင်ရာ ဥပဒေက ကန့်သတ်ခွင့်မပြုသော တာဝန်ကို ဤစည်းမျဉ်းများက ကန့်သတ်ခြင်း မရှိပါ။")}}}},
        {u("၁၁။ အကောင့် ဆိုင်းငံ့ခြင်း"),
         {TermsText{u("အောက်ပါအကြောင်းများကြောင့် အကောင့်ကို ဆိုင်းငံ့နိုင်ပါသည် -")},
          TermsBullets{{u("တရားမဝင် သို့မဟုတ် လိမ်လည်သော အသုံးပြုမှု၊"),
                        u("အကောင့်ကို ငှားရမ်းခြင်း သို့မဟုတ် လွှဲပြောင်းခြင်း၊"),
                        u("ဤစည်းမျဉ်းများကို ချိုးဖောက်ခြင်း၊"),
                        u("စနစ်၏ လုံခြုံရေးကို ထိခိုက်စေခြင်း။")}}}},
        {u("၁၂။ ဤစည်းမျဉ်းများ ပြောင်းလဲခြင်း"),
         {TermsBullets{{u("ဤစည်းမျဉ်းများကို ပြင်ဆင်နိုင်ပါသည်။"),
                        u("ပြင်ဆင်ချက်များကို Application အတွင်း ကြေညာပါမည်။"),
                        u("ကြေညာပြီးနောက် ဆက်လက်အသုံးပြုခြင်းသည် ပြင်ဆင်ထားသော စည်းမျဉ်းများကို လက်ခံခြင်း ဖြစ်ပါသည်။")}}}},
        {u("၁၃။ ဆက်သွယ်ရန်"),
         {TermsText{u("Application ကို Tolvane အဖွဲ့က ထုတ်ဝေပါသည်။")},
          TermsText{u("ဤစည်းမျဉ်းများနှင့် ပတ်သက်၍ မေးလိုသည်များ ရှိပါက —")},
          TermsBullets{{u("အီးမေးလ် - %1").arg(email), u("Telegram - %1").arg(handle),
                        u("Application အတွင်း - ဆက်တင်များ → အကူအညီနှင့် ပံ့ပိုးမှု")}}}},
        {u("၁၄။ အုပ်ချုပ်သည့် ဥပဒေ"),
         {TermsText{u("ဤစည်းမျဉ်းများကို ပြည်ထောင်စုသမ္မတ မြန်မာနိုင်ငံတော်၏ ဥပဒေဖြင့် အုပ်ချုပ်ပါသည်။")}}},
    };
    return d;
}

}  // namespace

// Splits at each ** and takes the weight from the position: pieces with an even index lie outside
// a pair and are plain, those with an odd index lie inside and are bold. "a **b** c" gives "a "
// plain, "b" bold and " c" plain. A marker left open makes the rest bold, so "a **b" ends in a
// bold "b". Empty text gives an empty list.
QList<TermsRun> TermsRichText::runs(const QString& text)
{
    QList<TermsRun> out;
    // By default split() keeps empty pieces, and the odd-even rule depends on that. "**a** b"
    // splits into "", "a" and " b"; without the leading empty piece "a" would move to index 0, and
    // bold and plain would be swapped.
    const QStringList pieces = text.split(QStringLiteral("**"));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        // Empty pieces are dropped only here, after they have counted towards the index. They
        // arise where a text begins or ends with a marker or where two markers touch.
        if (!pieces[i].isEmpty())
            out << TermsRun{pieces[i], i % 2 == 1};
    }
    return out;
}

// Joins the runs into one HTML fragment. No paragraph or document element is added, so the caller
// supplies the surroundings, and a line break in the text stays a bare newline, which HTML
// normally shows as a space.
QString TermsRichText::html(const QString& text)
{
    QString out;
    // Each run is escaped first and the bold tags are put around it afterwards; escaping the
    // finished string would turn the tags themselves into visible text. For the "as is" of section
    // 9, the quotation marks become entities and the result is set in bold. The run goes in
    // through a single arg() call, so a %1 inside it is not replaced in turn.
    for (const TermsRun& run : runs(text))
        out += run.bold ? QStringLiteral("<b>%1</b>").arg(run.text.toHtmlEscaped()) : run.text.toHtmlEscaped();
    return out;
}

const TermsDocument& kTermsEn()
{
    // A local static is built when control first reaches it, not at program start, and the
    // language guarantees a single build even if several threads arrive together. The text
    // therefore holds the BuildConfig values of the first call, and a later change to them would
    // not show. The reference stays valid until statics are destroyed at program exit, so callers
    // need no copy.
    static const TermsDocument document = termsBuildEn();
    return document;
}

// Has a static of its own, so a run that shows only one language builds only that document.
const TermsDocument& kTermsMy()
{
    static const TermsDocument document = termsBuildMy();
    return document;
}
