#include "features/settings/theme_preset_tile.h"

#include "core/theme/app_colors.h"
#include "widgets/line_icons.h"

#include <QPainter>

ThemePresetTile::ThemePresetTile(AppThemePreset preset, QWidget* parent) : QAbstractButton(parent), m_preset(std::move(preset))
{
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(m_preset.name);
}

void ThemePresetTile::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void ThemePresetTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(m_selected ? accentColor() : chipBorder(), m_selected ? 2.0 : 1.0));
    p.setBrush(chipBg());
    p.drawRoundedRect(box, 12, 12);
    const AppThemeSettings& s = m_preset.settings;
    // The swatch: a page block with a card bar in it, and a narrow accent block beside it.
    const QRectF page(box.left() + 10, box.top() + 10, box.width() - 20 - 22, 44);
    p.setPen(QPen(QColor(0, 0, 0, 40), 1));
    p.setBrush(s.bg());
    p.drawRoundedRect(page, 6, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(s.card());
    p.drawRoundedRect(page.adjusted(8, 14, -8, -14), 4, 4);
    p.setBrush(s.accent());
    p.setPen(QPen(QColor(0, 0, 0, 40), 1));
    p.drawRoundedRect(QRectF(page.right() + 6, page.top(), 16, page.height()), 5, 5);
    QFont name = font();
    name.setBold(true);
    p.setFont(name);
    p.setPen(primaryText());
    const QRectF nameBox(box.left() + 10, page.bottom() + 6, box.width() - 20, 40);
    p.drawText(nameBox, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_preset.name);
    QFont caption = font();
    caption.setPixelSize(qMax(9, font().pixelSize() > 0 ? font().pixelSize() - 2 : 11));
    p.setFont(caption);
    p.setPen(secondaryText());
    p.drawText(QRectF(box.left() + 10, box.bottom() - 18, box.width() - 20, 16), Qt::AlignLeft | Qt::AlignVCenter,
               s.brightness() == AppBrightness::dark ? QStringLiteral("Dark") : QStringLiteral("Light"));
    if (m_selected) {
        const QRectF mark(box.right() - 24, box.bottom() - 24, 20, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(accentColor());
        p.drawEllipse(mark);
        LineIcons::paint(p, LineIcons::Icon::Check, mark.adjusted(4, 4, -4, -4), onAccent());
    }
}
