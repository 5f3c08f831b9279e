#pragma once

#include "l10n/tx.h"

#include <QWidget>

class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The column of a list page whose filters stay put above its list: the search box and the range
// button first, then whatever filters the page adds to tools(), then the body (the page's
// ListPageFrame) taking the height left. On a window too short for the filters and a useful
// list below them, the column scrolls as a whole: the filters go up out of sight and the list
// keeps a height of its own, instead of every field being squeezed until its text is cut.
class ListPageColumn : public QWidget {
    Q_OBJECT
public:
    // The least height the body keeps below the filters before the column scrolls.
    static constexpr int kBodyFloor = 320;

    // The search box and the range button are made as children of page, as the page's own.
    ListPageColumn(QWidget* page, const QString& searchObjectName, const Tx& searchLabel);

    QLineEdit* search() const { return m_search; }
    QPushButton* rangeButton() const { return m_rangeButton; }
    QVBoxLayout* tools() const { return m_tools; }
    void setBody(QWidget* body);
    QScrollArea* scrollArea() const { return m_scroll; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void keepFloor();

    QScrollArea* m_scroll;
    QWidget* m_inner;
    QVBoxLayout* m_layout;
    QVBoxLayout* m_tools;
    QLineEdit* m_search;
    QPushButton* m_rangeButton;
};
