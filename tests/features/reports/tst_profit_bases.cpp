// One day with a sale, a return and a reversal, through the four pages that show a profit: each
// says the basis it counts on beside the figure, in both languages, and two pages on the same
// basis agree to the kyat.
//
// The day, for one item bought at 600 a piece then and at 700 today:
//   sale A   5 pcs for 5,000, profit recorded 2,000 (cost when sold);
//   sale B   2 pcs for 2,000, profit recorded 800, reversed (its opposite row carries -800);
//   return   1 pc of A, refund 1,000, which takes back A's profit share of 400.
// So: cost when sold, after returns 1,600; before returns 2,000; today's cost, before returns
// 5,000 - 5 x 700 = 1,500; after returns 1,500 - 400 = 1,100.

#include "support/test_support.h"

#include "core/services/role_service.h"
#include "core/theme/app_theme.h"
#include "data/db.h"
#include "data/local_query.h"
#include "features/home/dashboard_load.h"
#include "features/home/dashboard_view.h"
#include "features/reports/advanced_report_page.h"
#include "features/reports/sales_report_page.h"
#include "features/reports/staff_report_page.h"
#include "features/stock/movement_history_page.h"
#include "ground/iso_time.h"
#include "ground/row_value.h"
#include "platform/backend/backend_client.h"
#include "shop/dashboard/dashboard_stats_service.h"
#include "shop/reports/figure_basis.h"
#include "support/offline_writes_bed.h"
#include "support/page_driving.h"
#include "widgets/card_list_view.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace {

StaffAccess profitBasesAdmin()
{
    StaffAccess a;
    a.role = QStringLiteral("admin");
    return a;
}

// Every label text of the page, joined.
QString profitBasesTexts(const QWidget* page)
{
    QStringList texts;
    for (const QLabel* label : page->findChildren<QLabel*>())
        texts << label->text();
    for (const QWidget* w : page->findChildren<QWidget*>())
        if (w->property("basis").isValid())
            texts << w->property("basis").toString();
    return texts.join(QLatin1Char('\n'));
}

template <typename Page>
void profitBasesWait(Page* page)
{
    QSignalSpy loaded(page, &Page::loadFinished);
    if (!loaded.wait(30000))
        qWarning("the page did not load");
}

// The shown fields, buttons and labels of the page that are given less height than they need:
// a squeezed field cuts its text, a squeezed label its figure.
QStringList profitBasesSqueezed(const QWidget* page)
{
    QStringList squeezed;
    for (const QWidget* w : page->findChildren<QWidget*>()) {
        // A field's own inner parts (the clear button of a search box) are the field's to place.
        if (!w->isVisibleTo(page) || w->isWindow() || qobject_cast<const QLineEdit*>(w->parentWidget()))
            continue;
        const bool field = qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractButton*>(w);
        const auto* label = qobject_cast<const QLabel*>(w);
        if (!field && !(label && !label->text().isEmpty()))
            continue;
        const int needed = w->hasHeightForWidth() ? w->heightForWidth(w->width()) : w->minimumSizeHint().height();
        if (w->height() + 1 < needed)
            squeezed << QStringLiteral("%1 \"%2\" %3 < %4")
                            .arg(QString::fromLatin1(w->metaObject()->className()), label ? label->text() : w->objectName())
                            .arg(w->height())
                            .arg(needed);
    }
    return squeezed;
}

}  // namespace

class TstProfitBases : public QObject {
    Q_OBJECT
    OfflineWritesBed bed;

