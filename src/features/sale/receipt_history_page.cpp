/*
 * Keeps the shop's receipts in memory and shows those that match the search as cards. A load
 * replaces m_rows and the search keys in m_keys together, and rebuild turns the matching rows into
 * list items that carry their index in m_rows. A click or print button hands that index to
 * openDetail or reprint, which copy the row before they wait for anything. After a wait these
 * coroutines check that the page still exists, and find a receipt again by its id, because a load
 * may have replaced the rows meanwhile.
 */
#include "features/sale/receipt_history_page.h"

#include "core/services/shop_profile_service.h"
#include "core/theme/app_colors.h"
#include "l10n/gen/app_localizations.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "shop/sales/receipt_labels.h"
#include "shop/sales/receipt_rows.h"
#include "views/receipt_card_delegate.h"
#include "views/receipt_cards.h"
#include "views/receipt_detail_dialog.h"
#include "views/receipt_share.h"
#include "widgets/empty_state.h"
#include "widgets/line_icons.h"
#include "widgets/modal_overlay.h"
#include "widgets/page_header_bar.h"
#include "widgets/skeleton_list_page.h"
#include "widgets/ui_guard.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QKeySequence>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QShortcut>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>


namespace {

const Tx kLoadError{"Load error: ", "ဖွင့်၍မရပါ: "};
const Tx kReprintError{"Reprint error: ", "ပြန်ပရင့်ရာတွင် အမှား: "};

}  // namespace

// Two stacks are nested: the outer one switches between the skeleton and the content, the inner
// one between the list and the empty notice, so the search box stays visible when nothing matches.
// m_loading starts as true, so the closing showState shows the skeleton until the first load ends.
ReceiptHistoryPage::ReceiptHistoryPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("receiptHistoryPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_header = new PageHeaderBar(this);
    m_refresh = m_header->refreshButton();
    outer->addWidget(m_header);

    m_stack = new QStackedWidget(this);
    m_skeleton = new SkeletonListPage(6, true, true, m_stack);
    m_content = new QWidget(m_stack);
    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    m_search = new QLineEdit(m_content);
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(LineIcons::icon(LineIcons::Icon::Search), QLineEdit::LeadingPosition);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 0, 16, 4);
    searchRow->addWidget(m_search);
    content->addLayout(searchRow);
    m_listStack = new QStackedWidget(m_content);
    m_list = new QListView(m_listStack);
    m_list->setObjectName(QStringLiteral("receipts"));
    m_model = new QStandardItemModel(this);
    m_delegate = ReceiptCards::setUpList(m_list, m_model);
    m_empty = new EmptyState(LineIcons::icon(LineIcons::Icon::SearchOff), QStringLiteral("No receipts yet"),
                             QStringLiteral("Receipts appear here after a Stock Out checkout"), m_listStack);
    m_listStack->addWidget(m_list);
    m_listStack->addWidget(m_empty);
    content->addWidget(m_listStack, 1);
    m_stack->addWidget(m_skeleton);
    m_stack->addWidget(m_content);
    outer->addWidget(m_stack, 1);

    // Shared by the refresh button and F5. Nothing blocks a second start while a load is running;
    // the generation number in load decides which result counts.
    const auto startLoad = [this] { UiGuard::launch(this, kLoadError.text(), [this] { return load(); }); };
    connect(m_refresh, &QToolButton::clicked, this, startLoad);
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(f5, &QShortcut::activated, this, startLoad);
    // Searching works on the rows already in memory and reads nothing.
    connect(m_search, &QLineEdit::textChanged, this, [this] { rebuild(); });
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        // A click that the delegate has already used up must not open the receipt as well.
        if (m_delegate->takeConsumedClick())
            return;
        // The index into m_rows, not the position in the list, because the search leaves rows out.
        // If only m_rows[4] matches, its card is the first in the list but must still open row 4.
        const int row = index.data(ReceiptCardDelegate::RowIndexRole).toInt();
        UiGuard::launch(this, kLoadError.text(), [this, row] { return openDetail(row); });
    });
    connect(m_delegate, &ReceiptCardDelegate::printClicked, this, [this](const QModelIndex& index) {
        const int row = index.data(ReceiptCardDelegate::RowIndexRole).toInt();
        UiGuard::launch(this, kReprintError.text(), [this, row] { return reprint(row); });
    });
    // Bound after the widgets are made, because retranslate uses the header, the search box and
    // the model.
    Retranslatable::bind(this, [this] { retranslate(); });
    showState();
}

