#include "widgets/page_stack.h"

#include "core/theme/page_transition.h"

PageStack::PageStack(QWidget* parent) : QStackedWidget(parent) {}

QWidget* PageStack::topPage() const { return count() > 0 ? widget(count() - 1) : nullptr; }

void PageStack::wire(QWidget*) {}

void PageStack::push(QWidget* page)
{
    wire(page);
    addWidget(page);
    PageTransition::switchTo(this, page);
}

void PageStack::pop()
{
    if (count() <= 1)
        return;
    QWidget* top = topPage();
    PageTransition::switchTo(this, widget(count() - 2));
    removeWidget(top);
    top->deleteLater();
}

void PageStack::replaceTop(QWidget* page)
{
    QWidget* top = count() > 1 ? topPage() : nullptr;
    push(page);
    if (top) {
        removeWidget(top);
        top->deleteLater();
    }
}

void PageStack::popToRoot()
{
    while (count() > 1) {
        QWidget* top = topPage();
        removeWidget(top);
        top->deleteLater();
    }
    if (count() > 0)
        setCurrentWidget(widget(0));
}
