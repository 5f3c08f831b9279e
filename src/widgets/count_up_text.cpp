/*
 * Animates a label from the number on screen to a target. Each animation step stores its value in
 * m_shown and showCurrent() turns that into text, while m_value holds the target from the start.
 */
#include "widgets/count_up_text.h"

#include "ground/f.h"
#include "l10n/retranslatable.h"

#include <QVariantAnimation>

#include <cmath>

CountUpText::CountUpText(double value, bool isMoney, QWidget* parent)
    : QLabel(parent), m_isMoney(isMoney), m_anim(new QVariantAnimation(this))
{
    m_anim->setDuration(700);
    m_anim->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_shown = v.toDouble();
        showCurrent();
    });
    Retranslatable::bind(this, [this] { showCurrent(); });
    setValue(value);
}

bool CountUpText::isRunning() const { return m_anim->state() == QAbstractAnimation::Running; }

void CountUpText::setValue(double value)
{
    // NaN and infinity cannot be counted toward, so they become 0.
    if (!std::isfinite(value))
        value = 0;
    m_value = value;
    m_anim->stop();
    // Starting from m_shown lets a count that is interrupted halfway carry on without a jump.
    m_anim->setStartValue(m_shown);
    m_anim->setEndValue(value);
    m_anim->start();
}

void CountUpText::restart(double value)
{
    m_anim->stop();
    m_shown = 0;
    showCurrent();
    setValue(value);
}

void CountUpText::showCurrent()
{
    // While counting toward a whole number the frames show whole numbers too.
    const bool whole = std::floor(m_value) == m_value;
    const F::Value v = whole ? F::Value(qint64(std::llround(m_shown))) : F::Value(m_shown);
    setText(m_isMoney ? F::mmk(v) : F::numOnly(v));
}
