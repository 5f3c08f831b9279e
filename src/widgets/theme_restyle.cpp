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
    if (event->type() == QEvent::PaletteChange && !m_queued) {
        m_queued = true;
        QTimer::singleShot(0, this, [this] {
            m_queued = false;
            m_restyle();
        });
    }
    return QObject::eventFilter(watched, event);
}
