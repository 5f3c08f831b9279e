/*
 * Draws a capsule whose size and colours follow two animated values, m_selection and m_reveal,
 * each running between 0 and 1. setSelected() starts both animations; each frame stores its value,
 * asks the layout for the new sizeHint(), repaints and emits changed(). sizeHint() and
 * paintEvent() work out the content width by the same formula, so a change to one needs the same
 * change in the other. Mouse and keys only emit clicked(): the pill never selects itself.
 */
#include "widgets/nav_pill.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "core/theme/color_math.h"
#include "l10n/retranslatable.h"
#include "widgets/line_icons.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QtMath>
#include <QVariantAnimation>

namespace {
double lerp(double a, double b, double t) { return a + (b - a) * t; }

QVariantAnimation* makeAnimation(QObject* parent, int durationMs)
{
    auto* animation = new QVariantAnimation(parent);
    animation->setDuration(durationMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    return animation;
}

void runTo(QVariantAnimation* animation, double from, double to)
{
    animation->stop();
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->start();
}
} // namespace

NavPill::NavPill(const QIcon& icon, const Tx& label, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_label(label), m_selectionAnim(makeAnimation(this, 380)),
      m_revealAnim(makeAnimation(this, 320))
{
    // Focus comes by Tab and not by a click, so clicking does not bring up the focus ring.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    // With a fixed policy the layout gives exactly sizeHint(), so the updateGeometry() of each
    // frame is what makes the pill grow.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_selectionAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_selection = v.toDouble();
        updateGeometry();
        update();
        emit changed();
    });
    connect(m_revealAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_reveal = v.toDouble();
        updateGeometry();
        update();
        emit changed();
    });
    // Colours are read afresh in paintEvent(), so a repaint is enough here; a new language also
    // changes the label's width and needs a new layout.
    appThemeNotifier().listen(this, [this](const AppThemeSettings&) { update(); });
    Retranslatable::bind(this, [this] {
        setAccessibleName(m_label.text());
        setToolTip(m_label.text());
        updateGeometry();
        update();
    });
}

void NavPill::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    // Both runs start from the value now on screen, so a change halfway does not jump: deselected
    // at 0.6, the selection goes from 0.6 to 0, still over the full 380 ms.
    runTo(m_selectionAnim, m_selection, selected ? 1.0 : 0.0);
    runTo(m_revealAnim, m_reveal, selected ? 1.0 : 0.0);
}

// Takes effect in one step, without an animation and without changed().
void NavPill::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    updateGeometry();
    update();
}

bool NavPill::isAnimating() const
{
    return m_selectionAnim->state() == QAbstractAnimation::Running ||
           m_revealAnim->state() == QAbstractAnimation::Running;
}

QFont NavPill::labelFont() const
{
    QFont f = font();
    f.setPixelSize(m_compact ? 12 : 13);
    f.setWeight(QFont::ExtraBold);
    return f;
}

// Not compact and unselected, 2 * 12 + 21 = 45 is below the minimum, so the width is 46. Selected,
// with a label 50 wide, the minimum has shrunk to 0 and the width is 2 * 14 + 21 + 8 + 50 = 107.
QSize NavPill::sizeHint() const
{
    const QFontMetricsF fm(labelFont());
    const double padX = m_compact ? lerp(8, 10, m_selection) : lerp(12, 14, m_selection);
    const double padY = m_compact ? 8 : 10;
    const double minWidth = lerp(m_compact ? 38 : 46, 0, m_selection);
    const double minHeight = m_compact ? 40 : 46;
    const double content = iconSize() + m_reveal * (labelGap() + fm.horizontalAdvance(m_label.text()));
    const double w = qMax(minWidth, 2 * padX + content);
    // The label's line height is its font size.
    const double h = qMax(minHeight, 2 * padY + qMax<double>(iconSize(), labelFont().pixelSize()));
    return QSize(qCeil(w), qCeil(h));
}

void NavPill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = accentColor();
    const QRectF box = QRectF(rect());
    if (m_selection > 0) {
        QColor fill = accent;
        fill.setAlphaF(float(0.18 * m_selection));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }
    if (hasFocus()) {
        p.setPen(QPen(ColorMath::withAlpha(accent, 0.6), 1.5));
        p.setBrush(Qt::NoBrush);
        // Inset by 1 so that the 1.5 wide stroke is not cut at the widget's edge; the radius
        // shrinks by the same 1 to stay parallel to the capsule.
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), box.height() / 2 - 1, box.height() / 2 - 1);
    }
    const bool dark = appThemeNotifier().value().brightness() == AppBrightness::dark;
    const QColor idle = dark ? QColor::fromRgba(0x99FFFFFF) : QColor::fromRgba(0x73000000);
    const QColor iconColor = ColorMath::lerp(idle, accent, m_selection);

    // The content is centred: the icon, then the part of the label revealed so far.
    const QFontMetricsF fm(labelFont());
    const double labelWidth = m_reveal * (labelGap() + fm.horizontalAdvance(m_label.text()));
    const double contentWidth = iconSize() + labelWidth;
    const double left = (width() - contentWidth) / 2;
    const QRectF iconRect(left, (height() - iconSize()) / 2.0, iconSize(), iconSize());
    const QPixmap icon = LineIcons::tinted(m_icon, iconSize(), iconColor, devicePixelRatioF());
    // The source rectangle is in the pixmap's own pixels and the target in widget units, so the
    // icon keeps its size on a high-density screen.
    p.drawPixmap(iconRect, icon, QRectF(icon.rect()));
    if (m_reveal > 0.01) {
        p.save();
        // The text keeps its full width and its place beside the icon, and the clip uncovers it:
        // at half reveal a label 50 wide has a clip of 29, of which 8 is the gap and 21 shows
        // text.
        p.setClipRect(QRectF(iconRect.right(), 0, labelWidth, height()));
        p.setFont(labelFont());
        QColor labelColor = accent;
        labelColor.setAlphaF(float(qBound(0.0, m_reveal, 1.0)));
        p.setPen(labelColor);
        p.drawText(QRectF(iconRect.right() + labelGap(), 0, fm.horizontalAdvance(m_label.text()) + 2, height()),
                   Qt::AlignLeft | Qt::AlignVCenter, m_label.text());
        p.restore();
    }
}

void NavPill::mouseReleaseEvent(QMouseEvent* event)
{
    // A press dragged off the pill and released outside does not count as a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    event->accept();
}

void NavPill::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        event->accept();
        emit clicked();
        return;
    }
    // Other keys go to the base class, which leaves them to the parent.
    QWidget::keyPressEvent(event);
}
