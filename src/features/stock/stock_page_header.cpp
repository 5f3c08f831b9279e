/*
 * Builds the controls above the Stock tab's cards once, in the constructor, and fills them in
 * separate passes: retranslate() for texts, recolour() for style sheets, showState() for icons,
 * filter values and the checked chip, and showSummary() for the counts. The constructor runs none
 * of these passes, so the owner calls them after building and again when language, theme or state
 * changes. Presses leave only as signals, and nothing here changes a filter itself. The chosen
 * values therefore appear with the next showState().
 */
#include "features/stock/stock_page_header.h"

#include "core/theme/app_colors.h"
#include "features/stock/stock_list_state.h"
#include "ground/f.h"
#include "shop/stock/stock_item_index.h"
#include "widgets/line_icons.h"
#include "widgets/progress_circle.h"
#include "widgets/searchable_select_field.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// The admin flag is read only here: it decides whether the import button is built and is not kept,
// so a change of role needs a new header.
StockPageHeader::StockPageHeader(bool admin, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("stockHeader"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->addStretch(1);
    // Page 0 is the button and page 1 the spinner; showState() switches them by index, so the
    // order of the addWidget() calls matters. The fixed size keeps the row from shifting when they
    // swap.
    m_syncStack = new QStackedWidget(this);
    m_sync = new QToolButton(m_syncStack);
    m_sync->setObjectName(QStringLiteral("syncStatus"));
    m_sync->setAutoRaise(true);
    m_sync->setIconSize(QSize(22, 22));
    auto* spinner = new ProgressCircle(18, m_syncStack);
    m_syncStack->addWidget(m_sync);
    m_syncStack->addWidget(spinner);
    m_syncStack->setFixedSize(34, 34);
    header->addWidget(m_syncStack);
    m_history = new QToolButton(this);
    m_history->setObjectName(QStringLiteral("movementHistory"));
    m_history->setAutoRaise(true);
    m_history->setIconSize(QSize(22, 22));
    header->addWidget(m_history);
    // For other users m_import stays null, which is why retranslate() and showState() test it and
    // importButton() can return null.
    if (admin) {
        m_import = new QToolButton(this);
        m_import->setObjectName(QStringLiteral("importMenu"));
        m_import->setAutoRaise(true);
        m_import->setIconSize(QSize(22, 22));
        m_import->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(m_import);
        // The entries start without text. retranslate() finds them by position, 0 for the import
        // and 1 for the template, so a new entry belongs after these two or the positions there
        // must change too.
        QAction* importCsv = menu->addAction(QString());
        importCsv->setObjectName(QStringLiteral("importCsv"));
        QAction* csvTemplate = menu->addAction(QString());
        csvTemplate->setObjectName(QStringLiteral("csvTemplate"));
        m_import->setMenu(menu);
        connect(importCsv, &QAction::triggered, this, &StockPageHeader::importRequested);
        connect(csvTemplate, &QAction::triggered, this, &StockPageHeader::templateRequested);
        header->addWidget(m_import);
    }
    column->addLayout(header);

    auto* summary = new QHBoxLayout;
    // The index carries the meaning in all three arrays: 0 items, 1 low, 2 out. retranslate(),
    // recolour() and showSummary() rely on the same order, and recolour() also builds its selector
    // from the numbered object name.
    for (int i = 0; i < 3; ++i) {
        auto* box = new QFrame(this);
        box->setObjectName(QStringLiteral("summaryBox%1").arg(i));
        m_summaryBoxes[i] = box;
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(12, 8, 12, 8);
        v->setSpacing(2);
        m_summaryCaptions[i] = new QLabel(box);
        m_summaryCounts[i] = new QLabel(QStringLiteral("0"), box);
        m_summaryCounts[i]->setObjectName(QStringLiteral("summaryCount%1").arg(i));
        v->addWidget(m_summaryCaptions[i]);
        v->addWidget(m_summaryCounts[i]);
        summary->addWidget(box, 1);
    }
    column->addLayout(summary);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(LineIcons::icon(LineIcons::Icon::Search), QLineEdit::LeadingPosition);
    column->addWidget(m_search);
    auto* filters = new QHBoxLayout;
    m_categoryField = new SearchableSelectField(Tx{"Category", "အမျိုးအစား"}, QString(), {}, this);
    m_categoryField->setObjectName(QStringLiteral("categoryFilter"));
    m_subCategoryField = new SearchableSelectField(Tx{"Sub Category", "အမျိုးအစားခွဲ"}, QString(), {}, this);
    m_subCategoryField->setObjectName(QStringLiteral("subCategoryFilter"));
    filters->addWidget(m_categoryField, 1);
    filters->addWidget(m_subCategoryField, 1);
    column->addLayout(filters);

    auto* chipsHost = new QWidget;
    auto* chips = new QHBoxLayout(chipsHost);
    chips->setContentsMargins(0, 0, 0, 0);
    // These keys are what statusChosen() sends and what showState() compares with the state's
    // status, so a key changed here must change in the state, retranslate() and recolour() as
    // well.
    for (const QString& key : {QStringLiteral("ALL"), QStringLiteral("OK"), QStringLiteral("LOW"), QStringLiteral("OUT")}) {
        auto* chip = new QPushButton(chipsHost);
        chip->setObjectName(QStringLiteral("chip") + key);
        // A click toggles the chip by itself and no button group unchecks the others. The marks
        // are right again only once showState() has run after the press.
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        // The lambda keeps its own copy, because the strings the loop runs over are gone by the
        // time a chip is clicked.
        const QString k = key;
        connect(chip, &QPushButton::clicked, this, [this, k] { emit statusChosen(k); });
        m_chips.insert(key, chip);
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    chipsHost->setParent(this);
    column->addWidget(chipsHost);
    auto* sortRow = new QHBoxLayout;
    m_sortField = new SearchableSelectField(Tx{"Sort", "စီစဉ်ရန်"}, QString(), {}, this);
    m_sortField->setObjectName(QStringLiteral("sort"));
    m_clear = new QPushButton(this);
    m_clear->setObjectName(QStringLiteral("clearFilters"));
    sortRow->addWidget(m_sortField, 1);
    sortRow->addWidget(m_clear);
    column->addLayout(sortRow);

    connect(m_sync, &QToolButton::clicked, this, &StockPageHeader::syncRequested);
    connect(m_history, &QToolButton::clicked, this, &StockPageHeader::historyRequested);
    // The select fields report a tap through a callback rather than a signal; each is passed on,
    // and the receiver offers the choices and brings the result back through showState().
    m_categoryField->setOnTap([this] { emit categoryTapped(); });
    m_subCategoryField->setOnTap([this] { emit subCategoryTapped(); });
    m_sortField->setOnTap([this] { emit sortTapped(); });
    connect(m_clear, &QPushButton::clicked, this, &StockPageHeader::clearRequested);
}

// Sets only the texts that do not depend on the state. The values in the filter and sort fields
// and the sync tooltip are translated in showState(), so a language change needs that call too.
void StockPageHeader::retranslate()
{
    m_history->setToolTip(Tx{"Movement History", "ပစ္စည်းလှုပ်ရှားမှု မှတ်တမ်း"});
    if (m_import) {
        m_import->setToolTip(Tx{"Import items from a CSV file", "CSV file မှ ပစ္စည်းများ ထည့်ရန်"});
        const QList<QAction*> entries = m_import->menu()->actions();
        entries.value(0)->setText(Tx{"Import from CSV", "CSV မှ ထည့်မယ်"});
        entries.value(1)->setText(Tx{"Get a CSV template", "CSV နမူနာ ယူမယ်"});
    }
    m_summaryCaptions[0]->setText(Tx{"Items", "ပစ္စည်းများ"});
    m_summaryCaptions[1]->setText(Tx{"Low", "နည်း"});
    m_summaryCaptions[2]->setText(Tx{"Out", "ကုန်"});
    m_search->setPlaceholderText(Tx{"Search item/category/subcategory", "ပစ္စည်း/အမျိုးအစား/အမျိုးအစားခွဲ ရှာရန်"});
    m_chips.value(QStringLiteral("ALL"))->setText(Tx{"All", "အားလုံး"});
    m_chips.value(QStringLiteral("OK"))->setText(QStringLiteral("OK"));
    m_chips.value(QStringLiteral("LOW"))->setText(Tx{"Low", "နည်း"});
    m_chips.value(QStringLiteral("OUT"))->setText(Tx{"Out", "ကုန်"});
    m_clear->setText(Tx{"Clear", "ရှင်းရန်"});
}

void StockPageHeader::recolour()
{
    const QColor colours[3] = {accentColor(), warningColor(), dangerColor()};
    for (int i = 0; i < 3; ++i) {
        // The first arg() fills the lowest marker, so box 1 becomes "#summaryBox1"; the second
        // call then fills %2 and %3. Selecting by id keeps the border off the labels inside, which
        // are QFrames too. HexArgb keeps the alpha of the fill and the border, which a plain
        // name() would drop.
        m_summaryBoxes[i]->setStyleSheet(QStringLiteral("#summaryBox%1 { background: %2; border: 1px solid %3; border-radius: 14px; }")
                                             .arg(i)
                                             .arg(statusFill(colours[i]).name(QColor::HexArgb), statusBorder(colours[i]).name(QColor::HexArgb)));
        m_summaryCaptions[i]->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(colours[i].name()));
        m_summaryCounts[i]->setStyleSheet(QStringLiteral("color: %1; font-size: 20px; font-weight: 800;").arg(colours[i].name()));
    }
    // Each chip keeps its colour for text and border in both states; being checked only adds the
    // fill.
    const QList<QPair<QString, QColor>> chipColours{{QStringLiteral("ALL"), accentColor()},
                                                   {QStringLiteral("OK"), successColor()},
                                                   {QStringLiteral("LOW"), warningColor()},
                                                   {QStringLiteral("OUT"), dangerColor()}};
    for (const auto& [key, colour] : chipColours)
        m_chips.value(key)->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 14px; padding: 5px 14px; color: %1;"
                                                         " background: transparent; font-weight: 600; }"
                                                         "QPushButton:checked { background: %2; }")
                                              .arg(colour.name(), statusFill(colour).name(QColor::HexArgb)));
    m_clear->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 12px; padding: 8px 16px; color: %1; background: transparent; }")
                               .arg(accentColor().name()));
}

