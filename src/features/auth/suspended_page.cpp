/*
 * Lays out icon, heading, explanation and sign-out button once in the constructor; retranslate()
 * then fills in the words and draws the icon, and runs again on a theme change. A click on the
 * button goes straight to LocalSignOut, and the page itself emits nothing and moves nowhere.
 */
#include "features/auth/suspended_page.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "features/auth/local_sign_out.h"
#include "features/auth/onboarding_parts.h"
#include "ground/observable.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "widgets/line_icons.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SuspendedPage::SuspendedPage(QWidget* parent) : AuthPageFrame(false, Background::Plain, parent)
{
    setObjectName(QStringLiteral("suspendedPage"));
    m_icon = OnboardingParts::iconLabel(this);
    m_heading = OnboardingParts::heading(this, true);
    m_explanation = OnboardingParts::lead(this, true);
    m_explanation->setStyleSheet(QStringLiteral("font-size: 13.5px;"));
    m_signOut = OnboardingParts::textButton(this, "signOutButton");

    QVBoxLayout* col = column();
    col->addWidget(m_icon);
    col->addWidget(m_heading);
    col->addWidget(m_explanation);
    col->addSpacing(8);
    col->addWidget(m_signOut, 0, Qt::AlignHCenter);
    col->addStretch();

    connect(m_signOut, &QPushButton::clicked, this, [] { LocalSignOut::start(QStringLiteral("suspended.signOut")); });
    // The icon is a bitmap painted in the theme's danger colour, so new colours reach it only when
    // it is drawn again.
    connect(&appThemeNotifier(), &ObservableBase::changed, this, [this] { retranslate(); });
    Retranslatable::bind(this, [this] { retranslate(); });
}

void SuspendedPage::retranslate()
{
    // Drawn for the pixel ratio of the page's screen, so that the 46-unit icon stays sharp on
    // high-density displays.
    m_icon->setPixmap(LineIcons::pixmap(LineIcons::Icon::Block, 46, dangerColor(), devicePixelRatioF()));
    m_heading->setText(Tx{"Account Suspended", "အကောင့်ကို ရပ်ဆိုင်းထားသည်"});
    m_explanation->setText(Tx{"Your account access has been suspended by your shop admin. Please contact them to resolve this.",
                              "သင့်အကောင့်ကို ဆိုင်၏ admin မှ ရပ်ဆိုင်းထားပါသည်။ ဖြေရှင်းရန် သူတို့ထံ ဆက်သွယ်ပါ။"});
    m_signOut->setText(Tx{"Sign out", "ထွက်ရန်"});
}
