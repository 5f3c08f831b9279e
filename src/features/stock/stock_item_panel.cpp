/*
 * Builds the unfolded part of a card once, from the item as it is at that moment, and keeps no
 * copy of the item afterwards. Texts, prices and visible fields are fixed in the constructor, so a
 * changed item, language or width needs a new panel. A key ties the parts together: it is the
 * button's object name, the value button() searches for and the word passed to onAction on a
 * click.
 */
#include "features/stock/stock_item_panel.h"

#include "core/theme/app_colors.h"
#include "l10n/tx.h"
#include "shop/stock/stock_item_card.h"
#include "widgets/line_icons.h"
#include "widgets/wrap_label.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The colour is written as #AARRGGBB so that its transparency reaches the style sheet: white with
// alpha 178 becomes #b2ffffff.
QLabel* stockPanelLabel(const QString& text, const QColor& color, QWidget* parent, bool bold = false)
{
    auto* label = new WrapLabel(text, parent);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1;%2").arg(color.name(QColor::HexArgb), bold ? QStringLiteral(" font-weight: 700;") : QString()));
    return label;
}

}  // namespace

// The same keys, in the same order, as the buttons the constructor makes: the grid's eight, then
// "delete", which is built apart. A key added to the grid has to be added here as well, since
// nothing links the two lists.
const QStringList& StockItemPanel::actionKeys()
{
    static const QStringList keys{QStringLiteral("edit"),    QStringLiteral("photo"),   QStringLiteral("adjust"),
                                  QStringLiteral("priceHistory"), QStringLiteral("stockIn"), QStringLiteral("stockOut"),
                                  QStringLiteral("restock"), QStringLiteral("printLabel"), QStringLiteral("delete")};
    return keys;
}

StockItemPanel::StockItemPanel(const Row& item, bool canSeeCost, const QHash<QString, QString>& supplierNames,
                               const QList<CustomFieldDef>& defs, std::function<void(const QString&)> onAction,
                               bool compact, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("stockItemPanel"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 4, 14, 12);
    layout->setSpacing(8);
    auto* prices = new QHBoxLayout;
    // Without the buy price the stretch still pushes the sell price to the right edge, so it
    // stands in the same place for every member.
    if (canSeeCost)
        prices->addWidget(stockPanelLabel(StockItemCard::buyText(item), primaryText(), this, true));
    prices->addStretch(1);
    prices->addWidget(stockPanelLabel(StockItemCard::sellText(item), primaryText(), this, true));
    layout->addLayout(prices);
    if (const auto supplier = StockItemCard::supplierText(item, supplierNames))
        layout->addWidget(stockPanelLabel(*supplier, secondaryText(), this));

    struct Action {
        const char* key;
        Tx label;
        LineIcons::Icon icon;
    };
    const QList<Action> actions{
        {"edit", Tx{"Edit", "ပြင်ရန်"}, LineIcons::Icon::Edit},
        {"photo", Tx{"Photo", "ဓာတ်ပုံ"}, LineIcons::Icon::PhotoLibrary},
        {"adjust", Tx{"Adjust Stock", "ပစ္စည်း ချိန်ညှိရန်"}, LineIcons::Icon::Settings},
        {"priceHistory", Tx{"Price History", "ဈေးနှုန်း မှတ်တမ်း"}, LineIcons::Icon::Calendar},
        {"stockIn", Tx{"Stock IN", "ပစ္စည်းသွင်း"}, LineIcons::Icon::Inventory},
        {"stockOut", Tx{"Stock OUT", "ပစ္စည်းထုတ်"}, LineIcons::Icon::Cart},
        {"restock", Tx{"Add to restock list", "မှာယူစာရင်းသို့ ထည့်ရန်"}, LineIcons::Icon::ClearAll},
        {"printLabel", Tx{"Print Label", "Label ပရင့်ထုတ်ရန်"}, LineIcons::Icon::QrScanner},
    };
    auto* grid = new QGridLayout;
    grid->setSpacing(8);
    const QColor accent = accentColor();
    // One style sheet serves the whole grid. Compact changes two pieces of it, the padding (%4)
    // and an extra font size (%5), which is empty at normal width.
    const QString style = QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 16px;"
                                         " padding: %4; font-weight: 600;%5 }")
                              .arg(accent.name(), statusFill(accent).name(QColor::HexArgb), statusBorder(accent).name(QColor::HexArgb),
                                   compact ? QStringLiteral("6px 2px") : QStringLiteral("7px 10px"),
                                   compact ? QStringLiteral(" font-size: 12px;") : QString());
    for (int i = 0; i < actions.size(); ++i) {
        const Action& a = actions[i];
        auto* b = new QPushButton(a.label, this);
        b->setObjectName(QLatin1String(a.key));
        if (!compact)
            b->setIcon(QIcon(LineIcons::pixmap(a.icon, 18, accent)));
        b->setStyleSheet(style);
        b->setCursor(Qt::PointingHandCursor);
        // The click handler needs a QString of its own: a refers into the actions list, which is
        // gone once the constructor returns.
        const QString key = QLatin1String(a.key);
        connect(b, &QPushButton::clicked, this, [onAction, key] {
            // Calling an empty std::function throws, so a panel made without a handler ignores
            // clicks.
            if (onAction)
                onAction(key);
        });
        // Two to a row, filled left to right: i = 5 ("stockOut") lands in row 2, column 1.
        grid->addWidget(b, i / 2, i % 2);
    }
    layout->addLayout(grid);
    auto* last = new QHBoxLayout;
    // The profit would give the buy price away next to the sell price, so it follows the same
    // permission.
    if (canSeeCost)
        last->addWidget(stockPanelLabel(StockItemCard::profitText(item), successColor(), this, true));
    last->addStretch(1);
    auto* del = new QPushButton(Tx{"Delete", "ဖျက်ရန်"}, this);
    del->setObjectName(QStringLiteral("delete"));
    del->setFlat(true);
    del->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::Delete, 18, dangerColor())));
    del->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; font-weight: 600; }").arg(dangerColor().name()));
    connect(del, &QPushButton::clicked, this, [onAction] {
        if (onAction)
            onAction(QStringLiteral("delete"));
    });
    last->addWidget(del);
    layout->addLayout(last);
    if (const auto note = StockItemCard::noteText(item))
        layout->addWidget(stockPanelLabel(*note, secondaryText(), this));
    // A card background with lightness under 128 counts as dark. The custom fields are then white
    // at about 70% opacity, otherwise a mid grey.
    const bool dark = cardBg().lightness() < 128;
    const QColor customColor = dark ? QColor(255, 255, 255, 178) : QColor(0x75, 0x75, 0x75);
    for (const QString& line : StockItemCard::customLines(item, defs))
        layout->addWidget(stockPanelLabel(line, customColor, this));
}

// Gives null for a key that no button carries as its object name.
QPushButton* StockItemPanel::button(const QString& key) const { return findChild<QPushButton*>(key); }
