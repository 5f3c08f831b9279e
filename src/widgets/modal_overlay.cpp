#include "widgets/modal_overlay.h"

#include "widgets/scale_fade_effect.h"

#include <QApplication>
#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVariantAnimation>

#include <coroutine>
#include <utility>

namespace {

// The standard dimming barrier: black at 54 % once fully shown.
constexpr double kBarrierAlpha = 0.54;

// The property on a screen's widget that names the field the keyboard goes back to.
constexpr char kFocusHomeProperty[] = "tolvaneFocusHome";

QPixmap blurredCopy(const QPixmap& source, double radius)
{
    if (source.isNull())
        return source;
    QGraphicsScene scene;
    auto* item = new QGraphicsPixmapItem(source);
    item->setTransformationMode(Qt::SmoothTransformation);
    auto* blur = new QGraphicsBlurEffect;
    blur->setBlurRadius(radius * source.devicePixelRatio());
    blur->setBlurHints(QGraphicsBlurEffect::QualityHint);
    item->setGraphicsEffect(blur);
    scene.addItem(item);
    QImage image(source.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        scene.render(&painter, QRectF(), QRectF(0, 0, source.width(), source.height()));
    }
    QPixmap result = QPixmap::fromImage(image);
    result.setDevicePixelRatio(source.devicePixelRatio());
    return result;
}

// True when widget lies inside a child of the window that is stacked above overlay (a later
// sibling: raise() moves a widget to the end of its parent's children).
bool isStackedAbove(QWidget* widget, const QWidget* overlay)
{
    const QWidget* window = overlay->parentWidget();
    QWidget* top = widget;
    while (top && top->parentWidget() != window)
        top = top->parentWidget();
    if (!top || !window)
        return false;
    const QObjectList& order = window->children();
    return order.indexOf(top) > order.indexOf(const_cast<QWidget*>(overlay));
}

} // namespace

// One coroutine waiting in untilClosed.
struct ModalOverlay::Waiter {
    std::coroutine_handle<> handle;
    QVariant result;
    bool done = false; // resumed already, or its coroutine is gone

    void resume()
    {
        if (done)
            return;
        done = true;
        handle.resume();
    }
};

// The awaiter of untilClosed: ready at once when there is no overlay or it has closed already.
class ModalOverlay::Wait {
public:
    // Copyable: GCC 12 awaits a copy of a named awaiter. Copies are made before the wait begins,
    // so only the awaited copy ever holds a waiter.
    explicit Wait(QPointer<ModalOverlay> overlay) : m_overlay(std::move(overlay)) {}
    ~Wait()
    {
        // A coroutine destroyed while it waits must never be resumed.
        if (m_waiter)
            m_waiter->done = true;
    }

    bool await_ready() const noexcept { return !m_overlay || m_overlay->m_finished; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        m_waiter = std::make_shared<Waiter>();
        m_waiter->handle = handle;
        m_overlay->m_waiters.push_back(m_waiter);
    }
    QVariant await_resume() const
    {
        if (m_waiter)
            return m_waiter->result;
        return m_overlay ? m_overlay->m_result : QVariant();
    }

private:
    QPointer<ModalOverlay> m_overlay;
    std::shared_ptr<Waiter> m_waiter;
};

QCoro::Task<QVariant> ModalOverlay::untilClosed(QPointer<ModalOverlay> overlay)
{
    Wait wait(std::move(overlay));
    const QVariant result = co_await wait;
    co_return result;
}

ModalOverlay::ModalOverlay(QWidget* window, const Options& options) : QWidget(window), m_options(options)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(options.barrierLabel);
    window->installEventFilter(this);
}

ModalOverlay::~ModalOverlay()
{
    // The base class destroys the panel after this body: a child losing the focus then reports
    // to the focus watcher, which must not reach this half-destroyed overlay.
    disconnect(m_focusWatch);
    if (m_animation)
        m_animation->disconnect(this);
    finish(QVariant());
}

void ModalOverlay::setFocusHome(QWidget* area, QWidget* target)
{
    area->setProperty(kFocusHomeProperty, QVariant::fromValue(QPointer<QWidget>(target)));
}

