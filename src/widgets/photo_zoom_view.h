#pragma once

#include <QImage>
#include <QWidget>

// A picture that fits the view and can be zoomed from 0.5x to 5x (mouse wheel, pinch, + and -
// keys; 0 or a double click returns to 1x) and panned by dragging while it is larger than the view.
class PhotoZoomView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMinZoom = 0.5;
    static constexpr double kMaxZoom = 5.0;

    explicit PhotoZoomView(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    const QImage& image() const { return m_image; }
    double zoom() const { return m_zoom; }
    // Zooms to zoom (clamped) keeping the picture point under anchor (view coordinates) in place.
    void setZoom(double zoom, const QPointF& anchor);
    void setZoom(double zoom) { setZoom(zoom, QRectF(rect()).center()); }
    QPointF pan() const { return m_pan; }
    // Where the picture is drawn now, in view coordinates.
    QRectF imageRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double fitScale() const;
    void clampPan();

    QImage m_image;
    double m_zoom = 1.0;
    QPointF m_pan;
    QPointF m_dragFrom;
    bool m_dragging = false;
};
