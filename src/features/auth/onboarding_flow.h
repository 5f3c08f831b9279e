#pragma once

#include "widgets/page_stack.h"

#include <QString>

#include <functional>
#include <optional>

class OnboardingChoicePage;

// The pages of a signed-in member without a shop, as the gate shows them: the create-or-join
// page at the bottom and the create-shop or join-shop page above it. onDone is the gate's
// (it marks the member as having a shop); the create and join pages run it on success, and
// then this flow returns to its first page.
//   choice -> create shop (pushed), join shop (pushed, with a code that a link left waiting)
//   join shop "Back" -> closes the join page
class OnboardingFlow : public PageStack {
    Q_OBJECT
public:
    explicit OnboardingFlow(std::function<void()> onDone, QWidget* parent = nullptr);

    OnboardingChoicePage* choicePage() const { return m_choice; }

    void openCreateShop();
    void openJoinShop(const std::optional<QString>& initialCode);

protected:
    void wire(QWidget* page) override;

private:
    std::function<void()> m_onDone;
    OnboardingChoicePage* m_choice;
};
