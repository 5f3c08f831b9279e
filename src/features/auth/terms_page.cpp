#include "features/auth/terms_page.h"

#include "core/ground/build_config.h"
#include "core/services/terms_notice_service.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "widgets/open_or_copy.h"
#include "widgets/wrap_label.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const Tx kDocument{
    "<h3>1. Using Tolvane</h3>"
    "<p>Tolvane keeps your shop's items, sales, stock and credit books. You are responsible for the records you enter "
    "and for who you invite to your shop. Keep your password and your authenticator app to yourself.</p>"
    "<h3>2. Your data</h3>"
    "<p>Your shop's records belong to your shop. They are stored with our hosting provider and a copy is kept on your "
    "devices so the counter works offline. We do not sell your data. Error reports name your shop, never a person.</p>"
    "<h3>3. Service</h3>"
    "<p>We work to keep the service available but cannot promise it is never interrupted. Make regular backups; the "
    "app reminds you.</p>"
    "<h3>4. Payments and refunds</h3>"
    "<p>Paid plans are billed in advance. If you are charged by mistake or the service does not work for you, contact "
    "us within 14 days of the payment for a refund.</p>"
    "<h3>5. Changes</h3>"
    "<p>When these terms change, the app tells you once. Using the app after that means you accept the new terms.</p>",
    "<h3>၁။ Tolvane ကို အသုံးပြုခြင်း</h3>"
    "<p>Tolvane သည် သင့်ဆိုင်၏ ပစ္စည်းများ၊ အရောင်းများ၊ ကုန်လက်ကျန်နှင့် အကြွေးစာရင်းများကို သိမ်းဆည်းပေးပါသည်။ "
    "သင်ထည့်သွင်းသော မှတ်တမ်းများနှင့် သင့်ဆိုင်သို့ ဖိတ်ခေါ်သူများအတွက် သင်တာဝန်ရှိပါသည်။ "
    "သင့်စကားဝှက်နှင့် Authenticator app ကို မည်သူ့ကိုမျှ မပေးပါနှင့်။</p>"
    "<h3>၂။ သင့်ဒေတာ</h3>"
    "<p>သင့်ဆိုင်၏ မှတ်တမ်းများသည် သင့်ဆိုင်ပိုင်ဖြစ်ပါသည်။ ၎င်းတို့ကို hosting ဝန်ဆောင်မှုတွင် သိမ်းဆည်းပြီး "
    "အင်တာနက်မရှိချိန်တွင်လည်း အသုံးပြုနိုင်ရန် သင့်စက်ပေါ်တွင် မိတ္တူတစ်စုံ ထားရှိပါသည်။ သင့်ဒေတာကို မရောင်းချပါ။</p>"
    "<h3>၃။ ဝန်ဆောင်မှု</h3>"
    "<p>ဝန်ဆောင်မှု အမြဲရရှိနိုင်စေရန် ကြိုးစားသော်လည်း လုံးဝ မပြတ်တောက်ဟု အာမမခံနိုင်ပါ။ Backup များကို ပုံမှန်ပြုလုပ်ပါ။</p>"
    "<h3>၄။ ငွေပေးချေမှုနှင့် ငွေပြန်အမ်းခြင်း</h3>"
    "<p>ငွေပေးရသော အစီအစဉ်များကို ကြိုတင်ကောက်ခံပါသည်။ မှားယွင်း ကောက်ခံခံရပါက သို့မဟုတ် ဝန်ဆောင်မှု အဆင်မပြေပါက "
    "ငွေပေးချေပြီး ၁၄ ရက်အတွင်း ဆက်သွယ်၍ ငွေပြန်အမ်းရန် တောင်းဆိုနိုင်ပါသည်။</p>"
    "<h3>၅။ ပြောင်းလဲမှုများ</h3>"
    "<p>စည်းမျဉ်းများ ပြောင်းလဲပါက app က တစ်ကြိမ် အသိပေးပါမည်။ ထို့နောက် ဆက်လက်အသုံးပြုခြင်းသည် "
    "စည်းမျဉ်းအသစ်များကို လက်ခံခြင်း ဖြစ်ပါသည်။</p>"};
}  // namespace

QUrl TermsPage::webVersionUrl() { return QUrl(BuildConfig::termsUrl()); }

TermsPage::TermsPage(QWidget* parent) : AuthPageFrame(true, Background::Plain, parent)
{
    setObjectName(QStringLiteral("termsPage"));
    m_title = new WrapLabel(this);
    m_title->setProperty("role", "title");
    m_title->setWordWrap(true);
    m_revision = new QLabel(this);
    m_revision->setProperty("role", "muted");
    m_body = new WrapLabel(this);
    m_body->setObjectName(QStringLiteral("termsText"));
    m_body->setWordWrap(true);
    m_body->setTextFormat(Qt::RichText);
    m_body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_web = new QPushButton(this);
    m_web->setObjectName(QStringLiteral("termsWebLink"));
    m_web->setProperty("kind", "text");
    m_web->setCursor(Qt::PointingHandCursor);
    m_web->setVisible(!webVersionUrl().isEmpty());
    column()->addWidget(m_title);
    column()->addWidget(m_revision);
    column()->addWidget(m_body);
    column()->addWidget(m_web, 0, Qt::AlignLeft);
    column()->addStretch();
    connect(m_web, &QPushButton::clicked, this, [this] {
        OpenOrCopy::open(this, webVersionUrl(), Tx{"Couldn't open the page. The link was copied instead.",
                                                   "စာမျက်နှာကို ဖွင့်၍ မရပါ။ Link ကို ကူးယူထားပါသည်။"});
    });
    Retranslatable::bind(this, [this] { retranslate(); });
}

void TermsPage::retranslate()
{
    m_title->setText(Tx{"Terms & Refund Policy", "စည်းမျဉ်းစည်းကမ်းနှင့် ငွေပြန်အမ်းမူဝါဒ"});
    m_revision->setText(Tx{"Revision %1", "ပြင်ဆင်ချက် %1"}.arg(TermsNoticeService::kCurrentRevision));
    m_body->setText(kDocument);
    m_web->setText(Tx{"Read the web version", "ဝက်ဘ်ဗားရှင်းကို ဖတ်ရန်"});
}
