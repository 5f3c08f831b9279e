/*
 * Drives the advanced report: taps become changes of range, filter, sort or search, and the
 * results go to the panes. Changes of range and filter are stored in m_state and followed by
 * load(), which makes eight reads and has AdvancedReportFigures compute the result; sort and
 * search work on rows already loaded. Two counters in m_state tell the newest load and the newest
 * sub-category read, so that late answers are dropped. The page can be deleted during a co_await,
 * so coroutines test a QPointer before they touch members again.
 */
#include "features/reports/advanced_report_page.h"

#include "core/rules/fiscal_period.h"
#include "core/services/error_reporting.h"
#include "core/services/role_service.h"
#include "core/services/shop_profile_service.h"
#include "core/theme/app_theme_settings.h"
#include "documents/report_share.h"
#include "features/reports/advanced_report_breakdown_pane.h"
#include "features/reports/advanced_report_chart.h"
#include "features/reports/advanced_report_figures_pane.h"
#include "features/reports/advanced_report_filter_bar.h"
#include "features/reports/advanced_report_row_model.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "shop/catalogue/category_service.h"
#include "shop/reports/advanced_report_export.h"
#include "widgets/choice_chip.h"
#include "widgets/date_picker_dialog.h"
#include "widgets/line_icons.h"
#include "widgets/searchable_choice_sheet.h"
#include "widgets/searchable_select_field.h"
#include "widgets/skeleton_dashboard.h"
#include "widgets/ui_guard.h"

#include <QEvent>
#include <QKeySequence>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const Tx kAdvReportError{"Advanced report error: ", "အသေးစိတ် အစီရင်ခံစာ အမှား: "};

// Awaits a read and keeps its first failure.
template <typename T>
QCoro::Task<> advReportTake(QCoro::Task<T>& task, T& into, std::exception_ptr& failure)
{
    try {
        // If the read throws, the target keeps the value it had, so the caller must look at the
        // failure before using any result. Nothing is thrown onwards, which lets the caller go on
        // awaiting its other reads.
        into = co_await std::move(task);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
}

}  // namespace

