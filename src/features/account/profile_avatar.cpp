/*
 * Paints a round, clickable avatar from three inputs: the photo, the initial and the busy flag.
 * Each setter stores its value and asks for a repaint, and paintEvent() builds the picture from
 * the bottom up: disc, photo, ring or initial, badge. While busy, the animation feeds m_angle and
 * triggers the repaints that turn the ring.
 */
#include "features/account/profile_avatar.h"

#include "core/theme/app_colors.h"
#include "widgets/line_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

ProfileAvatar::ProfileAvatar(QWidget* parent) : QAbstractButton(parent), m_spin(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("profileAvatar"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setDuration(900);
    // A loop count of -1 repeats until stop() is called, so setBusy(false) is what ends the
    // turning.
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_angle = v.toDouble();
        update();
    });
}

// 2 * 28 + 4 = 60. The disc spans 1 to 57, and the badge spans 39 to 59 with its 2 px outline
// reaching 60, so a smaller widget would cut the badge off.
QSize ProfileAvatar::sizeHint() const { return QSize(2 * kRadius + 4, 2 * kRadius + 4); }

void ProfileAvatar::setImage(const QImage& image)
{
    m_image = image;
    update();
}

void ProfileAvatar::setInitial(const QString& initial)
{
    m_initial = initial;
    update();
}

void ProfileAvatar::setBusy(bool busy)
{
    m_busy = busy;
    // A disabled button emits no clicks, which blocks a second action while one runs.
    setEnabled(!busy);
    if (busy)
        m_spin->start();
    else
        m_spin->stop();
    update();
}

void ProfileAvatar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle(1, 1, 2 * kRadius, 2 * kRadius);
    p.setPen(Qt::NoPen);
    p.setBrush(accentColor());
    p.drawEllipse(circle);
    if (!m_image.isNull()) {
        QPainterPath clip;
        clip.addEllipse(circle);
        p.save();
        p.setClipPath(clip);
        // Scaled in device pixels so the photo stays sharp on dense screens. At a ratio of 2 the
        // target is 112 x 112, and a 400 x 200 photo becomes 224 x 112; the square taken below
        // then starts at x = (224 - 112) / 2 = 56, the centre.
        const QImage scaled = m_image.scaled(circle.size().toSize() * devicePixelRatioF(), Qt::KeepAspectRatioByExpanding,
                                             Qt::SmoothTransformation);
        QRectF source(0, 0, scaled.width(), scaled.height());
        const double side = qMin(source.width(), source.height());
        source = QRectF((source.width() - side) / 2, (source.height() - side) / 2, side, side);
        p.drawImage(circle, scaled, source);
        // Drops the circular clip, which would otherwise cut off the part of the badge outside the
        // disc.
        p.restore();
    }
    if (m_busy) {
        p.setPen(QPen(pageBg(), 2.4, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        const QRectF ring(circle.center().x() - 11, circle.center().y() - 11, 22, 22);
        // Angles are in sixteenths of a degree and positive ones run counter-clockwise, so the
        // minus sign turns the three-quarter arc clockwise.
        p.drawArc(ring, int(-m_angle * 16), 270 * 16);
    } else if (m_image.isNull()) {
        QFont f = font();
        f.setPixelSize(22);
        f.setBold(true);
        p.setFont(f);
        p.setPen(pageBg());
        p.drawText(circle, Qt::AlignCenter, m_initial);
    }
    // The camera badge.
    const QRectF badge(circle.right() - 18, circle.bottom() - 18, 20, 20);
    p.setPen(QPen(pageBg(), 2));
    p.setBrush(cardBg());
    p.drawEllipse(badge);
    p.drawPixmap(badge.adjusted(4, 4, -4, -4).toRect(), LineIcons::pixmap(LineIcons::Icon::Camera, 12, accentColor()));
}

