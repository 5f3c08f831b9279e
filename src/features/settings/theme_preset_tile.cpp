#include "features/settings/theme_preset_tile.h"

#include "core/theme/app_colors.h"
#include "widgets/line_icons.h"

#include <QEvent>
#include <QPainter>

namespace {
constexpr int kInset = 10;        // inside the tile's border
constexpr int kSwatchHeight = 44;
constexpr int kNameTop = 1 + kInset + kSwatchHeight + 6;
constexpr int kCaptionGap = 4;    // between the name's room and the caption
constexpr int kBottom = 3;        // below the caption, border included

QFont nameFont(const QFont& font)
{
    QFont name = font;
    name.setBold(true);
    return name;
}

// The room the longest name takes once wrapped at the tile's width: every tile gets it, so the
// tiles of a row line up whatever their names.
int nameRoom(const QFont& font)
{
    const QFontMetrics metrics(nameFont(font));
    const int width = ThemePresetTile::kWidth - 2 - 2 * kInset;
    int room = 0;
    for (const AppThemePreset& preset : appThemePresets())
        room = qMax(room, metrics.boundingRect(QRect(0, 0, width, 10000), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                                               preset.name)
                              .height());
    return room;
}
} // namespace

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

QFont ThemePresetTile::captionFont() const
{
    QFont caption = font();
    caption.setPixelSize(qMax(9, font().pixelSize() > 0 ? font().pixelSize() - 2 : 11));
    return caption;
}

QSize ThemePresetTile::sizeHint() const
{
    return QSize(kWidth, kNameTop + nameRoom(font()) + kCaptionGap + QFontMetrics(captionFont()).height() + kBottom);
}

QRect ThemePresetTile::nameRect() const
{
    return QRect(1 + kInset, kNameTop, width() - 2 - 2 * kInset, nameRoom(font()));
}

QRect ThemePresetTile::captionRect() const
{
    const int height = QFontMetrics(captionFont()).height();
    return QRect(1 + kInset, this->height() - kBottom - height, width() - 2 - 2 * kInset, height);
}

void ThemePresetTile::changeEvent(QEvent* event)
{
    // The text size changed: the tile grows or shrinks with its name.
    if (event->type() == QEvent::FontChange)
        setFixedSize(sizeHint());
    QAbstractButton::changeEvent(event);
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
    const QRectF page(box.left() + kInset, box.top() + kInset, box.width() - 2 * kInset - 22, kSwatchHeight);
    p.setPen(QPen(QColor(0, 0, 0, 40), 1));
    p.setBrush(s.bg());
    p.drawRoundedRect(page, 6, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(s.card());
    p.drawRoundedRect(page.adjusted(8, 14, -8, -14), 4, 4);
    p.setBrush(s.accent());
    p.setPen(QPen(QColor(0, 0, 0, 40), 1));
    p.drawRoundedRect(QRectF(page.right() + 6, page.top(), 16, page.height()), 5, 5);
    p.setFont(nameFont(font()));
    p.setPen(primaryText());
    p.drawText(nameRect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_preset.name);
    p.setFont(captionFont());
    p.setPen(secondaryText());
    p.drawText(captionRect(), Qt::AlignLeft | Qt::AlignVCenter,
               s.brightness() == AppBrightness::dark ? QStringLiteral("Dark") : QStringLiteral("Light"));
    if (m_selected) {
        const QRectF mark(box.right() - 24, box.bottom() - 24, 20, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(accentColor());
        p.drawEllipse(mark);
        LineIcons::paint(p, LineIcons::Icon::Check, mark.adjusted(4, 4, -4, -4), onAccent());
    }
}