// The icons are drawn in the theme's colours on each call, so a theme change needs this as well as
// recolour().
void StockPageHeader::showState(const StockListState& state, bool reloading)
{
    const bool unconfirmed = state.stockUnconfirmed();
    m_syncStack->setCurrentIndex(reloading ? 1 : 0);
    // Set even while the spinner covers the button, so the right cloud is there when the stack
    // turns back to page 0.
    m_sync->setIcon(QIcon(unconfirmed ? LineIcons::pixmap(LineIcons::Icon::CloudOff, 22, dangerColor())
                                      : LineIcons::pixmap(LineIcons::Icon::CloudUpload, 22, successColor())));
    m_sync->setToolTip(unconfirmed ? Tx{"Offline - tap to retry", "အော့ဖ်လိုင်း - ထပ်စမ်းရန် နှိပ်ပါ"}
                                   : Tx{"Cloud synced", "ကလောက် ချိတ်ဆက်ပြီး"});
    m_history->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::Calendar, 22, accentColor())));
    if (m_import)
        m_import->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::More, 22, accentColor())));
    // The two filters mark "no filter" differently: the category with the key "ALL", the
    // sub-category with no value or an empty one.
    const QString category = state.category();
    const std::optional<QString> subCategory = state.subCategory();
    m_categoryField->setValue(category == QLatin1String("ALL") ? Tx{"All Categories", "အမျိုးအစားအားလုံး"}.text() : category);
    m_subCategoryField->setValue(subCategory && !subCategory->isEmpty() ? *subCategory
                                                                       : Tx{"All Sub Categories", "အမျိုးအစားခွဲအားလုံး"}.text());
    m_sortField->setValue(sortLabel(state.sort()));
    // Each chip is set, so at most one ends up checked, and none if the status matches no key.
    // setChecked() does not emit clicked(), so this cannot send statusChosen() back to the page.
    for (auto it = m_chips.cbegin(); it != m_chips.cend(); ++it)
        it.value()->setChecked(it.key() == state.status());
}

