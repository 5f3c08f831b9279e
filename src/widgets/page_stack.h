#pragma once

#include <QStackedWidget>

// Pages opened above one another in the same place: the bottom page stays, push() shows a new
// page on top and pop() closes the top page (it is deleted). A page finds the stack it sits in
// with PageStack::of().
class PageStack : public QStackedWidget {
    Q_OBJECT
public:
    explicit PageStack(QWidget* root, QWidget* parent = nullptr);

    void push(QWidget* page);
    // Closes page and every page above it (never the bottom page).
    void pop(QWidget* page);
    QWidget* top() const;
    int depth() const { return count(); }

    // The stack that holds widget (or one of its ancestors), or null.
    static PageStack* of(QWidget* widget);

signals:
    void pushed(QWidget* page);
};