ModalOverlay* ModalOverlay::open(QWidget* context, const Options& options, const Builder& builder)
{
    if (!context)
        return nullptr;
    QWidget* window = context->window();
    auto* overlay = new ModalOverlay(window, options);
    overlay->m_previousFocus = QApplication::focusWidget();
    for (QWidget* w = context; w && !overlay->m_focusHome; w = w->parentWidget())
        overlay->m_focusHome = w->property(kFocusHomeProperty).value<QPointer<QWidget>>();
    // A dialog or sheet still on its way out (the one just answered) is no part of the page
    // behind: it goes at once, or this one would come up over it (a sheet's title over the sheet
    // going down) and a blurred snapshot would keep its ghost.
    for (ModalOverlay* other : window->findChildren<ModalOverlay*>(Qt::FindDirectChildrenOnly))
        if (other != overlay && other->isClosing())
            other->hide();
    if (options.blur) {
        // A Gaussian of sigma 5 as a radius of the toolkit's blur; the entrance fades it in.
        overlay->m_snapshot = window->grab();
        overlay->m_blurred = blurredCopy(overlay->m_snapshot, 12.0);
    }
    overlay->setGeometry(window->rect());
    overlay->m_panel = builder(*overlay);
    if (overlay->m_panel) {
        overlay->m_panel->setParent(overlay);
        // A panel whose content grows or shrinks after it has settled (an error line shown under
        // a field) is placed again at its new size, rather than squeezed into its first one.
        overlay->m_panel->installEventFilter(overlay);
        if (options.presentation == Presentation::Dialog) {
            overlay->m_effect = new ScaleFadeEffect(overlay->m_panel);
            overlay->m_panel->setGraphicsEffect(overlay->m_effect);
        }
    }
    overlay->setProgress(0.0);
    overlay->show();
    overlay->raise();
    if (overlay->m_panel) {
        overlay->m_panel->show();
        // The widget the panel chose takes the keyboard; else its first focusable widget, but where
        // that is a button and the panel has a default button, the default one: Enter then does
        // what the panel offers first, not what happens to come first. Else the overlay itself.
        QWidget* first = overlay->m_panel->focusWidget();
        if (!first) {
            const auto children = overlay->m_panel->findChildren<QWidget*>();
            for (QWidget* child : children) {
                if (child->focusPolicy() & Qt::TabFocus && child->isEnabled()) {
                    first = child;
                    break;
                }
            }
            if (qobject_cast<QAbstractButton*>(first)) {
                const auto buttons = overlay->m_panel->findChildren<QPushButton*>();
                for (QPushButton* button : buttons) {
                    if (button->isDefault() && button->isEnabled() && !button->isHidden()) {
                        first = button;
                        break;
                    }
                }
            }
        }
        if (first)
            first->setFocus(Qt::OtherFocusReason);
        else
            overlay->setFocus(Qt::OtherFocusReason);
    }
    overlay->m_focusWatch = connect(qApp, &QApplication::focusChanged, overlay, [overlay](QWidget*, QWidget* now) {
        // Keep the keyboard inside the overlay while it is open (Tab must not reach the page behind),
        // unless the focus went to something stacked above it (a later overlay, the lock screen).
        if (!overlay->m_closing && now && now != overlay && now->window() == overlay->window() && !overlay->isAncestorOf(now)
            && !isStackedAbove(now, overlay))
            overlay->setFocus(Qt::OtherFocusReason);
    });

    overlay->m_animation = new QVariantAnimation(overlay);
    overlay->m_animation->setStartValue(0.0);
    overlay->m_animation->setEndValue(1.0);
    overlay->m_animation->setDuration(options.durationMs);
    connect(overlay->m_animation, &QVariantAnimation::valueChanged, overlay,
            [overlay](const QVariant& value) { overlay->setProgress(value.toDouble()); });
    connect(overlay->m_animation, &QVariantAnimation::finished, overlay, [overlay] {
        if (overlay->m_closing)
            overlay->deleteLater();
        else if (overlay->m_effect) {
            overlay->m_effect->setEnabled(false); // crisp text once settled
            // While the effect ran, the panel's widgets were drawn only into its picture; a
            // widget that fills its own background (the calendar's grid) was then left out of
            // the window's next painting, showing what stood behind the dialog until hovered.
            // Each paints itself again.
            for (QWidget* child : overlay->m_panel->findChildren<QWidget*>())
                child->update();
        }
    });
    overlay->m_animation->start();
    return overlay;
}

void ModalOverlay::close(const QVariant& result)
{
    if (m_closing)
        return;
    m_closing = true;
    if (m_effect)
        m_effect->setEnabled(true);
    // Answered, it takes no more clicks while it goes: a click meant for the page behind (the
    // next control the cashier reaches for) lands there, rather than on the barrier on its way out.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (m_panel)
        m_panel->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (m_focusHome && m_focusHome->isVisible() && m_focusHome->isEnabled())
        m_focusHome->setFocus(Qt::OtherFocusReason);
    else if (m_previousFocus)
        m_previousFocus->setFocus(Qt::OtherFocusReason);
    finish(result);
    m_animation->stop();
    m_animation->setDirection(QAbstractAnimation::Backward);
    m_animation->setCurrentTime(int(m_t * m_options.durationMs));
    m_animation->start();
}

