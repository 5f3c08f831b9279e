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

void PageStack::dropFrom(int from)
{
    while (count() > from) {
        QWidget* top = topPage();
        removeWidget(top);
        top->deleteLater();
    }
}

void PageStack::pop()
{
    if (count() <= 1)
        return;
    pop(topPage());
}

void PageStack::pop(QWidget* page)
{
    const int at = indexOf(page);
    if (at <= 0)
        return;
    PageTransition::switchTo(this, widget(at - 1));
    dropFrom(at);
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
    dropFrom(1);
    if (count() > 0)
        setCurrentWidget(widget(0));
}

PageStack* PageStack::of(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* stack = qobject_cast<PageStack*>(w))
            return stack;
    }
    return nullptr;
}
