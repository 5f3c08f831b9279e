#pragma once

#include "widgets/auth_page_frame.h"

#include <QList>

class QLabel;

// "What's new": one card per release of the change log, newest first, with the running
// version's entry marked by a check.
class ChangelogPage : public AuthPageFrame {
    Q_OBJECT
public:
    explicit ChangelogPage(QWidget* parent = nullptr);

    // The heading of each card, in order.
    QStringList headings() const;
    // The notes shown on a card, in order.
    QStringList notesOf(int card) const;
    bool isMarkedCurrent(int card) const;

private:
    void retranslate();

    struct Card {
        QLabel* heading;
        QLabel* mark;
        QList<QLabel*> notes;
    };
    QList<Card> m_cards;
};
