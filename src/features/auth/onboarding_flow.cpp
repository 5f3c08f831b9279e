/*
 * Stacks the create-shop and join-shop pages above the choice page and hands both the same onDone
 * callback. The choice page's signals push a page, and wire connects the signals by which a pushed
 * page closes itself or the whole stack above the root.
 */
#include "features/auth/onboarding_flow.h"

#include "features/auth/create_shop_page.h"
#include "features/auth/join_shop_page.h"
#include "features/auth/onboarding_choice_page.h"

OnboardingFlow::OnboardingFlow(std::function<void()> onDone, QWidget* parent)
    : PageStack(parent), m_onDone(std::move(onDone)), m_choice(new OnboardingChoicePage(this))
{
    setObjectName(QStringLiteral("onboardingFlow"));
    addWidget(m_choice);
    connect(m_choice, &OnboardingChoicePage::createRequested, this, &OnboardingFlow::openCreateShop);
    connect(m_choice, &OnboardingChoicePage::joinRequested, this, [this](const QString& code) {
        openJoinShop(code.isEmpty() ? std::nullopt : std::optional<QString>(code));
    });
}

void OnboardingFlow::openCreateShop() { push(new CreateShopPage(m_onDone)); }

void OnboardingFlow::openJoinShop(const std::optional<QString>& initialCode) { push(new JoinShopPage(m_onDone, initialCode)); }

void OnboardingFlow::wire(QWidget* page)
{
    if (auto* create = qobject_cast<CreateShopPage*>(page)) {
        connect(create, &CreateShopPage::finished, this, &PageStack::popToRoot);
    } else if (auto* join = qobject_cast<JoinShopPage*>(page)) {
        connect(join, &JoinShopPage::finished, this, &PageStack::popToRoot);
        // The join page closes itself only while it is on top; without this test a late or
        // repeated signal would pop some other page.
        connect(join, &AuthPageFrame::backRequested, this, [this, join] {
            if (topPage() == join)
                pop();
        });
    }
}
