#pragma once

#include <QFrame>

class QLabel;
class QTimer;
class QVariantAnimation;

// The card of the short success confirmation: an animated check mark over a message. It closes
// its overlay by itself 1100 ms after it is created (the entrance included).
class SuccessCheckDialog : public QFrame {
    Q_OBJECT
public:
    static constexpr int kLifetimeMs = 1100;
    static constexpr int kShadowPad = 24; // room around the card for its shadow

    SuccessCheckDialog(const QString& message, QWidget* parent = nullptr);

    QString message() const;
    // Colours picked by the card's darkness (the card colour of the theme in force).
    static QColor checkColor();
    static QColor messageColor();
    static QColor surfaceColor();
    static QColor borderColor();

signals:
    void expired();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_markArea;
    QLabel* m_label;
    QTimer* m_timer;
    QVariantAnimation* m_markScale;
    double m_scale = 0.0;
};
