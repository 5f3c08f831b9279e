#pragma once

#include "core/theme/app_colors.h"
#include "core/theme/app_font_size.h"
#include "core/theme/app_theme_settings.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QApplication;

// Keeps the application dressed in the theme and text size of the two notifiers. A theme change
// is animated over 200 ms: the colour record steps linearly from the colours in force to the new
// ones and the theme is re-applied at each step, so every helper colour follows the animation.
// A text-size change applies at once.
class ThemeAnimator : public QObject {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 200;
    static constexpr int kStepMs = 33;

    explicit ThemeAnimator(QApplication& app, QObject* parent = nullptr);

    // Applies the notifiers' current values now and follows their changes from then on.
    void start();
    // Animates from the colours in force to target.
    void animateTo(const AppThemeSettings& target);
    // Applies the step at fraction t (0..1) of the running change; used by the timer.
    void applyAt(double t);
    bool isRunning() const { return m_timer.isActive(); }
    const AppThemeSettings& target() const { return m_target; }

signals:
    // After every application of the theme (each animation step and the final one).
    void applied();

private:
    void tick();
    void apply(AppBrightness brightness, const AppColors& colors);

    QApplication& m_app;
    QTimer m_timer;
    QElapsedTimer m_clock;
    AppThemeSettings m_target;
    AppColors m_from;
    AppBrightness m_fromBrightness;
    AppBrightness m_brightnessInForce;
};
