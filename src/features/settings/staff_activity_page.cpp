/*
 * Shows one staff member's activity as cards and reads further pages while the user scrolls. A
 * reload replaces the entries and a next page appends to them; both change the same flags and then
 * call rebuild(), which derives the visible widget and the rows from that state. Each finished
 * rebuild with entries queues a check of the last row, and that check starts the next page, so the
 * loop runs until nothing more is expected, a read fails or the last row is out of view. A load
 * generation shared by both reads lets a late answer be dropped.
 */
#include "features/settings/staff_activity_page.h"

#include "core/theme/app_colors.h"
#include "ground/f.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "widgets/card_list_model.h"
#include "widgets/card_list_view.h"
#include "widgets/empty_state.h"
#include "widgets/responsive.h"
#include "widgets/skeleton_list_page.h"
#include "widgets/ui_guard.h"

#include <QKeySequence>
#include <QPointer>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const Tx kActivityLoadError{"Load error: ", "ဖွင့်၍မရပါ: "};
// Serves as the key of the trailing row and of the button inside it, so a click on either reaches
// retryNextPage().
const QString kStaffActivityRetryKey = QStringLiteral("retry");

LineIcons::Icon staffActivityIcon(StaffActivityKind kind)
{
    switch (kind) {
    case StaffActivityKind::sale: return LineIcons::Icon::Cart;
    case StaffActivityKind::stockMovement: return LineIcons::Icon::Inventory;
    case StaffActivityKind::saleReturn: return LineIcons::Icon::Sync;
    case StaffActivityKind::customerCreditPayment: return LineIcons::Icon::People;
    case StaffActivityKind::supplierCreditPayment: return LineIcons::Icon::Storefront;
    case StaffActivityKind::expense: return LineIcons::Icon::ShoppingBag;
    }
    // Reached only for a value outside the enum, since the switch covers each kind.
    return LineIcons::Icon::Cart;
}

// Colours are shared between kinds, so the icon and label tell them apart: a sale and a customer
// payment both take the success colour. Reversed entries do not use this colour.
QColor staffActivityColor(StaffActivityKind kind)
{
    switch (kind) {
    case StaffActivityKind::sale:
    case StaffActivityKind::customerCreditPayment: return successColor();
    case StaffActivityKind::stockMovement:
    case StaffActivityKind::supplierCreditPayment: return accentColor();
    case StaffActivityKind::saleReturn: return warningColor();
    case StaffActivityKind::expense: return dangerColor();
    }
    return accentColor();
}

}  // namespace

Tx StaffActivityPage::kindLabel(StaffActivityKind kind)
{
    switch (kind) {
    case StaffActivityKind::sale: return Tx{"Sale", "အရောင်း"};
    case StaffActivityKind::stockMovement: return Tx{"Stock", "ပစ္စည်း"};
    case StaffActivityKind::saleReturn: return Tx{"Return", "ပြန်အမ်း"};
    case StaffActivityKind::customerCreditPayment: return Tx{"Customer payment", "ဝယ်သူ ငွေပေးချေမှု"};
    case StaffActivityKind::supplierCreditPayment: return Tx{"Supplier payment", "ကုန်ပို့သူ ငွေပေးချေမှု"};
    case StaffActivityKind::expense: return Tx{"Expense", "အသုံးစရိတ်"};
    }
    return {};
}

// The debt-added form applies to the two credit payment kinds only; for other kinds the flag is
// ignored and the plain label is used.
Tx StaffActivityPage::entryLabel(const StaffActivityEntry& e)
{
    if (e.debtAdded && e.kind == StaffActivityKind::customerCreditPayment)
        return Tx{"Customer debt added", "ဝယ်သူ အကြွေး ထည့်သွင်းမှု"};
    if (e.debtAdded && e.kind == StaffActivityKind::supplierCreditPayment)
        return Tx{"Supplier debt added", "ကုန်ပို့သူ အကြွေး ထည့်သွင်းမှု"};
    return kindLabel(e.kind);
}

