/*
 * Measures the widgets of a page as they are laid out now and describes each problem in a line of
 * text. It looks at the page's height and splitter handles, then the card lists, then the empty
 * states, and goes on after a fault so that one run reports them all. Parts hidden within the page
 * are skipped, and the page must already be shown at its size for the numbers to mean anything.
 */
#include "support/pane_layout.h"

#include "widgets/card_list_view.h"
#include "widgets/empty_state.h"

#include <QLabel>
#include <QScrollBar>
#include <QSplitterHandle>

namespace {

QString paneName(const QWidget* w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

QString paneRect(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

}  // namespace

QStringList paneLayoutFaults(QWidget* page)
{
    QStringList faults;
    const int needed = page->minimumSizeHint().height();
    if (needed > page->height())
        faults << QStringLiteral("the page needs %1 px but has %2: its parts are squeezed").arg(needed).arg(page->height());
    for (QSplitterHandle* handle : page->findChildren<QSplitterHandle*>())
        if (handle->isVisibleTo(page))
            faults << QStringLiteral("a splitter handle shows at %1").arg(paneRect(handle->geometry()));

    for (CardListView* list : page->findChildren<CardListView*>()) {
        // A list without rows has no last card to measure.
        if (!list->isVisibleTo(page) || !list->model() || list->model()->rowCount() == 0)
            continue;
        const QString name = paneName(list);
        if (list->verticalScrollBar()->maximum() > 0)
            faults << QStringLiteral("%1 scrolls by itself: %2 px of its cards are out of sight")
                          .arg(name)
                          .arg(list->verticalScrollBar()->maximum());
        const QRect last = list->visualRect(list->model()->index(list->model()->rowCount() - 1, 0));
        // QRect::bottom() is the last row of pixels inside, hence the + 1: a card at y 300 and 100
        // high has bottom 399, so a viewport of 420 leaves 20 px, which is over the 16 allowed.
        const int below = list->viewport()->height() - (last.bottom() + 1);
        if (below > 16)
            faults << QStringLiteral("%1 leaves %2 px empty under its last card").arg(name).arg(below);
    }

    for (EmptyState* empty : page->findChildren<EmptyState*>()) {
        if (!empty->isVisibleTo(page))
            continue;
        QRect icon;
        QList<QLabel*> texts;
        // Direct children share one coordinate system, so their geometries can be compared. A
        // visible child that is not a label is taken for the icon; with none, the rectangle stays
        // null and intersects nothing.
        for (QWidget* part : empty->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!part->isVisibleTo(empty))
                continue;
            if (auto* label = qobject_cast<QLabel*>(part))
                texts << label;
            else
                icon = part->geometry();
        }
        for (QLabel* text : texts) {
            const QString what = QStringLiteral("\"%1\"").arg(text->text());
            if (icon.intersects(text->geometry()))
                faults << QStringLiteral("the icon (%1) overlaps %2 (%3)").arg(paneRect(icon), what, paneRect(text->geometry()));
            // A wrapped label's height depends on its width, so it is asked for the height at the
            // width it really has.
            const int textHeight = text->hasHeightForWidth() ? text->heightForWidth(text->width()) : text->sizeHint().height();
            // One pixel of slack: a text needing 40 px passes at 39 and is reported at 38.
            if (text->height() + 1 < textHeight)
                faults << QStringLiteral("%1 is cut: %2 of %3 px high").arg(what).arg(text->height()).arg(textHeight);
            if (!empty->rect().contains(text->geometry()))
                faults << QStringLiteral("%1 (%2) reaches outside its empty state").arg(what, paneRect(text->geometry()));
        }
    }
    return faults;
}
