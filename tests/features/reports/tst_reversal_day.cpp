// One day with a reversed cash sale, read on every page that counts it. The day, for one item
// bought at 600 a piece and sold at 1,000, in a drawer opened with no float:
//   D-1  cash           5 pcs  5,000
//   D-2  cash           2 pcs  2,000, then reversed
//   D-3  cash by KBZPay 1 pc   1,000
//   a return of 1 pc of D-1, refund 1,000.
// The counter's day line counts every receipt (8,000) and says so; the drawer leaves the reversed
// sale out (the reversal gave its money back) and says so, and the stand-in's close agrees; the
// sales report's takings by payment method, the staff report's revenue, the dashboard's profit
// chart and the advanced report's month comparison each name their basis; the two month
// comparisons name the rule they count by.

#include "support/test_support.h"

#include "core/services/role_service.h"
#include "core/theme/app_theme.h"
#include "data/db.h"
#include "data/local_query.h"
#include "data/offline_writes.h"
#include "features/home/dashboard_load.h"
#include "features/home/dashboard_view.h"
#include "features/reports/advanced_report_page.h"
#include "features/reports/sales_report_page.h"
#include "features/reports/staff_report_page.h"
#include "features/sale/day_close_page.h"
#include "features/sale/stock_out_page.h"
#include "ground/f.h"
#include "ground/iso_time.h"
#include "ground/row_value.h"
#include "platform/backend/backend_client.h"
#include "shop/dashboard/dashboard_stats_service.h"
#include "shop/reports/figure_basis.h"
#include "support/offline_writes_bed.h"
#include "support/page_driving.h"

#include <QJsonArray>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>

namespace {

StaffAccess reversalDayAdmin()
{
    StaffAccess a;
    a.role = QStringLiteral("admin");
    return a;
}

// Every label text under w, joined by line breaks.
QString reversalDayTexts(const QWidget* w)
{
    QStringList texts;
    for (const QLabel* label : w->findChildren<QLabel*>())
        texts << label->text();
    return texts.join(QLatin1Char('\n'));
}

template <typename Page>
std::unique_ptr<Page> reversalDayLoaded(std::unique_ptr<Page> page, QSize size = QSize(420, 860))
{
    QSignalSpy loaded(page.get(), &Page::loadFinished);
    page = PageDriving::shown(std::move(page), size);
    if (loaded.isEmpty() && !loaded.wait(30000))
        qWarning("the page did not load");
    return page;
}

}  // namespace

class TstReversalDay : public QObject {
    Q_OBJECT
    OfflineWritesBed bed;
    QTemporaryDir m_prefs;
    QString m_shiftId;

    OfflineWrites::CheckoutInput sale(const QString& no, const QString& tender, double qty)
    {
        OfflineWrites::CheckoutInput in;
        in.receiptNo = no;
        in.paymentType = QStringLiteral("CASH");
        in.tender = tender;
        in.createdAt = QDateTime::currentDateTime();
        CheckoutLine line;
        line.itemId = bed.itemId(1);
        line.name = QStringLiteral("Sponge");
        line.qty = qty;
        line.salePrice = 1000;
        line.lineTotal = qty * 1000;
        in.lines = {line};
        in.subtotal = in.total = qty * 1000;
        return in;
    }

