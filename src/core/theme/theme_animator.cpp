#include "core/theme/theme_animator.h"

#include "core/theme/app_theme.h"

#include <QApplication>

#include <algorithm>

ThemeAnimator::ThemeAnimator(QApplication& app, QObject* parent)
    : QObject(parent),
      m_app(app),
      m_target(appThemeNotifier().value()),
      m_from(AppColors::fromSettings(m_target)),
      m_fromBrightness(m_target.brightness()),
      m_brightnessInForce(m_target.brightness())
{
    m_timer.setInterval(kStepMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ThemeAnimator::tick);
}

void ThemeAnimator::start()
{
    m_timer.stop();
    m_target = appThemeNotifier().value();
    m_from = AppColors::fromSettings(m_target);
    m_fromBrightness = m_target.brightness();
    apply(m_target.brightness(), m_from);
    appThemeNotifier().listen(this, [this](const AppThemeSettings& settings) { animateTo(settings); });
    fontSizeNotifier().listen(this, [this](AppFontSize) {
        // Re-apply whatever is in force (mid-animation too) at the new size.
        if (!isRunning())
            apply(m_target.brightness(), AppColors::fromSettings(m_target));
    });
}

void ThemeAnimator::animateTo(const AppThemeSettings& target)
{
    // Start from what is on screen now, even half-way through an earlier change.
    m_from = AppColors::inForce();
    m_fromBrightness = m_brightnessInForce;
    m_target = target;
    m_clock.start();
    m_timer.start();
    applyAt(0.0);
}

void ThemeAnimator::applyAt(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    const AppColors to = AppColors::fromSettings(m_target);
    // Brightness cannot be blended: it flips half-way.
    const AppBrightness brightness = t < 0.5 ? m_fromBrightness : m_target.brightness();
    apply(brightness, t >= 1.0 ? to : m_from.lerp(to, t));
}

void ThemeAnimator::tick()
{
    const double t = static_cast<double>(m_clock.elapsed()) / kDurationMs;
    if (t >= 1.0)
        m_timer.stop();
    applyAt(t);
}

void ThemeAnimator::apply(AppBrightness brightness, const AppColors& colors)
{
    m_brightnessInForce = brightness;
    AppTheme::fromColors(brightness, colors).applyTo(m_app, fontSizeNotifier().value());
    emit applied();
}
