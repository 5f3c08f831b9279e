#pragma once

#include "core/theme/app_colors.h"
#include "core/theme/app_font_size.h"
#include "core/theme/app_theme_settings.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantAnimation>

class QApplication;
class QWidget;

// Keeps the application dressed in the theme and text size of the two notifiers.
//
// A theme change is applied once, at once, to the new colours: palette, style sheet and the
// colours the helpers answer with are the new ones before any other listener of the notifier
// hears of the change, so a widget that restyles on the change (at once or a turn later) reads
// the new colours. The change is shown over 200 ms by fading a picture of each window as it
// was out over the restyled window. A text-size change applies at once.
class ThemeAnimator : public QObject {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 200;

    explicit ThemeAnimator(QApplication& app, QObject* parent = nullptr);
    ~ThemeAnimator() override;

    // Applies the notifiers' current values now and follows their changes from then on (once;
    // a second call only re-applies).
    void start();
    // Applies target now and fades the old look of the shown windows out over it.
    void animateTo(const AppThemeSettings& target);
    // True while the old look is fading out.
    bool isRunning() const { return m_fade.state() == QAbstractAnimation::Running; }
    const AppThemeSettings& target() const { return m_target; }
    // The pictures of the old look now over the windows.
    QList<QWidget*> covers() const;

signals:
    // After every application of the theme.
    void applied();

private:
    void apply(const AppThemeSettings& settings);
    void coverWindows();
    void dropCovers();

    QApplication& m_app;
    QVariantAnimation m_fade;
    AppThemeSettings m_target;
    QList<QPointer<QWidget>> m_covers;
    bool m_listening = false;
};
