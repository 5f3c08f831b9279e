/*
 * Keeps the echo mode of several password fields and the eye icon in step with one flag, m_hidden.
 * A change of the flag runs decorate() over all the fields again.
 */
#include "widgets/password_eye.h"

#include "widgets/app_fields.h"

#include <QAction>
#include <QLineEdit>

// The first field becomes the parent, so the list must not be empty here; attach() checks that
// first.
PasswordEye::PasswordEye(const QList<Field>& fields) : QObject(fields.first().edit), m_fields(fields) {}

PasswordEye* PasswordEye::attach(const QList<Field>& fields)
{
    if (fields.isEmpty() || !fields.first().edit)
        return nullptr;
    auto* eye = new PasswordEye(fields);
    eye->decorate();
    return eye;
}

void PasswordEye::setHidden(bool hidden)
{
    if (hidden == m_hidden)
        return;
    m_hidden = hidden;
    decorate();
}

void PasswordEye::decorate()
{
    for (int i = 0; i < m_fields.size(); ++i) {
        QLineEdit* edit = m_fields.at(i).edit;
        edit->setEchoMode(m_hidden ? QLineEdit::Password : QLineEdit::Normal);
        edit->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));  // "•"
        AppInputDecoration::Options options;
        options.prefixIcon = AppInputDecoration::Icon{m_fields.at(i).icon};
        if (i == 0)
            options.suffixIcon = AppInputDecoration::Icon{m_hidden ? LineIcons::Icon::Visibility : LineIcons::Icon::VisibilityOff, false};
        AppInputDecoration* decoration = appDialogInput(edit, m_fields.at(i).label, options);
        if (QAction* action = decoration->suffixAction()) {
            action->setObjectName(QStringLiteral("passwordEye"));
            // toggle() leads back into decorate(), which sets up this action's decoration again;
            // the queued connection lets triggered() finish first.
            connect(action, &QAction::triggered, this, &PasswordEye::toggle, Qt::QueuedConnection);
        }
    }
}