// Builds the widgets first and binds retranslate only near the end, because retranslate touches
// the filter bar, the figures and the breakdown. No read starts here; the first one waits for
// showEvent.
AdvancedReportPage::AdvancedReportPage(QWidget* parent) : PushedPageFrame(parent)
{
    setObjectName(QStringLiteral("advancedReportPage"));

    m_refresh = addAction(LineIcons::Icon::Sync, QStringLiteral("refresh"));
    m_csv = addAction(LineIcons::Icon::Checklist, QStringLiteral("exportCsv"));
    m_pdf = addAction(LineIcons::Icon::Send, QStringLiteral("exportPdf"));
    for (QToolButton* b : {m_csv, m_pdf})
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_csv->setText(QStringLiteral("CSV"));
    m_pdf->setText(QStringLiteral("PDF"));
    // There are no rows to export yet; showState turns both buttons on once there are.
    m_csv->setEnabled(false);
    m_pdf->setEnabled(false);

    m_stack = new QStackedWidget(this);
    m_skeleton = new SkeletonDashboard(m_stack);
    m_skeleton->setMinimumHeight(520);
    m_report = new QWidget(m_stack);
    m_report->setObjectName(QStringLiteral("reportList"));
    auto* col = new QVBoxLayout(m_report);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    m_filterBar = new AdvancedReportFilterBar(m_report);
    col->addWidget(m_filterBar);
    // Cards, chart, ranked lists and comparison: rebuilt after every load.
    m_figures = new AdvancedReportFiguresPane(m_report);
    col->addWidget(m_figures);
    m_breakdown = new AdvancedReportBreakdownPane(m_report);
    col->addWidget(m_breakdown);

    m_stack->addWidget(m_skeleton);
    m_stack->addWidget(m_report);
    body()->addWidget(m_stack);
    // The space for the list depends on the scroll area's viewport, whose resize events do not
    // reach this page by themselves.
    scrollArea()->viewport()->installEventFilter(this);

    connect(m_breakdown, &AdvancedReportBreakdownPane::searchSettled, this, [this] { recomputeVisible(); });
    connect(m_refresh, &QToolButton::clicked, this, [this] { launchLoad(); });
    connect(new QShortcut(QKeySequence(Qt::Key_F5), this), &QShortcut::activated, this, [this] { launchLoad(); });
    // Both exports catch their own failures in order to show them under their own heading.
    connect(m_csv, &QToolButton::clicked, this, [this] { UiGuard::launch(this, QString(), [this] { return exportCsv(); }); });
    connect(m_pdf, &QToolButton::clicked, this, [this] { UiGuard::launch(this, QString(), [this] { return exportPdf(); }); });
    connect(fromBox(), &QPushButton::clicked, this, [this] { UiGuard::launch(this, kAdvReportError.text(), [this] { return pickDate(true); }); });
    connect(toBox(), &QPushButton::clicked, this, [this] { UiGuard::launch(this, kAdvReportError.text(), [this] { return pickDate(false); }); });
    const QList<ChoiceChip*> ranges = rangeChips();
    // Indexes follow the order in which the filter bar creates its chips: today, last seven days,
    // this month.
    connect(ranges[0], &QPushButton::clicked, this, [this] { setToday(); });
    connect(ranges[1], &QPushButton::clicked, this, [this] { setLast7Days(); });
    connect(ranges[2], &QPushButton::clicked, this, [this] { setThisMonth(); });
    m_filterBar->categoryField()->setOnTap([this] { UiGuard::launch(this, kAdvReportError.text(), [this] { return pickCategory(); }); });
    m_filterBar->subCategoryField()->setOnTap([this] { UiGuard::launch(this, kAdvReportError.text(), [this] { return pickSubCategory(); }); });
    // The entry at each position belongs to the sort chip at the same position, so this table must
    // match the breakdown pane's chips in order and have an entry for each of them.
    const ItemSort sortOf[] = {ItemSort::revenueDesc, ItemSort::profitDesc, ItemSort::qtyDesc, ItemSort::dayAsc};
    const QList<ChoiceChip*> sorts = sortChips();
    for (int i = 0; i < sorts.size(); ++i) {
        const ItemSort s = sortOf[i];
        connect(sorts[i], &QPushButton::clicked, this, [this, s] { setSort(s); });
    }
    // The zero timer puts the work off until the notifier has finished its round, so widgets are
    // not torn down and rebuilt in the middle of it. With the page as context, a pending call is
    // dropped if the page is destroyed first.
    RoleService::notifier().listen(this, [this](const StaffAccess&) { QTimer::singleShot(0, this, [this] { retranslate(); }); });
    appThemeNotifier().listen(this, [this](const AppThemeSettings&) { QTimer::singleShot(0, this, [this] { retranslate(); }); });
    Retranslatable::bind(this, [this] { retranslate(); });
    showState();
}

// Makes running loads and sub-category reads outdated before the members go. A coroutine that
// resumes later must still test its QPointer first, since m_state no longer exists by then.
AdvancedReportPage::~AdvancedReportPage()
{
    m_state.loads().invalidate();
    m_state.subLoads().invalidate();
}

QLineEdit* AdvancedReportPage::searchBox() const
{
    return m_breakdown->searchBox();
}

QPushButton* AdvancedReportPage::fromBox() const
{
    return m_filterBar->fromBox();
}

QPushButton* AdvancedReportPage::toBox() const
{
    return m_filterBar->toBox();
}

QList<ChoiceChip*> AdvancedReportPage::rangeChips() const
{
    return m_filterBar->rangeChips();
}

QList<ChoiceChip*> AdvancedReportPage::sortChips() const
{
    return m_breakdown->sortChips();
}

CardListView* AdvancedReportPage::itemList() const
{
    return m_breakdown->itemList();
}

AdvancedReportRowModel* AdvancedReportPage::itemModel() const
{
    return m_breakdown->itemModel();
}

// Null while there are no daily points, even though the pane keeps its chart widget throughout, so
// callers must check the result.
_AdvancedReportChart* AdvancedReportPage::chart() const
{
    return m_state.dailyPoints().isEmpty() ? nullptr : m_figures->chart();
}

QWidget* AdvancedReportPage::figures() const
{
    return m_figures;
}

