#include "widgets/theme_restyle.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

ThemeRestyle::ThemeRestyle(QWidget* widget, std::function<void()> restyle) : QObject(widget), m_restyle(std::move(restyle))
{
    widget->installEventFilter(this);
}

void ThemeRestyle::follow(QWidget* widget, std::function<void()> restyle) { new ThemeRestyle(widget, std::move(restyle)); }

bool ThemeRestyle::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::PaletteChange) {
        // A widget out of sight (a page behind the one shown, a row not shown yet) waits until it
        // is shown: the switch shows the visible window in the new theme without its work.
        // One that comes while the widget is being shown (its restyle for the theme in force runs
        // then) leaves it waiting for its Show.
        if (!widget->isVisible() || m_stale)
            m_stale = true;
        else
            queue();
    } else if (event->type() == QEvent::Show && m_stale) {
        // Before its first paint, so it never shows the old theme's colours.
        m_stale = false;
        m_restyle();
    }
    return QObject::eventFilter(watched, event);
}

void ThemeRestyle::queue()
{
    m_stale = false;
    if (m_queued)
        return;
    m_queued = true;
    QTimer::singleShot(0, this, [this] {
        m_queued = false;
        m_restyle();
    });
}