    // The id of the day's sale line of the given total.
    QString saleLine(double total)
    {
        for (const QJsonValue& v : bed.serverRows(QStringLiteral("stock_movements"))) {
            const QJsonObject m = v.toObject();
            if (m.value(QStringLiteral("reason")).toString() == u"SALE" && RowValue::number(m.value(QStringLiteral("line_total"))) == total)
                return RowValue::text(m.value(QStringLiteral("id")));
        }
        return {};
    }

private slots:
    void initTestCase()
    {
        useFreshPreferences(m_prefs);
        AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium);
        QVERIFY(bed.start());
        Db::setLocalRunner(localQueryRunner());
        bed.freshShop();
        OfflineWritesBed::goOnline();
        RoleService::notifier().set(reversalDayAdmin());
        bed.backend().insertRows(bed.shopId(), QStringLiteral("items"),
                                 QJsonArray{QJsonObject{{"id", bed.itemId(1)}, {"name_mm", "Sponge"}, {"purchase_price", 600},
                                                        {"sale_price", 1000}}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("stock_movements"),
                                 QJsonArray{QJsonObject{{"item_id", bed.itemId(1)}, {"direction", "IN"}, {"reason", "PURCHASE"},
                                                        {"qty", 100}, {"unit_price", 600}, {"cost_price", 600}, {"line_total", 60000},
                                                        {"moved_at", IsoTime::format(QDateTime::currentDateTime().addSecs(-3600))}}});
        m_shiftId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QVERIFY(!runTask(OfflineWrites::openShift(m_shiftId, 0, QString())).queued);
        QTest::qWait(20);  // the sales come after the drawer's opening
        QVERIFY(!runTask(OfflineWrites::checkout(sale(QStringLiteral("D-1"), QStringLiteral("CASH"), 5))).queued);
        QVERIFY(!runTask(OfflineWrites::checkout(sale(QStringLiteral("D-2"), QStringLiteral("CASH"), 2))).queued);
        QVERIFY(!runTask(OfflineWrites::checkout(sale(QStringLiteral("D-3"), QStringLiteral("KBZPAY"), 1))).queued);
        runTask(BackendClient::shared()->rpc(QStringLiteral("reverse_movement_v1"), QJsonObject{{"p_movement_id", saleLine(2000)}}));
        runTask(BackendClient::shared()->rpc(
            QStringLiteral("process_return_v1"),
            QJsonObject{{"p_sale_movement_id", saleLine(5000)}, {"p_qty", 1.0}, {"p_refund_amount", 1000.0}, {"p_note", "torn"}}));
    }

    void init() { PageDriving::setLanguage(QStringLiteral("en")); }

    // The counter counts every receipt of the day as rung up, the reversed one too, and says so
    // in either language: the sales report's "Sales before returns" leaves the reversal out.
    void counterSaysWhatItCounts()
    {
        auto page = PageDriving::shown(std::make_unique<StockOutPage>(), QSize(1366, 768));
        auto* today = page->findChild<QLabel*>(QStringLiteral("today"));
        QVERIFY(today);
        QTRY_COMPARE_WITH_TIMEOUT(today->text(),
                                  QStringLiteral("Today: 3 sale(s) • ") + F::mmk(qint64(8000)) +
                                      QStringLiteral(" (all receipts, before returns and reversals)"),
                                  30000);
        saveScreenshot(page.get(), QStringLiteral("reversal_day_counter_en_light_desktop"));
        PageDriving::setLanguage(QStringLiteral("my"));
        QTRY_VERIFY(today->text().contains(FigureBasis::receipts().my));
    }

    // The reversal gave the sale's money back: the drawer does not expect it, its cash sales say
    // what was left out, and the stand-in's close counts the same.
    void drawerLeavesTheReversedSaleOut()
    {
        auto page = reversalDayLoaded(std::make_unique<DayClosePage>(), QSize(420, 860));
        QVERIFY(page->current());
        QCOMPARE(page->breakdown().cashSales, 5000.0);  // 5,000 + 2,000 less the 2,000 reversed; KBZPay apart
        QCOMPARE(page->breakdown().reversedSales, 2000.0);
        QCOMPARE(page->expectedCash(), qint64(5000));
        const QString texts = reversalDayTexts(page.get());
        QVERIFY2(texts.contains(QStringLiteral("Cash sales (less ") + F::mmk(qint64(2000)) + QStringLiteral(" reversed)")), qPrintable(texts));
        QVERIFY(texts.contains(QStringLiteral("A reversed sale is left out of cash sales")));
        saveScreenshot(page.get(), QStringLiteral("reversal_day_drawer_en_light_phone"));

        const WriteResult closed = runTask(OfflineWrites::closeShift(m_shiftId, 5000, double(page->expectedCash()),
                                                                     page->breakdown().toJson(), QString()));
        QVERIFY(!closed.queued);
        for (const QJsonValue& v : bed.serverRows(QStringLiteral("shift_sessions"))) {
            const QJsonObject shift = v.toObject();
            if (shift.value(QStringLiteral("id")).toString() == m_shiftId) {
                QCOMPARE(RowValue::number(shift.value(QStringLiteral("expected_cash"))), 5000.0);
                QCOMPARE(RowValue::number(shift.value(QStringLiteral("variance"))), 0.0);
            }
        }
    }

