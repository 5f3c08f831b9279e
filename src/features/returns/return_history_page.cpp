/*
 * Shows a list of returns handed in at construction, with a search field that narrows it. The
 * constructor lays out the widgets once, and refresh then derives everything that depends on the
 * search: the cards, the count in the heading, the refund figure and the choice between list and
 * empty state. It runs on each change of the search text and at the end of retranslate, because
 * the heading contains translated words. Colours and icons are handled apart from this, in
 * restyle.
 */
#include "features/returns/return_history_page.h"

#include "core/theme/app_colors.h"
#include "ground/f.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "shop/returns/return_history_filter.h"
#include "widgets/app_fields.h"
#include "widgets/card_list_model.h"
#include "widgets/card_list_stack.h"
#include "widgets/card_list_view.h"
#include "widgets/empty_state.h"
#include "widgets/line_icons.h"
#include "widgets/list_page_frame.h"
#include "widgets/responsive.h"
#include "widgets/theme_restyle.h"
#include "widgets/wrap_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

// The input is moved into m_input first, so the body must read m_input and not the emptied
// parameter.
ReturnHistoryPage::ReturnHistoryPage(Input input, QWidget* parent) : QWidget(parent), m_input(std::move(input))
{
    setObjectName(QStringLiteral("returnHistoryPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 8, 6);
    m_back = new QToolButton(this);
    m_back->setObjectName(QStringLiteral("back"));
    m_back->setAutoRaise(true);
    m_title = new QLabel(this);
    m_title->setStyleSheet(QStringLiteral("QLabel { font-size: 20px; font-weight: 700; }"));
    m_pdf = new QToolButton(this);
    m_pdf->setObjectName(QStringLiteral("exportPdf"));
    m_pdf->setText(QStringLiteral("PDF"));
    m_pdf->setAutoRaise(true);
    m_pdf->setStyleSheet(QStringLiteral("QToolButton { font-weight: 700; padding: 4px 8px; }"));
    // Depends on the full list and not on the search, so a search without matches leaves the
    // button enabled. Setting it once is enough because m_input.returns does not change
    // afterwards.
    m_pdf->setEnabled(!m_input.returns.isEmpty());
    bar->addWidget(m_back);
    bar->addWidget(m_title, 1);
    bar->addWidget(m_pdf);
    outer->addLayout(bar);

    auto* column = new QWidget(this);
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(16, 0, 16, 0);
    col->setSpacing(8);

    m_summary = new QFrame(column);
    m_summary->setObjectName(QStringLiteral("returnHistorySummary"));
    auto* summary = new QVBoxLayout(m_summary);
    summary->setContentsMargins(14, 12, 14, 12);
    summary->setSpacing(6);
    auto* windowRow = new QHBoxLayout;
    m_windowIcon = new QLabel(m_summary);
    m_window = new QLabel(F::date(m_input.range.first) + QStringLiteral(" → ") + F::date(m_input.range.last), m_summary);
    m_window->setObjectName(QStringLiteral("window"));
    windowRow->addWidget(m_windowIcon);
    windowRow->addWidget(m_window, 1);
    summary->addLayout(windowRow);
    // The label is created even without a filter, so filterLine() has a widget to return; it is
    // then hidden and left out of the layout. The icon exists only with a filter, and m_filterIcon
    // stays null otherwise.
    m_filter = new WrapLabel(m_summary);
    m_filter->setObjectName(QStringLiteral("filterLine"));
    m_filter->setWordWrap(true);
    m_filter->setVisible(m_input.filterLabel.has_value());
    if (m_input.filterLabel) {
        auto* filterRow = new QHBoxLayout;
        m_filterIcon = new QLabel(m_summary);
        m_filter->setText(*m_input.filterLabel);
        filterRow->addWidget(m_filterIcon);
        filterRow->addWidget(m_filter, 1);
        summary->addLayout(filterRow);
    }
    auto* refundRow = new QHBoxLayout;
    m_refundCaption = new QLabel(m_summary);
    m_refundCaption->setStyleSheet(QStringLiteral("QLabel { font-weight: 700; }"));
    m_refund = new QLabel(m_summary);
    m_refund->setObjectName(QStringLiteral("refundTotal"));
    refundRow->addWidget(m_refundCaption, 1);
    refundRow->addWidget(m_refund);
    summary->addLayout(refundRow);
    col->addWidget(m_summary);

    m_search = new QLineEdit(column);
    m_search->setObjectName(QStringLiteral("returnSearch"));
    m_search->setClearButtonEnabled(true);
    col->addWidget(m_search);

    m_heading = new QLabel(column);
    m_heading->setObjectName(QStringLiteral("historyHeading"));
    m_heading->setStyleSheet(QStringLiteral("QLabel { font-size: 16px; font-weight: 700; }"));
    col->addWidget(m_heading);

    // The model has to exist before the list stack is built on it. Both must be in place before
    // the retranslate hook is bound below, because that path ends in refresh, which uses them.
    m_model = new CardListModel(this);
    m_listStack = ListPageFrame::addCardList(col, QStringLiteral("returnHistoryList"), LineIcons::Icon::Undo, m_model);
    m_list = m_listStack->list();
    m_empty = m_listStack->empty();
    outer->addWidget(capWidthTo(column, 760), 1);

    connect(m_back, &QToolButton::clicked, this, &ReturnHistoryPage::backRequested);
    // A QShortcut covers the whole window by default, so Esc also goes back while the focus is in
    // the search field.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            &ReturnHistoryPage::backRequested);
    connect(m_pdf, &QToolButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a page given no export action ignores the
        // click.
        if (m_input.onExportPdf)
            m_input.onExportPdf();
    });
    // textChanged also covers the field's clear button, which brings the full list back.
    connect(m_search, &QLineEdit::textChanged, this, [this] { refresh(); });
    Retranslatable::bind(this, [this] { retranslate(); });
    ThemeRestyle::follow(this, [this] { restyle(); });
    // Icons and theme colours are set nowhere else, so this call dresses the page before it is
    // first shown.
    restyle();
}

// Filters afresh on every call and caches nothing, so the result always matches the text now in
// the search field.
Rows ReturnHistoryPage::visibleRows() const
{
    return ReturnHistoryFilter::visibleRows(m_input.returns, m_input.itemsById, m_search->text());
}

// Has to pass the same arguments as the refund line in refresh, or this value and the label would
// disagree. It filters the rows again, whereas refresh reuses the rows it already has.
double ReturnHistoryPage::visibleRefund() const
{
    return ReturnHistoryFilter::visibleRefund(visibleRows(), m_search->text(), m_input.totalRefund);
}

void ReturnHistoryPage::retranslate()
{
    m_title->setText(Tx{"Return History", "ပြန်အမ်း မှတ်တမ်း"});
    m_back->setToolTip(Tx{"Back", "နောက်သို့"});
    m_pdf->setToolTip(Tx{"Export PDF", "PDF ထုတ်ရန်"});
    m_refundCaption->setText(Tx{"Refund Total", "ပြန်အမ်းငွေ စုစုပေါင်း"});
    appInput(m_search, Tx{"Search item / note", "ပစ္စည်း / မှတ်ချက် ရှာရန်"},
             {.prefixIcon = AppInputDecoration::Icon{LineIcons::Icon::Search}});
    m_empty->setTitle(Tx{"No return history", "ပြန်အမ်း မှတ်တမ်း မရှိပါ"});
    m_empty->setSubtitle(Tx{"Refunded items will appear here", "ပြန်အမ်းပြီးသော ပစ္စည်းများ ဤနေရာတွင် ပေါ်ပါမည်"});
    // The count heading is put together in refresh, so it takes on the new language only through
    // this call.
    refresh();
}

// The icons are pixmaps with their colour drawn in, so a new theme means drawing them again; a
// style sheet could not recolour them. The pixel ratio is read on each run and handed to the
// drawing.
void ReturnHistoryPage::restyle()
{
    const qreal ratio = devicePixelRatioF();
    m_back->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::ArrowBack, 22, primaryText(), ratio)));
    m_windowIcon->setPixmap(LineIcons::pixmap(LineIcons::Icon::Calendar, 18, tunedForCard(accentColor()), ratio));
    // Null when the page was opened without a filter label.
    if (m_filterIcon)
        m_filterIcon->setPixmap(LineIcons::pixmap(LineIcons::Icon::ClearAll, 18, tunedForCard(accentColor()), ratio));
    // QLabel is itself a QFrame, so without the object name in the selector each label inside the
    // summary would get the border and background too.
    m_summary->setStyleSheet(QStringLiteral("QFrame#returnHistorySummary { background: %1; border: 1px solid %2; "
                                            "border-radius: 14px; }")
                                 .arg(cardBg().name(), chipBorder().name(QColor::HexArgb)));
    m_refund->setStyleSheet(QStringLiteral("QLabel { font-size: 20px; font-weight: 800; color: %1; }")
                                .arg(tunedForCard(dangerColor()).name()));
}

// Filters once and feeds the cards, the heading, the refund and the list state from that one
// result, so they cannot contradict each other.
void ReturnHistoryPage::refresh()
{
    const Rows visible = visibleRows();
    QVector<CardRow> cards;
    cards.reserve(visible.size());
    // The check guards against calling an empty std::function. Each card gets its return together
    // with the item looked up for it in itemsById.
    if (m_input.cardOf)
        for (const Row& ret : visible)
            cards.append(m_input.cardOf(ret, ReturnHistoryFilter::itemFor(ret, m_input.itemsById)));
    m_model->setRows(cards);
    // Counts the rows that pass the search, not all returns: 3 matches out of 10 give "(3)".
    m_heading->setText(Tx{"Return History", "ပြန်အမ်း မှတ်တမ်း"}.text() + QStringLiteral(" (")
                       + QString::number(visible.size()) + QStringLiteral(")"));
    m_refund->setText(F::mmk(ReturnHistoryFilter::visibleRefund(visible, m_search->text(), m_input.totalRefund)));
    // The empty state appears both when there are no returns at all and when the search matches
    // none.
    m_listStack->showList(!visible.isEmpty());
}
