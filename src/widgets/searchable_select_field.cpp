#include "widgets/searchable_select_field.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_math.h"
#include "l10n/retranslatable.h"
#include "widgets/ui_guard.h"
#include "widgets/line_icons.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kHeight = 54;
constexpr int kLabelPx = 12;
} // namespace

SearchableSelectField::SearchableSelectField(const Tx& label, const QString& value, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_label(label), m_value(value), m_onTap(std::move(onTap))
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    Retranslatable::bind(this, [this] {
        setAccessibleName(m_label.text());
        update();
    });
}

void SearchableSelectField::setLabel(const Tx& label)
{
    m_label = label;
    setAccessibleName(m_label.text());
    update();
}

void SearchableSelectField::setValue(const QString& value)
{
    m_value = value;
    setAccessibleDescription(value);
    update();
}

QSize SearchableSelectField::sizeHint() const { return QSize(280, kHeight); }
QSize SearchableSelectField::minimumSizeHint() const { return QSize(120, kHeight); }

void SearchableSelectField::activate()
{
    emit tapped();
    if (m_onTap) {
        try {
            m_onTap();
        } catch (...) {
            // A failure of the tap action must not leave the event handler.
            UiGuard::report(QStringLiteral("searchableSelect.tap"), std::current_exception());
        }
    }
}

void SearchableSelectField::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        setFocus(Qt::MouseFocusReason);
        update();
    }
    event->accept();
}

void SearchableSelectField::mouseReleaseEvent(QMouseEvent* event)
{
    const bool wasPressed = m_pressed;
    m_pressed = false;
    update();
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate();
    event->accept();
}

void SearchableSelectField::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F4:
        event->accept();
        activate();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void SearchableSelectField::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void SearchableSelectField::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void SearchableSelectField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool focused = hasFocus();
    const AppTheme theme = AppTheme::fromColors(appThemeNotifier().value().brightness(), AppColors::inForce());
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(chipBg());
    painter.setPen(focused ? QPen(accentColor(), 2.0) : QPen(theme.inputBorder(), 1.0));
    painter.drawRoundedRect(focused ? box.adjusted(0.5, 0.5, -0.5, -0.5) : box, 14, 14);
    if (m_pressed || m_hovered) {
        // The ink of a tap (or the hover tint), inside the rounded outline.
        painter.setPen(Qt::NoPen);
        painter.setBrush(ColorMath::withAlpha(inputTextColor(), m_pressed ? 0.10 : 0.04));
        painter.drawRoundedRect(box, 14, 14);
    }

    const int left = 13;
    const int iconSize = 18;
    const QRectF iconRect(width() - 13 - iconSize, (height() - iconSize) / 2.0, iconSize, iconSize);
    LineIcons::paint(painter, LineIcons::Icon::Search, iconRect, secondaryText());

    // The label with its drop-down arrow after it.
    QFont labelFont = font();
    labelFont.setPixelSize(kLabelPx);
    labelFont.setWeight(QFont::DemiBold);
    painter.setFont(labelFont);
    painter.setPen(isEnabled() ? accentColor() : secondaryText());
    const QFontMetrics lm(labelFont);
    const int labelRoom = int(iconRect.left()) - left - 8 - 18;
    const QString label = lm.elidedText(m_label.text(), Qt::ElideRight, qMax(0, labelRoom));
    const QRectF labelRect(left, 5, lm.horizontalAdvance(label), kLabelPx + 6);
    painter.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter, label);
    LineIcons::paint(painter, LineIcons::Icon::ArrowDropDown, QRectF(labelRect.right() + 1, labelRect.center().y() - 9, 18, 18),
                     accentColor());

    // The value, cut with an ellipsis, then 8 px before the search icon.
    painter.setFont(font());
    painter.setPen(inputTextColor());
    const QFontMetrics vm(font());
    const double valueTop = labelRect.bottom() + 1;
    const QRectF valueRect(left, valueTop, iconRect.left() - 8 - left, height() - valueTop - 7);
    painter.drawText(valueRect, Qt::AlignLeft | Qt::AlignVCenter, vm.elidedText(m_value, Qt::ElideRight, int(valueRect.width())));
}
