#include "widgets/empty_state.h"

#include "core/theme/app_colors.h"
#include "widgets/line_icons.h"
#include "widgets/theme_restyle.h"
#include "widgets/wrap_label.h"

#include <QLabel>
#include <QPainter>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int kCircle = 84;
constexpr int kIcon = 38;
} // namespace

EmptyState::EmptyState(const QIcon& icon, const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_circleSlot(new QWidget(this)), m_title(new WrapLabel(title, this)),
      m_subtitle(new WrapLabel(subtitle, this)), m_grow(new QVariantAnimation(this))
{
    // 48 px above and below when there is room; in a short window the space goes first.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 8, 24, 8);
    layout->setSpacing(0);
    layout->addSpacerItem(new QSpacerItem(0, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    m_circleSlot->setFixedSize(kCircle, kCircle);
    m_circleSlot->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(m_circleSlot, 0, Qt::AlignHCenter);
    layout->addSpacing(18);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    layout->addWidget(m_title);
    layout->addSpacing(6);
    m_subtitle->setAlignment(Qt::AlignCenter);
    m_subtitle->setWordWrap(true);
    layout->addWidget(m_subtitle);
    layout->addSpacerItem(new QSpacerItem(0, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    m_subtitle->setVisible(!subtitle.isEmpty());
    // The 6 px above the subtitle only counts when there is one.
    if (subtitle.isEmpty())
        layout->itemAt(4)->spacerItem()->changeSize(0, 0);

    m_grow->setDuration(400);
    m_grow->setStartValue(0.7);
    m_grow->setEndValue(1.0);
    m_grow->setEasingCurve(QEasingCurve::OutBack);
    connect(m_grow, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_scale = v.toDouble();
        update();
    });
    applyColors();
    // Restyled once the new theme's colours are in force (after the switch's animation), not when
    // the switch is announced, or the title keeps the old theme's colour.
    ThemeRestyle::follow(this, [this] { applyColors(); });
}

void EmptyState::setTitle(const QString& title)
{
    m_title->setText(title);
    fitCircle();
}

void EmptyState::setSubtitle(const QString& subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
    if (auto* spacer = layout()->itemAt(4)->spacerItem())
        spacer->changeSize(0, subtitle.isEmpty() ? 0 : 6);
    layout()->invalidate();
    fitCircle();
}

void EmptyState::setIconShown(bool shown)
{
    m_iconWanted = shown;
    fitCircle();
}

bool EmptyState::isIconShown() const { return !m_circleSlot->isHidden(); }

// The margins, the circle and the room under it, the title, and the subtitle with the room above it.
int EmptyState::heightWithCircle(int width) const
{
    const QMargins margins = layout()->contentsMargins();
    const int inner = std::max(0, width - margins.left() - margins.right());
    int height = margins.top() + margins.bottom() + kCircle + 18 + m_title->heightForWidth(inner);
    if (!m_subtitle->isHidden())
        height += 6 + m_subtitle->heightForWidth(inner);
    return height;
}

// A place shorter than the circle and the texts together (a cart column under large text) would
// lay the circle over the title: the texts keep the place, and the circle comes back with room.
void EmptyState::fitCircle()
{
    // Out of sight (behind a list), the place it is given says nothing of the room it will have.
    const bool room = !isVisible() || height() >= heightWithCircle(width());
    const bool shown = m_iconWanted && room;
    if (isIconShown() == shown)
        return;
    m_circleSlot->setVisible(shown);
    if (auto* spacer = layout()->itemAt(2)->spacerItem())
        spacer->changeSize(0, shown ? 18 : 0);
    layout()->invalidate();
    update();
}

void EmptyState::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitCircle();
}

QString EmptyState::title() const { return m_title->text(); }
QString EmptyState::subtitle() const { return m_subtitle->text(); }

void EmptyState::applyColors()
{
    m_title->setStyleSheet(QStringLiteral("color: %1; font-size: 17px; font-weight: 800;")
                               .arg(primaryText().name(QColor::HexArgb)));
    m_subtitle->setStyleSheet(
        QStringLiteral("color: %1; font-size: 13px;").arg(secondaryText().name(QColor::HexArgb)));
    update();
}

void EmptyState::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    fitCircle();
    if (!m_shown) {
        m_shown = true;
        m_grow->start();
    }
}

void EmptyState::paintEvent(QPaintEvent*)
{
    if (m_circleSlot->isHidden())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(m_circleSlot->geometry()).center();
    p.translate(centre);
    p.scale(m_scale, m_scale);
    QColor fill = accentColor();
    fill.setAlphaF(0.1f);
    QColor ring = accentColor();
    ring.setAlphaF(0.35f);
    p.setPen(QPen(ring, 1.2));
    p.setBrush(fill);
    p.drawEllipse(QPointF(0, 0), kCircle / 2.0 - 0.6, kCircle / 2.0 - 0.6);
    if (!m_icon.isNull()) {
        const QPixmap tinted = LineIcons::tinted(m_icon, kIcon, accentColor(), devicePixelRatioF());
        p.drawPixmap(QRectF(-kIcon / 2.0, -kIcon / 2.0, kIcon, kIcon), tinted, QRectF(tinted.rect()));
    }
}