QLabel* AdvancedReportPage::closingLine() const
{
    return m_breakdown->closingLine();
}

// Stands for the right to see cost prices. It is asked anew at each use and not stored, so a
// change of role counts from the next redraw or export.
bool AdvancedReportPage::isAdmin() const
{
    return RoleService::canSeeCostPrices();
}

// A page can be shown many times, but only the first time starts the reads. The flag is set before
// they are launched, so that a further show event during the launch cannot start them twice.
void AdvancedReportPage::showEvent(QShowEvent* event)
{
    PushedPageFrame::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    // The choices and the figures are read together.
    UiGuard::launch(this, QString(), [this] { return loadMeta(); });
    launchLoad();
}

// Only watches: the event goes on to the base class and is not consumed. The fitting is put off by
// a zero timer so that it measures the viewport after the resize has been dealt with.
bool AdvancedReportPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == scrollArea()->viewport() && event->type() == QEvent::Resize)
        QTimer::singleShot(0, this, [this] { fitList(); });
    return PushedPageFrame::eventFilter(watched, event);
}

// Gives the breakdown the visible height less 24 pixels; a viewport 800 high yields 776.
void AdvancedReportPage::fitList()
{
    m_breakdown->fitList(scrollArea()->viewport()->height() - 24);
}

// For callers that are not coroutines: starts a load and returns without waiting for it.
// Coroutines such as pickDate await load() directly.
void AdvancedReportPage::launchLoad()
{
    UiGuard::launch(this, kAdvReportError.text(), [this] { return load(); });
}

// Runs for a change of language, theme or role alike. It reads nothing anew but redraws from
// m_state, and passes the role on because it decides which profit figures appear.
void AdvancedReportPage::retranslate()
{
    setTitle(Tx{"Advanced Report", "အသေးစိတ် အစီရင်ခံစာ"});
    m_refresh->setToolTip(Tx{"Refresh", "ပြန်ဖွင့်ရန်"});
    m_csv->setToolTip(Tx{"Export CSV", "CSV ထုတ်ရန်"});
    m_pdf->setToolTip(Tx{"Export PDF", "PDF ထုတ်ရန်"});
    m_filterBar->retranslate();
    m_breakdown->retranslate(m_state.sort(), isAdmin());
    updateRangeTexts();
    rebuildFigures();
    updateClosingLine();
}

void AdvancedReportPage::updateRangeTexts()
{
    m_filterBar->showFilter(m_state.from(), m_state.to(), m_state.category(), m_state.subCategory());
}

// Chooses between skeleton and report, and allows exports only when rows are loaded. The test uses
// all rows and not the visible ones: a search that hides every row leaves the buttons on, because
// the CSV still contains them all.
void AdvancedReportPage::showState()
{
    m_stack->setCurrentWidget(m_state.showsSkeleton() ? static_cast<QWidget*>(m_skeleton) : m_report);
    m_csv->setEnabled(!m_state.rows().isEmpty());
    m_pdf->setEnabled(!m_state.rows().isEmpty());
}

void AdvancedReportPage::rebuildFigures()
{
    m_figures->rebuild(m_state, isAdmin());
}

// Fits the list again as its last step, so callers need not do so themselves.
void AdvancedReportPage::updateClosingLine()
{
    m_breakdown->showClosingLine(m_state.closingLine(m_breakdown->search()));
    fitList();
}

// Used after a load, when the rows themselves have changed: the model gets the full set and the
// visible selection together. The state must come first, as both lists are taken from it.
void AdvancedReportPage::recomputeDerived()
{
    m_state.recomputeDerived(m_breakdown->search());
    m_breakdown->itemModel()->setRows(m_state.rows(), m_state.visibleRows(), isAdmin());
}

// Used when only the search or the sort has changed: the model keeps its rows and gets a new
// selection. The search wait is stopped first because the current text is read right here; a wait
// still running, say when a sort chip is tapped while typing, would only repeat the work.
void AdvancedReportPage::recomputeVisible()
{
    m_breakdown->stopSearchWait();
    m_state.recomputeVisible(m_breakdown->search());
    m_breakdown->itemModel()->setShown(m_state.visibleRows());
    updateClosingLine();
}

