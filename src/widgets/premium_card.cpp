/*
 * Paints a rounded card behind a single child widget and keeps its layout, shadow and colours in
 * line with its settings. The setters for padding, margin and flatness store their value and call
 * applyStyle, which also runs on every theme change. The margin is used three times, in the
 * layout, in the shadow's shape and in cardRect, so these have to change together.
 */
#include "widgets/premium_card.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "widgets/rounded_shadow_effect.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
bool darkTheme() { return appThemeNotifier().value().brightness() == AppBrightness::dark; }
} // namespace

PremiumCard::PremiumCard(QWidget* child, QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setSpacing(0);
    setAttribute(Qt::WA_TranslucentBackground);
    // The widget owns the effect. It has to be installed before applyStyle, which looks it up
    // through graphicsEffect().
    setGraphicsEffect(new RoundedShadowEffect(this));
    applyStyle();
    if (child)
        setChild(child);
    appThemeNotifier().listen(this, [this](const AppThemeSettings&) { applyStyle(); });
}

// The card holds one child at a time and deletes the one it replaces. Null leaves the card empty,
// and passing the current child again does nothing, so it is not deleted by mistake.
void PremiumCard::setChild(QWidget* child)
{
    if (m_child == child)
        return;
    if (m_child) {
        m_layout->removeWidget(m_child);
        // Deletion waits for the event loop, so the old child can itself be what triggered the
        // replacement.
        m_child->deleteLater();
    }
    m_child = child;
    if (child)
        m_layout->addWidget(child);
}

void PremiumCard::setPadding(const QMargins& padding)
{
    m_padding = padding;
    applyStyle();
}

void PremiumCard::setMargin(const QMargins& margin)
{
    m_margin = margin;
    applyStyle();
}

void PremiumCard::setFlat(bool flat)
{
    m_flat = flat;
    applyStyle();
}

QRect PremiumCard::cardRect() const { return rect().marginsRemoved(m_margin); }

void PremiumCard::applyStyle()
{
    // The child is inset by both spaces: the defaults give 18 px on three sides and 18 + 12 = 30
    // px at the bottom.
    m_layout->setContentsMargins(m_margin + m_padding);
    const bool dark = darkTheme();
    if (auto* shadow = qobject_cast<RoundedShadowEffect*>(graphicsEffect())) {
        // The radius has to match the 22 used in paintEvent, or the shadow would not follow the
        // card's corners.
        shadow->setShape(m_margin, 22);
        QColor c(0, 0, 0);
        c.setAlphaF(m_flat ? (dark ? 0.12f : 0.05f) : (dark ? 0.22f : 0.10f));
        shadow->setColor(c);
        shadow->setOffset(0, m_flat ? 2 : 8);
        shadow->setBlurRadius(m_flat ? 4 : 16);
    }
    update();
}

void PremiumCard::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

void PremiumCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A 1 px pen is centred on its path, so half a pixel of inset keeps the border whole and
    // inside the card.
    const QRectF r = QRectF(cardRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(darkTheme() ? QColor::fromRgba(0x3DFFFFFF) : QColor::fromRgba(0x2234495E), 1));
    p.setBrush(cardBg());
    p.drawRoundedRect(r, 22, 22);
}
