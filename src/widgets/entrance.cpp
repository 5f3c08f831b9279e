/*
 * Wraps a child widget and plays a one-time delayed fade and rise on it. The first show starts a
 * pause followed by an animation; each animation step sets the opacity and calls place(), which
 * also runs on every resize. Size queries go straight to the child, so a layout treats the wrapper
 * as the row itself.
 */
#include "widgets/entrance.h"

#include <QGraphicsOpacityEffect>
#include <QSequentialAnimationGroup>
#include <QVariantAnimation>

namespace {
constexpr int kRise = 12;
}

// Index 3 waits 135 ms; 8 and anything above wait 360 ms, so a long list does not keep its last
// rows hidden.
int Entrance::delayFor(int index) { return 45 * qBound(0, index, 8); }

Entrance::Entrance(int index, QWidget* child, QWidget* parent)
    : QWidget(parent), m_child(child), m_opacity(new QGraphicsOpacityEffect(this)),
      m_group(new QSequentialAnimationGroup(this)), m_index(index)
{
    m_child->setParent(this);
    m_opacity->setOpacity(0);
    m_child->setGraphicsEffect(m_opacity);
    m_group->addPause(delayFor(index));
    auto* anim = new QVariantAnimation(m_group);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    anim->setDuration(260);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    m_group->addAnimation(anim);
    connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_progress = v.toDouble();
        m_opacity->setOpacity(m_progress);
        place();
    });
    connect(m_group, &QAbstractAnimation::finished, this, [this] {
        m_done = true;
        m_progress = 1;
        // Without the effect the row paints directly, as any other widget.
        m_child->setGraphicsEffect(nullptr);
        // Removing the effect deleted it, so the pointer is cleared too.
        m_opacity = nullptr;
        place();
    });
    setSizePolicy(m_child->sizePolicy());
}

QSize Entrance::sizeHint() const { return m_child->sizeHint(); }
QSize Entrance::minimumSizeHint() const { return m_child->minimumSizeHint(); }
bool Entrance::hasHeightForWidth() const { return m_child->hasHeightForWidth(); }
int Entrance::heightForWidth(int width) const { return m_child->heightForWidth(width); }

void Entrance::place()
{
    // Progress 0 gives 12 px, 0.5 gives 6 and 1 gives 0; only the position moves, the size stays
    // the wrapper's.
    const int dy = qRound(kRise * (1 - m_progress));
    m_child->setGeometry(0, dy, width(), height());
}

void Entrance::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void Entrance::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_started) {
        m_started = true;
        m_group->start();
    }
}
