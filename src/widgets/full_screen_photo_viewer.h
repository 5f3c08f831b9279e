#pragma once

#include "core/rules/item_photo_ref.h"

#include <QPointer>
#include <QWidget>

class PhotoZoomView;
class QLabel;
class QToolButton;
class QVariantAnimation;

// An item photo on a black page over the whole window, zoomable from 0.5x to 5x and pannable:
// the local file at full resolution, else the stored address through the image cache with a
// progress circle in the accent while it loads. When neither loads (or the reference is empty)
// it says "Failed to load image". The back arrow of its transparent top bar, Esc or the back
// key close it.
class FullScreenPhotoViewer : public QWidget {
    Q_OBJECT
public:
    enum class State { loading, shown, failed };

    // Opens over the window that holds context; nullptr when context is null.
    static FullScreenPhotoViewer* open(QWidget* context, const ItemPhotoRef& photo);

    const ItemPhotoRef& photo() const { return m_photo; }
    State state() const { return m_state; }
    PhotoZoomView* view() const { return m_view; }
    QToolButton* backButton() const { return m_back; }
    QString failureText() const;

    void close();

signals:
    void stateChanged(FullScreenPhotoViewer::State state);
    // Once, when the viewer starts to go.
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FullScreenPhotoViewer(QWidget* window, const ItemPhotoRef& photo);
    void setState(State state);
    void retranslate();

    ItemPhotoRef m_photo;
    State m_state = State::loading;
    PhotoZoomView* m_view;
    QToolButton* m_back;
    QWidget* m_failure;
    QLabel* m_failureIcon;
    QLabel* m_failureText;
    QVariantAnimation* m_spin;
    double m_spinAngle = 0;
    QPointer<QWidget> m_previousFocus;
    bool m_closing = false;
};