    // Each figure without a basis before names it now.
    void figuresNameTheirBasis()
    {
        auto sales = reversalDayLoaded(std::make_unique<SalesReportPage>(true));
        const QString salesTexts = reversalDayTexts(sales.get());
        QVERIFY2(salesTexts.contains(QStringLiteral("By payment method (all receipts, before returns and reversals)")), qPrintable(salesTexts));

        auto staff = reversalDayLoaded(std::make_unique<StaffReportPage>());
        const QString staffTexts = reversalDayTexts(staff.get());
        QVERIFY2(staffTexts.contains(QStringLiteral("Revenue (before returns)")), qPrintable(staffTexts));

        const DashboardStats stats = runTask(DashboardStatsService(false).loadStats());
        QWidget host;
        DashboardLoad load(&host);
        DashboardView::Actions actions;
        actions.shellAccess = [] { return reversalDayAdmin(); };
        actions.canSeeCost = [] { return true; };
        auto view = PageDriving::shown(std::make_unique<DashboardView>(&load, actions), QSize(1366, 768));
        load.showPreloaded(stats);
        QTRY_COMPARE(view->mode(), QStringLiteral("figures"));
        const QString dashTexts = reversalDayTexts(view.get());
        QVERIFY2(dashTexts.contains(QStringLiteral("Monthly profit chart (after returns, cost when sold)")), qPrintable(dashTexts));

        auto advanced = reversalDayLoaded(std::make_unique<AdvancedReportPage>());
        QWidget* profitRow = advanced->findChild<QWidget*>(QStringLiteral("compareProfit"));
        QVERIFY(profitRow);
        QVERIFY2(reversalDayTexts(profitRow).contains(QStringLiteral("Profit (after returns, today's cost)")), qPrintable(reversalDayTexts(profitRow)));
    }

    // "This Month vs Last Month" on the two pages: a month after one without sales is +100% on
    // the dashboard and +0.0% on the advanced report; each card names the rule it counts by.
    void monthComparisonsNameTheirRule()
    {
        const DashboardStats stats = runTask(DashboardStatsService(false).loadStats());
        QWidget host;
        DashboardLoad load(&host);
        DashboardView::Actions actions;
        actions.shellAccess = [] { return reversalDayAdmin(); };
        actions.canSeeCost = [] { return true; };
        auto view = PageDriving::shown(std::make_unique<DashboardView>(&load, actions), QSize(1366, 768));
        load.showPreloaded(stats);
        QTRY_COMPARE(view->mode(), QStringLiteral("figures"));
        QVERIFY(reversalDayTexts(view.get()).contains(QStringLiteral("+100.0%")));
        QVERIFY2(reversalDayTexts(view.get()).contains(FigureBasis::monthChangeRule(FigureBasis::FromNothing::hundred).en),
                 qPrintable(reversalDayTexts(view.get())));

        auto advanced = reversalDayLoaded(std::make_unique<AdvancedReportPage>());
        auto* rule = advanced->findChild<QLabel*>(QStringLiteral("compareRule"));
        QVERIFY(rule);
        QCOMPARE(rule->text(), FigureBasis::monthChangeRule(FigureBasis::FromNothing::zero).en);
        QVERIFY(FigureBasis::monthChangeRule(FigureBasis::FromNothing::zero).en !=
                FigureBasis::monthChangeRule(FigureBasis::FromNothing::hundred).en);
        saveScreenshot(advanced.get(), QStringLiteral("reversal_day_advanced_en_light_phone"));

        PageDriving::setLanguage(QStringLiteral("my"));
        auto advancedMy = reversalDayLoaded(std::make_unique<AdvancedReportPage>());
        QCOMPARE(advancedMy->findChild<QLabel*>(QStringLiteral("compareRule"))->text(),
                 FigureBasis::monthChangeRule(FigureBasis::FromNothing::zero).my);
    }
};

QTEST_MAIN(TstReversalDay)
#include "tst_reversal_day.moc"
