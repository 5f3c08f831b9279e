/*
 * Builds the report's breakdown section as one column and keeps its texts, colours and list height
 * up to date. It does not filter or sort rows itself: it emits searchSettled when the search text
 * is ready, and hands out its chips and row model through accessors. The constructor leaves the
 * labels and chips blank, so retranslate has to run before the pane is readable. fitList reads the
 * model's row count, so it belongs after each change of rows.
 */
#include "features/reports/advanced_report_breakdown_pane.h"

#include "core/theme/app_colors.h"
#include "features/reports/advanced_report_row_model.h"
#include "features/reports/advanced_report_style.h"
#include "l10n/tx.h"
#include "widgets/card_list_view.h"
#include "widgets/choice_chip.h"
#include "widgets/flow_layout.h"
#include "widgets/wrap_label.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

AdvancedReportBreakdownPane::AdvancedReportBreakdownPane(QWidget* parent) : QWidget(parent)
{
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);

    m_title = AdvancedReportStyle::title(QString(), this, 1.2);
    m_title->setObjectName(QStringLiteral("breakdownTitle"));
    col->addWidget(m_title);
    m_note = AdvancedReportStyle::note(QString(), this);
    m_note->setObjectName(QStringLiteral("breakdownNote"));
    col->addWidget(m_note);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setClearButtonEnabled(true);
    col->addWidget(m_search);
    auto* sortRow = new QWidget(this);
    auto* sorts = new FlowLayout(sortRow, 8, 8);
    sorts->setContentsMargins(0, 0, 0, 0);
    // The order matters: a chip's position here is compared with int(sort), and picks its text in
    // retranslate.
    for (const char* name : {"sortRevenue", "sortProfit", "sortQty", "sortDate"}) {
        auto* chip = new ChoiceChip(sortRow);
        chip->setObjectName(QString::fromLatin1(name));
        m_sortChips << chip;
        sorts->addWidget(chip);
    }
    col->addWidget(sortRow);
    m_closing = new WrapLabel(this);
    m_closing->setObjectName(QStringLiteral("closingLine"));
    m_closing->setWordWrap(true);
    col->addWidget(m_closing);
    m_list = new CardListView(this);
    m_list->setObjectName(QStringLiteral("itemList"));
    // Each card takes its own height (a card of Latin text is shorter than one of Myanmar text),
    // laid out a batch at a time: the first screen paints before the last card has been measured.
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(300);
    m_model = new AdvancedReportRowModel(this);
    m_list->setModel(m_model);
    col->addWidget(m_list);

    // Each edit restarts this single-shot timer, so three letters typed 100 ms apart give one
    // searchSettled, 250 ms after the last.
    m_searchDebounce = new QTimer(this);
    m_searchDebounce->setSingleShot(true);
    m_searchDebounce->setInterval(250);
    connect(m_searchDebounce, &QTimer::timeout, this, &AdvancedReportBreakdownPane::searchSettled);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Stopping comes first for the empty case too: a wait left over from the last letter would
        // otherwise emit a second time after the immediate signal.
        m_searchDebounce->stop();
        // The clear button empties the box: that settles at once.
        if (text.isEmpty())
            emit searchSettled();
        else
            m_searchDebounce->start();
    });
}

QString AdvancedReportBreakdownPane::search() const
{
    return m_search->text();
}

// The text stays in the box and no signal is sent; without this, a search applied early would be
// announced again when the timer ran out.
void AdvancedReportBreakdownPane::stopSearchWait()
{
    m_searchDebounce->stop();
}

