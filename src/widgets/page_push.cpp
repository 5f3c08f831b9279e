#include "widgets/page_push.h"

#include "ground/signal_wait.h"
#include "widgets/page_stack.h"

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

// Tells when a page has gone. Awaiting the page's own destroyed() never resumes: the awaiter's
// guard on the page is cleared before the signal is sent.
class CloseWatch : public QObject {
    Q_OBJECT
public:
    explicit CloseWatch(QWidget* page)
    {
        connect(page, &QObject::destroyed, this, &CloseWatch::closed);
    }

signals:
    void closed();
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
    CloseWatch watch(page);
    push(from, page);
    co_await SignalWait(&watch, &CloseWatch::closed);
}

#include "page_push.moc"