StaffActivityPage::StaffActivityPage(QString userId, QString displayName, QWidget* parent)
    : AdminPageFrame(parent), m_userId(std::move(userId)), m_name(std::move(displayName))
{
    setObjectName(QStringLiteral("staffActivityPage"));
    setTitle(Tx{"%1's Activity", "%1 ၏ လုပ်ဆောင်ချက်များ"}.arg(m_name));
    m_refresh = addRefreshButton([this] { startLoads(); });
    m_stack = new QStackedWidget(this);
    m_skeleton = new SkeletonListPage(6, true, false, m_stack);
    m_list = new CardListView(m_stack);
    m_list->setObjectName(QStringLiteral("activity"));
    m_model = new CardListModel(this);
    m_list->setModel(m_model);
    m_empty = new EmptyState(LineIcons::icon(LineIcons::Icon::Inventory), QString(), QString(), m_stack);
    m_stack->addWidget(m_skeleton);
    // The list 16 px in from the sides, and no wider than a reading column on a wide window.
    auto* listFrame = new QWidget(m_stack);
    auto* listLayout = new QVBoxLayout(listFrame);
    listLayout->setContentsMargins(16, 0, 16, 0);
    listLayout->addWidget(new WidthCap(m_list, WidthCap::kDefaultMaxWidth, WidthCap::Mode::Centre));
    m_stack->addWidget(listFrame);
    m_stack->addWidget(m_empty);
    setBody(m_stack);

    // The trailing row has the same key while it says "Loading more…", so a click can arrive then
    // too; retryNextPage() ignores it unless a read has failed.
    connect(m_list, &CardListView::cardClicked, this, [this](const QModelIndex& index) {
        if (index.data(CardRoles::KeyRole).toString() == kStaffActivityRetryKey)
            retryNextPage();
    });
    connect(m_list, &CardListView::buttonClicked, this, [this](const QModelIndex&, const QString& key) {
        if (key == kStaffActivityRetryKey)
            retryNextPage();
    });
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { askMoreIfLastRowShows(); });
    Retranslatable::bind(this, [this] { retranslate(); });
}

void StaffActivityPage::retranslate()
{
    setTitle(Tx{"%1's Activity", "%1 ၏ လုပ်ဆောင်ချက်များ"}.arg(m_name));
    m_refresh->setToolTip(Tx{"Refresh", "ပြန်ဖွင့်ရန်"});
    m_empty->setTitle(Tx{"No activity yet", "လုပ်ဆောင်ချက် မရှိသေးပါ"});
    m_empty->setSubtitle(Tx{"Sales, stock changes, returns, payments and expenses this person records show up here. Older records do not say who made them.",
                            "ဤသူ မှတ်တမ်းတင်သော အရောင်း၊ ပစ္စည်းအပြောင်းအလဲ၊ ပြန်အမ်းမှု၊ ငွေပေးချေမှုနှင့် အသုံးစရိတ်များ ဤနေရာတွင် ပေါ်ပါမည်။ "
                            "မှတ်တမ်းဟောင်းများတွင် မည်သူလုပ်ခဲ့သည်ကို မပါပါ။"});
    // The row texts are resolved when the rows are built, so a language change needs the rows made
    // anew.
    rebuild();
}

void StaffActivityPage::startLoads()
{
    UiGuard::launch(this, kActivityLoadError.text(), [this] { return reload(); });
}

// A read in progress is not stopped: it finishes, finds its generation out of date and returns
// without touching the page. The loading flags stay as they are until the next reload() sets them.
void StaffActivityPage::dropLoads()
{
    m_loads.invalidate();
}

QCoro::Task<> StaffActivityPage::reload()
{
    if (!hasAccess())
        co_return;
    QPointer<StaffActivityPage> self(this);
    // Taking a new generation makes earlier reloads and next-page reads stale, so only the latest
    // reload may write its result.
    const quint64 g = m_loads.next();
    m_loading = true;
    m_hasMore = true;
    m_moreFailed = false;
    // A next-page read made stale by this reload returns before clearing its own flag. Without
    // this reset, paging would stay blocked.
    m_loadingMore = false;
    rebuild();
    StaffActivityResult page;
    std::exception_ptr failure;
    try {
        QCoro::Task<StaffActivityResult> reading = m_service.load(m_userId);
        page = co_await std::move(reading);
    } catch (...) {
        // The failure is held until after the stale check, so an outdated read reports no error.
        failure = std::current_exception();
    }
    // The page may have been destroyed during the wait, so the pointer has to be tested before any
    // member is read.
    if (!self || !m_loads.isCurrent(g))
        co_return;
    m_loading = false;
    // After a failure the earlier entries stay, and m_hasMore keeps the true set above, so paging
    // can go on from them. With no earlier entries the empty state appears.
    if (!failure) {
        m_entries = page.entries;
        m_hasMore = page.hasMore;
    }
    rebuild();
    if (failure)
        UiGuard::showFailure(this, kActivityLoadError.text(), failure);
    emit loadFinished();
}

