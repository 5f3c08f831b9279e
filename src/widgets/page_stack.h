#pragma once

#include <QStackedWidget>

// A navigator of pages: the first page added is the root and stays; pages pushed above it are
// shown with the theme's page transition and deleted when they are closed. A page finds the
// stack it sits in with PageStack::of().
class PageStack : public QStackedWidget {
    Q_OBJECT
public:
    explicit PageStack(QWidget* parent = nullptr);

    QWidget* topPage() const;
    int depth() const { return count(); }

    // The first page pushed becomes the root.
    void push(QWidget* page);
    // Closes the page on top (never the root).
    void pop();
    // Closes page and every page above it (never the root).
    void pop(QWidget* page);
    // Puts page in place of the page on top (the root stays).
    void replaceTop(QWidget* page);
    // Closes every page above the root.
    void popToRoot();

    // The stack that holds widget (or one of its ancestors), or null.
    static PageStack* of(QWidget* widget);

protected:
    // Called for each page just before it is pushed, to connect its signals.
    virtual void wire(QWidget* page);

private:
    // Removes and deletes the pages from index `from` up.
    void dropFrom(int from);
};
