#include "widgets/page_push.h"

#include "widgets/page_stack.h"

#include <QCoroSignal>
#include <QMetaMethod>
#include <QPointer>
#include <QWidget>

namespace {

// Closes its page (a child of it) in the stack when the page asks to go back.
class BackCloser : public QObject {
    Q_OBJECT
public:
    BackCloser(QWidget* page, PageStack* stack) : QObject(page), m_page(page), m_stack(stack) {}

public slots:
    void close()
    {
        if (m_stack && m_page)
            m_stack->pop(m_page);
    }

private:
    QPointer<QWidget> m_page;
    QPointer<PageStack> m_stack;
};

void closeOnBack(QWidget* page, PageStack* stack)
{
    const int index = page->metaObject()->indexOfSignal("backRequested()");
    if (index < 0)
        return;
    auto* closer = new BackCloser(page, stack);
    const int slot = closer->metaObject()->indexOfSlot("close()");
    QObject::connect(page, page->metaObject()->method(index), closer, closer->metaObject()->method(slot));
}

}  // namespace

void PagePush::push(QWidget* from, QWidget* page)
{
    if (!page)
        return;
    PageStack* stack = PageStack::of(from);
    if (!stack) {
        page->setAttribute(Qt::WA_DeleteOnClose);
        page->setParent(from, Qt::Window);
        page->show();
        return;
    }
    closeOnBack(page, stack);
    stack->push(page);
}

QCoro::Task<> PagePush::pushAndWait(QWidget* from, QWidget* page)
{
    if (!page)
        co_return;
    const QPointer<QWidget> guard(page);
    push(from, page);
    if (guard)
        co_await qCoro(guard.data(), &QObject::destroyed);
}

#include "page_push.moc"