// The state takes the new order before recomputeVisible, which works from it. No read is needed.
void AdvancedReportPage::setSort(ItemSort sort)
{
    m_state.setSort(sort);
    m_breakdown->showSort(sort);
    recomputeVisible();
}

// Fetches the category names and the sub-categories of the current category side by side. A
// failure is reported but not shown to the user, and the choices held so far stay in place.
QCoro::Task<> AdvancedReportPage::loadMeta()
{
    QPointer<AdvancedReportPage> self(this);
    const quint64 g = m_state.subLoads().next();
    CategoryService categories;
    try {
        QCoro::Task<QStringList> names = categories.loadCategories();
        QCoro::Task<QStringList> subs = categories.loadSubcategories(QJsonValue(m_state.category()));
        const QStringList categoryNames = co_await std::move(names);
        const QStringList subNames = co_await std::move(subs);
        if (!self)
            co_return;
        m_state.setCategories(categoryNames);
        // A category picked meanwhile has its own sub-categories on the way.
        if (m_state.subLoads().isCurrent(g))
            m_state.setSubCategories(subNames);
    } catch (...) {
        ErrorReporting::report(QStringLiteral("advancedReport.loadMeta"), std::current_exception());
    }
}

// Starts all reads at once and awaits them one after another. If this is still the newest load, it
// either stores the computed figures and redraws, or keeps the earlier figures and shows the first
// failure. An overtaken load leaves silently, without emitting loadFinished, so one signal can
// stand for several quick requests.
QCoro::Task<> AdvancedReportPage::load()
{
    QPointer<AdvancedReportPage> self(this);
    // Taken before the first co_await, so that loads are ranked by when they were asked for and
    // not by when they finish. If a second chip is tapped while the first load is running, the
    // first is no longer current when its reads arrive, and its figures are discarded.
    const quint64 g = m_state.loads().next();
    m_state.startLoad();
    showState();

    const FiscalPeriod thisPeriod = ShopProfileService::currentMonthPeriod();
    const FiscalPeriod lastPeriod = ShopProfileService::currentMonthPeriod(1);
    // Calendar days: from the start of the first day to the start of the day after the last.
    const QDateTime d0 = m_state.from().date().startOfDay();
    // Adds a calendar day and not 24 hours, so a change of clocks does not shift the limit. A
    // range of 3 to 5 March ends at the start of 6 March, which takes in the whole of the 5th.
    const QDateTime d1 = m_state.to().date().addDays(1).startOfDay();
    // The marker "ALL" stays within the page and its state; the reads get an empty category
    // instead.
    const QString category = m_state.category() == QLatin1String("ALL") ? QString() : m_state.category();
    const QString sub = m_state.subCategory().value_or(QString());
    // Noted before the first co_await because applyCategory changes the state before its own load
    // begins. Asked after the reads, the answer could belong to a newer filter than the one they
    // were made with.
    const bool filtered = filterActive();

    // A QCoro task begins to run when it is called, so creating all eight before awaiting any lets
    // them overlap. Row reads take the first and the last day, while the adjustment and customer
    // reads take a start and the limit after the last day.
    QCoro::Task<Rows> range = m_service.load(m_state.from(), m_state.to(), category, sub);
    QCoro::Task<Rows> period = m_service.load(thisPeriod.start, thisPeriod.lastDay());
    QCoro::Task<Rows> previous = m_service.load(lastPeriod.start, lastPeriod.lastDay());
    QCoro::Task<ReturnAdjustments> rangeReturns = m_service.loadAdjustments(d0, d1);
    QCoro::Task<ReturnAdjustments> periodReturns = m_service.loadAdjustments(thisPeriod.start, thisPeriod.end);
    // Ends exactly where this month's returns begin, which leaves neither a gap nor an overlap
    // between the two months.
    QCoro::Task<ReturnAdjustments> previousReturns = m_service.loadAdjustments(lastPeriod.start, thisPeriod.start);
    QCoro::Task<ItemAdjustments> itemReturns = m_service.loadItemAdjustments(d0, d1);
    QCoro::Task<CustomerSales> customerSales = m_service.loadCustomerSales(d0, d1);

    AdvancedReportFigures::Reads reads;
    std::exception_ptr failure;
    // Every read started is awaited; the first failure is kept.
    co_await advReportTake(range, reads.range, failure);
    co_await advReportTake(period, reads.period, failure);
    co_await advReportTake(previous, reads.previous, failure);
    co_await advReportTake(rangeReturns, reads.rangeReturns, failure);
    co_await advReportTake(periodReturns, reads.periodReturns, failure);
    co_await advReportTake(previousReturns, reads.previousReturns, failure);
    co_await advReportTake(itemReturns, reads.itemReturns, failure);
    co_await advReportTake(customerSales, reads.customerSales, failure);

    // Only the newest load sets the figures and the busy state.
    if (!self || !m_state.loads().isCurrent(g))
        co_return;
    if (failure) {
        // The earlier figures stay; a failed first load shows the empty report, never zeros
        // as if they had been read.
        m_state.loadFailed();
        showState();
        UiGuard::showFailure(this, kAdvReportError.text(), failure);
        emit loadFinished();
        co_return;
    }
    // The order matters: the derived rows, figures and closing line all read the state set here,
    // and showState looks at the rows to allow exports. The signal comes last, so listeners find
    // the page already up to date.
    m_state.setLoaded(AdvancedReportFigures::compute(reads, filtered));
    recomputeDerived();
    rebuildFigures();
    updateClosingLine();
    showState();
    emit loadFinished();
}

