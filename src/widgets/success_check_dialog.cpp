/*
 * Shows a message under a check mark that springs into view, then signals its own end. The
 * constructor starts two clocks: the animation, which writes m_scale and repaints, and a one-shot
 * timer, which emits expired(). The card, its shadow and the mark are all painted in paintEvent();
 * the layout places the label and reserves the mark's space.
 */
#include "widgets/success_check_dialog.h"

#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"
#include "widgets/line_icons.h"
#include "widgets/wrap_label.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
// The four colour functions all ask this, so text, mark, surface and border switch between light
// and dark together.
bool darkCard() { return ColorMath::isDarkSurface(cardBg()); }
} // namespace

QColor SuccessCheckDialog::checkColor() { return darkCard() ? QColor(0x69, 0xF0, 0xAE) : QColor(0x1B, 0x8A, 0x4B); }
QColor SuccessCheckDialog::messageColor() { return darkCard() ? QColor(0xFF, 0xFF, 0xFF) : QColor(0x1A, 0x1A, 0x1A); }
QColor SuccessCheckDialog::surfaceColor()
{
    return darkCard() ? ColorMath::blendOver(cardBg(), QColor(255, 255, 255), 0.06) : cardBg();
}
QColor SuccessCheckDialog::borderColor() { return darkCard() ? QColor(255, 255, 255, 0x3D) : QColor(0, 0, 0, 0x1F); }

SuccessCheckDialog::SuccessCheckDialog(const QString& message, QWidget* parent)
    : QFrame(parent), m_markArea(new QWidget(this)), m_label(new WrapLabel(message, this)), m_timer(new QTimer(this)),
      m_markScale(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    // The shadow room and the extra 10 px at the bottom match what paintEvent() takes off the
    // widget to get the card. Change both together, or the content no longer sits evenly in the
    // card.
    layout->setContentsMargins(28 + kShadowPad, 26 + kShadowPad, 28 + kShadowPad, 26 + kShadowPad + 10);
    layout->setSpacing(14);
    m_markArea->setFixedSize(64, 64);
    layout->addWidget(m_markArea, 0, Qt::AlignHCenter);
    QFont font = m_label->font();
    font.setPixelSize(15);
    font.setWeight(QFont::Bold);
    m_label->setFont(font);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    // With the minimum set below, a message 200 px wide gets at least 204 px and stays on one
    // line, while one of 500 px is held at 320 and wraps.
    m_label->setMaximumWidth(320);
    // One line when it fits; wrap only past 320 px.
    m_label->setMinimumWidth(qMin(320, QFontMetrics(font).horizontalAdvance(message) + 4));
    m_label->setStyleSheet(QStringLiteral("background: transparent; color: %1;").arg(messageColor().name(QColor::HexArgb)));
    layout->addWidget(m_label, 0, Qt::AlignHCenter);

    m_markScale->setStartValue(0.0);
    m_markScale->setEndValue(1.0);
    m_markScale->setDuration(450);
    // OutBack overshoots its end value, so m_scale rises a little above 1 before it settles.
    m_markScale->setEasingCurve(QEasingCurve::OutBack);
    connect(m_markScale, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_scale = v.toDouble();
        update();
    });
    m_markScale->start();

    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &SuccessCheckDialog::expired);
    m_timer->start(kLifetimeMs);
}

QString SuccessCheckDialog::message() const { return m_label->text(); }

void SuccessCheckDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(kShadowPad, kShadowPad, -kShadowPad, -kShadowPad - 10);

    // Shadow: #73000000, 10 px down, blur 24, built from widening translucent outlines.
    const QRectF shadow = card.translated(0, 10);
    painter.setPen(Qt::NoPen);
    constexpr int steps = 12;
    // The widest shape is drawn first, reaching 6 px beyond the shadow rectangle, and the last one
    // lies 5 px inside it. Each has an alpha of only 8 (115 / 12 * 0.9, cut to an integer), and
    // the overlaps add up, so the shadow is darkest in the middle and fades outwards.
    for (int i = steps; i >= 1; --i) {
        const double grow = 12.0 * i / steps;
        painter.setBrush(QColor(0, 0, 0, int(0x73 / double(steps) * 0.9)));
        painter.drawRoundedRect(shadow.adjusted(-grow + 6, -grow + 6, grow - 6, grow - 6), 24 + grow, 24 + grow);
    }

    painter.setBrush(surfaceColor());
    painter.setPen(QPen(borderColor(), 0.6));
    painter.drawRoundedRect(card, 24, 24);

    // The check mark grows from its centre.
    const QRectF mark = QRectF(m_markArea->geometry());
    painter.save();
    // Moving the origin to the centre, scaling and moving back keeps the centre in place: at 0.5
    // the 64 px mark is drawn 32 px wide around the same point.
    painter.translate(mark.center());
    painter.scale(m_scale, m_scale);
    painter.translate(-mark.center());
    const QColor check = checkColor();
    painter.setBrush(ColorMath::withAlpha(check, 0.16));
    painter.setPen(QPen(check, 2.0));
    painter.drawEllipse(mark.adjusted(1, 1, -1, -1));
    LineIcons::paint(painter, LineIcons::Icon::Check, QRectF(mark.center() - QPointF(19, 19), QSizeF(38, 38)), check);
    painter.restore();
}
