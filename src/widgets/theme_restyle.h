#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Runs a widget's restyle once a new theme is in force: the application's palette change reaches
// the widget after the theme's colours are set. A burst of changes (the theme animation's steps)
// gives one run, on the next turn of the event loop. Lives as long as the widget.
class ThemeRestyle : public QObject {
    Q_OBJECT
public:
    static void follow(QWidget* widget, std::function<void()> restyle);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ThemeRestyle(QWidget* widget, std::function<void()> restyle);

    std::function<void()> m_restyle;
    bool m_queued = false;
};
