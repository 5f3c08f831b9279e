/*
 * Holds the range, the filter and the loaded figures, and derives from them what is listed. A load
 * runs from startLoad to either setLoaded or loadFailed. setLoaded only stores, so
 * recomputeDerived has to follow it; for a new search or sort recomputeVisible is enough, since it
 * works on the keys already made from the rows.
 */
#include "features/reports/advanced_report_state.h"

#include "ground/f.h"
#include "l10n/tx.h"

AdvancedReportState::AdvancedReportState()
{
    m_to = QDateTime::currentDateTime();
    m_from = m_to.addDays(-7);
}

// Stores both ends as given; unlike pickDay, it does not put them in order.
void AdvancedReportState::setRange(const QDateTime& from, const QDateTime& to)
{
    m_from = from;
    m_to = to;
}

// The picked end becomes the start of that day. With a range of 3 to 10 May, picking 12 May as the
// first day moves both ends to 12 May 00:00, so the range never runs backwards.
void AdvancedReportState::pickDay(bool from, QDate day)
{
    if (from) {
        m_from = day.startOfDay();
        if (m_from > m_to)
            m_to = m_from;
    } else {
        m_to = day.startOfDay();
        if (m_to < m_from)
            m_from = m_to;
    }
}

// The list of sub-category choices is left as it was; the caller replaces it through
// setSubCategories.
void AdvancedReportState::setCategory(const QString& category)
{
    m_category = category;
    m_subCategory.reset();
}

void AdvancedReportState::setSubCategory(std::optional<QString> sub)
{
    m_subCategory = std::move(sub);
}

bool AdvancedReportState::filterActive() const
{
    return AdvancedReportFigures::filterActive(m_category, m_subCategory);
}

QString AdvancedReportState::filterLabel() const
{
    return AdvancedReportFigures::filterLabel(m_category, m_subCategory);
}

void AdvancedReportState::loadFailed()
{
    m_loading = false;
    // Set on failure too, or the skeleton would stay up after a failed first load.
    m_loadedOnce = true;
}

// Until recomputeDerived runs, m_visible, the best sellers and the daily points still belong to
// the previous rows, and old positions may lie past the end of the new ones.
void AdvancedReportState::setLoaded(AdvancedReportFigures::Loaded loaded)
{
    m_rows = std::move(loaded.rows);
    m_topCustomers = loaded.topCustomers;
    m_revenue = loaded.revenue;
    m_profit = loaded.profit;
    m_qty = loaded.qty;
    m_periodRevenue = loaded.periodRevenue;
    m_periodProfit = loaded.periodProfit;
    m_previousRevenue = loaded.previousRevenue;
    m_previousProfit = loaded.previousProfit;
    m_loading = false;
    m_loadedOnce = true;
}

void AdvancedReportState::recomputeDerived(const QString& search)
{
    m_bestSellers = AdvancedReportFigures::bestSellers(m_rows);
    m_dailyPoints = AdvancedReportFigures::dailyPoints(m_rows);
    // The keys come before the filtering, because recomputeVisible reads m_keys and not m_rows.
    m_keys = AdvancedReportFigures::rowKeys(m_rows);
    recomputeVisible(search);
}

void AdvancedReportState::recomputeVisible(const QString& search)
{
    m_visible = AdvancedReportFigures::visibleRows(m_keys, search, m_sort);
}

AdvancedReportState::ClosingLine AdvancedReportState::closingLine(const QString& search) const
{
    const QString q = search.trimmed();
    // Tested before the search result: without rows m_visible is empty as well, and the search
    // would wrongly get the blame.
    if (m_rows.isEmpty())
        return {Tx{"No report data found.", "အစီရင်ခံစာ ဒေတာ မတွေ့ပါ။"}, true};
    if (m_visible.isEmpty())
        return {Tx{"No item matches \"%1\".", "\"%1\" နှင့် ကိုက်ညီသော ပစ္စည်း မရှိပါ။"}.arg(q), true};
    if (m_visible.size() == m_rows.size())
        return {F::numOnly(qint64(m_rows.size())) + Tx{" row(s)", " ကြောင်း"}.text(), false};
    // The placeholders are numbered because the Burmese text names the total first. With 3 of 20
    // rows visible, the English reads "Showing 3 of 20 row(s)".
    return {Tx{"Showing %1 of %2 row(s) — totals above cover all rows", "%2 ကြောင်းအနက် %1 ကြောင်း ပြထားသည် — အထက်ပါ စုစုပေါင်းများတွင် အကြောင်းအားလုံး ပါဝင်သည်"}
                .arg(F::numOnly(qint64(m_visible.size())), F::numOnly(qint64(m_rows.size()))),
            false};
}

AdvancedReportExport::PdfInput AdvancedReportState::pdfInput(const QString& shopName, const QDateTime& generatedAt, bool admin) const
{
    AdvancedReportExport::PdfInput input;
    input.shopName = shopName;
    input.from = m_from;
    input.to = m_to;
    input.filterActive = filterActive();
    input.filterLabel = filterLabel();
    input.generatedAt = generatedAt;
    input.admin = admin;
    input.revenue = m_revenue;
    input.profit = m_profit;
    input.qty = m_qty;
    input.bestSellers = m_bestSellers;
    input.topCustomers = m_topCustomers;
    // Takes m_rows rather than m_visible, so the rows match the totals passed above.
    input.rows = m_rows;
    return input;
}
