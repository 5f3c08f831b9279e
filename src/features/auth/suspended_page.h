#pragma once

#include "widgets/auth_page_frame.h"

class QLabel;
class QPushButton;

// What a member deactivated by the shop's admin sees in place of the shop: the block, why, and
// "Sign out" (this device only; the gate hears it). No way into the shop's data: no tabs, no
// menu, no back control. The page checks nothing itself.
class SuspendedPage : public AuthPageFrame {
    Q_OBJECT
public:
    explicit SuspendedPage(QWidget* parent = nullptr);

    QLabel* headingLabel() const { return m_heading; }
    QLabel* explanationLabel() const { return m_explanation; }
    QPushButton* signOutButton() const { return m_signOut; }

private:
    void retranslate();

    QLabel* m_icon;
    QLabel* m_heading;
    QLabel* m_explanation;
    QPushButton* m_signOut;
};
