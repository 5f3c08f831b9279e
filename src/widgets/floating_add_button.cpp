#include "widgets/floating_add_button.h"

#include "core/theme/app_colors.h"
#include "widgets/card_list_view.h"
#include "widgets/theme_restyle.h"

#include <QEvent>
#include <QScrollBar>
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

namespace {

// Lets list scroll past its last card by clearance pixels, whenever that card would reach into
// the strip the floating button covers; the list's own range follows its cards, this adds the
// strip after each change of it.
void floatingAddKeepClear(QAbstractItemView* list, int clearance)
{
    list->setProperty("floatingAddClearance", clearance);
    if (list->property("floatingAddHooked").toBool())
        return;
    list->setProperty("floatingAddHooked", true);
    QScrollBar* bar = list->verticalScrollBar();
    QObject::connect(bar, &QScrollBar::rangeChanged, list, [list, bar](int, int max) {
        QAbstractItemModel* model = list->model();
        const int rows = model ? model->rowCount(list->rootIndex()) : 0;
        if (rows == 0)
            return;
        const QRect last = list->visualRect(model->index(rows - 1, 0, list->rootIndex()));
        const int contentBottom = last.bottom() + 1 + bar->value();
        const int needed = contentBottom + list->property("floatingAddClearance").toInt() - list->viewport()->height();
        if (needed > max)
            bar->setRange(0, needed);
    });
}

// The page's card lists scroll past their last card by the button's height and margin, so the
// button never sits over a card's buttons (Delete among them).
void floatingAddKeepListsClear(QWidget* page, int clearance)
{
    for (CardListView* list : page->findChildren<CardListView*>()) {
        floatingAddKeepClear(list, clearance);
        QScrollBar* bar = list->verticalScrollBar();
        emit bar->rangeChanged(bar->minimum(), bar->maximum());
    }
}

}  // namespace

void FloatingAddButton::place()
{
    QWidget* page = parentWidget();
    if (!page)
        return;
    if (m_shape == Shape::round) {
        move(page->width() - width() - 20, page->height() - height() - 20);
        raise();
    } else {
        adjustSize();
        const QSize s = sizeHint();
        setGeometry(page->width() - s.width() - 20, page->height() - s.height() - 16, s.width(), s.height());
    }
    // Clear of the button: from its top edge to the page's bottom, and a little air.
    floatingAddKeepListsClear(page, page->height() - y() + 8);
}
