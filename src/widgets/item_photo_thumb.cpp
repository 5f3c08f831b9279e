/*
 * Shows one item photo as a rounded square. setPhoto drops the old image, sets the state and
 * starts a load, whose callback stores the result. paintEvent then draws from m_state and m_image
 * alone.
 */
#include "widgets/item_photo_thumb.h"

#include "core/theme/app_colors.h"
#include "widgets/item_photo_image.h"
#include "widgets/line_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kRadius = 8;
constexpr int kIcon = 18;
} // namespace

ItemPhotoThumb::ItemPhotoThumb(const ItemPhotoRef& photo, int size, QWidget* parent)
    : QWidget(parent), m_size(qMax(1, size))
{
    setFixedSize(m_size, m_size);
    appThemeNotifier().listen(this, [this](const AppThemeSettings&) { update(); });
    // A missing photo or one in the memory cache settles inside this call, before a caller can
    // connect to settled; state() tells the outcome then.
    setPhoto(photo);
}

void ItemPhotoThumb::setPhoto(const ItemPhotoRef& photo)
{
    m_photo = photo;
    m_image = QImage();
    // Counted up even when there is no source, so a load still running for the previous photo is
    // dropped.
    const int generation = ++m_generation;
    // Three device pixels per logical pixel keep the thumbnail sharp on dense screens.
    const auto source = itemPhotoProvider(photo, m_size * 3);
    if (!source) {
        m_state = State::fallback;
        update();
        emit settled(false);
        return;
    }
    // Must come before load, which may run the callback before it returns; set afterwards, it
    // would overwrite the loaded state.
    m_state = State::loading;
    ItemPhotoImage::load(*source, this, [this, generation](const QImage& image) {
        if (generation != m_generation)
            return; // a newer photo was set meanwhile
        m_image = image;
        m_state = image.isNull() ? State::fallback : State::loaded;
        update();
        emit settled(!image.isNull());
    });
    update();
}

void ItemPhotoThumb::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    p.setClipPath(clip);
    if (m_state == State::loaded) {
        p.drawImage(QRectF(rect()), m_image);
        return;
    }
    p.fillRect(rect(), cardBg());
    if (m_state == State::fallback)
        LineIcons::paint(p, LineIcons::Icon::Inventory,
                         QRectF((width() - kIcon) / 2.0, (height() - kIcon) / 2.0, kIcon, kIcon), secondaryText());
}