void ModalOverlay::finish(const QVariant& result)
{
    if (m_finished)
        return;
    m_finished = true;
    m_result = result;
    emit finished(result);
    // Waiting coroutines go on from the event loop, never from inside close() (the panel that
    // closed may still be on the stack) nor from the destructor (the window may be half
    // destroyed around it). The call goes to the application, so it outlives this overlay; a call
    // the loop never delivers (the application ends first) resumes when it is dropped, so no
    // coroutine is left waiting.
    const std::vector<std::shared_ptr<Waiter>> waiters = std::exchange(m_waiters, {});
    for (const std::shared_ptr<Waiter>& waiter : waiters) {
        waiter->result = result;
        const std::shared_ptr<void> resumeWhenDropped(nullptr, [waiter](std::nullptr_t) { waiter->resume(); });
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [waiter, resumeWhenDropped] { waiter->resume(); }, Qt::QueuedConnection);
    }
}

void ModalOverlay::setProgress(double t)
{
    m_t = qBound(0.0, t, 1.0);
    const double curved = m_options.curve.valueForProgress(m_t);
    if (m_effect) {
        m_effect->setOpacity(m_options.fadeCurved ? curved : m_t);
        m_effect->setScale(m_options.scaleFrom + (1.0 - m_options.scaleFrom) * curved);
    }
    place();
    update();
}

void ModalOverlay::place()
{
    if (!m_panel)
        return;
    const QRect area = rect();
    if (m_options.presentation == Presentation::Dialog) {
        const QSize maxSize = area.size() - QSize(48, 48);
        QSize size = m_panel->sizeHint().expandedTo(m_panel->minimumSizeHint());
        // Held within the panel's own maximum too: a panel wider than that would be cut at its
        // maximum where it stands and sit left of the centre.
        size = size.boundedTo(maxSize).boundedTo(m_panel->maximumSize()).expandedTo(m_panel->minimumSize());
        if (m_panel->hasHeightForWidth())
            size.setHeight(qMin(qMax(size.height(), m_panel->heightForWidth(size.width())), maxSize.height()));
        m_panel->setGeometry(QRect(QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2), size));
    } else {
        const int width = qMin(area.width(), m_options.sheetMaxWidth);
        // The sheet's column takes the given share of the window; the drag handle and the outer
        // space above and below it come on top.
        const int height = qMin(area.height(), int(area.height() * m_options.sheetHeightFraction) + 44);
        const double curved = m_options.curve.valueForProgress(m_t);
        const int y = area.height() - int(height * curved);
        m_panel->setGeometry((area.width() - width) / 2, y, width, height);
    }
}

void ModalOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_blurred.isNull()) {
        painter.drawPixmap(rect(), m_snapshot);
        painter.setOpacity(m_t); // the blur deepens with the raw progress
        painter.drawPixmap(rect(), m_blurred);
        painter.setOpacity(1.0);
    }
    painter.fillRect(rect(), QColor(0, 0, 0, int(255 * kBarrierAlpha * m_t)));
}

void ModalOverlay::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (m_panel && m_panel->geometry().contains(event->position().toPoint()))
        return;
    if (m_options.barrierDismissible)
        close();
}

void ModalOverlay::closeOnTyping(const QVariant& value) { m_typingCloses = value; }

void ModalOverlay::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        if (m_options.escapeDismisses)
            close();
        return;
    }
    const QString text = event->text();
    const bool typed = !text.isEmpty() && text.at(0).isPrint() && event->key() != Qt::Key_Space &&
                       (event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == Qt::NoModifier;
    if (typed && m_typingCloses && !m_closing && m_focusHome && m_focusHome->isVisible() && m_focusHome->isEnabled()) {
        event->accept();
        close(*m_typingCloses);
        QWidget* home = m_focusHome;
        if (QApplication::focusWidget() == home) {
            QKeyEvent again(QEvent::KeyPress, event->key(), event->modifiers(), text, event->isAutoRepeat(), event->count());
            QApplication::sendEvent(home, &again);
        }
        return;
    }
    // Keys the panel did not take never reach the page behind.
    event->accept();
}

bool ModalOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        place();
    } else if (watched == m_panel && event->type() == QEvent::LayoutRequest) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}
