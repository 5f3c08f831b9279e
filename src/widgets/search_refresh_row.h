#pragma once

#include <QHBoxLayout>

class QLineEdit;
class QToolButton;

// A search box taking the width and a refresh button at its end, as one row of a page's
// column. The box shows the search icon and clears with its own button; the page gives its
// placeholder. The button and F5 on the page ask for a refresh. The refresh icon follows the
// theme, its tip the language.
class SearchRefreshRow : public QHBoxLayout {
    Q_OBJECT
public:
    // The box and the button are children of host, the widget whose layout takes the row; F5
    // works while page is shown.
    SearchRefreshRow(QWidget* host, QWidget* page);

    QLineEdit* search() const { return m_search; }
    QToolButton* refresh() const { return m_refresh; }

signals:
    void refreshRequested();

private:
    QLineEdit* m_search;
    QToolButton* m_refresh;
};
