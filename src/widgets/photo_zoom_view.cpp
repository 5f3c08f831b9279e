/*
 * Shows one picture through two values: m_zoom, a factor on top of the scale that fits the view,
 * and m_pan, the offset of the picture's centre from the view's centre. Wheel, pinch and keys go
 * through setZoom, and dragging changes m_pan directly; both end in clampPan and a repaint.
 * imageRect turns the two values into the rectangle that paintEvent draws. Anything that changes
 * the zoom, the pan or the view's size has to clamp again, except a reset to zoom 1 and no pan.
 */
#include "widgets/photo_zoom_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

PhotoZoomView::PhotoZoomView(QWidget* parent) : QWidget(parent)
{
    // The + , - and 0 keys arrive only while the view has focus, which this lets it take by click
    // or Tab.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void PhotoZoomView::setImage(const QImage& image)
{
    m_image = image;
    m_zoom = 1.0;
    m_pan = QPointF();
    update();
}

double PhotoZoomView::fitScale() const
{
    // A null image gets a neutral 1.0, which also keeps the divisions below from dividing by zero.
    if (m_image.isNull() || m_image.width() <= 0 || m_image.height() <= 0)
        return 1.0;
    // The picture fits inside the view; a small one is not blown up.
    const double s = qMin(width() / double(m_image.width()), height() / double(m_image.height()));
    // A 2000 x 1000 picture in an 800 x 600 view gives min(0.4, 0.6) = 0.4, while a 100 x 100 one
    // stays at 1.0. Zoom 5 on the first therefore draws it at twice its pixel size.
    return qMin(1.0, s);
}

QRectF PhotoZoomView::imageRect() const
{
    const double s = fitScale() * m_zoom;
    const QSizeF size(m_image.width() * s, m_image.height() * s);
    const QPointF centre = QRectF(rect()).center() + m_pan;
    return QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
}

void PhotoZoomView::setZoom(double zoom, const QPointF& anchor)
{
    const double next = qBound(kMinZoom, zoom, kMaxZoom);
    // At either limit the bounded zoom stops changing, so further wheel steps leave the pan alone
    // too.
    if (next == m_zoom)
        return;
    // Keep the picture point under the anchor where it is.
    const QPointF centre = QRectF(rect()).center() + m_pan;
    const QPointF fromCentre = anchor - centre;
    const double ratio = next / m_zoom;
    // With the centre at x = 400, the anchor at 600 and the zoom going from 1 to 2, the pan
    // changes by 200 - 400 = -200. The centre moves to 200, and the point once 200 px from it is
    // now 400 px away, still at 600.
    m_pan += fromCentre - fromCentre * ratio;
    m_zoom = next;
    // The limits depend on m_zoom, so this has to follow its assignment. Near an edge the clamp
    // wins over the anchor, and the point may shift.
    clampPan();
    update();
}

void PhotoZoomView::clampPan()
{
    // The picture may move only as far as it is larger than the view.
    const double s = fitScale() * m_zoom;
    // Half the overhang lies on each side: 1600 px of picture in an 800 px view can move 400 px
    // either way. When the picture is no larger than the view the limit is 0, which recentres it
    // on that axis.
    const double spareX = qMax(0.0, (m_image.width() * s - width()) / 2);
    const double spareY = qMax(0.0, (m_image.height() * s - height()) / 2);
    m_pan.setX(qBound(-spareX, m_pan.x(), spareX));
    m_pan.setY(qBound(-spareY, m_pan.y(), spareY));
}

void PhotoZoomView::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(imageRect(), m_image);
}

void PhotoZoomView::wheelEvent(QWheelEvent* event)
{
    // A usual wheel notch is 120 units, so one notch up multiplies the zoom by 1.2 and one down
    // divides by it. Finer deltas give a matching fraction of a step.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0)
        setZoom(m_zoom * std::pow(1.2, steps), event->position());
    event->accept();
}

void PhotoZoomView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        m_dragFrom = event->position();
        setCursor(Qt::ClosedHandCursor);
    }
    event->accept();
}

void PhotoZoomView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging) {
        m_pan += event->position() - m_dragFrom;
        // Each move adds only the distance since the last one. The start point follows the cursor
        // even when the pan is held at its limit, so dragging back moves the picture at once.
        m_dragFrom = event->position();
        clampPan();
        update();
    }
    event->accept();
}

void PhotoZoomView::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragging = false;
    unsetCursor();
    event->accept();
}

// The second press of a double click arrives here instead of in mousePressEvent, so it starts no
// drag.
void PhotoZoomView::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_zoom = 1.0;
    m_pan = QPointF();
    update();
    event->accept();
}

void PhotoZoomView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        setZoom(m_zoom * 1.25);
        break;
    case Qt::Key_Minus:
        setZoom(m_zoom / 1.25);
        break;
    case Qt::Key_0:
        m_zoom = 1.0;
        m_pan = QPointF();
        update();
        break;
    default:
        // The base class ignores keys it does not use, which lets them reach the parent; returning
        // here skips the accept below.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

bool PhotoZoomView::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture value is the change since the last event, so 0.1 makes the picture 10%
            // larger around the fingers' position.
            setZoom(m_zoom * (1.0 + gesture->value()), gesture->position());
            return true;
        }
    }
    return QWidget::event(event);
}

void PhotoZoomView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The fit scale follows the view's size while m_zoom stays, so a pan that was allowed before
    // may now be too far.
    clampPan();
}
