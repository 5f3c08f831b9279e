#pragma once

#include "features/auth/auth_page_frame.h"

#include <QUrl>

class QLabel;
class QPushButton;

// The terms and refund policy in the app language, with a link to their web version on the
// product's web host (no link when the build names none; open-or-copy). Opened above the sign-up
// page from its consent line (consent is given there, not here) and above the home shell from the
// terms notice. backRequested closes it.
class TermsPage : public AuthPageFrame {
    Q_OBJECT
public:
    explicit TermsPage(QWidget* parent = nullptr);

    // The web version: "/tolvane/terms" on the product's web host; empty without one.
    static QUrl webVersionUrl();
    QPushButton* webLink() const { return m_web; }

private:
    void retranslate();

    QLabel* m_title;
    QLabel* m_revision;
    QLabel* m_body;
    QPushButton* m_web;
};
