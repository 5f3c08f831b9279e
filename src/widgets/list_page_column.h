#pragma once

#include "l10n/tx.h"

#include <QWidget>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The column of a list page whose filters stay put above its list: the search box and the range
// button first, then whatever filters the page adds to tools(), then the body (the page's
// ListPageFrame) taking the height left.
class ListPageColumn : public QWidget {
    Q_OBJECT
public:
    // The search box and the range button are made as children of page, as the page's own.
    ListPageColumn(QWidget* page, const QString& searchObjectName, const Tx& searchLabel);

    QLineEdit* search() const { return m_search; }
    QPushButton* rangeButton() const { return m_rangeButton; }
    QVBoxLayout* tools() const { return m_tools; }
    void setBody(QWidget* body);

private:
    QVBoxLayout* m_layout;
    QVBoxLayout* m_tools;
    QLineEdit* m_search;
    QPushButton* m_rangeButton;
};