// The new range is shown at once, before its figures have been read.
void AdvancedReportPage::setRange(const QDateTime& from, const QDateTime& to)
{
    m_state.setRange(from, to);
    updateRangeTexts();
    launchLoad();
}

// First and last day are the same; load() extends the end to the start of tomorrow.
void AdvancedReportPage::setToday()
{
    const QDateTime today = QDate::currentDate().startOfDay();
    setRange(today, today);
}

void AdvancedReportPage::setLast7Days()
{
    // Today and the six calendar days before it.
    const QDate today = QDate::currentDate();
    // Six days back, not seven, because today counts: on 10 May the range runs from 4 to 10 May.
    setRange(today.addDays(-6).startOfDay(), today.startOfDay());
}

// Uses the same fiscal month as the comparison card, which need not be the calendar month.
void AdvancedReportPage::setThisMonth()
{
    const FiscalPeriod period = ShopProfileService::currentMonthPeriod();
    setRange(period.start, period.lastDay());
}

// The flag selects which end of the range is edited; the other end's day is not asked for.
// Cancelling the picker leaves the range alone and starts no load.
QCoro::Task<> AdvancedReportPage::pickDate(bool from)
{
    QPointer<AdvancedReportPage> self(this);
    const QDate initial = (from ? m_state.from() : m_state.to()).date();
    QCoro::Task<std::optional<QDate>> picking = showDatePicker(this, initial, QDate(2020, 1, 1), QDate::currentDate().addDays(365));
    const std::optional<QDate> picked = co_await std::move(picking);
    if (!picked || !self)
        co_return;
    m_state.pickDay(from, *picked);
    updateRangeTexts();
    co_await load();
}

// The sheet can end in three ways: dismissed changes nothing, cleared means all categories, and
// picked gives the chosen name. Choosing what is already set ends here without a read.
QCoro::Task<> AdvancedReportPage::pickCategory()
{
    QPointer<AdvancedReportPage> self(this);
    QVariantList options;
    for (const QString& c : m_state.categories())
        options << c;
    // With no category chosen the sheet gets a null current value, as "ALL" is not a name to be
    // looked up among the options.
    const QVariant current = m_state.category() == QLatin1String("ALL") ? QVariant() : QVariant(m_state.category());
    SearchableChoiceSheet::LabelOf labelOf = [](const QVariant& v) { return v.toString(); };
    QCoro::Task<SearchableChoice> choosing =
        chooseInSearchableSheet(this, current, options, labelOf, Tx::same("Choose Category"), true, Tx::same("All Categories"));
    const SearchableChoice choice = co_await std::move(choosing);
    if (!self || choice.kind == SearchableChoice::Kind::dismissed)
        co_return;
    const QString next = choice.kind == SearchableChoice::Kind::cleared ? QStringLiteral("ALL") : choice.value.toString();
    if (next == m_state.category())
        co_return;
    co_await applyCategory(next);
}

