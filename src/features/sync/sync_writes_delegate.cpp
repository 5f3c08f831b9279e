#include "features/sync/sync_writes_delegate.h"

#include "core/theme/app_colors.h"
#include "features/sync/sync_writes_model.h"
#include "widgets/card_delegate.h"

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
    if (option.rect.width() > 0)
        return option.rect.width();
    return m_view ? m_view->viewport()->width() : 300;
}

QRect SyncWritesDelegate::titleRect(const QStyleOptionViewItem& option, int width) const
{
    const int h = QFontMetrics(syncHeadingTitleFont(option.font)).height();
    return QRect(kSyncHeadingInset, kSyncHeadingTop, std::max(10, width - 2 * kSyncHeadingInset), h);
}

QRect SyncWritesDelegate::explanationRect(const QStyleOptionViewItem& option, const QModelIndex& index, int width) const
{
    const QString text = index.data(SyncWritesModel::ExplanationRole).toString();
    const QRect title = titleRect(option, width);
    if (text.isEmpty())
        return QRect(title.left(), title.bottom() + 1, title.width(), 0);
    const QRect bound = QFontMetrics(syncHeadingTextFont(option.font))
                            .boundingRect(QRect(0, 0, title.width(), 10000), Qt::TextWordWrap, text);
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
    const QRect title = titleRect(option, width).translated(at);
    painter->drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, title.width()));
    const QString text = index.data(SyncWritesModel::ExplanationRole).toString();
    if (!text.isEmpty()) {
        painter->setFont(syncHeadingTextFont(option.font));
        painter->setPen(secondaryText());
        painter->drawText(explanationRect(option, index, width).translated(at), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                          text);
    }
    painter->restore();
}

QSize SyncWritesDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!syncIsHeading(index))
        return m_cards->sizeHint(option, index);
    const int width = rowWidth(option);
    const QRect text = explanationRect(option, index, width);
    const int gap = text.height() > 0 ? kSyncHeadingGap + 4 : kSyncHeadingGap;
    return QSize(width, text.bottom() + 1 + gap + kSyncHeadingBottom - 4);
}
