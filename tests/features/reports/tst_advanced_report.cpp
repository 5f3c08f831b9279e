// The advanced report against the stand-in, which cuts answers at 500 rows and hands out ties
// in a random order: the range's rows, totals, margin, period comparison and top customers
// equal a direct computation from the rows written, with and without a filter; the return
// lookup goes in chunks; offline and failed reads fall back to the local view; the newest of
// two overlapping loads keeps its figures; a staff member sees no profit; the exports; and
// the page's screenshots.

#include "core/services/role_service.h"
#include "core/services/shop_profile_service.h"
#include "core/theme/app_theme.h"
#include "data/connectivity_service.h"
#include "data/db.h"
#include "data/local_db.h"
#include "data/local_query.h"
#include "data/local_views.h"
#include "data/paged_reader.h"
#include "features/reports/advanced_report_chart.h"
#include "features/reports/advanced_report_page.h"
#include "features/reports/advanced_report_row_model.h"
#include "ground/iso_time.h"
#include "platform/secure/memory_secure_store.h"
#include "shop/reports/advanced_report_export.h"
#include "shop/reports/report_service.h"
#include "support/heading_icons.h"
#include "support/output_doubles.h"
#include "support/page_driving.h"
#include "support/page_shots.h"
#include "support/pdf_pages.h"
#include "support/report_access.h"
#include "support/row_heights.h"
#include "support/stand_in_session.h"
#include "support/test_support.h"
#include "widgets/card_list_view.h"
#include "widgets/card_row.h"
#include "widgets/choice_chip.h"

#include "dev_backend.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>
#include <QUrlQuery>
#include <QScrollBar>
#include <QTimeZone>
#include <QUuid>

#include <cmath>
#include <memory>

using namespace PageDriving;

namespace {

// The test's own copy of an item row. Price and cost give the profit of a piece: item 4 sells at
// 140 and costs 80, so each piece earns 60.
struct AdvItem {
    QString id;
    QString name;
    QString category;
    QString sub;
    double price = 0;
    double cost = 0;
};

// One sold line. The day names the report row it belongs to, while the exact time decides whether
// it falls in the range for the customer totals.
struct AdvSale {
    QString id;
    // Index into the items.
    int item = 0;
    QDate day;
    QDateTime at;
    double qty = 0;
    double total = 0;
    double profit = 0;
    int customer = -1;  // index into the customers, -1 for none
    // Reversed sales are written to the server but left out of every expected sum, and no return
    // is made for them.
    bool reversed = false;
};

// A return counts in the range that holds its own time, yet it lowers the row of the day on which
// the sale was made.
struct AdvReturn {
    int sale = 0;  // index into the sales
    double qty = 0;
    double refund = 0;
    QDateTime at;
};

// What the report should show, computed straight from the rows written.
struct AdvExpected {
    QHash<QString, QPair<double, double>> rows;  // day|item -> revenue, profit after returns
    // Same keys as the rows. These are quantities before returns: a returned piece lowers revenue
    // and profit but not the quantity.
    QHash<QString, double> qty;
    double revenue = 0, profit = 0, qty_ = 0;
    QList<QPair<QString, double>> top;  // name, total
    // Holds every customer with a sale in the range, not just the top five, so a name the page
    // picks among equal totals can still be checked.
    QHash<QString, double> customerTotals;
};

}  // namespace

class TstAdvancedReport : public QObject {
    Q_OBJECT

    QTemporaryDir prefsDir;
    QTemporaryDir localDir;
    std::unique_ptr<StandInSession> standIn;
    // Borrowed from standIn, which owns it; valid only while standIn lives.
    DevBackend* backend = nullptr;
    QString admin;
    QString shopId;
    QList<AdvItem> items;
    QList<AdvSale> sales;
    QList<AdvReturn> returns;
    // Parallel to customerNames: the same index, the one stored in AdvSale::customer, gives the id
    // here and the name there.
    QStringList customerIds;
    QStringList customerNames;

    // An empty category stands for no filter and lets every sale through.
    bool inCategory(const AdvSale& s, const QString& category) const
    {
        return category.isEmpty() || items[s.item].category == category;
    }

