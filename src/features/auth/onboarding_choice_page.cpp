/*
 * Offers a signed-in member the choice between creating a shop, joining one or signing out, and
 * passes the first two on as signals. The first show event also schedules checkPendingInvite,
 * which looks for a stored invitation code; a code found there leaves through the same
 * joinRequested signal as a tap on the join card, but with the code filled in.
 */
#include "features/auth/onboarding_choice_page.h"

#include "core/services/pending_invite_service.h"
#include "features/auth/choice_card.h"
#include "features/auth/local_sign_out.h"
#include "features/auth/onboarding_parts.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "widgets/ui_guard.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

OnboardingChoicePage::OnboardingChoicePage(QWidget* parent) : AuthPageFrame(false, Background::Plain, parent)
{
    setObjectName(QStringLiteral("onboardingChoicePage"));
    m_heading = OnboardingParts::heading(this);
    m_lead = OnboardingParts::lead(this);
    // The cards receive both languages as Tx pairs, so retranslate sets the remaining texts and
    // leaves the cards out.
    m_create = new ChoiceCard(LineIcons::Icon::Storefront, Tx{"Create a New Shop", "ဆိုင်အသစ် ဖန်တီးရန်"},
                              Tx{"I'm setting up my own shop for the first time",
                                 "ကျွန်ုပ်ကိုယ်တိုင် ပထမဆုံးအကြိမ် ဆိုင်တည်ဆောက်နေခြင်း ဖြစ်သည်"},
                              this);
    m_create->setObjectName(QStringLiteral("createCard"));
    m_join = new ChoiceCard(LineIcons::Icon::GroupAdd, Tx{"Join With Invite Code", "ဖိတ်ခေါ်ကုဒ်ဖြင့် ဝင်ရောက်ရန်"},
                            Tx{"My shop admin gave me a code to join their shop",
                               "ဆိုင်မန်နေဂျာက ပေးထားသော ကုဒ်ဖြင့် ၎င်း၏ဆိုင်သို့ ဝင်ရောက်ရန်"},
                            this);
    m_join->setObjectName(QStringLiteral("joinCard"));
    m_signOut = OnboardingParts::textButton(this, "signOutButton");

    QVBoxLayout* col = column();
    col->addWidget(m_heading);
    col->addWidget(m_lead);
    col->addSpacing(12);
    col->addWidget(m_create);
    col->addWidget(m_join);
    col->addSpacing(8);
    col->addWidget(m_signOut, 0, Qt::AlignHCenter);
    col->addStretch();

    connect(m_create, &ChoiceCard::tapped, this, &OnboardingChoicePage::createRequested);
    // The empty string stands for "no code yet"; OnboardingFlow turns it into nullopt before it
    // opens the join page.
    connect(m_join, &ChoiceCard::tapped, this, [this] { emit joinRequested(QString()); });
    connect(m_signOut, &QPushButton::clicked, this, [] { LocalSignOut::start(QStringLiteral("onboarding.signOut")); });
    Retranslatable::bind(this, [this] { retranslate(); });
}

void OnboardingChoicePage::retranslate()
{
    m_heading->setText(Tx{"One More Step", "နောက်တစ်ဆင့်သာ ကျန်ပါသည်"});
    m_lead->setText(Tx{"Your account is verified - are you starting a new shop, or joining one you've been invited to?",
                       "သင့်အကောင့်ကို အတည်ပြုပြီးပါပြီ - ဆိုင်အသစ်စတင်မှာလား၊ ဖိတ်ခေါ်ခံရသော ဆိုင်တစ်ခုသို့ ဝင်ရောက်မှာလား?"});
    m_signOut->setText(Tx{"Sign out", "ထွက်ရန်"});
}

void OnboardingChoicePage::showEvent(QShowEvent* event)
{
    // Show events can come again, for instance when a page above this one closes; m_scheduled
    // limits the look to one for the life of the page.
    AuthPageFrame::showEvent(event);
    if (m_scheduled)
        return;
    // Once, after the first frame has been drawn.
    m_scheduled = true;
    // A zero timer fires once control is back in the event loop. With the page as its context, it
    // is dropped if the page is destroyed first.
    QTimer::singleShot(0, this, [this] { checkPendingInvite(); });
}

QCoro::Task<> OnboardingChoicePage::checkPendingInvite()
{
    QPointer<OnboardingChoicePage> self(this);
    try {
        const std::optional<QString> code = co_await PendingInviteService::get();
        if (!self)
            co_return;  // the gate moved on: the code stays for the next time
        // Set whether or not a code was found, but not when reading it failed.
        m_checked = true;
        if (!code)
            co_return;
        // The code is removed before the join page is asked for, so the same code does not open
        // that page again on a later visit. If the removal throws, the signal is not sent. The
        // page is tested once more afterwards, because this wait can outlast it too.
        co_await PendingInviteService::clear();
        if (self)
            emit joinRequested(*code);
    } catch (...) {
        // Not the member's doing: reported, and the page stays as it is.
        UiGuard::report(QStringLiteral("onboarding.pendingInvite"), std::current_exception());
    }
}