void ReceiptHistoryPage::retranslate()
{
    m_header->setTitle(Tx{"Receipt History", "ဘောက်ချာ မှတ်တမ်း"});
    m_search->setPlaceholderText(Tx{"Search receipt no. / customer", "ပြေစာအမှတ် / ဝယ်သူ ရှာရန်"});
    rebuild();
}

void ReceiptHistoryPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A show event comes each time the page becomes visible, but only the first one loads. The
    // flag is set before the launch, so hiding and showing the page during that load does not
    // start another.
    if (m_loadedOnce)
        return;
    m_loadedOnce = true;
    UiGuard::launch(this, kLoadError.text(), [this] { return load(); });
}

void ReceiptHistoryPage::showState()
{
    m_stack->setCurrentWidget(m_loading ? static_cast<QWidget*>(m_skeleton) : m_content);
}

// keys[i] must belong to rows[i] and be in lower case already, since only the query is lowered
// here. A blank query returns all rows. For example " Ab " becomes "ab" and matches the key
// "ab-12".
Rows ReceiptHistoryPage::filter(const Rows& rows, const QList<QPair<QString, QString>>& keys, const QString& text)
{
    const QString query = text.trimmed().toLower();
    if (query.isEmpty())
        return rows;
    Rows out;
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (keys[i].first.contains(query) || keys[i].second.contains(query))
            out.append(rows[i]);
    return out;
}

Rows ReceiptHistoryPage::filtered() const
{
    return filter(m_rows, m_keys, m_search->text());
}

// Applies the same match as filter, but walks m_rows itself because each card needs its index
// there. A change to the matching rule has to be made in both.
void ReceiptHistoryPage::rebuild()
{
    m_model->clear();
    const QString query = m_search->text().trimmed().toLower();
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (!query.isEmpty() && !m_keys[i].first.contains(query) && !m_keys[i].second.contains(query))
            continue;
        const Row& row = m_rows[i];
        const QString customer = ReceiptCards::text(row, "customer_name");
        const QString type = ReceiptCards::text(row, "payment_type");
        const QString subtitle = (customer.isEmpty() ? QStringLiteral("Walk-in") : customer) + QStringLiteral(" • ") +
                                 (type.isEmpty() ? QStringLiteral("-") : type);
        // The mark is held as an id, not an index, so it stays on the right card when a load moves
        // the rows.
        const bool busy = m_reprintingId && *m_reprintingId == ReceiptCards::text(row, "id");
        m_model->appendRow(ReceiptCards::item(row, subtitle, int(i), busy));
    }
    // The cast gives both branches one pointer type. The empty notice appears for a search without
    // matches as well as for a shop without receipts.
    m_listStack->setCurrentWidget(m_model->rowCount() == 0 ? static_cast<QWidget*>(m_empty) : m_list);
}

// Returns -1 when the id is no longer among the rows, which can happen after a reload.
int ReceiptHistoryPage::rowIndexOf(const QString& id) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (ReceiptCards::text(m_rows[i], "id") == id)
            return int(i);
    return -1;
}

// A failed load keeps the rows that were there and shows the error over them. A load overtaken by
// a newer one ends silently: it changes no state and emits no signal.
QCoro::Task<> ReceiptHistoryPage::load()
{
    QPointer<ReceiptHistoryPage> self(this);
    // Taken before the wait. If F5 starts load 2 while load 1 is reading, load 1 finds itself
    // outdated when it returns, and the skeleton stays until load 2 ends.
    const quint64 generation = m_loads.next();
    m_loading = true;
    showState();
    Rows rows;
    std::exception_ptr failure;
    try {
        QCoro::Task<Rows> read = ReceiptRows::list();
        rows = co_await std::move(read);
    } catch (...) {
        // Kept for later, so that a failure passes the same checks below as a result and an
        // outdated load reports no error.
        failure = std::current_exception();
    }
    // The pointer is tested first, because m_loads is a member and cannot be read once the page is
    // gone.
    if (!self || !m_loads.isCurrent(generation))
        co_return;
    m_loading = false;
    if (!failure) {
        m_rows = rows;
        // Rebuilt together with m_rows and in the same order, as rebuild and filter pair the two
        // lists by index.
        m_keys.clear();
        m_keys.reserve(m_rows.size());
        for (const Row& row : m_rows)
            m_keys.append({ReceiptCards::text(row, "receipt_no").toLower(), ReceiptCards::text(row, "customer_name").toLower()});
    }
    showState();
    rebuild();
    if (failure)
        UiGuard::showFailure(this, kLoadError.text(), failure);
    emit loadFinished();
}

