#pragma once

#include "widgets/auth_page_frame.h"

#include <QCoroTask>
#include <QHash>

class BusyButton;
class LinkTile;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// "Help & Support": the questions shops ask most, with a search over both languages, then the
// support details (copied for the chat), a test error report and the two support contacts.
// In its pre-sign-in form (from the sign-in page's contact sheet) it offers only the topics
// meant for before sign-in. A topic card's open or closed state is kept per search state under
// "help-<id>-<true|false>", so clearing a search brings back the cards as they were.
class HelpPage : public AuthPageFrame {
    Q_OBJECT
public:
    explicit HelpPage(bool preSignIn, QWidget* parent = nullptr);

    bool isPreSignIn() const { return m_preSignIn; }
    QLineEdit* searchInput() const { return m_search; }
    // The ids of the topics shown now, in order.
    QStringList shownTopicIds() const;
    // The category headings shown now, in order.
    QStringList shownHeadings() const;
    bool isExpanded(const QString& topicId) const;
    // Opens or closes a topic card as a click on its title does.
    void toggle(const QString& topicId);
    // The key the card's state is kept under now.
    QString expansionKey(const QString& topicId) const;
    bool isNothingShown() const;
    bool isSending() const { return m_sending; }

    QPushButton* copyDetailsButton() const { return m_copy; }
    BusyButton* testReportButton() const { return m_testReport; }
    LinkTile* messengerTile() const { return m_messenger; }
    LinkTile* emailTile() const { return m_email; }

    QCoro::Task<> copySupportDetails();
    QCoro::Task<> sendTestReport();

private:
    void retranslate();
    void rebuildTopics();
    bool searching() const;

    bool m_preSignIn;
    bool m_sending = false;
    QHash<QString, bool> m_expanded;
    QLabel* m_intro;
    QLineEdit* m_search;
    QFrame* m_noMatch;
    QLabel* m_noMatchTitle;
    QLabel* m_noMatchLine;
    QWidget* m_topics;
    QVBoxLayout* m_topicList;
    QLabel* m_stillNeedHelp;
    QLabel* m_supportTitle;
    QLabel* m_supportLine;
    QPushButton* m_copy;
    BusyButton* m_testReport;
    LinkTile* m_messenger;
    LinkTile* m_email;
};
