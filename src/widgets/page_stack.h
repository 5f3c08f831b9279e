#pragma once

#include <QStackedWidget>

// A navigator of pages: the first page added is the root and stays; pages pushed above it are
// shown with the theme's page transition and deleted when they are closed.
class PageStack : public QStackedWidget {
    Q_OBJECT
public:
    explicit PageStack(QWidget* parent = nullptr);

    QWidget* topPage() const;
    int depth() const { return count(); }

    void push(QWidget* page);
    // Closes the page on top (never the root).
    void pop();
    // Puts page in place of the page on top (the root stays).
    void replaceTop(QWidget* page);
    // Closes every page above the root.
    void popToRoot();

protected:
    // Called for each page just before it is pushed, to connect its signals.
    virtual void wire(QWidget* page);
};
