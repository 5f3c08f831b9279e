#pragma once

#include "widgets/auth_page_frame.h"

#include <QCoroTask>
#include <QString>

class ChoiceCard;
class QLabel;
class QPushButton;

// What a signed-in member without a shop sees: create a new shop, join one with an invitation
// code, or sign out. Once, after the page's first frame, it looks for an invitation code that a
// link left waiting; it takes the code out of the preferences and asks for the join page with it.
//
// Signals for the owner (OnboardingFlow, which pushes the pages above this one):
// createRequested, joinRequested (an empty code: the member typed none yet). "Sign out" ends
// this device's session; the gate hears it.
class OnboardingChoicePage : public AuthPageFrame {
    Q_OBJECT
public:
    explicit OnboardingChoicePage(QWidget* parent = nullptr);

    ChoiceCard* createCard() const { return m_create; }
    ChoiceCard* joinCard() const { return m_join; }
    QPushButton* signOutButton() const { return m_signOut; }
    // Whether the look for a waiting code has finished (tests).
    bool pendingInviteChecked() const { return m_checked; }

signals:
    void createRequested();
    void joinRequested(const QString& initialCode);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();
    QCoro::Task<> checkPendingInvite();

    QLabel* m_heading;
    QLabel* m_lead;
    ChoiceCard* m_create;
    ChoiceCard* m_join;
    QPushButton* m_signOut;
    bool m_scheduled = false;
    bool m_checked = false;
};
