/*
 * Serves the stock cards to a list view straight from the page's rows, through a list of positions
 * that says which rows are shown and in what order. setSource swaps rows and positions in one
 * model reset; from then on rowAt turns a model row into an item of the borrowed list, and data
 * builds the text, colour or pills at the moment a role is asked for. Photos are the exception:
 * they are kept in a bounded cache by file path. The unfolded id is a separate mark that outlasts
 * a new source and changes just the arrow on a card.
 */
#include "features/stock/stock_item_model.h"

#include "core/rules/item_photo_ref.h"
#include "core/services/item_photo_service.h"
#include "core/theme/app_colors.h"
#include "shop/catalogue/item_row.h"
#include "shop/stock/stock_item_card.h"
#include "widgets/card_row.h"
#include "widgets/line_icons.h"

#include <QImageReader>

void StockItemModel::setSource(const Rows* rows, QList<int> positions, int defaultAlertQty)
{
    beginResetModel();
    m_rows = rows;
    m_positions = std::move(positions);
    m_defaultAlert = defaultAlertQty;
    endResetModel();
}

// Both the card that was unfolded and the one that is now get a dataChanged, since the arrow
// changes on each. An id that is not among the shown cards gives row -1 and is passed over.
void StockItemModel::setUnfoldedId(const std::optional<QString>& id)
{
    const std::optional<QString> before = m_unfolded;
    m_unfolded = id;
    for (const auto& which : {before, id}) {
        if (!which)
            continue;
        const int row = rowOfId(*which);
        if (row >= 0)
            emit dataChanged(index(row), index(row));
    }
}

void StockItemModel::refreshAll()
{
    if (!m_positions.isEmpty())
        emit dataChanged(index(0), index(int(m_positions.size()) - 1));
}

// There is no bounds check: a source must be set and row must lie below rowCount(). With positions
// {7, 2}, row 1 is the item at index 2 of the rows.
const Row& StockItemModel::rowAt(int row) const { return (*m_rows)[m_positions[row]]; }

int StockItemModel::rowOfId(const QString& id) const
{
    if (!m_rows)
        return -1;
    for (int i = 0; i < int(m_positions.size()); ++i)
        if (ItemRow::id(rowAt(i)) == id)
            return i;
    return -1;
}

int StockItemModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_rows ? 0 : int(m_positions.size());
}

QPixmap StockItemModel::photoFor(const Row& item) const
{
    const ItemPhotoRef ref = ItemPhotoService::refFor(item);
    if (!ref.localPath || ref.localPath->isEmpty())
        return QPixmap();
    if (QPixmap* cached = m_photos.object(*ref.localPath))
        return *cached;
    QImageReader reader(*ref.localPath);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Asks for a thumbnail that covers 120 x 120 with its proportions kept: a 4000 x 3000 photo
    // comes out at 160 x 120.
    if (size.isValid())
        reader.setScaledSize(size.scaled(120, 120, Qt::KeepAspectRatioByExpanding));
    const QImage image = reader.read();
    // An unreadable file is cached as a null pixmap too, so it is not opened again at the next
    // repaint. The copy is taken before insert, because insert gives the pointer to the cache.
    auto* pixmap = new QPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
    const QPixmap out = *pixmap;
    m_photos.insert(*ref.localPath, pixmap);
    return out;
}

QVariant StockItemModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_rows || index.row() >= int(m_positions.size()))
        return QVariant();
    const Row& item = rowAt(index.row());
    // Worked out on call, so roles that need no status do not pay for it.
    const auto status = [&] { return StockItemCard::status(item, m_defaultAlert); };
    switch (role) {
    case Qt::DisplayRole:
        return StockItemCard::title(item);
    case CardRoles::SubtitleRole: {
        QStringList lines;
        for (const Tx& line : StockItemCard::subtitleLines(item))
            lines << line.text();
        return lines;
    }
    case CardRoles::SubtitleColorsRole: {
        QVariantList colors;
        const int n = StockItemCard::packLine(item) ? 3 : 2;
        const QColor qtyColor = StockItemCard::qtyColor(status());
        for (int i = 0; i < n; ++i)
            colors << qtyColor;
        return colors;
    }
    case CardRoles::IconRole:
        return int(LineIcons::Icon::Inventory);
    case CardRoles::IconColorRole:
        return StockItemCard::qtyColor(status());
    case Qt::DecorationRole: {
        const QPixmap photo = photoFor(item);
        return photo.isNull() ? QVariant() : QVariant(photo);
    }
    case CardRoles::PillsRole: {
        // The right column: the brand, the sell price (shrunk rather than cut) and the expiry
        // warning, each when it applies.
        QList<CardPill> pills;
        if (const QString brand = StockItemCard::brand(item); !brand.isEmpty())
            pills << CardPill{brand, accentColor(), false};
        pills << CardPill{StockItemCard::sellPill(item).text(), successColor(), true};
        if (const auto expiry = StockItemCard::expiryPill(item))
            pills << CardPill{expiry->text(), dangerColor(), false};
        return QVariant::fromValue(pills);
    }
    case CardRoles::TrailingRole: {
        const bool unfolded = m_unfolded && *m_unfolded == ItemRow::id(item);
        return StockItemCard::statusText(status()).text() + (unfolded ? QStringLiteral("  ▲") : QStringLiteral("  ▼"));
    }
    case CardRoles::KeyRole:
        return ItemRow::id(item);
    default:
        return QVariant();
    }
}
