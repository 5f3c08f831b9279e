#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Runs a widget's restyle once a new theme is in force: the application's palette change reaches
// the widget after the theme's colours are set. A burst of changes (the theme animation's steps)
// gives one run, on the next turn of the event loop. A widget not visible at the change (a hidden
// page or row) runs it when it is next shown, before it paints. Lives as long as the widget.
class ThemeRestyle : public QObject {
    Q_OBJECT
public:
    static void follow(QWidget* widget, std::function<void()> restyle);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ThemeRestyle(QWidget* widget, std::function<void()> restyle);
    void queue();

    std::function<void()> m_restyle;
    bool m_queued = false;
    bool m_stale = false;  // a change came while the widget was not visible
};
