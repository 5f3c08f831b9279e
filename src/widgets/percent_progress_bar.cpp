/*
 * Draws a bar and its percentage from one animated fraction. setValue only sets the target and
 * restarts the animation; each animation step then writes m_shown and asks for a repaint.
 * paintEvent and labelText both read m_shown, so the bar's length and the number stay in step
 * while it moves. The setters for colour, font and label width change the look without touching
 * the animation.
 */
#include "widgets/percent_progress_bar.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace {
// Space between the bar and the label's area. The size hints and paintEvent both count it, so the
// hinted width matches what is drawn.
constexpr int kGap = 10;
}

// The height is kept at 1 or more. The valueChanged connection has to exist before setValue starts
// the first run, or its early steps would not reach m_shown.
PercentProgressBar::PercentProgressBar(double value, const QColor& color, int height, QWidget* parent)
    : QWidget(parent), m_color(color), m_height(qMax(1, height)), m_anim(new QVariantAnimation(this))
{
    m_anim->setDuration(280);
    m_anim->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_shown = v.toDouble();
        update();
    });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setValue(value); // first build: from 0
}

double PercentProgressBar::clampValue(double value)
{
    // Non-finite input is sorted out first because comparisons with NaN are false, so qBound could
    // not be relied on to bound it. Positive infinity gives a full bar; negative infinity and NaN
    // give an empty one.
    if (!std::isfinite(value))
        return std::isinf(value) && value > 0 ? 1.0 : 0.0;
    return qBound(0.0, value, 1.0);
}

void PercentProgressBar::setValue(double value)
{
    m_target = clampValue(value);
    m_anim->stop();
    // Starting from the fraction on screen lets a call in mid-run continue without a jump: with
    // 0.4 shown on the way to 0.8, setValue(0.2) runs from 0.4 down to 0.2.
    m_anim->setStartValue(m_shown);
    m_anim->setEndValue(m_target);
    m_anim->start();
}

QString PercentProgressBar::labelText() const
{
    // A tiny epsilon keeps 0.29 × 100 = 28.999... from reading 28.
    return QString::number(static_cast<int>(std::floor(m_shown * 100 + 1e-9))) + QLatin1Char('%');
}

void PercentProgressBar::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void PercentProgressBar::setBackgroundColor(const std::optional<QColor>& color)
{
    m_background = color;
    update();
}

void PercentProgressBar::setLabelFont(const std::optional<QFont>& font)
{
    m_labelFont = font;
    // The font's height can decide the height in sizeHint, so the layout has to ask again.
    updateGeometry();
    update();
}

void PercentProgressBar::setLabelColor(const std::optional<QColor>& color)
{
    m_labelColor = color;
    update();
}

void PercentProgressBar::setLabelWidth(int width)
{
    m_labelWidth = qMax(0, width);
    updateGeometry();
    update();
}

QFont PercentProgressBar::labelFont() const
{
    QFont f = m_labelFont.value_or(font());
    // Size and weight are forced only on the widget's inherited font; a font given by the caller
    // is used exactly as it is.
    if (!m_labelFont) {
        f.setPixelSize(12);
        f.setWeight(QFont::ExtraBold);
    }
    return f;
}

QSize PercentProgressBar::sizeHint() const
{
    // The taller of bar and text wins, so a thin bar still leaves room for its label. With the
    // default label width of 40 the hint is 160 + 10 + 40 = 210 wide, and the minimum is 70.
    const int h = qMax(m_height, QFontMetrics(labelFont()).height());
    return {160 + kGap + m_labelWidth, h};
}

QSize PercentProgressBar::minimumSizeHint() const
{
    return {kGap + m_labelWidth + 20, sizeHint().height()};
}

void PercentProgressBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The label's width is reserved first and the bar takes the rest, down to 0 when the widget is
    // narrower than gap and label together.
    const int barWidth = qMax(0, width() - kGap - m_labelWidth);
    const QRectF track(0, (height() - m_height) / 2.0, barWidth, m_height);
    QColor bg = m_background.value_or(m_color);
    if (!m_background)
        bg.setAlphaF(0.18f);
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    // Corner radius equals the height, bounded by what a rounded rectangle can draw.
    const qreal r = qMin<qreal>(m_height, m_height / 2.0);
    p.drawRoundedRect(track, r, r);
    if (m_shown > 0) {
        QRectF filled = track;
        filled.setWidth(track.width() * m_shown);
        p.setBrush(m_color);
        // The horizontal radius shrinks with a short fill so both ends still fit: 1% of a 160 px
        // track is 1.6 px wide and gets a radius of 0.8.
        p.drawRoundedRect(filled, qMin(r, filled.width() / 2), r);
    }
    p.setFont(labelFont());
    p.setPen(m_labelColor.value_or(m_color));
    // Tabular figures: every character sits in a cell as wide as the widest digit, filled from the
    // right, so the label keeps its width while the number runs.
    const QFontMetricsF fm(p.font());
    qreal cell = 0;
    for (QChar d = QLatin1Char('0'); d <= QLatin1Char('9'); d = QChar(d.unicode() + 1))
        cell = qMax(cell, fm.horizontalAdvance(d));
    const QString label = labelText();
    qreal right = barWidth + kGap + m_labelWidth;
    for (qsizetype i = label.size() - 1; i >= 0; --i) {
        const QChar ch = label.at(i);
        const qreal w = ch.isDigit() ? cell : fm.horizontalAdvance(ch);
        p.drawText(QRectF(right - w, 0, w, height()), Qt::AlignCenter, QString(ch));
        right -= w;
    }
}
