/*
 * Paints a round thumbnail and keeps it in step with its photo reference. The constructor and
 * setPhoto both go through startLoad, which drops the old image, raises the generation and asks
 * ItemPhotoImage for a new one. The answer may come at once from the memory cache or later, and is
 * taken only if its generation is still current. paintEvent then draws either the image or the
 * icon.
 */
#include "widgets/item_photo_avatar.h"

#include "core/theme/app_colors.h"
#include "widgets/full_screen_photo_viewer.h"
#include "widgets/item_photo_image.h"
#include "widgets/line_icons.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

ItemPhotoAvatar::ItemPhotoAvatar(const ItemPhotoRef& photo, const QColor& tint, double radius, QWidget* parent)
    : QWidget(parent), m_photo(photo), m_tint(tint.isValid() ? tint : accentColor()), m_radius(qMax(1.0, radius))
{
    // Rounded up so the circle always fits: radius 20.3 gives 40.6, so the side is 41.
    const int side = qCeil(2 * m_radius);
    setFixedSize(side, side);
    setFocusPolicy(Qt::TabFocus);
    appThemeNotifier().listen(this, [this](const AppThemeSettings&) { update(); });
    startLoad();
}

QSize ItemPhotoAvatar::sizeHint() const { return QSize(qCeil(2 * m_radius), qCeil(2 * m_radius)); }

void ItemPhotoAvatar::setPhoto(const ItemPhotoRef& photo)
{
    // The same reference is not loaded again, even if its load failed.
    if (photo.localPath == m_photo.localPath && photo.url == m_photo.url)
        return;
    m_photo = photo;
    m_failed = false;
    startLoad();
}

void ItemPhotoAvatar::setTint(const QColor& tint)
{
    m_tint = tint;
    update();
}

void ItemPhotoAvatar::startLoad()
{
    // Cleared first, so the icon stands in while the new photo loads instead of the old photo.
    m_image = QImage();
    const int generation = ++m_generation;
    setCursor(m_photo.hasPhoto() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Twice the diameter in pixels.
    const auto source = itemPhotoProvider(m_photo, qRound(4 * m_radius));
    // Without a source m_failed stays false; the icon shows because the image is null. When this
    // happens in the constructor, settled goes out before anyone can connect to it.
    if (!source) {
        update();
        emit settled(false);
        return;
    }
    ItemPhotoImage::load(*source, this, [this, generation](const QImage& image) {
        // If setPhoto follows the constructor while the first load still runs, that load carries 1
        // and m_generation is 2, so its late answer is dropped and emits no settled.
        if (generation != m_generation)
            return;
        m_image = image;
        m_failed = image.isNull();
        update();
        emit settled(!image.isNull());
    });
    update();
}

void ItemPhotoAvatar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle(0, 0, 2 * m_radius, 2 * m_radius);
    QColor fill = m_tint;
    fill.setAlphaF(0.14f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(circle);
    if (!showsIcon()) {
        // The tinted circle is already painted, so it shows through the transparent parts of a
        // photo.
        QPainterPath clip;
        clip.addEllipse(circle);
        p.setClipPath(clip);
        p.drawImage(circle, m_image);
        return;
    }
    // Slightly under half the diameter: radius 30 gives a 27.9 pixel square, centred in the
    // circle.
    const double icon = 0.93 * m_radius;
    LineIcons::paint(p, LineIcons::Icon::Inventory,
                     QRectF(circle.center().x() - icon / 2, circle.center().y() - icon / 2, icon, icon), m_tint);
}

void ItemPhotoAvatar::openViewer()
{
    if (!m_photo.hasPhoto())
        return;
    if (FullScreenPhotoViewer* viewer = FullScreenPhotoViewer::open(this, m_photo))
        emit viewerOpened(viewer);
}

void ItemPhotoAvatar::mouseReleaseEvent(QMouseEvent* event)
{
    // A press that is dragged off the widget before release opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        openViewer();
    event->accept();
}

void ItemPhotoAvatar::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        event->accept();
        openViewer();
        return;
    }
    QWidget::keyPressEvent(event);
}
