#pragma once

#include "l10n/tx.h"
#include "widgets/line_icons.h"

#include <QList>
#include <QObject>
#include <QPointer>

class QLineEdit;

// The password fields of a form and the one eye button that shows or hides them all. The eye
// sits at the end of the first field: an open eye while the characters are hidden as "•", a
// struck eye while they are shown. Every field gets its icon (the lock unless given) and its label.
class PasswordEye : public QObject {
    Q_OBJECT
public:
    struct Field {
        QLineEdit* edit;
        Tx label;
        LineIcons::Icon icon = LineIcons::Icon::Lock;
    };
    // Decorates the fields (the first carries the eye); hidden at first. Lives as long as the
    // first field.
    static PasswordEye* attach(const QList<Field>& fields);

    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);
    void toggle() { setHidden(!m_hidden); }

private:
    explicit PasswordEye(const QList<Field>& fields);
    void decorate();

    QList<Field> m_fields;
    bool m_hidden = true;
};
