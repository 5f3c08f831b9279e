/*
 * Switches a stacked widget to another page and animates the arrival with an opacity effect and a
 * position change run in parallel. The running animation group is a named child of the stack, and
 * that name is the only record that a transition is under way.
 */
#include "core/theme/page_transition.h"

#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPropertyAnimation>
#include <QStackedWidget>

namespace {

const char* const kAnimationName = "pageTransition";

// Direct children only, so a transition in a stack nested inside a page is not mistaken for this
// one's.
QAbstractAnimation* runningOn(const QStackedWidget* stack)
{
    return stack->findChild<QAbstractAnimation*>(QLatin1String(kAnimationName), Qt::FindDirectChildrenOnly);
}

} // namespace

bool PageTransition::isRunning(const QStackedWidget* stack) { return stack && runningOn(stack); }

void PageTransition::switchTo(QStackedWidget* stack, QWidget* page)
{
    if (!stack || !page)
        return;
    // Must come first: finishing removes the old effect and restores the position, both of which
    // are read below.
    if (QAbstractAnimation* previous = runningOn(stack))
        previous->setCurrentTime(previous->totalDuration()); // ends it; it cleans up and deletes itself
    if (stack->indexOf(page) < 0)
        stack->addWidget(page);
    // Evaluated before the switch, since afterwards page is always current. A page with its own
    // effect is not animated, because setting another would delete it.
    const bool animate = stack->isVisible() && stack->currentWidget() != page && !page->graphicsEffect();
    stack->setCurrentWidget(page);
    if (!animate)
        return;

    const QPoint end = page->pos();
    // A page 600 pixels high starts 18 pixels lower.
    const QPoint start = end + QPoint(0, qRound(page->height() * kSlideFraction));
    auto* effect = new QGraphicsOpacityEffect(page);
    effect->setOpacity(0.0);
    page->setGraphicsEffect(effect);
    page->move(start);

    auto* group = new QParallelAnimationGroup(stack);
    group->setObjectName(QLatin1String(kAnimationName));
    auto* fade = new QPropertyAnimation(effect, "opacity", group);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    auto* slide = new QPropertyAnimation(page, "pos", group);
    slide->setStartValue(start);
    slide->setEndValue(end);
    for (QPropertyAnimation* animation : {fade, slide}) {
        animation->setDuration(kDurationMs);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        group->addAnimation(animation);
    }
    // The group belongs to the stack, so the page may be deleted before it finishes.
    QPointer<QWidget> guard(page);
    QObject::connect(group, &QAbstractAnimation::finished, group, [guard, group, end] {
        // Deletion is deferred, so the stopped group could otherwise still be found by name.
        group->setObjectName(QString()); // no longer counts as running
        if (guard) {
            guard->setGraphicsEffect(nullptr);
            guard->move(end);
        }
    });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}
