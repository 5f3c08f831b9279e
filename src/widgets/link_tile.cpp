/*
 * Lays out and paints a card-like button by hand. Two child labels carry the wrapped texts and a
 * child ring shows the busy state, while the card, badge and icons are painted underneath. Height
 * and label positions come from the same text width, worked out once for the layout and once for
 * placing, so the two sums must stay equal. Texts and resizes place the children again; a theme
 * change rewrites the labels' styles and repaints.
 */
#include "widgets/link_tile.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "widgets/progress_circle.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kLinkTileRight = 44;
}  // namespace

LinkTile::LinkTile(std::optional<LineIcons::Icon> icon, QWidget* parent)
    : QAbstractButton(parent), m_icon(icon), m_title(new QLabel(this)), m_subtitle(new QLabel(this)), m_ring(new ProgressCircle(18, this))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (QLabel* l : {m_title, m_subtitle}) {
        l->setWordWrap(true);
        // Lets hover, press and cursor belong to the button even over the text.
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_ring->setVisible(false);
    recolour();
    connect(&appThemeNotifier(), &ObservableBase::changed, this, &LinkTile::recolour);
}

void LinkTile::setTexts(const QString& title, const QString& subtitle)
{
    m_title->setText(title);
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
    setAccessibleName(title);
    // New texts may leave the tile's size as it is, and then no resize event would place the
    // labels; updateGeometry() has the layout ask for the height again.
    place();
    updateGeometry();
}

void LinkTile::setTrailingIcon(std::optional<LineIcons::Icon> icon)
{
    m_trailing = icon;
    update();
}

// Changes only what shows: the ring takes the chevron's place and the hover fill stops. The button
// is not disabled here.
void LinkTile::setBusy(bool busy)
{
    m_busy = busy;
    m_ring->setVisible(busy);
    update();
}

int LinkTile::heightForWidth(int width) const
{
    // At width 320 with a leading icon this is 320 - 56 - 44 = 220, or 196 with a trailing icon.
    // The floor of 60 keeps a very narrow tile from asking for a zero or negative width.
    const int textWidth = qMax(60, width - textLeft() - kLinkTileRight - (m_trailing ? 24 : 0));
    int h = m_title->heightForWidth(textWidth);
    if (!m_subtitle->text().isEmpty())
        h += 2 + m_subtitle->heightForWidth(textWidth);
    // Twelve pixels above and below the text, and never less than 56, so the 34-pixel badge has
    // room beside a single line.
    return qMax(h + 24, 56);
}

QSize LinkTile::sizeHint() const { return QSize(320, heightForWidth(qMax(320, width()))); }

void LinkTile::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    place();
}

void LinkTile::place()
{
    const int textWidth = qMax(60, width() - textLeft() - kLinkTileRight - (m_trailing ? 24 : 0));
    const int th = m_title->heightForWidth(textWidth);
    // Includes the 2-pixel gap, which is taken off again for the label itself. With th = 17, sh =
    // 17 and a height of 58, top is 12.
    const int sh = m_subtitle->text().isEmpty() ? 0 : m_subtitle->heightForWidth(textWidth) + 2;
    const int top = (height() - th - sh) / 2;
    m_title->setGeometry(textLeft(), top, textWidth, th);
    m_subtitle->setGeometry(textLeft(), top + th + 2, textWidth, sh - 2);
    m_ring->setGeometry(width() - 34, (height() - 18) / 2, 18, 18);
}

void LinkTile::recolour()
{
    m_title->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: 700; }").arg(primaryText().name()));
    // HexArgb keeps the colour's transparency, which a plain name() would drop.
    m_subtitle->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 12px; }").arg(secondaryText().name(QColor::HexArgb)));
    update();
}

void LinkTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so the one-pixel border falls on whole pixels and is not cut at the edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(hasFocus() ? accentColor() : chipBorder(), 1));
    p.setBrush(underMouse() && !m_busy ? chipBg() : cardBg());
    p.drawRoundedRect(box, 14, 14);
    if (m_icon) {
        QColor tint = accentColor();
        tint.setAlphaF(0.14);
        const QRectF badge(12, (height() - 34) / 2.0, 34, 34);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawEllipse(badge);
        LineIcons::paint(p, *m_icon, badge.adjusted(7, 7, -7, -7), accentColor());
    }
    if (m_trailing)
        LineIcons::paint(p, *m_trailing, QRectF(width() - kLinkTileRight - 18, (height() - 18) / 2.0, 18, 18), secondaryText());
    if (!m_busy)
        LineIcons::paint(p, LineIcons::Icon::ChevronRight, QRectF(width() - 34, (height() - 20) / 2.0, 20, 20), secondaryText());
}
