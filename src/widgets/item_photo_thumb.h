#pragma once

#include "core/rules/item_photo_ref.h"

#include <QImage>
#include <QWidget>

// The small square photo of list rows and cart lines (corners of radius 8). Without a photo,
// or when the photo cannot be loaded, it shows an inventory box on the card colour.
class ItemPhotoThumb : public QWidget {
    Q_OBJECT
public:
    enum class State { fallback, loading, loaded };

    explicit ItemPhotoThumb(const ItemPhotoRef& photo = {}, int size = 36, QWidget* parent = nullptr);

    void setPhoto(const ItemPhotoRef& photo);
    const ItemPhotoRef& photo() const { return m_photo; }
    State state() const { return m_state; }
    const QImage& image() const { return m_image; }
    int side() const { return m_size; }

signals:
    // The photo was drawn, or the fallback replaced it (loaded false).
    void settled(bool loaded);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ItemPhotoRef m_photo;
    int m_size;
    State m_state = State::fallback;
    QImage m_image;
    int m_generation = 0;
};