void StockPageHeader::showSummary(const StockSummary& summary)
{
    m_summaryCounts[0]->setText(F::numOnly(summary.items));
    m_summaryCounts[1]->setText(F::numOnly(summary.low));
    m_summaryCounts[2]->setText(F::numOnly(summary.out));
}

// An index out of range is pulled to the nearest box: -1 gives the items count and 7 the out
// count.
QLabel* StockPageHeader::summaryCount(int which) const { return m_summaryCounts[std::clamp(which, 0, 2)]; }

Tx StockPageHeader::sortLabel(const QString& sort)
{
    if (sort == QLatin1String("NAME_DESC"))
        return Tx{"Name Z-A", "အမည် Z-A"};
    if (sort == QLatin1String("QTY_ASC"))
        return Tx{"Qty Low-High", "အရေအတွက် နည်း→များ"};
    if (sort == QLatin1String("QTY_DESC"))
        return Tx{"Qty High-Low", "အရေအတွက် များ→နည်း"};
    if (sort == QLatin1String("PRICE_ASC"))
        return Tx{"Price Low-High", "ဈေးနှုန်း နည်း→များ"};
    if (sort == QLatin1String("PRICE_DESC"))
        return Tx{"Price High-Low", "ဈေးနှုန်း များ→နည်း"};
    // NAME_ASC has no branch of its own: it, an empty key and an unknown one are all shown as the
    // name order.
    return Tx{"Name A-Z", "အမည် A-Z"};
}
