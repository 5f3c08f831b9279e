/*
 * Measures each shown label and calendar grid below a root widget against the room it really has,
 * and collects one line of text per shortfall. A label's need is worked out afresh from its text
 * by the route that fits it: WrapLabel's own measure, a QTextDocument for rich text, or font
 * metrics for plain text. A calendar is judged by where its grid view has placed the last row and
 * column. Only current geometry is read, so the layout must be done before the call. The root
 * itself is not checked, since findChildren returns descendants only.
 */
#include "support/text_fit.h"

#include "widgets/wrap_label.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTextDocument>
#include <QWidget>

namespace {

// The text is cut to 40 characters and its line breaks folded into spaces, so a fault stays on one
// line.
QString describe(const QWidget* w, const QString& text)
{
    const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    return name + QLatin1Char('/') + text.left(40).simplified();
}

// The size the label's text needs at the label's own width.
QSize needed(const QLabel* label)
{
    // contentsRect() still includes the label's margin, so it is taken off both sides.
    const QRect room = label->contentsRect();
    const int margin = 2 * label->margin();
    if (const auto* own = qobject_cast<const WrapLabel*>(label); own && own->fillsOwnLines())
        return own->textSizeAt(room.width() - margin);
    if (label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()))) {
        QTextDocument doc;
        doc.setDefaultFont(label->font());
        doc.setDocumentMargin(0);
        doc.setHtml(label->text());
        // A text width of -1 turns wrapping off, which makes the document report its full natural
        // width.
        doc.setTextWidth(label->wordWrap() ? room.width() - margin : -1);
        return doc.size().toSize();
    }
    const QFontMetrics metrics(label->font());
    const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
    // Without word wrap the bound is far wider than any real label, so the result is the text's
    // true width.
    const QRect bound(0, 0, label->wordWrap() ? room.width() - margin : 100000, 100000);
    return metrics.boundingRect(bound, flags, label->text()).size();
}

}  // namespace

QStringList TextFit::clipped(QWidget* root)
{
    QStringList faults;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        // isVisibleTo(root) asks whether the label would show if root did, so root itself may
        // still be hidden.
        if (!label->isVisibleTo(root) || label->text().isEmpty() || !label->pixmap().isNull())
            continue;
        const QSize need = needed(label);
        // A need of 41 against a height of 40 passes as rounding; 42 is a fault. Width counts only
        // for a label that does not wrap.
        const QSize have = label->contentsRect().size() - QSize(2 * label->margin(), 2 * label->margin());
        // One pixel of rounding either way.
        if (need.height() > have.height() + 1 || (!label->wordWrap() && need.width() > have.width() + 1))
            faults << QStringLiteral("%1: need %2x%3, have %4x%5")
                          .arg(describe(label, label->text()))
                          .arg(need.width())
                          .arg(need.height())
                          .arg(have.width())
                          .arg(have.height());
    }
    for (QCalendarWidget* calendar : root->findChildren<QCalendarWidget*>()) {
        if (!calendar->isVisibleTo(root))
            continue;
        auto* grid = calendar->findChild<QTableView*>();
        if (!grid || !grid->model())
            continue;
        const int rows = grid->model()->rowCount();
        const int columns = grid->model()->columnCount();
        // Positions are relative to the viewport: a last row at 150 that is 30 high ends at 180,
        // which is a fault in a viewport 179 high.
        const int bottom = grid->rowViewportPosition(rows - 1) + grid->rowHeight(rows - 1);
        const int right = grid->columnViewportPosition(columns - 1) + grid->columnWidth(columns - 1);
        const QSize view = grid->viewport()->size();
        // A grid can fit its viewport by squeezing its rows, so each row must also hold one line
        // of the font.
        const int rowNeed = QFontMetrics(grid->font()).height();
        bool tooShort = false;
        for (int r = 0; r < rows; ++r)
            tooShort = tooShort || grid->rowHeight(r) < rowNeed;
        if (bottom > view.height() || right > view.width() || tooShort)
            faults << QStringLiteral("%1: grid needs %2x%3 (rows of %4), viewport %5x%6")
                          .arg(describe(calendar, QStringLiteral("calendar")))
                          .arg(right)
                          .arg(bottom)
                          .arg(rowNeed)
                          .arg(view.width())
                          .arg(view.height());
    }
    return faults;
}