QCoro::Task<> ReceiptHistoryPage::openDetail(int rowIndex)
{
    if (rowIndex < 0 || rowIndex >= m_rows.size())
        co_return;
    QPointer<ReceiptHistoryPage> self(this);
    // A copy, since a load that ends during the waits below replaces m_rows and could leave a
    // reference or the index pointing at something else.
    const Row row = m_rows[rowIndex];
    const QString id = ReceiptCards::text(row, "id");
    QList<ReceiptLine> lines;
    try {
        QCoro::Task<Rows> read = ReceiptRows::linesOf(row);
        const Rows stored = co_await std::move(read);
        lines = ReceiptRows::receiptLines(stored);
        if (self)
            ReceiptRows::keepLines(m_rows, id, stored);  // opening it again, or a reprint, reads nothing
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (self)
            UiGuard::showFailure(this, kLoadError.text(), failure);
        co_return;
    }
    if (!self)
        co_return;
    QPointer<ModalOverlay> dialog = ReceiptDetailDialog::open(this, row, lines);
    if (!dialog)
        co_return;
    // Closing without a choice gives a value whose text is not "reprint", and the coroutine ends
    // there.
    const QVariant result = co_await ModalOverlay::untilClosed(dialog);
    if (!self || result.toString() != QLatin1String("reprint"))
        co_return;
    // The position is looked up again by id, as the rows may have been reloaded while the dialog
    // was open. A receipt that has gone is not printed.
    const int at = rowIndexOf(id);
    if (at >= 0)
        co_await reprint(at);
}

// Marks the card as busy, reads the shop profile and the lines, then opens the output sheet. A
// failure is shown and then takes the same way out as a success, so the mark is cleared and
// reprintFinished emitted in both cases. An index out of range returns before the mark is set,
// without a signal.
QCoro::Task<> ReceiptHistoryPage::reprint(int rowIndex)
{
    if (rowIndex < 0 || rowIndex >= m_rows.size())
        co_return;
    QPointer<ReceiptHistoryPage> self(this);
    const Row row = m_rows[rowIndex];
    const QString id = ReceiptCards::text(row, "id");
    m_reprintingId = id;
    rebuild();
    try {
        QCoro::Task<ShopProfile> loading = ShopProfileService::load();
        const ShopProfile profile = co_await std::move(loading);
        QCoro::Task<Rows> read = ReceiptRows::linesOf(row);
        const Rows stored = co_await std::move(read);
        const QList<ReceiptLine> lines = ReceiptRows::receiptLines(stored);
        // If the page was closed during the reads, no sheet is opened, since it needs the page as
        // its parent.
        if (self) {
            ReceiptRows::keepLines(m_rows, id, stored);
            const ReceiptPdfInput input =
                ReceiptRows::reprintInput(row, lines, profile, ReceiptLabels::of(AppLocalizations::of()));
            const QString no = ReceiptCards::text(row, "receipt_no");
            QCoro::Task<ReceiptShare::Output> output =
                ReceiptShare::choose(this, QStringLiteral("receipt_") + (no.isEmpty() ? QStringLiteral("-") : no), input);
            co_await std::move(output);
        }
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (self)
            UiGuard::showFailure(this, kReprintError.text(), failure);
    }
    if (!self)
        co_return;
    // One mark at a time: a second reprint moved it to its row, and whichever ends first clears it.
    m_reprintingId.reset();
    rebuild();
    emit reprintFinished();
}
