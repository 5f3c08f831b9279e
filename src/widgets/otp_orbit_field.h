#pragma once

#include "l10n/tx.h"
#include "widgets/otp_orbit_status.h"

#include <QWidget>

class QLineEdit;
class QVariantAnimation;

// The six-digit one-time-code entry: six boxes in a row over a hidden input. While the page
// verifies, the boxes circle on an orbit; on success they fade out for a pulsing check badge and
// a caption; on an error they fly back into the row in the danger colour and shake.
//
// The field never verifies anything: the page reads text() (or listens to textChanged/completed)
// and sets the status. The hidden input keeps ASCII digits only, at most length() of them.
class OtpOrbitField : public QWidget {
    Q_OBJECT
public:
    // The field's own area is 190 px high with its centre line at 95; the orbit of a wide field
    // reaches past that area, so the widget adds kOverflow px above and below it.
    static constexpr int kArea = 190;
    static constexpr int kOverflow = 12;
    static constexpr int kHeight = kArea + 2 * kOverflow;
    static constexpr int kCentreY = 95 + kOverflow;
    static constexpr int kGap = 8;
    static constexpr int kMorphMs = 420;
    static constexpr int kSpinMs = 2600;
    static constexpr int kPulseMs = 1500;
    static constexpr int kShakeMs = 420;
    static constexpr int kBoxFadeMs = 260;
    static constexpr int kSuccessFadeMs = 320;

    // Box and orbit sizes for a field of the given width.
    struct Geometry {
        double boxWidth;
        double boxHeight;
        double orbitRadius;
    };
    static Geometry geometryFor(double width);

    explicit OtpOrbitField(QWidget* parent = nullptr, bool autofocus = true, int length = 6);

    QLineEdit* input() const { return m_input; }
    QString text() const;
    void setText(const QString& text);
    void clear();
    int length() const { return m_length; }

    OtpOrbitStatus status() const { return m_status; }
    // Applies the animations of the new status; setting the same status again does nothing.
    void setStatus(OtpOrbitStatus status);
    void setSuccessLabel(const Tx& label);
    QString successLabel() const { return m_successLabel.text(); }

    // Current animation values (0..1), for tests and the painter.
    double morph() const { return m_morph; }
    double spin() const { return m_spin; }
    double pulse() const { return m_pulse; }
    double shake() const { return m_shake; }
    double boxesOpacity() const { return m_boxesOpacity; }
    double successOpacity() const { return m_successOpacity; }
    bool isSpinning() const;
    bool isPulsing() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void textChanged(const QString& text);
    // All digits typed.
    void completed(const QString& code);
    // Enter pressed in the hidden input.
    void submitted(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QVariantAnimation* makeAnimation(int durationMs, double* target);
    void runTo(QVariantAnimation* animation, double from, double to);
    void filterText();
    void placeInput();
    void paintBoxes(QPainter& painter);
    void paintSuccess(QPainter& painter);

    QLineEdit* m_input;
    Tx m_successLabel;
    OtpOrbitStatus m_status = OtpOrbitStatus::entry;
    int m_length;
    bool m_autofocus;
    bool m_focusedOnce = false;
    bool m_filtering = false;

    QVariantAnimation* m_morphAnim = nullptr;
    QVariantAnimation* m_spinAnim = nullptr;
    QVariantAnimation* m_pulseAnim = nullptr;
    QVariantAnimation* m_shakeAnim = nullptr;
    QVariantAnimation* m_boxesFade = nullptr;
    QVariantAnimation* m_successFade = nullptr;
    double m_morph = 0.0;
    double m_spin = 0.0;
    double m_pulse = 0.0;
    double m_shake = 0.0;
    double m_boxesOpacity = 1.0;
    double m_successOpacity = 0.0;
};
