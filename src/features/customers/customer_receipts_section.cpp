/*
 * Shows one customer's receipts as a short list of cards, or an empty state when there are none,
 * and lets each be opened or printed again. Rows handed to setReceipts are kept in m_rows, and
 * rebuild turns them into model items that carry their index, which the click handlers use to find
 * the row again. Opening and reprinting run as coroutines, so both check that the section still
 * exists after waiting. A reprint marks its receipt in m_reprintingId and rebuilds the cards when
 * it starts and when it ends.
 */
#include "features/customers/customer_receipts_section.h"

#include "core/services/shop_profile_service.h"
#include "data/safe_file_name.h"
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
#include "widgets/ui_guard.h"

#include <QListView>
#include <QPointer>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const Tx kReceiptsReprintError{"Reprint error: ", "ပြန်ပရင့်ရာတွင် အမှား: "};
constexpr int kReceiptsShownAtOnce = 6;

}  // namespace

CustomerReceiptsSection::CustomerReceiptsSection(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("customerReceipts"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    m_list = new QListView(m_stack);
    m_list->setObjectName(QStringLiteral("receiptList"));
    m_model = new QStandardItemModel(this);
    m_delegate = ReceiptCards::setUpList(m_list, m_model);
    m_empty = new EmptyState(LineIcons::icon(LineIcons::Icon::Checklist), QString(), QString(), m_stack);
    m_stack->addWidget(m_list);
    m_stack->addWidget(m_empty);
    layout->addWidget(m_stack);

    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        // A press the delegate has already used, such as on a button inside the card, must not
        // open the detail as well.
        if (m_delegate->takeConsumedClick())
            return;
        const int at = index.data(ReceiptCardDelegate::RowIndexRole).toInt();
        // The index comes from item data, so it is checked against the current m_rows before use.
        if (at < 0 || at >= m_rows.size())
            return;
        // Taken by value because the coroutine can outlast this m_rows: setReceipts may replace
        // the list while a dialog is open.
        const Row row = m_rows[at];
        UiGuard::launch(this, kReceiptsReprintError.text(), [this, row] { return openReceiptDetail(row); });
    });
    connect(m_delegate, &ReceiptCardDelegate::printClicked, this, [this](const QModelIndex& index) {
        const int at = index.data(ReceiptCardDelegate::RowIndexRole).toInt();
        if (at < 0 || at >= m_rows.size())
            return;
        const Row row = m_rows[at];
        UiGuard::launch(this, kReceiptsReprintError.text(), [this, row] { return reprintReceipt(row); });
    });
    Retranslatable::bind(this, [this] { retranslate(); });
}

void CustomerReceiptsSection::retranslate()
{
    m_empty->setTitle(Tx{"No receipts yet", "ဘောက်ချာ မရှိသေးပါ"});
    m_empty->setSubtitle(Tx{"Receipts from Stock Out checkouts for this customer will appear here",
                            "ဤဖောက်သည်အတွက် Stock Out checkout မှ ဘောက်ချာများ ဒီနေရာတွင် ပေါ်ပါမည်"});
    // The cards hold text built when their items were made, so they are made again along with the
    // empty state's wording.
    rebuild();
}

void CustomerReceiptsSection::setReceipts(const Rows& receipts)
{
    m_rows = receipts;
    rebuild();
}

QString CustomerReceiptsSection::cardSubtitle(const Row& row)
{
    const QString type = ReceiptCards::text(row, "payment_type");
    return type.isEmpty() ? QStringLiteral("-") : type;
}

QString CustomerReceiptsSection::cardDetail(const Row& row) { return ReceiptCards::detail(row); }

QString CustomerReceiptsSection::fileBaseName(const Row& row)
{
    return QStringLiteral("receipt_") + SafeFileName::replaced(ReceiptCards::text(row, "receipt_no"));
}

void CustomerReceiptsSection::rebuild()
{
    m_model->clear();
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const Row& row = m_rows[i];
        // Matched by id and not by position, so the busy mark stays on the right receipt if the
        // rows are replaced during a reprint.
        const bool busy = m_reprintingId && *m_reprintingId == ReceiptCards::text(row, "id");
        m_model->appendRow(ReceiptCards::item(row, cardSubtitle(row), int(i), busy));
    }
    const bool empty = m_rows.isEmpty();
    m_stack->setCurrentWidget(empty ? static_cast<QWidget*>(m_empty) : m_list);
    // The section sits in a scrolling page: it shows a few cards, each at its own height, and
    // scrolls within for more.
    const int shown = int(std::min<qsizetype>(m_rows.size(), kReceiptsShownAtOnce));
    // Heights are measured after the model is filled. With 9 receipts the first 6 are summed and
    // the other 3 are reached by scrolling; with 2, both are summed. A size hint below 1 counts as
    // 1.
    int cards = 0;
    for (int row = 0; row < shown; ++row)
        cards += std::max(1, m_list->sizeHintForRow(row));
    m_stack->setFixedHeight(empty ? m_empty->sizeHint().height() : cards + 4);
}

// Gives the position of the first row with this id, or -1 when none has it.
int CustomerReceiptsSection::indexOfId(const QString& id) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (ReceiptCards::text(m_rows[i], "id") == id)
            return int(i);
    return -1;
}

QCoro::Task<> CustomerReceiptsSection::openReceiptDetail(Row row)
{
    QPointer<CustomerReceiptsSection> self(this);
    const QList<ReceiptLine> lines = ReceiptRows::receiptLines(ReceiptRows::linesFrom(row.value(QStringLiteral("lines"))));
    QPointer<ModalOverlay> dialog = ReceiptDetailDialog::open(this, row, lines);
    if (!dialog)
        co_return;
    const QVariant result = co_await ModalOverlay::untilClosed(dialog);
    // The section may have been destroyed while the dialog was open, so no member is touched
    // before this check.
    if (!self)
        co_return;
    emit detailClosed();
    // Only the result "reprint" goes on to print; any other way of closing ends here, after
    // detailClosed has been emitted.
    if (result.toString() == QLatin1String("reprint"))
        co_await reprintReceipt(row);
}

QCoro::Task<> CustomerReceiptsSection::reprintReceipt(Row row)
{
    QPointer<CustomerReceiptsSection> self(this);
    const QString id = ReceiptCards::text(row, "id");
    // One reprint runs at a time for the whole section. A second request, even for another
    // receipt, returns at once without emitting reprintFinished.
    if (m_reprintingId)
        co_return;
    m_reprintingId = id;
    rebuild();
    try {
        QCoro::Task<ShopProfile> loading = ShopProfileService::load();
        const ShopProfile profile = co_await std::move(loading);
        const QList<ReceiptLine> lines
            = ReceiptRows::receiptLines(ReceiptRows::linesFrom(row.value(QStringLiteral("lines"))));
        // If the section went away while the profile loaded, nothing is offered for sharing.
        if (self) {
            const ReceiptPdfInput input
                = ReceiptRows::reprintInput(row, lines, profile, ReceiptLabels::of(AppLocalizations::of()));
            QCoro::Task<ReceiptShare::Output> output = ReceiptShare::choose(this, fileBaseName(row), input);
            co_await std::move(output);
        }
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (self)
            UiGuard::showFailure(this, kReceiptsReprintError.text(), failure);
    }
    if (!self)
        co_return;
    // Reached after success and failure alike, since the catch above swallows the exception;
    // otherwise the card would stay busy and block later reprints.
    m_reprintingId.reset();
    rebuild();
    emit reprintFinished();
}
