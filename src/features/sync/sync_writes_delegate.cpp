/*
 * Draws and measures the rows of the sync list. A heading row, told apart by its SectionRole, is
 * laid out here; every other row goes to m_cards for both painting and size. titleRect and
 * explanationRect give boxes relative to the row's own corner, and paint and sizeHint both build
 * on them, so a changed font, inset or gap reaches the drawn text and the reserved height
 * together.
 */
#include "features/sync/sync_writes_delegate.h"

#include "core/theme/app_colors.h"
#include "features/sync/sync_writes_model.h"
#include "l10n/line_fill.h"
#include "widgets/card_delegate.h"
#include "widgets/painted_text.h"

#include <QListView>
#include <QPainter>

namespace {

constexpr int kSyncHeadingInset = 12;  // the cards' own inset, so a heading lines up with them
constexpr int kSyncHeadingTop = 10;
constexpr int kSyncHeadingGap = 6;
constexpr int kSyncHeadingBottom = 6;
constexpr int kSyncExplanationGap = 4;

QFont syncHeadingTitleFont(const QFont& base)
{
    QFont f = base;
    f.setPixelSize(15);
    f.setWeight(QFont::ExtraBold);
    return f;
}

QFont syncHeadingTextFont(const QFont& base)
{
    QFont f = base;
    f.setPixelSize(12);
    return f;
}

// The explanation in lines no wider than width, broken where a reader expects (Myanmar between
// syllables), one line to a text line.
QString syncHeadingLines(const QString& text, const QFont& font, int width)
{
    const QFontMetricsF metrics(font);
    const LineFill::Measure measure = [&metrics](QStringView s) { return metrics.horizontalAdvance(s.toString()); };
    // Half a pixel is held back so that a line measured in fractions stays inside the whole-pixel
    // box: a width of 276 breaks at 275.5. A width of zero or less counts as 1, which keeps the
    // limit positive.
    return LineFill::lines(text, std::max(1, width) - 0.5, measure).join(QLatin1Char('\n'));
}

bool syncIsHeading(const QModelIndex& index)
{
    return SyncWritesModel::Section(index.data(SyncWritesModel::SectionRole).toInt()) != SyncWritesModel::Section::none;
}

}  // namespace

SyncWritesDelegate::SyncWritesDelegate(CardDelegate* cards, QListView* view)
    : QStyledItemDelegate(view), m_cards(cards), m_view(view)
{
}

int SyncWritesDelegate::rowWidth(const QStyleOptionViewItem& option) const
{
    // A size may be asked for while the option has no rectangle yet; the viewport's width then
    // decides the wrapping, and 300 stands in when there is no view.
    if (option.rect.width() > 0)
        return option.rect.width();
    return m_view ? m_view->viewport()->width() : 300;
}

QRect SyncWritesDelegate::titleRect(const QStyleOptionViewItem& option, const QModelIndex& index, int width) const
{
    const int h = PaintedText::lineHeight(syncHeadingTitleFont(option.font), index.data(Qt::DisplayRole).toString());
    return QRect(kSyncHeadingInset, kSyncHeadingTop, std::max(10, width - 2 * kSyncHeadingInset), h);
}

QRect SyncWritesDelegate::explanationRect(const QStyleOptionViewItem& option, const QModelIndex& index, int width) const
{
    const QString text = index.data(SyncWritesModel::ExplanationRole).toString();
    const QRect title = titleRect(option, index, width);
    // QRect's bottom() is top + height - 1, so this zero-height box makes bottom() + 1 in sizeHint
    // land on the title's lower edge.
    if (text.isEmpty())
        return QRect(title.left(), title.bottom() + 1, title.width(), 0);
    const QFont font = syncHeadingTextFont(option.font);
    // The flags are 0, so no word wrap happens here: the breaks already in the text set the number
    // of lines, and 10000 merely leaves room for them.
    const QRect bound =
        QFontMetrics(font).boundingRect(QRect(0, 0, title.width(), 10000), 0, syncHeadingLines(text, font, title.width()));
    return QRect(title.left(), title.bottom() + 1 + kSyncExplanationGap, title.width(), bound.height());
}

void SyncWritesDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!syncIsHeading(index)) {
        m_cards->paint(painter, option, index);
        return;
    }
    const bool failed =
        SyncWritesModel::Section(index.data(SyncWritesModel::SectionRole).toInt()) == SyncWritesModel::Section::failed;
    const int width = option.rect.width();
    const QPoint at = option.rect.topLeft();
    painter->save();
    painter->setFont(syncHeadingTitleFont(option.font));
    painter->setPen(failed ? dangerColor() : warningColor());
    const QRect title = titleRect(option, index, width).translated(at);
    PaintedText::draw(*painter, title, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, title.width()));
    const QString text = index.data(SyncWritesModel::ExplanationRole).toString();
    if (!text.isEmpty()) {
        painter->setFont(syncHeadingTextFont(option.font));
        painter->setPen(secondaryText());
        const QRect box = explanationRect(option, index, width).translated(at);
        PaintedText::draw(*painter, box, Qt::AlignLeft | Qt::AlignTop, syncHeadingLines(text, painter->font(), box.width()));
    }
    painter->restore();
}

QSize SyncWritesDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!syncIsHeading(index))
        return m_cards->sizeHint(option, index);
    const int width = rowWidth(option);
    const QRect text = explanationRect(option, index, width);
    // With an explanation 12 pixels follow the text (6 + 4 + 6 - 4), without one 8. A title 20
    // high ends at 30 and gives a row of 38; an explanation 30 high then runs from 34 to 64 and
    // makes it 76.
    const int gap = text.height() > 0 ? kSyncHeadingGap + 4 : kSyncHeadingGap;
    return QSize(width, text.bottom() + 1 + gap + kSyncHeadingBottom - 4);
}
