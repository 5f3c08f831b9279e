#pragma once

#include <QStackedWidget>

class QAbstractButton;

// A navigator of pages: the first page added is the root and stays; pages pushed above it are
// shown with the theme's page transition and deleted when they are closed. A page finds the
// stack it sits in with PageStack::of().
//
// Every page above the root has one way back, whoever pushed it: its back arrow, Esc, Alt+Left
// and the mouse's back button. The keys and the mouse button press the page's arrow, so a page
// that asks before it is left asks the same way; a page that shows no arrow is closed at once.
// A page without a backRequested() signal of its own is closed by its arrow.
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
    // The way back from the page on top: presses its back arrow when it shows one, else closes
    // it. Nothing on the root.
    void goBack();

    // The stack that holds widget (or one of its ancestors), or null.
    static PageStack* of(QWidget* widget);
    // The back arrow a page shows (a button named "back" or "backButton"), or null.
    static QAbstractButton* backArrowOf(QWidget* page);

protected:
    // Called for each page just before it is pushed, to connect its signals.
    virtual void wire(QWidget* page);
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Removes and deletes the pages from index `from` up.
    void dropFrom(int from);
};
