/*
 * Lays out one pill per item and paints what lies behind them: the capsule and the glow of the
 * selected pill. A click goes from the pill to choose, which only reports the index; the highlight
 * moves when setSelectedIndex is called. The position in m_pills is the index used throughout, so
 * the pills have to stay in item order. Resizing decides between compact and normal pills, which
 * in turn changes the height the bar asks for.
 */
#include "widgets/premium_nav_bar.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "widgets/nav_pill.h"
#include "widgets/rounded_shadow_effect.h"
#include "widgets/ui_guard.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kSide = 10;   // space left and right of the capsule
constexpr int kBelow = 8;   // space under it
constexpr int kInner = 6;   // the capsule's inner space
constexpr double kCompactBelow = 52;
constexpr int kGlowBlur = 16;

bool darkTheme() { return appThemeNotifier().value().brightness() == AppBrightness::dark; }
} // namespace

PremiumNavBar::PremiumNavBar(const QList<PremiumNavItem>& items, int selectedIndex, std::function<void(int)> onSelected,
                             QWidget* parent)
    : QWidget(parent), m_selected(selectedIndex), m_onSelected(std::move(onSelected))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kSide + kInner, kInner, kSide + kInner, kBelow + kInner);
    row->setSpacing(0);
    // On a window too narrow for the pills they keep their size and the bar does not force the
    // window wider.
    row->setSizeConstraint(QLayout::SetNoConstraint);
    for (int i = 0; i < items.size(); ++i) {
        // Stretches go only between pills, so the first and last sit at the ends of the capsule's
        // inner space.
        if (i > 0)
            row->addStretch(1);
        auto* pill = new NavPill(items[i].icon, items[i].label, this);
        pill->setSelected(i == m_selected);
        connect(pill, &NavPill::clicked, this, [this, i] { choose(i); });
        // The glow behind the selected pill is painted by the bar: repaint as the pill changes.
        connect(pill, &NavPill::changed, this, qOverload<>(&QWidget::update));
        row->addWidget(pill, 0, Qt::AlignVCenter);
        m_pills << pill;
    }
    setGraphicsEffect(new RoundedShadowEffect(this));
    applyStyle();
    appThemeNotifier().listen(this, [this](const AppThemeSettings&) { applyStyle(); });
}

bool PremiumNavBar::compactFor(int width, int itemCount)
{
    // Without items there is nothing to shrink, and the division below would have no valid
    // divisor.
    if (itemCount <= 0)
        return false;
    // With 5 items a bar 280 px wide leaves 260 / 5 = 52 each and stays normal; at 279 px it is
    // 51.8 and turns compact.
    return double(width - 2 * kSide) / itemCount < kCompactBelow;
}

// An index that matches no pill, such as -1, leaves every pill unselected. No signal or callback
// is sent, so an owner may call this from its selection handler without a loop.
void PremiumNavBar::setSelectedIndex(int index)
{
    m_selected = index;
    for (int i = 0; i < m_pills.size(); ++i)
        m_pills[i]->setSelected(i == index);
    update();
}

void PremiumNavBar::choose(int index)
{
    emit itemSelected(index);
    if (!m_onSelected)
        return;
    // Qt does not support exceptions passing through its event handling, so one from the callback
    // is caught and reported here. The signal is emitted before the callback and outside this
    // guard.
    try {
        m_onSelected(index);
    } catch (...) {
        UiGuard::report(QStringLiteral("navBar.select"), std::current_exception());
    }
}

QSize PremiumNavBar::sizeHint() const
{
    // The base heights are lower bounds that a taller pill raises. With pills no taller than 46 px
    // the bar is 46 + 12 + 8 = 66 px high, and a compact one with pills up to 40 px is 60.
    int pillHeight = m_compact ? 40 : 46;
    int width = 2 * (kSide + kInner);
    for (const NavPill* pill : m_pills) {
        pillHeight = qMax(pillHeight, pill->sizeHint().height());
        width += pill->sizeHint().width();
    }
    return QSize(width, pillHeight + 2 * kInner + kBelow);
}

// Zero width lets the window become narrower than the pills; the height stays fixed to the hint.
QSize PremiumNavBar::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void PremiumNavBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool compact = compactFor(width(), int(m_pills.size()));
    // Pills and geometry are touched only when the mode flips. The mode depends on width alone, so
    // the new height cannot flip it back.
    if (compact != m_compact) {
        m_compact = compact;
        for (NavPill* pill : m_pills)
            pill->setCompact(compact);
        updateGeometry();
    }
}

void PremiumNavBar::applyStyle()
{
    if (auto* shadow = qobject_cast<RoundedShadowEffect*>(graphicsEffect())) {
        // The same side and bottom spaces as in paintEvent, so the shadow lies under the drawn
        // capsule and not under the whole widget.
        shadow->setShape(QMargins(kSide, 0, kSide, kBelow), std::nullopt);  // the capsule
        shadow->setColor(QColor(0, 0, 0, qRound(255 * (darkTheme() ? 0.28 : 0.12))));
        shadow->setOffset(0, 8);
        shadow->setBlurRadius(18);
    }
    update();
}

void PremiumNavBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel more on each side keeps the 1 px border inside the capsule's area.
    const QRectF capsule = QRectF(rect()).adjusted(kSide + 0.5, 0.5, -kSide - 0.5, -kBelow - 0.5);
    QPainterPath shape;
    shape.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    p.setPen(QPen(darkTheme() ? QColor::fromRgba(0x3DFFFFFF) : QColor::fromRgba(0x2234495E), 1));
    p.setBrush(cardBg());
    p.drawPath(shape);

    // The selected pill's glow: the accent at alpha 0.3 spread by 1 px and blurred by 16 px,
    // drawn as rings fading outwards, kept inside the capsule.
    p.setClipPath(shape);
    p.setPen(Qt::NoPen);
    for (const NavPill* pill : m_pills) {
        // The pill's selection value also scales the alpha below, so the glow fades along with it.
        if (pill->selection() <= 0 || !pill->isVisible())
            continue;
        const QRectF r = QRectF(pill->geometry()).adjusted(-1, -1, 1, 1);
        constexpr int kRings = 8;
        // Rings are filled shapes drawn from the largest to the smallest, so they overlap and the
        // colour builds up towards the pill. Ring 8 reaches 8 px out with a fade of 1/9, ring 1
        // reaches 1 px with 8/9; squaring the fade makes the outer edge softer.
        for (int i = kRings; i >= 1; --i) {
            const double grow = kGlowBlur * i / double(kRings);
            const double fade = 1.0 - i / double(kRings + 1);
            QColor glow = accentColor();
            glow.setAlphaF(float(0.3 * pill->selection() * fade * fade / 3.0));
            const QRectF g = r.adjusted(-grow / 2, -grow / 2, grow / 2, grow / 2);
            p.setBrush(glow);
            p.drawRoundedRect(g, g.height() / 2, g.height() / 2);
        }
    }
}