    // Works in three passes whose order matters: sales build the rows and the set of sold items,
    // returns then lower rows that must already exist, and the customer totals use the set of
    // items when a category is given.
    AdvExpected expected(QDate first, QDate last, const QString& category) const
    {
        AdvExpected e;
        const QDateTime d0 = first.startOfDay();
        // The range is half open: it ends at the start of the day after last, so the whole last
        // day is inside and the next midnight is not.
        const QDateTime d1 = last.addDays(1).startOfDay();
        QSet<QString> rangeItems;
        for (const AdvSale& s : sales) {
            if (s.reversed || s.day < first || s.day > last || !inCategory(s, category))
                continue;
            const QString key = s.day.toString(Qt::ISODate) + "|" + items[s.item].id;
            e.rows[key].first += s.total;
            e.rows[key].second += s.profit;
            e.qty[key] += s.qty;
            e.revenue += s.total;
            e.profit += s.profit;
            e.qty_ += s.qty;
            rangeItems.insert(items[s.item].id);
        }
        for (const AdvReturn& r : returns) {
            // The return's own time decides, not the sale's, so a return inside the range may
            // belong to a sale from before it.
            if (r.at < d0 || r.at >= d1)
                continue;
            const AdvSale& s = sales[r.sale];
            // The returned pieces take back their share of the sale's profit: 3 pieces of item 4
            // earn 180, so one returned piece takes back 180 / 3 * 1 = 60.
            const double back = s.profit / s.qty * r.qty;
            const QString key = s.day.toString(Qt::ISODate) + "|" + items[s.item].id;
            // Without a filter, every return in the range lowers the totals, even when its sale
            // lies before the range and has no row. The totals can then be lower than the sum of
            // the rows. With a filter, only returns that hit a row of that category count.
            if (category.isEmpty()) {
                e.revenue -= r.refund;
                e.profit -= back;
            } else if (e.rows.contains(key)) {
                e.revenue -= r.refund;
                e.profit -= back;
            }
            // The check must come before the access: operator[] on a QHash adds a missing key, and
            // the extra empty row would break the comparison of row counts.
            if (e.rows.contains(key)) {
                e.rows[key].first -= r.refund;
                e.rows[key].second -= back;
            }
        }
        QHash<int, double> byCustomer;
        for (const AdvSale& s : sales) {
            // Customer totals go by the exact time of the sale and are not lowered by returns.
            if (s.reversed || s.customer < 0 || s.at < d0 || s.at >= d1)
                continue;
            // With a filter, a customer's sale counts when its item is among those sold in the
            // range in that category.
            if (!category.isEmpty() && !rangeItems.contains(items[s.item].id))
                continue;
            byCustomer[s.customer] += s.total;
        }
        for (auto it = byCustomer.begin(); it != byCustomer.end(); ++it) {
            e.top.append({customerNames[it.key()], it.value()});
            e.customerTotals.insert(customerNames[it.key()], it.value());
        }
        std::sort(e.top.begin(), e.top.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        // mid() copes with a shorter list, so fewer than five customers simply give a shorter
        // ranking.
        e.top = e.top.mid(0, 5);
        return e;
    }

    // Revenue and profit of a fiscal period after its returns, from the rows written.
    QPair<double, double> periodFigures(const FiscalPeriod& p) const
    {
        // v gathers the revenue and w the profit. No category is applied, since the comparison of
        // periods covers all of them even when the page is filtered.
        double v = 0, w = 0;
        for (const AdvSale& s : sales) {
            if (!s.reversed && s.day >= p.start.date() && s.day <= p.lastDate()) {
                v += s.total;
                w += s.profit;
            }
        }
        for (const AdvReturn& r : returns) {
            // The end is exclusive for the return times, whereas the sales above are matched by
            // day up to and including lastDate().
            if (r.at >= p.start && r.at < p.end) {
                const AdvSale& s = sales[r.sale];
                v -= r.refund;
                w -= s.profit / s.qty * r.qty;
            }
        }
        // Neither figure goes below zero: a period with no sales and a refund of 90 gives 0, not
        // -90.
        return {std::max(0.0, v), std::max(0.0, w)};
    }

    // The page must already have loaded this very range and category. There must also be revenue
    // in it, because the margin divides by it.
    void compareWithPage(AdvancedReportPage* page, QDate first, QDate last, const QString& category)
    {
        const AdvExpected e = expected(first, last, category);
        // Equal sizes, no key seen twice and no unexpected key together mean that both sides hold
        // exactly the same rows.
        QCOMPARE(page->rows().size(), e.rows.size());
        QSet<QString> seen;
        for (const Row& r : page->rows()) {
            const QString key = r.value("day").toString() + "|" + r.value("item_id").toString();
            // When ties change their order between two pages, a row can come back twice while
            // another is lost. The count alone would not show that.
            QVERIFY2(!seen.contains(key), qPrintable("read twice: " + key));
            seen.insert(key);
            QVERIFY2(e.rows.contains(key), qPrintable("unexpected row " + key));
            QCOMPARE(r.value("revenue").toDouble(), e.rows[key].first);
            // Profit after returns contains a division, so the last digits may differ. A fixed
            // tolerance also works close to 0, where the relative comparison of QCOMPARE leaves
            // almost no room.
            QVERIFY(std::abs(r.value("profit").toDouble() - e.rows[key].second) < 1e-6);
            QCOMPARE(r.value("qty").toDouble(), e.qty[key]);
        }
        QVERIFY(std::abs(page->revenue() - e.revenue) < 1e-6);
        QVERIFY(std::abs(page->profit() - e.profit) < 1e-6);
        QCOMPARE(page->qty(), e.qty_);
        const QString margin = AdvancedReportFigures::percentText(e.profit / e.revenue * 100);
        QCOMPARE(page->figures()->findChild<QWidget*>("figureMargin")->property("value").toString(), margin);
        const QPair<double, double> now = periodFigures(ShopProfileService::currentMonthPeriod());
        // The argument 1 asks for the fiscal month before the current one.
        const QPair<double, double> before = periodFigures(ShopProfileService::currentMonthPeriod(1));
        QVERIFY(std::abs(page->periodRevenue() - now.first) < 1e-6);
        QVERIFY(std::abs(page->periodProfit() - now.second) < 1e-6);
        QVERIFY(std::abs(page->previousRevenue() - before.first) < 1e-6);
        QVERIFY(std::abs(page->previousProfit() - before.second) < 1e-6);
        QCOMPARE(page->topCustomers().size(), e.top.size());
        // Equal totals have no order among them: each name must carry its own total.
        for (int i = 0; i < e.top.size(); ++i) {
            QCOMPARE(page->topCustomers()[i].total, e.top[i].second);
            // A name that is not among the expected customers gives -1, which cannot equal a sales
            // total here.
            QCOMPARE(e.customerTotals.value(page->topCustomers()[i].name, -1), e.top[i].second);
        }
    }

    // Returns a page whose first load has finished. QVERIFY cannot be used in a function that
    // returns a value, so a timeout only prints a warning here and the caller's own checks have to
    // fail.
    std::unique_ptr<AdvancedReportPage> openPage(QSize size = QSize(420, 860))
    {
        auto page = shown(std::make_unique<AdvancedReportPage>(), size);
        QSignalSpy loaded(page.get(), &AdvancedReportPage::loadFinished);
        if (!loaded.wait(30000))
            qWarning("the advanced report did not load");
        return page;
    }

    void loadRange(AdvancedReportPage* page, QDate first, QDate last)
    {
        // Created before the range is set, so the signal cannot be missed.
        QSignalSpy loaded(page, &AdvancedReportPage::loadFinished);
        // The end is given as the start of the last day, and the page still covers that whole day.
        page->setRange(first.startOfDay(), last.startOfDay());
        QVERIFY(loaded.wait(30000));
    }

private slots:
    void initTestCase()
    {
        useFreshPreferences(prefsDir);
        SecureStore::setShared(std::make_unique<MemorySecureStore>());
        setPageShotsTheme(false);
        LocalDb::instance().setPath(localDir.filePath(QStringLiteral("local.db")));
        // Lets queries be answered from the local database set just above, which the offline tests
        // rely on.
        Db::setLocalRunner(localQueryRunner());
        DevBackend::Options options;
        options.maxRows = 500;
        // Rows with equal sort values come in a new order on each read, so paging by a key that is
        // not unique would repeat some rows and lose others.
        options.randomTies = true;
        standIn = std::make_unique<StandInSession>(options);
        backend = &standIn->backend();
        QVERIFY2(standIn->start(), qPrintable(backend->errorText()));
        // Set to the backend's cap: a larger page would come back cut at 500 rows.
        PagedReader::setPageSize(500);
        admin = backend->createUser(QStringLiteral("owner@example.com"), QStringLiteral("secret-pass-1"));
        shopId = backend->createShop(QStringLiteral("Corner Shop"), admin);
        // The shop and its owner must exist before the sign-in, and the rows below are written for
        // that shop.
        standIn->signIn(admin);
        RoleService::notifier().set(reportAccessAs("admin"));
        ConnectivityService::setWorkOffline(false);
        ConnectivityService::reportSuccess();

        // 36 items in two categories.
        QJsonArray itemRows;
        for (int i = 0; i < 36; ++i) {
            AdvItem it;
            it.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            // Item 5 is the awkward name: it starts like a spreadsheet formula, holds quotes and
            // ends in Myanmar script. The export test and the card height test both look for it.
            it.name = i == 5 ? QStringLiteral("=SUM(A1) \"Big\" ဆပ်ပြာ") : QStringLiteral("Item %1").arg(i, 2, 10, QLatin1Char('0'));
            // Every third item is a snack, which makes 12 Snacks and 24 Drinks; the drinks split
            // evenly into 12 Soda and 12 Tea.
            it.category = i % 3 == 0 ? QStringLiteral("Snacks") : QStringLiteral("Drinks");
            it.sub = i % 3 == 0 ? QStringLiteral("Chips") : (i % 3 == 1 ? QStringLiteral("Soda") : QStringLiteral("Tea"));
            it.price = 100 + 10 * i;
            it.cost = 60 + 5 * i;
            items << it;
            itemRows.append(QJsonObject{{"id", it.id}, {"name_mm", it.name}, {"category", it.category}, {"sub_category", it.sub},
                                        {"sale_price", it.price}, {"purchase_price", it.cost}});
        }
        backend->insertRows(shopId, QStringLiteral("items"), itemRows);

        // 1,200 customers: read in one answer, most of their names would be lost.
        QJsonArray customerRows;
        for (int c = 0; c < 1200; ++c)
            customerRows.append(QJsonObject{{"name", QStringLiteral("Khin %1").arg(c, 4, 10, QLatin1Char('0'))}});
        // The rows carry no id, so the backend gives them one. The loop below reads them back to
        // learn which id went with which name.
        backend->insertRows(shopId, QStringLiteral("customers"), customerRows);
        QHash<QString, QString> nameOf;
        for (const QJsonValue v : backend->rows(QStringLiteral("customers"), shopId))
            nameOf.insert(QString::number(v.toObject().value("id").toInteger()), v.toObject().value("name").toString());
        // A QHash has no fixed order, so a customer's index is not the number in the name. Id and
        // name are appended together, which keeps both lists in step.
        for (auto it = nameOf.begin(); it != nameOf.end(); ++it) {
            customerIds << it.key();
            customerNames << it.value();
        }

        // 46 days of checkouts up to today; the lines of one checkout share their time, at
        // 05:00-06:00 UTC, so the stand-in's Myanmar day and the local day agree.
        const QDate today = QDate::currentDate();
        QJsonArray saleRows;
        // Counts down to 0, so the sales are stored from the oldest day to today.
        for (int d = 45; d >= 0; --d) {
            const QDate day = today.addDays(-d);
            for (int i = 0; i < items.size(); ++i) {
                // Leaves out 12 of the 36 items each day, so 24 are sold. Each item has at most
                // one sale a day, which makes one sale one report row.
                if ((d + i) % 3 == 0)
                    continue;
                AdvSale s;
                s.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
                s.item = i;
                s.day = day;
                // i % 4 gives four checkout times a day, 15 minutes apart, with six lines sharing
                // each. These are the ties that the random order works on.
                s.at = QDateTime(day, QTime(5, (i % 4) * 15), QTimeZone::utc());
                // A remainder of 0 was skipped above, so the quantity is 2 or 3. A return of one
                // piece therefore never empties a sale.
                s.qty = 1 + (d + i) % 3;
                s.total = s.qty * items[i].price;
                s.profit = s.total - s.qty * items[i].cost;
                // Customers with large totals on a few lines, so the top five are clear.
                if ((d * 7 + i) % 4 == 0)
                    s.customer = (d * 37 + i * 11) % 1200;
                // i stays below 41, so this hits at most one item a day.
                s.reversed = (d * 5 + i) % 41 == 0;
                sales << s;
                // A sale without a customer is sent with a null customer_id; otherwise the list
                // index is turned into the number the backend gave.
                saleRows.append(QJsonObject{{"id", s.id}, {"item_id", items[i].id}, {"direction", "OUT"}, {"reason", "SALE"}, {"qty", s.qty},
                                            {"line_total", s.total}, {"profit_amount", s.profit}, {"moved_at", IsoTime::format(s.at)},
                                            {"is_reversed", s.reversed},
                                            {"customer_id", s.customer < 0 ? QJsonValue() : QJsonValue(customerIds[s.customer].toLongLong())}});
            }
        }
        backend->insertRows(shopId, QStringLiteral("stock_movements"), saleRows);

        // Returns of one piece, returned two days after the sale: some of sales from before any
        // range in the tests, returned inside it.
        QJsonArray returnRows;
        // Takes every 23rd sale, counted over all of them, and then skips the reversed ones.
        for (int k = 0; k < sales.size(); k += 23) {
            if (sales[k].reversed)
                continue;
            // The refund is 90% of the price: 126 for a piece of item 4 sold at 140. Two days
            // later also means that a sale made today is returned past the end of a range that
            // ends today.
            AdvReturn r{k, 1, items[sales[k].item].price * 0.9, QDateTime(sales[k].day.addDays(2), QTime(4, 0), QTimeZone::utc())};
            returns << r;
            returnRows.append(QJsonObject{{"sale_movement_id", sales[k].id}, {"item_id", items[sales[k].item].id}, {"qty", r.qty},
                                          {"refund_amount", r.refund}, {"returned_at", IsoTime::format(r.at)}});
        }
        backend->insertRows(shopId, QStringLiteral("sales_returns"), returnRows);
    }

    void init()
    {
        // Faults can outlive the test that set them, so they go first, before a new page can run
        // into one.
        backend->clearFaults();
        RoleService::notifier().set(reportAccessAs("admin"));
        ConnectivityService::setWorkOffline(false);
        ConnectivityService::reportSuccess();
        setLanguage(QStringLiteral("en"));
    }

    // A month read in pages of 500 while ties come back at random, with and without a filter.
    void figuresEqualDirectComputation()
    {
        const QDate today = QDate::currentDate();
        auto page = openPage();
        QVERIFY(!page->rows().isEmpty());
        loadRange(page.get(), today.addDays(-29), today);
        // Makes sure the read needs more than one page. Thirty days of 24 sales are 720, less at
        // most one reversed a day, so at least 690 rows remain.
        QVERIFY(page->rows().size() > 500);
        compareWithPage(page.get(), today.addDays(-29), today, QString());

        QSignalSpy loaded(page.get(), &AdvancedReportPage::loadFinished);
        // runTask() waits until the pick has been carried out, so the figures can be compared
        // straight afterwards.
        runTask(page->applyCategory(QStringLiteral("Drinks")));
        QVERIFY(page->filterActive());
        QCOMPARE(page->subCategories(), (QStringList{"Soda", "Tea"}));
        compareWithPage(page.get(), today.addDays(-29), today, QStringLiteral("Drinks"));
        for (const Row& r : page->rows())
            QCOMPARE(r.value("category").toString(), QStringLiteral("Drinks"));
        // The comparison keeps every category and says so.
        QVERIFY(page->figures()->findChild<QWidget*>("filterNote"));
        runTask(page->applySubCategory(QStringLiteral("Soda")));
        QCOMPARE(page->filterLabel(), QStringLiteral("Drinks › Soda"));
        for (const Row& r : page->rows())
            QCOMPARE(r.value("sub_category").toString(), QStringLiteral("Soda"));
    }

    // 600 returned sales, all returned at one moment: the return rows are read whole in pages
    // over that tie, and the sales behind them in chunks of at most 200 ids.
    void returnLookupGoesInChunks()
    {
        // A fixed day far from the ranges and months the other tests look at. The rows written
        // here are not in sales and returns, so they must stay outside every range that is
        // compared with those lists.
        const QDate day(2025, 1, 10);
        QJsonArray saleRows;
        QJsonArray returnRows;
        double profitBack = 0;
        double refunds = 0;
        for (int i = 0; i < 600; ++i) {
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            // One of 4 pieces is returned, so a quarter of the profit goes back: 10 for the first
            // sale with its profit of 40.
            const double qty = 4;
            const double profit = 40 + i;
            saleRows.append(QJsonObject{{"id", id}, {"item_id", items[i % items.size()].id}, {"direction", "OUT"}, {"reason", "SALE"},
                                        {"qty", qty}, {"line_total", 400}, {"profit_amount", profit},
                                        {"moved_at", IsoTime::format(QDateTime(day, QTime(5, 0), QTimeZone::utc()))}});
            returnRows.append(QJsonObject{{"sale_movement_id", id}, {"qty", 1}, {"refund_amount", 100},
                                          {"returned_at", IsoTime::format(QDateTime(day.addDays(1), QTime(5, 0), QTimeZone::utc()))}});
            profitBack += profit / qty;
            refunds += 100;
        }
        backend->insertRows(shopId, QStringLiteral("stock_movements"), saleRows);
        backend->insertRows(shopId, QStringLiteral("sales_returns"), returnRows);
        // Cleared after the rows are written, so only the requests of the load below are counted.
        backend->clearRequests();
        ReportService service;
        // The range is the day of the returns, one day after the sales. The sales are outside it
        // and can be found only through the ids in the return rows.
        const ReturnAdjustments total = runTask(service.loadAdjustments(day.addDays(1).startOfDay(), day.addDays(2).startOfDay()));
        QCOMPARE(total.revenue, refunds);
        QVERIFY(std::abs(total.profit - profitBack) < 1e-6);
        int lookups = 0;
        for (const DevBackend::RecordedRequest& r : backend->requests()) {
            if (!r.path.startsWith(QStringLiteral("/rest/v1/stock_movements")))
                continue;
            // The filter reads in.(id,id,...), so the number of commas plus one is the number of
            // ids in the request.
            const QString filter = QUrlQuery(QString::fromUtf8(r.query)).queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
            QVERIFY(filter.startsWith(QStringLiteral("in.(")));
            QVERIFY(filter.count(QLatin1Char(',')) + 1 <= ReportService::kIdChunk);
            ++lookups;
        }
        // 600 ids in chunks of 200 make exactly three requests. More would mean smaller chunks or
        // repeated ids.
        QCOMPARE(lookups, 3);
        const ItemAdjustments perItem = runTask(service.loadItemAdjustments(day.addDays(1).startOfDay(), day.addDays(2).startOfDay()));
        double perItemRefunds = 0;
        double perItemProfit = 0;
        for (const auto& [key, a] : perItem) {
            // The key starts with the day of the sale, not of the return, so the adjustment
            // reaches the row in which the sale is shown.
            QVERIFY(key.startsWith(day.toString(Qt::ISODate) + "|"));
            perItemRefunds += a.revenue;
            perItemProfit += a.profit;
        }
        // All 600 sales fall on one day and are spread over 36 items, so they fold into 36 keys.
        QCOMPARE(perItem.size(), items.size());
        QCOMPARE(perItemRefunds, refunds);
        QVERIFY(std::abs(perItemProfit - profitBack) < 1e-6);
    }

    // Offline: the local view and no backend read; a network failure on the second page: the
    // local rows only, none of the first page.
    void fallsBackToLocalView()
    {
        // This item exists only on the device, so an answer that equals the local rows cannot have
        // come from the backend.
        LocalDb::instance().upsertRows(QStringLiteral("items"), {Row{{"id", "local-item"}, {"name_mm", "Local Tea"}, {"category", "Drinks"},
                                                                      {"purchase_price", 10}}});
        const QDate today = QDate::currentDate();
        LocalDb::instance().upsertRows(QStringLiteral("stock_movements"),
                                       {Row{{"id", "local-sale"}, {"item_id", "local-item"}, {"reason", "SALE"}, {"direction", "OUT"}, {"qty", 3},
                                            {"line_total", 90}, {"moved_at", IsoTime::format(QDateTime(today, QTime(5, 0), QTimeZone::utc()))}}});
        const QDateTime from = today.addDays(-29).startOfDay();
        // The end is the start of today, yet the sale made later today is in the result: the last
        // day counts whole.
        const QDateTime to = today.startOfDay();
        const Rows local = LocalViews::salesReport({from, to, QString(), QString()});
        QCOMPARE(local.size(), 1);
        ReportService service;

        ConnectivityService::setWorkOffline(true);
        backend->clearRequests();
        QCOMPARE(runTask(service.load(from, to)), local);
        // A result equal to the local view would not be enough, as the service could still have
        // asked the backend first.
        QCOMPARE(backend->requestCount(QStringLiteral("/rest/v1/v_sales_report")), 0);
        ConnectivityService::setWorkOffline(false);
        ConnectivityService::reportSuccess();

        DevBackend::Fault lost = StandInSession::dropped();
        // Lets the first request through and drops the next, so the failure comes when one page of
        // rows has already arrived. The range is long enough to need a second page.
        lost.skip = 1;
        backend->injectFault(QStringLiteral("/rest/v1/v_sales_report"), lost);
        backend->clearRequests();
        QCOMPARE(runTask(service.load(from, to)), local);
        // Shows that the second page was really asked for, and that the local rows did not come
        // from a failure on the first request.
        QVERIFY(backend->requestCount(QStringLiteral("/rest/v1/v_sales_report")) >= 2);
        backend->clearFaults();
        // The dropped request may have left the service marked as offline. The next load must go
        // to the backend, or it would not meet the refusal injected below.
        ConnectivityService::reportSuccess();

        // Any other failure reaches the caller.
        backend->injectFault(QStringLiteral("/rest/v1/v_sales_report"), StandInSession::refused(400, "42703", "column does not exist"));
        QVERIFY(failureOf([&] { runTask(service.load(from, to)); }));
        LocalDb::instance().deleteLocalRow(QStringLiteral("stock_movements"), QStringLiteral("local-sale"));
    }

    // Two chips pressed while the first load is held back: the second range's figures stay.
    void newestLoadWins()
    {
        const QDate today = QDate::currentDate();
        auto page = openPage();
        DevBackend::Fault slow;
        slow.delayMs = 2000;
        // Three requests to the report view are delayed, enough for both loads to be under way
        // together.
        slow.count = 3;
        backend->injectFault(QStringLiteral("/rest/v1/v_sales_report"), slow);
        QSignalSpy loaded(page.get(), &AdvancedReportPage::loadFinished);
        page->rangeChips()[0]->click();  // Today: held back
        page->rangeChips()[1]->click();  // Last 7 Days
        QVERIFY(loaded.wait(30000));
        // Waits longer than the 2000 ms delay, so a late answer to the first load would arrive now
        // and be noticed.
        QTest::qWait(3000);
        // Still one signal: the load that was overtaken ends without reporting and without
        // touching the page.
        QCOMPARE(loaded.size(), 1);
        QVERIFY(!page->isLoading());
        // Seven days including today, so the range starts six days back.
        QCOMPARE(page->from(), today.addDays(-6).startOfDay());
        QCOMPARE(page->to(), today.startOfDay());
        const AdvExpected e = expected(today.addDays(-6), today, QString());
        QCOMPARE(page->rows().size(), e.rows.size());
        QVERIFY(std::abs(page->revenue() - e.revenue) < 1e-6);
    }

    // Two category picks in a row while the first one's sub-categories are held back: the
    // newest pick keeps its sub-categories and its figures.
    void newestCategoryPickWins()
    {
        auto page = openPage();
        DevBackend::Fault slow;
        slow.delayMs = 1500;
        backend->injectFault(QStringLiteral("/rest/v1/items_readable"), slow);
        // A QCoro task starts running when it is called, not when it is awaited. Both picks are
        // therefore under way before runTask() waits for either of them.
        QCoro::Task<> first = page->applyCategory(QStringLiteral("Drinks"));
        QCoro::Task<> second = page->applyCategory(QStringLiteral("Snacks"));
        runTask(std::move(second));
        // The older pick is also run to its end, because its late answer is the one that could
        // overwrite the newer choice.
        runTask(std::move(first));
        QTest::qWait(200);
        QCOMPARE(page->category(), QStringLiteral("Snacks"));
        QCOMPARE(page->subCategories(), QStringList{QStringLiteral("Chips")});
        for (const Row& r : page->rows())
            QCOMPARE(r.value("category").toString(), QStringLiteral("Snacks"));
        // This Month: the fiscal period's first to last calendar day.
        QSignalSpy loaded(page.get(), &AdvancedReportPage::loadFinished);
        page->setThisMonth();
        QVERIFY(loaded.wait(30000));
        const FiscalPeriod period = ShopProfileService::currentMonthPeriod();
        QCOMPARE(page->from(), period.start);
        // The end is the start of the last calendar day, not the exclusive end of the period.
        QCOMPARE(page->to(), period.lastDate().startOfDay());
    }

    // A failed read is a failure: the bar says so and the earlier figures stay.
    void failedLoadKeepsFigures()
    {
        auto page = openPage();
        const Rows before = page->rows();
        const double revenue = page->revenue();
        // Only the read of the returns fails, while the sales rows can still arrive. The page must
        // not show new rows without their returns, so it keeps everything from before.
        backend->injectFault(QStringLiteral("/rest/v1/sales_returns"), StandInSession::refused(500, "XX000", "returns are down"));
        QSignalSpy loaded(page.get(), &AdvancedReportPage::loadFinished);
        page->refreshButton()->click();
        QVERIFY(loaded.wait(30000));
        QVERIFY(barText(page.get()).startsWith(QStringLiteral("Advanced report error: ")));
        QVERIFY(!page->isLoading());
        QCOMPARE(page->rows(), before);
        QCOMPARE(page->revenue(), revenue);
    }

    // A staff member sees no profit anywhere.
    void staffSeesNoProfit()
    {
        // Set before the page opens, so the figures and the chart are built for staff from the
        // start.
        RoleService::notifier().set(reportAccessAs("staff"));
        auto page = openPage();
        QVERIFY(!page->rows().isEmpty());
        QWidget* figures = page->figures();
        QVERIFY(!figures->findChild<QWidget*>("figureProfit"));
        QVERIFY(!figures->findChild<QWidget*>("figureMargin"));
        QVERIFY(figures->findChild<QWidget*>("figureRevenue"));
        QVERIFY(figures->findChild<QWidget*>("figureQty"));
        QVERIFY(!figures->findChild<QWidget*>("compareProfit"));
        QVERIFY(figures->findChild<QWidget*>("compareRevenue"));
        // An empty last month is said in words beside the +0.0%.
        QCOMPARE(figures->findChild<QWidget*>("noLastMonth") != nullptr, std::abs(page->previousRevenue()) < 0.001);
        QVERIFY(page->findChild<QLabel*>("breakdownNote")->text().contains(QStringLiteral("after returns")));
        QVERIFY(page->sortChips()[1]->isHidden());
        QVERIFY(page->chart());
        QVERIFY(!page->chart()->showsProfit());
        QCOMPARE(page->chart()->targetHeights().size(), page->dailyPoints().size());
        // This index is used again after the change of role, so the list must still have its first
        // row then.
        const QModelIndex first = page->itemModel()->index(0);
        QVERIFY(page->itemModel()->data(first, CardRoles::TrailingRole).toString().isEmpty());
        // The admin's page shows them.
        RoleService::notifier().set(reportAccessAs("admin"));
        // Gives the page time to rebuild. The figures are then asked for again through
        // page->figures(), because the widget fetched above may have been replaced.
        QTest::qWait(50);
        QVERIFY(page->figures()->findChild<QWidget*>("figureProfit"));
        QVERIFY(page->chart()->showsProfit());
        QVERIFY(page->itemModel()->data(first, CardRoles::TrailingRole).toString().startsWith("Profit "));
    }

    // The buttons export every row whatever the search and sort; staff get no profit column.
    void exportsFromThePage()
    {
        QTemporaryDir out;
        // Shared files are written to the temporary folder, where the test can open them.
        ShareService::setShared(std::make_unique<FolderShareService>(out.path()));
        // The cast holds only because the line above has just installed a service of this type.
        auto* share = static_cast<FolderShareService*>(&ShareService::shared());
        for (const char* role : {"admin", "staff"}) {
            RoleService::notifier().set(reportAccessAs(role));
            auto page = openPage();
            QVERIFY(page->csvButton()->isEnabled());
            // The search and the sort change what the list shows before the export. The file is
            // then compared with all of rows(), so a filtered or reordered export would fail.
            page->searchBox()->setText(QStringLiteral("item 01"));
            page->setSort(AdvancedReportPage::ItemSort::qtyDesc);
            share->saved.clear();
            page->csvButton()->click();
            QTRY_COMPARE(share->saved.size(), 1);
            QVERIFY(QFileInfo(share->saved[0]).fileName().startsWith(QStringLiteral("advanced_report_")));
            QFile csv(share->saved[0]);
            QVERIFY(csv.open(QIODevice::ReadOnly));
            const QByteArray bytes = csv.readAll();
            const bool admin = QByteArray(role) == "admin";
            // Compared byte for byte with the export called directly. The second argument decides
            // whether the profit column is written.
            QCOMPARE(bytes, AdvancedReportExport::csv(page->rows(), admin));
            // One header line plus one line per row. This holds because no name in the test data
            // contains a line break.
            QCOMPARE(bytes.count('\n'), page->rows().size() + 1);
            // The header matches only with the profit column in seventh place, so the comparison
            // must be true for the admin and false for staff.
            QCOMPARE(bytes.startsWith("Day,Item,Category,Sub Category,Qty (before returns),Revenue (after returns),\"Profit ("), admin);
            // An item name that reads as a formula is guarded.
            QVERIFY(bytes.contains("\"'=SUM(A1) \"\"Big\"\" "));
            share->saved.clear();
            page->pdfButton()->click();
            QTRY_COMPARE_WITH_TIMEOUT(share->saved.size(), 1, 30000);
            QVERIFY(QFileInfo(share->saved[0]).fileName().startsWith(QStringLiteral("varnhedge_item_detail_report_")));
            PdfPages pdf(PdfPages::readFile(share->saved[0]));
            QVERIFY(pdf.count() >= 1);
            QCOMPARE(pdf.flatText(0).contains(QStringLiteral("Profit")), admin);
            if (admin)
                pdf.savePngs(QStringLiteral("advanced_report_pdf"));
        }
    }

    // Search and sort change the list, never the figures; a search without a match says so.
    void searchAndSort()
    {
        auto page = openPage();
        const double revenue = page->revenue();
        const int all = int(page->rows().size());
        typeText(page->searchBox(), QStringLiteral("item 0"));
        // The search text matches only part of the items, and the list may follow the typing with
        // a delay, hence the repeated check.
        QTRY_VERIFY(page->visibleRows().size() < all);
        QVERIFY(page->closingLine()->text().startsWith(QStringLiteral("Showing ")));
        QCOMPARE(page->revenue(), revenue);
        page->sortChips()[3]->click();
        // Holds positions in rows(), already filtered and sorted; the rows themselves stay where
        // they are.
        const QVector<int> shownRows = page->visibleRows();
        // Days in ISO form sort as text in the order of their dates. Equal neighbours are allowed,
        // since many items are sold on one day.
        for (int i = 1; i < shownRows.size(); ++i)
            QVERIFY(page->rows()[shownRows[i - 1]].value("day").toString() <= page->rows()[shownRows[i]].value("day").toString());
        page->searchBox()->setText(QStringLiteral("nothing like this"));
        QTRY_VERIFY(page->visibleRows().isEmpty());
        QCOMPARE(page->closingLine()->text(), QStringLiteral("No item matches \"nothing like this\"."));
        page->searchBox()->clear();
        QCOMPARE(page->visibleRows().size(), all);
        QCOMPARE(page->closingLine()->text(), QStringLiteral("%1 row(s)").arg(all));
    }

    // In Myanmar, the card of an item named in Latin letters is as tall as its own lines, shorter
    // than the card of the item whose name holds Myanmar: no gap under its last line.
    void itemCardsTakeTheirOwnHeight()
    {
        const QDate today = QDate::currentDate();
        // Set before the page is opened, so its cards are laid out in Myanmar from the start.
        setLanguage(QStringLiteral("my"));
        auto page = openPage(QSize(1366, 768));
        loadRange(page.get(), today.addDays(-29), today);
        CardListView* list = page->itemList();
        // -1 means not found yet. The loop keeps the first row of each kind, and the check after
        // it fails if one of them is absent.
        int latin = -1;
        int myanmar = -1;
        for (int r = 0; r < list->model()->rowCount(); ++r) {
            // A reference to whichever of the two variables fits this row, so the single
            // assignment below fills the right one.
            int& found = list->model()->index(r, 0).data().toString().contains(QString::fromUtf8("ဆပ်ပြာ")) ? myanmar : latin;
            if (found < 0)
                found = r;
        }
        QVERIFY(latin >= 0 && myanmar >= 0);
        // The two cards must need different heights in the first place. If they did not, a list
        // that gives all cards one height would pass the checks below.
        QVERIFY(RowHeights::own(list, latin) < RowHeights::own(list, myanmar));
        RowHeights::settle(list, latin);
        RowHeights::settle(list, myanmar);
        QCOMPARE(RowHeights::shown(list, latin), RowHeights::own(list, latin));
        QCOMPARE(RowHeights::shown(list, myanmar), RowHeights::own(list, myanmar));
        // Brings the Latin card into view for the screenshot.
        list->scrollTo(list->model()->index(latin, 0));
        saveScreenshot(page.get(), QStringLiteral("advanced_report_cards_own_height_my"));
        setLanguage(QStringLiteral("en"));
    }

    // The ranking and comparison headings carry drawn line icons, no pictographs.
    void headingsCarryLineIcons()
    {
        const QDate today = QDate::currentDate();
        auto page = openPage(QSize(1366, 768));
        loadRange(page.get(), today.addDays(-29), today);
        // The headings are checked in the light theme and in the dark one.
        for (const bool dark : {false, true}) {
            setPageShotsTheme(dark);
            QTest::qWait(800);  // the figures fade and grow in over 650 ms
            const QStringList faults = headingIconFaults(page.get(), {QStringLiteral("Best Sellers"), QStringLiteral("Top Customers"),
                                                                      QStringLiteral("This Month vs Last Month")});
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
        }
        // init() does not reset the theme, so it is put back here for the tests that follow.
        setPageShotsTheme(false);
    }

    void screenshots()
    {
        const QDate today = QDate::currentDate();
        auto page = openPage(QSize(1366, 768));
        savePageShots(page.get(), QStringLiteral("advanced_report_admin"));
        QScrollBar* scroll = page->scrollArea()->verticalScrollBar();
        for (const int days : {1, 5, 30}) {
            // today.addDays(1 - days) makes the range include today: 1 gives today alone, 5 starts
            // four days back and 30 starts 29 days back.
            loadRange(page.get(), today.addDays(1 - days), today);
            QTest::qWait(800);  // the bars grow over 650 ms
            // Moves the container of the chart to the top of the view, so the bars are in the
            // picture.
            scroll->setValue(page->chart()->parentWidget()->y());
            saveScreenshot(page.get(), QStringLiteral("advanced_report_chart_%1_days").arg(days));
        }
        scroll->setValue(scroll->maximum());
        saveScreenshot(page.get(), QStringLiteral("advanced_report_items"));
        runTask(page->applyCategory(QStringLiteral("Drinks")));
        runTask(page->applySubCategory(QStringLiteral("Soda")));
        savePageShots(page.get(), QStringLiteral("advanced_report_filter"));
        page->searchBox()->setText(QStringLiteral("no such item"));
        QTRY_VERIFY(page->visibleRows().isEmpty());
        // The content changes its height when the list is empty, so the maximum is read again and
        // the earlier scroll position is not reused.
        scroll->setValue(scroll->maximum());
        saveScreenshot(page.get(), QStringLiteral("advanced_report_no_match"));
        // Changed before the second page is created, so that page is built without profit figures.
        RoleService::notifier().set(reportAccessAs("staff"));
        auto staff = openPage(QSize(1366, 768));
        savePageShots(staff.get(), QStringLiteral("advanced_report_staff"));
    }
};

QTEST_MAIN(TstAdvancedReport)
#include "tst_advanced_report.moc"
