#include "widgets/floating_add_button.h"

#include "core/theme/app_colors.h"
#include "widgets/theme_restyle.h"

#include <QEvent>
#include <QKeySequence>
#include <QPointer>
#include <QShortcut>

FloatingAddButton::FloatingAddButton(Shape shape, LineIcons::Icon icon, QWidget* page) : QPushButton(page), m_shape(shape), m_icon(icon)
{
    setCursor(Qt::PointingHandCursor);
    if (m_shape == Shape::round) {
        setProperty("kind", "primary");
        setFixedSize(56, 56);
        connect(new QShortcut(QKeySequence::New, page), &QShortcut::activated, this, &QPushButton::click);
    } else {
        setIcon(LineIcons::icon(icon, onAccent));
    }
    page->installEventFilter(this);
    // The page hears of a new theme; a button under a style sheet of its own does not.
    QPointer<FloatingAddButton> self(this);
    ThemeRestyle::follow(page, [self] {
        if (self)
            self->restyle();
    });
    restyle();
}

void FloatingAddButton::setLabel(const QString& text)
{
    setText(text);
    restyle();
}

bool FloatingAddButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        place();
    return QPushButton::eventFilter(watched, event);
}

void FloatingAddButton::restyle()
{
    if (m_shape == Shape::round) {
        setIcon(QIcon(LineIcons::pixmap(m_icon, 26, onAccent())));
        setIconSize(QSize(26, 26));
        setStyleSheet(QStringLiteral("QPushButton { border-radius: 28px; padding: 0; }"));
        return;
    }
    setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 22px; padding: 12px 20px; font-weight: 700; }")
                      .arg(accentColor().name(), onAccent().name()));
    place();
}

void FloatingAddButton::place()
{
    const QWidget* page = parentWidget();
    if (!page)
        return;
    if (m_shape == Shape::round) {
        move(page->width() - width() - 20, page->height() - height() - 20);
        raise();
        return;
    }
    adjustSize();
    const QSize s = sizeHint();
    setGeometry(page->width() - s.width() - 20, page->height() - s.height() - 16, s.width(), s.height());
}