QCoro::Task<> StaffActivityPage::nextPage()
{
    // The conditions are tested again here because several checks can be queued before the first
    // one runs; the first sets m_loadingMore and the others then return.
    if (m_loadingMore || !m_hasMore || m_entries.isEmpty() || m_moreFailed || m_loading || !hasAccess())
        co_return;
    QPointer<StaffActivityPage> self(this);
    // A reload started meanwhile makes this page's answer stale.
    const quint64 g = m_loads.current();
    m_loadingMore = true;
    // The last entry tells the service where to go on, and the keys tell it which entries the page
    // already holds.
    QSet<QString> shown;
    for (const StaffActivityEntry& e : m_entries)
        shown.insert(e.key);
    StaffActivityResult page;
    std::exception_ptr failure;
    try {
        QCoro::Task<StaffActivityResult> reading = m_service.load(m_userId, m_entries.last(), shown);
        page = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !m_loads.isCurrent(g))
        co_return;
    m_loadingMore = false;
    if (failure) {
        // No more asking by itself: the last row offers "Retry".
        m_moreFailed = true;
    } else {
        m_entries += page.entries;
        // An empty page ends the list even if the service reports more: the last entry would not
        // move, and the same request would be repeated without end.
        m_hasMore = page.hasMore && !page.entries.isEmpty();
    }
    rebuild();
    if (failure)
        UiGuard::showFailure(this, kActivityLoadError.text(), failure);
    emit moreFinished();
}

// Does not read by itself. Clearing the flag and rebuilding turns the row into the loading one,
// and the check queued by rebuild() then starts nextPage().
void StaffActivityPage::retryNextPage()
{
    if (!m_moreFailed)
        return;
    m_moreFailed = false;
    rebuild();
}

void StaffActivityPage::askMoreIfLastRowShows()
{
    if (m_loading || m_loadingMore || !m_hasMore || m_moreFailed || m_entries.isEmpty() || !isVisible())
        return;
    // While more is expected the last row is the loading row, so the next read starts when that
    // row enters the viewport, even partly.
    const QModelIndex last = m_model->index(m_model->rowCount() - 1, 0);
    if (!last.isValid() || !m_list->viewport()->rect().intersects(m_list->visualRect(last)))
        return;
    // Once this frame is drawn.
    QTimer::singleShot(0, this, [this] { UiGuard::launch(this, kActivityLoadError.text(), [this] { return nextPage(); }); });
}

void StaffActivityPage::rebuild()
{
    if (m_loading) {
        m_stack->setCurrentWidget(m_skeleton);
        return;
    }
    if (m_entries.isEmpty()) {
        m_model->setRows({});
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    QVector<CardRow> rows;
    // One extra place for the trailing row: 30 entries with more to come make 31 rows.
    rows.reserve(m_entries.size() + 1);
    for (const StaffActivityEntry& e : m_entries) {
        CardRow r;
        const QString label = entryLabel(e);
        // An entry without a title shows its label there, and the label also opens the first line,
        // followed by the detail if there is one.
        r.title = e.title.value_or(label);
        r.lines << (e.detail ? label + QStringLiteral(" • ") + e.detail->text() : label)
                << F::mmk(e.amount) + QStringLiteral(" • ") + e.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        r.icon = int(staffActivityIcon(e.kind));
        r.iconColor = e.reversed ? secondaryText() : staffActivityColor(e.kind);
        if (e.reversed) {
            r.muted = true;
            r.tag = Tx{"Reversed", "ပြန်ပယ်ပြီး"};
            r.tagColor = secondaryText();
            QColor dim = secondaryText();
            dim.setAlphaF(dim.alphaF() * 0.6);
            // One colour for each of the two lines added above; a third line would need a third
            // entry. An opaque secondary colour ends up at alpha 0.6.
            r.lineColors = {dim, dim};
        }
        r.key = e.key;
        rows.append(r);
    }
    if (m_hasMore) {
        CardRow last;
        if (m_moreFailed) {
            last.title = Tx{"Retry", "ထပ်ကြိုးစားရန်"};
            last.lines << Tx{"The next records could not be loaded.", "နောက်ထပ် မှတ်တမ်းများ ဖွင့်၍မရပါ။"};
            last.icon = int(LineIcons::Icon::ErrorOutline);
            last.iconColor = warningColor();
            last.buttons = {CardRowButton{kStaffActivityRetryKey, Tx{"Retry", "ထပ်ကြိုးစားရန်"}, int(LineIcons::Icon::Sync)}};
        } else {
            last.title = Tx{"Loading more…", "ထပ်မံ ဖွင့်နေသည်…"};
            last.busy = true;
        }
        last.key = kStaffActivityRetryKey;
        rows.append(last);
    }
    m_model->setRows(rows);
    // Index 1 is the frame around the list, by the order of the addWidget() calls in the
    // constructor. The list itself is not a direct page of the stack, so it cannot be selected by
    // its pointer.
    m_stack->setCurrentIndex(1);
    // The last row may show already (a short list): ask once the frame is drawn.
    QTimer::singleShot(0, this, [this] { askMoreIfLastRowShows(); });
}