    static constexpr double kAfterWhenSold = 1600;
    static constexpr double kBeforeWhenSold = 2000;
    static constexpr double kBeforeToday = 1500;
    static constexpr double kAfterToday = 1100;

private slots:
    void initTestCase()
    {
        // The stand-in files each sale under its day in Myanmar time; the pages count local
        // calendar days. This runs as a shop's desktop does, in Myanmar time, so a sale made a
        // few minutes ago lies in today on both counts whatever the hour here.
        qputenv("TZ", "<+0630>-6:30");
        AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium);
        QVERIFY(bed.start());
        Db::setLocalRunner(localQueryRunner());
        bed.freshShop();
        OfflineWritesBed::goOnline();
        RoleService::notifier().set(profitBasesAdmin());
        bed.backend().insertRows(bed.shopId(), QStringLiteral("items"),
                                 QJsonArray{QJsonObject{{"id", bed.itemId(1)}, {"name_mm", "Sponge 88"}, {"purchase_price", 700},
                                                        {"sale_price", 1000}}});
        const QString a = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString b = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The day's figures are read over the next minute or so: a run that starts just before
        // midnight waits for the new day, and the sales lie in today however soon after
        // midnight it starts (a few minutes ago would be yesterday then).
        waitClearOfMidnight(120000);
        const QDateTime now = QDateTime::currentDateTime();
        const auto sale = [this, &now](const QString& id, double qty, double profit, int minutesAgo) {
            const QDateTime at = std::max(now.addSecs(-60 * minutesAgo), now.date().startOfDay().addMSecs(10 - minutesAgo));
            return QJsonObject{{"id", id},          {"item_id", bed.itemId(1)}, {"direction", "OUT"},
                               {"reason", "SALE"},  {"qty", qty},               {"unit_price", 1000},
                               {"cost_price", 600}, {"line_total", qty * 1000}, {"profit_amount", profit},
                               {"payment_type", "CASH"}, {"is_reversed", false}, {"created_by", bed.userId()},
                               {"moved_at", IsoTime::format(at)}};
        };
        bed.backend().insertRows(bed.shopId(), QStringLiteral("stock_movements"), QJsonArray{sale(a, 5, 2000, 3), sale(b, 2, 800, 2)});
        runTask(BackendClient::shared()->rpc(QStringLiteral("reverse_movement_v1"), QJsonObject{{"p_movement_id", b}}));
        runTask(BackendClient::shared()->rpc(
            QStringLiteral("process_return_v1"),
            QJsonObject{{"p_sale_movement_id", a}, {"p_qty", 1.0}, {"p_refund_amount", 1000.0}, {"p_note", "torn"}}));
    }

    void init() { PageDriving::setLanguage(QStringLiteral("en")); }

    // Cost when sold, after returns: the dashboard and the sales report.
    void dashboardAndSalesReportAgree()
    {
        const DashboardStats stats = runTask(DashboardStatsService(false).loadStats());
        QCOMPARE(stats.todayNetProfit, kAfterWhenSold);  // no expenses today

        QWidget host;
        DashboardLoad load(&host);
        DashboardView::Actions actions;
        actions.shellAccess = [] { return profitBasesAdmin(); };
        actions.canSeeCost = [] { return true; };
        auto view = PageDriving::shown(std::make_unique<DashboardView>(&load, actions), QSize(1366, 768));
        load.showPreloaded(stats);
        QTRY_COMPARE(view->mode(), QStringLiteral("figures"));
        QVERIFY2(view->metricBases().contains(FigureBasis::netProfitToday().en), qPrintable(view->metricBases().join('|')));
        QVERIFY(view->metricBases().contains(FigureBasis::returns(FigureBasis::Returns::after).en));

        auto sales = std::make_unique<SalesReportPage>(true);
        QSignalSpy loaded(sales.get(), &SalesReportPage::loadFinished);
        sales = PageDriving::shown(std::move(sales), QSize(420, 860));
        QVERIFY(!loaded.isEmpty() || loaded.wait(30000));
        const QDate today = QDate::currentDate();
        QSignalSpy again(sales.get(), &SalesReportPage::loadFinished);
        sales->setRange(DateRange{today, today});
        QVERIFY(again.wait(30000));
        QCOMPARE(double(sales->figures().profit), kAfterWhenSold);
        QCOMPARE(double(sales->figures().profitBeforeReturns), kBeforeWhenSold);
        const QString texts = profitBasesTexts(sales.get());
        QVERIFY2(texts.contains(QStringLiteral("Total Profit (after returns, cost when sold)")), qPrintable(texts));
        QVERIFY2(texts.contains(QStringLiteral("Total Qty Sold (before returns)")), qPrintable(texts));
        QVERIFY(texts.contains(QStringLiteral("Total Revenue (after returns)")));
    }

    // Cost when sold, before returns: the movement ledger, where the reversal and its opposite
    // row cancel and the return's row carries no profit; the sales report's figure before returns.
    void movementHistoryCountsBeforeReturns()
    {
        auto page = PageDriving::shown(std::make_unique<MovementHistoryPage>(true), QSize(420, 860));
        profitBasesWait(page.get());
        QCOMPARE(page->totals().profit, kBeforeWhenSold);
        const QString texts = profitBasesTexts(page.get());
        QVERIFY2(texts.contains(QStringLiteral("Total Profit (rows shown, before returns, cost when sold)")), qPrintable(texts));
    }

    // Today's cost: the advanced report after returns, the staff report before them.
    void reportsAtTodaysCost()
    {
        auto advanced = PageDriving::shown(std::make_unique<AdvancedReportPage>(), QSize(420, 860));
        profitBasesWait(advanced.get());
        QVERIFY2(std::abs(advanced->profit() - kAfterToday) < 0.5, qPrintable(QString::number(advanced->profit())));
        const QString advancedTexts = profitBasesTexts(advanced.get());
        QVERIFY2(advancedTexts.contains(QStringLiteral("after returns, today's cost")), qPrintable(advancedTexts));
        QVERIFY(advancedTexts.contains(QStringLiteral("before returns")));  // the quantity

        auto staff = PageDriving::shown(std::make_unique<StaffReportPage>(), QSize(420, 860));
        profitBasesWait(staff.get());
        double profit = 0;
        for (const StaffReportRow& row : staff->rows())
            profit += row.profit.value_or(0);
        QCOMPARE(profit, kBeforeToday);
        const QString staffTexts = profitBasesTexts(staff.get());
        QVERIFY2(staffTexts.contains(QStringLiteral("Profit (before returns, today's cost)")), qPrintable(staffTexts));
    }

    // On a short window (800x600 less the bars around the page) the filters and the labelled
    // figures of the two list pages keep their height, in either language: the column scrolls
    // instead of squeezing them until their texts and figures are cut.
    void figuresWholeOnAShortWindow_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("language");
        for (const char* page : {"movements", "sales"})
            for (const char* language : {"en", "my"})
                QTest::addRow("%s %s", page, language) << QString::fromLatin1(page) << QString::fromLatin1(language);
    }
    void figuresWholeOnAShortWindow()
    {
        QFETCH(QString, page);
        QFETCH(QString, language);
        PageDriving::setLanguage(language);
        std::unique_ptr<QWidget> shown;
        if (page == u"movements") {
            auto movements = PageDriving::shown(std::make_unique<MovementHistoryPage>(true), QSize(800, 480));
            profitBasesWait(movements.get());
            shown = std::move(movements);
        } else {
            auto sales = PageDriving::shown(std::make_unique<SalesReportPage>(true), QSize(800, 480));
            profitBasesWait(sales.get());
            shown = std::move(sales);
        }
        // The layout settles over a few passes of the event loop, later on a busy machine: wait
        // for it, then read what it shows.
        auto* list = shown->findChild<CardListView*>();
        QVERIFY(list);
        QTRY_VERIFY_WITH_TIMEOUT(list->height() >= 150 && profitBasesSqueezed(shown.get()).isEmpty(), 10000);
        const QStringList squeezed = profitBasesSqueezed(shown.get());
        QVERIFY2(squeezed.isEmpty(), qPrintable(squeezed.join(QStringLiteral("; "))));
        // The list still has room to show its rows below the filters.
        QVERIFY2(list->height() >= 150, qPrintable(QString::number(list->height())));
    }

    // The Myanmar forms stand beside the same figures.
    void basesInMyanmar()
    {
        PageDriving::setLanguage(QStringLiteral("my"));
        auto page = PageDriving::shown(std::make_unique<MovementHistoryPage>(true), QSize(420, 860));
        profitBasesWait(page.get());
        QVERIFY(profitBasesTexts(page.get()).contains(FigureBasis::ledgerProfit().my));
        auto staff = PageDriving::shown(std::make_unique<StaffReportPage>(), QSize(420, 860));
        profitBasesWait(staff.get());
        QVERIFY(profitBasesTexts(staff.get()).contains(
            FigureBasis::profit(FigureBasis::Returns::before, FigureBasis::Cost::today).my));
        QVERIFY(FigureBasis::netProfitToday().my.contains(QStringLiteral("ရောင်းစဉ်က ဝယ်ဈေး")));
    }
};

QTEST_MAIN(TstProfitBases)
#include "tst_profit_bases.moc"
