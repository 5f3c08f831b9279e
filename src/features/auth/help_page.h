#pragma once

#include "features/auth/auth_page_frame.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The help and support page: the title "Help & Support", a search field, the help topics as
// cards, and a "Still need help?" section with the support contacts. Made in its pre-sign-in mode
// (from the sign-in page's contact sheet) it lists only the topics meant for before sign-in.
// Opened above the calling page; backRequested closes it.
class HelpPage : public AuthPageFrame {
    Q_OBJECT
public:
    explicit HelpPage(bool preSignIn, QWidget* parent = nullptr);

    bool isPreSignIn() const { return m_preSignIn; }
    QLineEdit* searchInput() const { return m_search; }
    // The ids of the topics shown now, in order.
    QStringList shownTopicIds() const;

private:
    void retranslate();
    void rebuildTopics();

    bool m_preSignIn;
    QLabel* m_title;
    QLineEdit* m_search;
    QWidget* m_topics;
    QVBoxLayout* m_topicList;
    QLabel* m_noMatch;
    QLabel* m_stillNeedHelp;
    QLabel* m_contactIntro;
    QPushButton* m_messenger;
    QLabel* m_email;
};
