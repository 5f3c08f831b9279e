#pragma once

#include "l10n/tx.h"
#include "widgets/auth_page_frame.h"

class QLabel;

// Stands in for a page that comes with a later build: the page's title and the line "This page
// comes in a later build.". Pushed as a page it has the back arrow; as a tab's content it has
// none.
class PlaceholderPage : public AuthPageFrame {
    Q_OBJECT
public:
    PlaceholderPage(Tx title, bool backArrow, QWidget* parent = nullptr);

    QLabel* headingLabel() const { return m_heading; }
    QLabel* lineLabel() const { return m_line; }

private:
    void retranslate();

    Tx m_titleText;
    QLabel* m_icon;
    QLabel* m_heading;
    QLabel* m_line;
};
