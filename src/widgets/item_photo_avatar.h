#pragma once

#include "core/rules/item_photo_ref.h"

#include <QColor>
#include <QImage>
#include <QWidget>

class FullScreenPhotoViewer;

// The round item photo of the stock list: the photo over a faint circle of the tint, or an
// inventory box in the tint when there is no photo or it failed to load. A click (or Enter/Space)
// on an item that has a photo reference opens it full screen, whether or not it loaded.
class ItemPhotoAvatar : public QWidget {
    Q_OBJECT
public:
    explicit ItemPhotoAvatar(const ItemPhotoRef& photo = {}, const QColor& tint = QColor(), double radius = 30,
                             QWidget* parent = nullptr);

    // A reference with another local path or address clears the failed flag and loads anew.
    void setPhoto(const ItemPhotoRef& photo);
    void setTint(const QColor& tint);
    const ItemPhotoRef& photo() const { return m_photo; }
    bool failed() const { return m_failed; }
    bool hasImage() const { return !m_image.isNull(); }
    bool showsIcon() const { return m_failed || m_image.isNull(); }

    QSize sizeHint() const override;

signals:
    // The load ended: the photo shows, or the icon replaced it (loaded false).
    void settled(bool loaded);
    void viewerOpened(FullScreenPhotoViewer* viewer);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void startLoad();
    void openViewer();

    ItemPhotoRef m_photo;
    QColor m_tint;
    double m_radius;
    bool m_failed = false;
    QImage m_image;
    int m_generation = 0;
};
