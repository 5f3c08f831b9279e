/*
 * Paints a 44-pixel header for a model row that belongs to a section and passes a row without one
 * to the card delegate. Painting and sizing test the same section role, so the height of a row
 * fits what is drawn in it. A header runs from left to right: an optional icon, a bold title and a
 * tinted pill with the section's count.
 */
#include "features/stock/restock_section_delegate.h"

#include "core/theme/app_colors.h"
#include "features/stock/restock_list_model.h"
#include "ground/f.h"
#include "widgets/card_delegate.h"
#include "widgets/line_icons.h"
#include "widgets/painted_text.h"

#include <QPainter>

#include <optional>

namespace {

constexpr int kRestockHeaderHeight = 44;

}  // namespace

RestockSectionDelegate::RestockSectionDelegate(CardDelegate* cards, QObject* parent)
    : QStyledItemDelegate(parent), m_cards(cards)
{
}

void RestockSectionDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto section = RestockListModel::Section(index.data(RestockListModel::SectionRole).toInt());
    if (section == RestockListModel::Section::none) {
        m_cards->paint(painter, option, index);
        return;
    }
    // These defaults serve any section other than the two tested below; unavailable also drops the
    // icon, so its title starts at the left edge.
    QColor colour = accentColor();
    std::optional<LineIcons::Icon> icon = LineIcons::Icon::LocalShipping;
    if (section == RestockListModel::Section::unavailable) {
        colour = warningColor();
        icon.reset();
    } else if (section == RestockListModel::Section::noSupplier) {
        colour = secondaryText();
        icon = LineIcons::Icon::Help;
    }
    // The view uses one painter for many rows, so the hint, font, pen and brush set here must not
    // leak into the next row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect.adjusted(6, 10, -6, -4);
    int x = r.left();
    if (icon) {
        LineIcons::paint(*painter, *icon, QRectF(x, r.center().y() - 10, 20, 20), colour);
        x += 28;
    }
    QFont font = option.font;
    font.setBold(true);
    font.setPixelSize(15);
    painter->setFont(font);
    painter->setPen(colour);
    const QString count = F::numOnly(index.data(RestockListModel::SectionCountRole).toInt());
    QFont pillFont = font;
    pillFont.setPixelSize(12);
    const int pillWidth = QFontMetrics(pillFont).horizontalAdvance(count) + 16;
    // The pill is measured first so that the title can be cut to leave room for it. A title of
    // full length puts the pill's end 2 pixels inside the right edge: 10 kept free, less the gap
    // of 8.
    const QString title = QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                        qMax(0, r.right() - x - pillWidth - 10));
    const int titleWidth = QFontMetrics(font).horizontalAdvance(title);
    PaintedText::draw(*painter, QRect(x, r.top(), titleWidth + 2, r.height()), Qt::AlignVCenter | Qt::AlignLeft, title);
    const QRectF pill(x + titleWidth + 8, r.center().y() - 10, pillWidth, 20);
    QColor fill = colour;
    fill.setAlphaF(0.16f);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawRoundedRect(pill, 10, 10);
    painter->setFont(pillFont);
    painter->setPen(colour);
    painter->drawText(pill, Qt::AlignCenter, count);
    painter->restore();
}

QSize RestockSectionDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (RestockListModel::Section(index.data(RestockListModel::SectionRole).toInt()) == RestockListModel::Section::none)
        return m_cards->sizeHint(option, index);
    return QSize(option.rect.width(), kRestockHeaderHeight);
}
