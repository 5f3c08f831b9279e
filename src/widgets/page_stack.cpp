#include "widgets/page_stack.h"

PageStack::PageStack(QWidget* root, QWidget* parent) : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("pageStack"));
    addWidget(root);
}

void PageStack::push(QWidget* page)
{
    addWidget(page);
    setCurrentWidget(page);
    emit pushed(page);
}

void PageStack::pop(QWidget* page)
{
    const int at = indexOf(page);
    if (at <= 0)
        return;
    while (count() > at) {
        QWidget* top = widget(count() - 1);
        removeWidget(top);
        top->deleteLater();
    }
    setCurrentIndex(count() - 1);
}

QWidget* PageStack::top() const { return count() ? widget(count() - 1) : nullptr; }

PageStack* PageStack::of(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* stack = qobject_cast<PageStack*>(w))
            return stack;
    return nullptr;
}
