/*
 * Paints an input look-alike by hand and turns clicks and keys into one tap action. The mouse and
 * key handlers both end in activate(), which emits tapped() and then runs the stored callback.
 * Press and hover are plain flags that paintEvent() reads, so the handlers that change them ask
 * for a repaint. The height depends on the font and the label through fieldHeight(), so a change
 * of either must also call updateGeometry().
 */
#include "widgets/searchable_select_field.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_math.h"
#include "l10n/retranslatable.h"
#include "widgets/field_label_metrics.h"
#include "widgets/line_icons.h"
#include "widgets/ui_guard.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
// The outline and padding below the value, as in every input of the app.
constexpr int kBottomInset = 9;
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
        updateGeometry();
        update();
    });
}

void SearchableSelectField::setLabel(const Tx& label)
{
    m_label = label;
    setAccessibleName(m_label.text());
    updateGeometry();
    update();
}

void SearchableSelectField::setValue(const QString& value)
{
    m_value = value;
    setAccessibleDescription(value);
    update();
}

int SearchableSelectField::fieldHeight() const
{
    // With a text top of 26 and a line height of 24, for example, the field is 26 + 24 + 9 = 59 px
    // high. The vertical size policy is Fixed, so the layout takes this value as it is.
    const FieldLabelMetrics metrics(font(), m_label.text());
    return metrics.textTop() + metrics.textLineHeight() + kBottomInset;
}

QSize SearchableSelectField::sizeHint() const { return QSize(280, fieldHeight()); }
QSize SearchableSelectField::minimumSizeHint() const { return QSize(120, fieldHeight()); }

void SearchableSelectField::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

void SearchableSelectField::activate()
{
    // Directly connected slots run before the callback. The field must outlive them, because
    // m_onTap is read next.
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
        // Only arms the field; the action waits for the release, so the user can still drag away
        // to cancel.
        m_pressed = true;
        setFocus(Qt::MouseFocusReason);
        update();
    }
    event->accept();
}

void SearchableSelectField::mouseReleaseEvent(QMouseEvent* event)
{
    // The flag is copied and cleared before activate(), so the pressed look is already reset when
    // the action runs. A release of any button clears it: letting go of the right button while the
    // left is held cancels the tap.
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
    // A pen is centred on its path, so the half-pixel inset keeps the outline inside the widget.
    // At 280 px wide the 1 px line runs from 0.5 to 279.5; the focused 2 px line is moved in to 1
    // and 279, and both cover 0 to 280.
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
    const FieldLabelMetrics metrics(font(), m_label.text());
    painter.setFont(metrics.labelFont());
    painter.setPen(isEnabled() ? accentColor() : secondaryText());
    const QFontMetrics lm(metrics.labelFont());
    // Leaves an 18 px arrow and an 8 px gap before the search icon. At 280 px wide the icon starts
    // at 280 - 13 - 18 = 249, so the label gets 249 - 13 - 8 - 18 = 210 px.
    const int labelRoom = int(iconRect.left()) - left - 8 - 18;
    const QString label = lm.elidedText(m_label.text(), Qt::ElideRight, qMax(0, labelRoom));
    painter.drawText(QPointF(left, metrics.labelBaseline()), label);
    // The middle between the top and bottom of the label's glyphs: baseline 20, ascent 10 and
    // descent 2 span 10 to 22 and give 16.
    const double labelMiddle = metrics.labelBaseline() - lm.ascent() / 2.0 + lm.descent() / 2.0;
    LineIcons::paint(painter, LineIcons::Icon::ArrowDropDown,
                     QRectF(left + lm.horizontalAdvance(label) + 1, labelMiddle - 9, 18, 18), accentColor());

    // The value, cut with an ellipsis, then 8 px before the search icon, on a line with room for
    // Myanmar marks.
    painter.setFont(font());
    painter.setPen(inputTextColor());
    const QFontMetrics vm(font());
    const double valueWidth = iconRect.left() - 8 - left;
    const double baseline = metrics.textTop() + AppFonts::lineAscent(font());
    painter.drawText(QPointF(left, baseline), vm.elidedText(m_value, Qt::ElideRight, int(valueWidth)));
}
