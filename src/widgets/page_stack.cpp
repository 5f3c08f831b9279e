#include "widgets/page_stack.h"

#include "core/theme/page_transition.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QShortcut>

namespace {

// The mouse's back button over a pushed page: the innermost stack with a page above its root
// goes back. One filter on the application serves every stack, since the widget under the
// pointer (a list, a button) takes the press before any stack would see it. Presses on a popup
// or a modal window, and on anything outside a stack (an in-window dialog), are left alone.
class BackButtonFilter : public QObject {
public:
    using QObject::QObject;

    static void ensureInstalled()
    {
        static QPointer<BackButtonFilter> filter;
        if (filter || !qApp)
            return;
        filter = new BackButtonFilter(qApp);
        qApp->installEventFilter(filter);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonPress || static_cast<QMouseEvent*>(event)->button() != Qt::BackButton)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || QApplication::activePopupWidget() || QApplication::activeModalWidget())
            return false;
        for (PageStack* stack = PageStack::of(widget); stack; stack = PageStack::of(stack->parentWidget())) {
            if (stack->depth() > 1) {
                stack->goBack();
                return true;
            }
        }
        return false;
    }
};

}  // namespace

PageStack::PageStack(QWidget* parent) : QStackedWidget(parent)
{
    auto* altLeft = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this);
    altLeft->setContext(Qt::WidgetWithChildrenShortcut);
    altLeft->setEnabled(false);
    connect(altLeft, &QShortcut::activated, this, &PageStack::goBack);
    // Only while a page stands above the root, so the root's own widgets keep the keys.
    connect(this, &QStackedWidget::currentChanged, altLeft, [this, altLeft] { altLeft->setEnabled(count() > 1); });
    connect(this, &QStackedWidget::widgetRemoved, altLeft, [this, altLeft] { altLeft->setEnabled(count() > 1); });
    BackButtonFilter::ensureInstalled();
}

QWidget* PageStack::topPage() const { return count() > 0 ? widget(count() - 1) : nullptr; }

void PageStack::wire(QWidget*) {}

void PageStack::push(QWidget* page)
{
    wire(page);
    if (count() > 0 && page->metaObject()->indexOfSignal("backRequested()") < 0) {
        if (QAbstractButton* arrow = backArrowOf(page)) {
            const QPointer<QWidget> guard(page);
            connect(arrow, &QAbstractButton::clicked, this, [this, guard] {
                if (guard)
                    pop(guard);
            });
        }
    }
    addWidget(page);
    PageTransition::switchTo(this, page);
    // The keys reach the stack through the focus: a page opened by a click that left the focus
    // elsewhere takes it, unless the page has put it on one of its own widgets.
    if (count() > 1) {
        QWidget* focus = window()->focusWidget();
        if (!focus || !(focus == page || page->isAncestorOf(focus)))
            page->setFocus(Qt::OtherFocusReason);
    }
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

void PageStack::goBack()
{
    if (count() <= 1)
        return;
    QWidget* page = topPage();
    if (QAbstractButton* arrow = backArrowOf(page))
        arrow->click();
    else
        pop(page);
}

void PageStack::keyPressEvent(QKeyEvent* event)
{
    // Esc (and a keyboard's Back key) that no widget of the page used.
    const bool back = (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) && event->modifiers() == Qt::NoModifier;
    if (back && count() > 1) {
        goBack();
        event->accept();
        return;
    }
    QStackedWidget::keyPressEvent(event);
}

PageStack* PageStack::of(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* stack = qobject_cast<PageStack*>(w))
            return stack;
    }
    return nullptr;
}

QAbstractButton* PageStack::backArrowOf(QWidget* page)
{
    if (!page)
        return nullptr;
    for (const QString& name : {QStringLiteral("back"), QStringLiteral("backButton")}) {
        for (QAbstractButton* button : page->findChildren<QAbstractButton*>(name)) {
            if (button->isVisibleTo(page) && button->isEnabled())
                return button;
        }
    }
    return nullptr;
}
