#include "widgets/button_enter_key.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

namespace {

// The push or tool button that has the keyboard and receives the event itself (not a parent
// the key travels on to), or null.
QAbstractButton* focusedButton(QObject* watched)
{
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button || button != QApplication::focusWidget())
        return nullptr;
    if (!qobject_cast<QPushButton*>(button) && !qobject_cast<QToolButton*>(button))
        return nullptr;
    return button;
}

QPointer<ButtonEnterKey> filter;

}  // namespace

void ButtonEnterKey::forgetTyping()
{
    if (filter)
        filter->m_typedAt = nullptr;
}

void ButtonEnterKey::install()
{
    if (filter || !qApp)
        return;
    filter = new ButtonEnterKey(qApp);
    qApp->installEventFilter(filter);
    connect(qApp, &QApplication::focusChanged, filter, [](QWidget*, QWidget*) {
        if (filter)
            filter->m_typedAt = nullptr;
    });
}

bool ButtonEnterKey::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    QAbstractButton* button = focusedButton(watched);
    if (!button)
        return false;
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) {
        // Space is the button's own key; any other character is typing the button does not take.
        const QString text = key->text();
        if (!text.isEmpty() && text.at(0).isPrint() && key->key() != Qt::Key_Space)
            m_typedAt = button;
        return false;
    }
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    if (!button->isEnabled() || !button->isVisible())
        return false;
    if (m_typedAt == button) {
        m_typedAt = nullptr;
        return true;
    }
    if (!key->isAutoRepeat())
        button->click();
    return true;
}
