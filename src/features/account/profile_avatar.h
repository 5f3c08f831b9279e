#pragma once

#include <QAbstractButton>
#include <QImage>

class QVariantAnimation;

// The round profile photo of the account page: a circle of radius 28 in the accent colour that
// shows the photo when there is one, else an initial letter in the page colour, with a small
// camera badge on its lower right edge. While busy a small progress ring turns in its middle
// and a click does nothing.
class ProfileAvatar : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kRadius = 28;

    explicit ProfileAvatar(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    QImage image() const { return m_image; }
    void setInitial(const QString& initial);
    QString initial() const { return m_initial; }
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    QString m_initial;
    bool m_busy = false;
    double m_angle = 0.0;
    QVariantAnimation* m_spin;
};