// Shows the new category at once, then fetches its sub-categories and only after that loads the
// figures. The name is taken by value because it must outlive the caller's string across the
// co_await.
QCoro::Task<> AdvancedReportPage::applyCategory(QString category)
{
    QPointer<AdvancedReportPage> self(this);
    m_state.setCategory(category);
    updateRangeTexts();
    // Also outdates the sub-categories that loadMeta may still be reading for the former category.
    const quint64 g = m_state.subLoads().next();
    CategoryService categories;
    QCoro::Task<QStringList> subs = categories.loadSubcategories(QJsonValue(category));
    const QStringList names = co_await std::move(subs);
    // Only the newest pick's sub-categories are kept, and only its load runs.
    if (!self || !m_state.subLoads().isCurrent(g))
        co_return;
    m_state.setSubCategories(names);
    co_await load();
}

QCoro::Task<> AdvancedReportPage::pickSubCategory()
{
    QPointer<AdvancedReportPage> self(this);
    QVariantList options;
    for (const QString& c : m_state.subCategories())
        options << c;
    const QVariant current = m_state.subCategory() ? QVariant(*m_state.subCategory()) : QVariant();
    SearchableChoiceSheet::LabelOf labelOf = [](const QVariant& v) { return v.toString(); };
    QCoro::Task<SearchableChoice> choosing =
        chooseInSearchableSheet(this, current, options, labelOf, Tx::same("Choose Sub Category"), true, Tx::same("All Sub Categories"));
    const SearchableChoice choice = co_await std::move(choosing);
    if (!self || choice.kind == SearchableChoice::Kind::dismissed)
        co_return;
    std::optional<QString> next;
    if (choice.kind == SearchableChoice::Kind::picked)
        next = choice.value.toString();
    // Two empty optionals compare equal, so clearing when no sub-category is set starts no load.
    if (next == m_state.subCategory())
        co_return;
    co_await applySubCategory(next);
}

// Needs no counter of its own: there is no list to fetch first, and load() already ranks competing
// requests.
QCoro::Task<> AdvancedReportPage::applySubCategory(std::optional<QString> sub)
{
    m_state.setSubCategory(std::move(sub));
    updateRangeTexts();
    co_await load();
}

// The bytes are complete before the first co_await, so a load that finishes while the file is
// being shared does not alter it. The admin flag goes along to the export.
QCoro::Task<> AdvancedReportPage::exportCsv()
{
    QPointer<AdvancedReportPage> self(this);
    try {
        // Every row in load order, whatever the search and the sort.
        const QByteArray bytes = AdvancedReportExport::csv(m_state.rows(), isAdmin());
        QCoro::Task<QString> sharing = ReportShare::shareCsv(this, bytes, AdvancedReportExport::csvFileName(QDateTime::currentDateTime()));
        co_await std::move(sharing);
    } catch (...) {
        if (self)
            UiGuard::showFailure(this, Tx{"CSV export error: ", "CSV ထုတ်ရာတွင် အမှား: "}.text(), std::current_exception());
    }
}

// The shop's name has to be read first, so the report is taken from the state only after that wait
// and reflects what is loaded then. The QPointer test in between is what permits touching m_state
// again.
QCoro::Task<> AdvancedReportPage::exportPdf()
{
    QPointer<AdvancedReportPage> self(this);
    try {
        QCoro::Task<ShopProfile> profile = ShopProfileService::load();
        const QString shopName = (co_await std::move(profile)).shopName;
        if (!self)
            co_return;
        const QByteArray pdf = AdvancedReportExport::pdf(m_state.pdfInput(shopName, QDateTime::currentDateTime(), isAdmin()));
        QCoro::Task<QString> sharing = ReportShare::sharePdf(this, pdf, AdvancedReportExport::pdfFileName(QDateTime::currentDateTime()));
        co_await std::move(sharing);
    } catch (...) {
        // The failure may arrive after the page has been closed; there is then nothing to show it
        // on, and it is dropped.
        if (self)
            UiGuard::showFailure(this, Tx{"PDF export error: ", "PDF ထုတ်ရာတွင် အမှား: "}.text(), std::current_exception());
    }
}