// Sets every fixed text and rebuilds the colour styles, so it serves a change of language, theme
// or admin state. The closing line gets its plain style back here but keeps its text and
// alignment, so showClosingLine has to follow for a card to regain its background and padding.
void AdvancedReportBreakdownPane::retranslate(ItemSort sort, bool admin)
{
    m_title->setText(Tx{"Item Breakdown", "ပစ္စည်းအလိုက် ခွဲခြမ်းချက်"});
    m_title->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(AdvancedReportStyle::hex(primaryText())));
    // The rows' money is after returns while their quantities are as sold: say so, since the
    // dashboard's best sellers count quantities after returns and the sales report before them.
    m_note->setText(Tx{"Revenue and profit are after returns; quantities are as sold, before returns.",
                       "ရောင်းရငွေနှင့် အမြတ်သည် ပြန်အမ်းပြီးနောက် ဖြစ်ပြီး အရေအတွက်သည် ပြန်အမ်းမီ ရောင်းခဲ့သည့်အတိုင်း ဖြစ်သည်။"});
    m_note->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 12px; }").arg(AdvancedReportStyle::hex(secondaryText())));
    m_search->setPlaceholderText(Tx{"Search item / category / sub-category", "ပစ္စည်း / အမျိုးအစား / အမျိုးအစားခွဲ ရှာရန်"});
    m_search->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: %2; border: 1px solid %3; border-radius: 10px; padding: 8px 10px; }")
                                .arg(AdvancedReportStyle::hex(inputTextColor()), AdvancedReportStyle::hex(cardBg()),
                                     AdvancedReportStyle::hex(chipBorder())));
    // One entry per chip, in the order the constructor made them. The loop below runs over the
    // chips, so a chip added there needs a word here or the index runs past the end.
    const QStringList words{Tx{"Revenue", "ရောင်းရငွေ"}.text() + QStringLiteral(" ↓"), Tx{"Profit", "အမြတ်"}.text() + QStringLiteral(" ↓"),
                            Tx{"Qty", "အရေအတွက်"}.text() + QStringLiteral(" ↓"), Tx{"Date", "ရက်စွဲ"}.text() + QStringLiteral(" ↑")};
    for (int i = 0; i < m_sortChips.size(); ++i) {
        m_sortChips[i]->setText(words[i]);
        m_sortChips[i]->setSelected(int(sort) == i);
        m_sortChips[i]->restyle();
    }
    // Index 1 is the profit chip. It is hidden rather than removed, so the quantity and date chips
    // keep positions 2 and 3 and still match their sort values.
    m_sortChips[1]->setVisible(admin);
    m_closing->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(AdvancedReportStyle::hex(secondaryText())));
    m_model->setAdmin(admin);
}

// Moves the selection without rebuilding texts or styles. A sort value outside the chips'
// positions leaves none selected.
void AdvancedReportBreakdownPane::showSort(ItemSort sort)
{
    for (int i = 0; i < m_sortChips.size(); ++i)
        m_sortChips[i]->setSelected(int(sort) == i);
}

// Each call replaces the whole style sheet, so the card's padding and rounded background vanish
// when an ordinary line follows.
void AdvancedReportBreakdownPane::showClosingLine(const AdvancedReportState::ClosingLine& line)
{
    m_closing->setText(line.text);
    m_closing->setProperty("card", line.card);
    m_closing->setAlignment(line.card ? Qt::AlignCenter : Qt::AlignLeft);
    m_closing->setStyleSheet(line.card ? QStringLiteral("QLabel { color: %1; background: %2; border-radius: 14px; padding: 18px; }")
                                             .arg(AdvancedReportStyle::hex(primaryText()), AdvancedReportStyle::hex(cardBg()))
                                       : QStringLiteral("QLabel { color: %1; font-size: 12px; }").arg(AdvancedReportStyle::hex(secondaryText())));
}

void AdvancedReportBreakdownPane::fitList(int room)
{
    // The list scrolls on its own and fills the window once the header has scrolled away.
    const int h = std::max(320, room);
    // The cards' own heights, counted only until they fill the room.
    int needed = m_model->rowCount() == 0 ? 0 : 8;
    // Measuring stops once the room is filled, which keeps long lists cheap. With 600 of room and
    // cards 90 high, the sum goes 8, 98, and so on to 638 after seven cards, and the rest are not
    // measured.
    for (int row = 0; row < m_model->rowCount() && needed < h; ++row)
        needed += m_list->sizeHintForRow(row);
    // One card of 90 sums to 98 and is raised to 120; three sum to 278 and are kept; a sum of 638
    // is cut to a room of 600. With no rows the height is 0.
    m_list->setFixedHeight(std::min(h, std::max(needed, m_model->rowCount() == 0 ? 0 : 120)));
    m_list->setVisible(m_model->rowCount() > 0);
}
