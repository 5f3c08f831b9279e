/*
 * Renders the chip's look as one style sheet string, worked out from the theme colours and the
 * selected flag. The string is built at construction, when the selection really changes and when
 * the theme notifier reports a change.
 */
#include "widgets/choice_chip.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"

ChoiceChip::ChoiceChip(QWidget* parent, std::optional<LineIcons::Icon> icon) : QPushButton(parent), m_icon(icon)
{
    setCursor(Qt::PointingHandCursor);
    setProperty("choiceChip", true);
    restyle();
    // The style sheet holds fixed colour values, so a chip that missed this signal would keep the
    // old theme's colours.
    connect(&appThemeNotifier(), &ObservableBase::changed, this, &ChoiceChip::restyle);
}

void ChoiceChip::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    restyle();
}

void ChoiceChip::restyle()
{
    const QColor accent = accentColor();
    QColor tint = accent;
    tint.setAlphaF(0.16);
    const QColor fill = m_selected ? tint : chipBg();
    const QColor text = m_selected ? accent : primaryText();
    const QColor border = m_selected ? accent : chipBorder();
    // HexArgb keeps the alpha channel, without which the 0.16 tint would come out as a solid
    // accent fill.
    setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 15px;"
                                 " padding: 5px 14px; font-weight: %4; }")
                      .arg(fill.name(QColor::HexArgb), text.name(QColor::HexArgb), border.name(QColor::HexArgb),
                           m_selected ? QStringLiteral("700") : QStringLiteral("500")));
    // The pixmap is drawn in the text colour, so it has to be made again whenever that colour
    // changes.
    if (m_icon) {
        setIcon(QIcon(LineIcons::pixmap(*m_icon, 16, text)));
        setIconSize(QSize(16, 16));
    }
}
