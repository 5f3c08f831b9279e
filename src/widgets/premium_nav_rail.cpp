/*
 * Draws all destinations in one widget and works out by geometry which one the mouse is on. Three
 * separate indexes drive the painting: m_selected is set by the owner, m_hovered follows the
 * mouse, and m_focusIndex is the keyboard's position. Clicks and Enter or Space go to choose,
 * which reports an index but does not change m_selected. destinationRect is the shared source of
 * positions for painting and hit testing, so both change together.
 */
#include "widgets/premium_nav_rail.h"

#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"
#include "l10n/retranslatable.h"
#include "widgets/line_icons.h"
#include "widgets/ui_guard.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kWidth = 80;
constexpr int kTop = 8;
constexpr int kDestination = 72; // height of one destination
constexpr int kIndicatorW = 56;
constexpr int kIndicatorH = 32;
constexpr int kIcon = 24;
} // namespace

PremiumNavRail::PremiumNavRail(const QList<PremiumNavItem>& items, int selectedIndex, std::function<void(int)> onSelected,
                               QWidget* parent)
    : QWidget(parent), m_items(items), m_selected(selectedIndex), m_onSelected(std::move(onSelected))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    // Without tracking, move events come only while a button is held and hovering would not show.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // Keeps the keyboard position on an existing destination even if nothing is selected: -1
    // becomes 0. An empty rail also gets 0.
    m_focusIndex = qBound(0, selectedIndex, qMax(0, count() - 1));
    appThemeNotifier().listen(this, [this](const AppThemeSettings&) { update(); });
    // Labels are read from the items at paint time, so a language change needs only a repaint.
    Retranslatable::bind(this, [this] { update(); });
}

// Five items ask for 8 + 5 x 72 + 8 = 376 px of height.
QSize PremiumNavRail::sizeHint() const { return QSize(kWidth, kTop + count() * kDestination + kTop); }

// Destination 2 starts at 8 + 2 x 72 = 152. The index is not checked, so the caller has to pass a
// valid one.
QRect PremiumNavRail::destinationRect(int index) const { return QRect(0, kTop + index * kDestination, width(), kDestination); }

QString PremiumNavRail::labelAt(int index) const
{
    return index >= 0 && index < count() ? m_items[index].label.text() : QString();
}

// The keyboard position is left where it is; only a click or the arrow keys move it. Nothing is
// emitted.
void PremiumNavRail::setSelectedIndex(int index)
{
    m_selected = index;
    update();
}

// Gives -1 for the space above the first destination and below the last, which callers treat as no
// destination.
int PremiumNavRail::indexAt(const QPoint& pos) const
{
    for (int i = 0; i < count(); ++i)
        if (destinationRect(i).contains(pos))
            return i;
    return -1;
}

void PremiumNavRail::choose(int index)
{
    emit itemSelected(index);
    if (!m_onSelected)
        return;
    // An exception from the callback must not travel into Qt's event handling, so it is reported
    // here; the signal above is outside this guard.
    try {
        m_onSelected(index);
    } catch (...) {
        UiGuard::report(QStringLiteral("navRail.select"), std::current_exception());
    }
}

QFont PremiumNavRail::labelFont(bool selected) const
{
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(selected ? QFont::Bold : QFont::Medium);
    return f;
}

void PremiumNavRail::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal dpr = devicePixelRatioF();
    for (int i = 0; i < count(); ++i) {
        const bool selected = i == m_selected;
        const QRect area = destinationRect(i);
        const QColor colour = selected ? accentColor() : secondaryText();
        const QRectF indicator(area.center().x() - kIndicatorW / 2.0, area.top() + 6, kIndicatorW, kIndicatorH);
        // One indicator shape serves selection, hover and keyboard focus. Selection decides the
        // fill, so hovering over the selected destination does not change its colour.
        if (selected || i == m_hovered || (hasFocus() && i == m_focusIndex)) {
            QColor fill = selected ? ColorMath::withAlpha(accentColor(), 0.18) : ColorMath::withAlpha(primaryText(), 0.06);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(indicator, kIndicatorH / 2.0, kIndicatorH / 2.0);
            if (hasFocus() && i == m_focusIndex) {
                p.setPen(QPen(ColorMath::withAlpha(accentColor(), 0.6), 1.5));
                p.setBrush(Qt::NoBrush);
                // The inset is half the 1.5 px pen, which keeps the focus ring within the
                // indicator.
                p.drawRoundedRect(indicator.adjusted(0.75, 0.75, -0.75, -0.75), kIndicatorH / 2.0, kIndicatorH / 2.0);
            }
        }
        // The device pixel ratio is passed along so the icon can be made for the screen's density,
        // while iconRect stays 24 logical pixels wide.
        const QPixmap icon = LineIcons::tinted(m_items[i].icon, kIcon, colour, dpr);
        const QRectF iconRect(indicator.center().x() - kIcon / 2.0, indicator.center().y() - kIcon / 2.0, kIcon, kIcon);
        if (!icon.isNull())
            p.drawPixmap(iconRect, icon, QRectF(icon.rect()));
        p.setFont(labelFont(selected));
        p.setPen(colour);
        // For the first destination the indicator spans y 14 to 46, so the label starts at 50 and
        // has 79 - 46 - 6 = 27 px of height. Text wider than the rail less 4 px is shortened with
        // an ellipsis.
        const QRectF labelRect(area.left() + 2, indicator.bottom() + 4, area.width() - 4, area.bottom() - indicator.bottom() - 6);
        const QFontMetrics fm(p.font());
        p.drawText(labelRect, Qt::AlignHCenter | Qt::AlignTop,
                   fm.elidedText(m_items[i].label.text(), Qt::ElideRight, int(labelRect.width())));
    }
}

void PremiumNavRail::mouseMoveEvent(QMouseEvent* event)
{
    const int hovered = indexAt(event->position().toPoint());
    setCursor(hovered >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Repaints only when the mouse crosses into another destination, not on every move.
    if (hovered != m_hovered) {
        m_hovered = hovered;
        update();
    }
}

void PremiumNavRail::leaveEvent(QEvent* event)
{
    m_hovered = -1;
    update();
    QWidget::leaveEvent(event);
}

void PremiumNavRail::mouseReleaseEvent(QMouseEvent* event)
{
    const int index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index >= 0) {
        // The keyboard position moves to the clicked destination, so the arrow keys continue from
        // there.
        m_focusIndex = index;
        choose(index);
    }
    event->accept();
}

void PremiumNavRail::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        // The arrows stop at the ends instead of wrapping, and they move only the focus ring;
        // nothing is reported until Enter or Space.
        m_focusIndex = qMax(0, m_focusIndex - 1);
        update();
        break;
    case Qt::Key_Down:
        m_focusIndex = qMin(count() - 1, m_focusIndex + 1);
        update();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // On an empty rail Down sets the position to -1, and this check keeps that from being
        // reported.
        if (m_focusIndex >= 0 && m_focusIndex < count())
            choose(m_focusIndex);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}
