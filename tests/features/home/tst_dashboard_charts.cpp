// The dashboard's charts: the compact labels, bar heights and their growth, the line chart's
// points and curve, the rank bars' shares, and the three charts drawn with 0, 1 and 7 points.

#include "features/home/dashboard_bar_chart.h"
#include "features/home/dashboard_chart_card.h"
#include "features/home/dashboard_line_chart.h"
#include "features/home/dashboard_rank_chart.h"
#include "ground/f.h"
#include "shop/dashboard/dashboard_chart_math.h"
#include "support/page_driving.h"
#include "support/test_support.h"
#include "widgets/premium_card.h"

#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

class TstDashboardCharts : public QObject {
    Q_OBJECT
private slots:
    void compact_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<QString>("text");
        QTest::newRow("1.5 million") << 1500000.0 << "1.50M";
        QTest::newRow("25 million") << 25000000.0 << "25M";
        QTest::newRow("just under ten million") << 9999999.0 << "10.00M";
        QTest::newRow("ten million") << 10000000.0 << "10M";
        QTest::newRow("2,500") << 2500.0 << "2.5K";
        QTest::newRow("48,000") << 48000.0 << "48K";
        QTest::newRow("10,000") << 10000.0 << "10K";
        QTest::newRow("9,999") << 9999.0 << "10.0K";
        QTest::newRow("999,999") << 999999.0 << "1000K";
        QTest::newRow("-1,200") << -1200.0 << "-1.2K";
        QTest::newRow("-2.5 million") << -2500000.0 << "-2.50M";
        QTest::newRow("999") << 999.0 << "999";
        QTest::newRow("-999") << -999.0 << "-999";
        QTest::newRow("0") << 0.0 << "0";
        QTest::newRow("-0") << -0.0 << "0";
        QTest::newRow("-0.3 is not -0") << -0.3 << "0";
    }
    void compact()
    {
        QFETCH(double, x);
        QFETCH(QString, text);
        QCOMPARE(DashboardChartMath::compact(x), text);
    }

    void compactPlainFormFollowsBurmeseDigits()
    {
        F::setBurmeseDigits(true);
        const QString small = DashboardChartMath::compact(-999);
        const QString big = DashboardChartMath::compact(2500);
        F::setBurmeseDigits(false);
        QCOMPARE(small, QStringLiteral("-၉၉၉"));
        QCOMPARE(big, QStringLiteral("2.5K"));
    }

    void barHeights_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QList<double>>("heights");
        QTest::newRow("all zero") << QList<double>{0, 0, 0, 0, 0, 0, 0} << QList<double>(7, 14.75);
        QTest::newRow("0 and 500") << QList<double>{0, 500} << QList<double>{14.75, 143};
        QTest::newRow("a negative by its size") << QList<double>{-400, 200, 10} << QList<double>{143, 75.5, 14.75};
        QTest::newRow("one point") << QList<double>{70} << QList<double>{143};
    }
    void barHeights()
    {
        QFETCH(QList<double>, values);
        QFETCH(QList<double>, heights);
        const double scale = DashboardChartMath::scaleOf(values);
        for (int i = 0; i < values.size(); ++i)
            QCOMPARE(DashboardChartMath::barHeight(values[i], scale), heights[i]);
    }

    void barsGrowFrom8()
    {
        QCOMPARE(DashboardChartMath::grownBarHeight(143, 0), 8.0);
        QCOMPARE(DashboardChartMath::grownBarHeight(143, 1), 143.0);
        QCOMPARE(DashboardChartMath::grownBarHeight(143, 0.5), 8.0 + 135.0 * 0.875);  // ease-out cubic
        QCOMPARE(DashboardChartMath::easeOutCubic(2), 1.0);
    }

    void linePoints_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QList<QPointF>>("points");
        // w 300, h 116: the lowest value 8 above the bottom (108), the highest 8 below the top.
        QTest::newRow("one point, centred on the bottom") << QList<double>{500} << QList<QPointF>{{150, 108}};
        QTest::newRow("flat") << QList<double>{5, 5, 5} << QList<QPointF>{{0, 108}, {150, 108}, {300, 108}};
        QTest::newRow("rising") << QList<double>{0, 50, 100} << QList<QPointF>{{0, 108}, {150, 58}, {300, 8}};
        QTest::newRow("below zero") << QList<double>{-100, 100} << QList<QPointF>{{0, 108}, {300, 8}};
        QTest::newRow("span under 0.001 counts as 1") << QList<double>{1, 1.0005} << QList<QPointF>{{0, 108}, {300, 107.95}};
    }
    void linePoints()
    {
        QFETCH(QList<double>, values);
        QFETCH(QList<QPointF>, points);
        const QList<QPointF> got = DashboardChartMath::linePoints(values, 300, 116);
        QCOMPARE(got.size(), points.size());
        for (int i = 0; i < got.size(); ++i) {
            QVERIFY2(qAbs(got[i].x() - points[i].x()) < 1e-6 && qAbs(got[i].y() - points[i].y()) < 1e-6,
                     qPrintable(QStringLiteral("point %1: %2,%3").arg(i).arg(got[i].x()).arg(got[i].y())));
        }
    }

    // Every point of the line chart stands right above its two labels (within a pixel), the
    // labels' slots share the width without leaving it, and the dots show whole.
    void labelsUnderTheirPoints_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("width");
        for (const int count : {1, 2, 6, 12})
            for (const double width : {358.0, 694.0})
                QTest::addRow("%d points, %g wide", count, width) << count << width;
    }
    void labelsUnderTheirPoints()
    {
        QFETCH(int, count);
        QFETCH(double, width);
        QList<double> values;
        for (int i = 0; i < count; ++i)
            values << (i % 3) * 1500.0 - 200.0;
        const DashboardChartMath::LineColumns columns = DashboardChartMath::lineColumns(count, width);
        const QList<QPointF> points = DashboardChartMath::linePoints(values, columns.canvasWidth, 140);
        QCOMPARE(columns.labelLefts.size(), qsizetype(count));
        for (int i = 0; i < count; ++i) {
            const double pointX = columns.canvasLeft + points[i].x();
            const double labelX = columns.labelLefts[i] + columns.labelWidth / 2;
            QVERIFY2(qAbs(pointX - labelX) <= 1.0, qPrintable(QStringLiteral("point %1 at %2, its labels centred at %3").arg(i).arg(pointX).arg(labelX)));
            QVERIFY(columns.labelLefts[i] >= 0 && columns.labelLefts[i] + columns.labelWidth <= width + 1e-9);
            QVERIFY(pointX - 6 >= 0 && pointX + 6 <= width);
        }
    }

    void curveControlPointsAtTheMiddle()
    {
        const QList<QPointF> pts{{0, 100}, {100, 20}, {300, 60}};
        const QPainterPath path = DashboardChartMath::linePath(pts);
        // moveTo, then per segment three elements: two control points and the end point.
        QCOMPARE(path.elementCount(), 1 + 3 * 2);
        QCOMPARE(QPointF(path.elementAt(1)), QPointF(50, 100));
        QCOMPARE(QPointF(path.elementAt(2)), QPointF(50, 20));
        QCOMPARE(QPointF(path.elementAt(3)), QPointF(100, 20));
        QCOMPARE(QPointF(path.elementAt(4)), QPointF(200, 20));
        QCOMPARE(QPointF(path.elementAt(5)), QPointF(200, 60));
        const QPainterPath area = DashboardChartMath::areaPath(pts, 116);
        QCOMPARE(QPointF(area.elementAt(0)), QPointF(0, 116));
        QCOMPARE(QPointF(area.elementAt(area.elementCount() - 2)), QPointF(300, 116));
        QVERIFY(DashboardChartMath::linePath({}).isEmpty());
    }

    void rankShares_data()
    {
        QTest::addColumn<QList<double>>("qty");
        QTest::addColumn<QList<double>>("shares");
        QTest::newRow("10, 4, 0.2") << QList<double>{10, 4, 0.2} << QList<double>{1, 0.4, 0.05};
        QTest::newRow("all zero") << QList<double>{0, 0} << QList<double>{0.05, 0.05};
    }
    void rankShares()
    {
        QFETCH(QList<double>, qty);
        QFETCH(QList<double>, shares);
        QList<BestSeller> rows;
        for (double q : qty)
            rows << BestSeller{QStringLiteral("x"), q, q * 10};
        DashboardRankChart chart(rows);
        QCOMPARE(chart.shares(), shares);
    }

    void linePaintsDotsOnTop()
    {
        QImage image(300, 116, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        DashboardLineChart::paintLine(p, image.size(), {500}, QColor(Qt::red), QColor(0, 0, 0, 20), QColor(Qt::blue));
        p.end();
        // One value: the dot at (150, 108), its centre in the line colour, its ring in the dot colour.
        QCOMPARE(image.pixelColor(150, 108), QColor(Qt::red));
        QCOMPARE(image.pixelColor(154, 108), QColor(Qt::blue));
    }

    void chartsOf0_1_7Points_data()
    {
        QTest::addColumn<int>("n");
        QTest::newRow("0") << 0;
        QTest::newRow("1") << 1;
        QTest::newRow("7") << 7;
    }
    void chartsOf0_1_7Points()
    {
        QFETCH(int, n);
        QList<TrendPoint> points;
        const double values[] = {1200, 0, 54000, 2500, -300, 1500000, 800};
        for (int i = 0; i < n; ++i)
            points << TrendPoint{QStringLiteral("07/%1").arg(16 + i), values[i]};
        QList<BestSeller> best;
        for (int i = 0; i < std::min(n, 5); ++i)
            best << BestSeller{i == 0 ? QStringLiteral("လက်ဖက်ရည်ခြောက် အထုပ်ကြီး") : QStringLiteral("Item %1").arg(i), 10.0 - 2 * i,
                               5000.0 * (5 - i)};
        QWidget page;
        page.setObjectName(QStringLiteral("chartsPage"));
        page.setProperty("page", true);
        page.setAttribute(Qt::WA_StyledBackground);
        auto* column = new QVBoxLayout(&page);
        auto* bars = new DashboardBarChart(points, QColor(0x4F, 0x46, 0xE5));
        column->addWidget(new DashboardChartCard(QStringLiteral("7-Day Revenue Trend"), QStringLiteral("Daily sales chart"),
                                                 QColor(0x4F, 0x46, 0xE5), bars));
        column->addWidget(new DashboardChartCard(QStringLiteral("Monthly Profit Trend"), QStringLiteral("Monthly profit chart"),
                                                 QColor(0x16, 0xA3, 0x4A), new DashboardLineChart(points, QColor(0x16, 0xA3, 0x4A))));
        column->addWidget(new PremiumCard(new DashboardRankChart(best)));
        page.resize(520, 760);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTest::qWait(900);  // the bars and the rank fills have grown
        if (n == 7) {
            QTRY_COMPARE(bars->barRect(5).height(), 143.0);
            QTRY_COMPARE(bars->barRect(1).height(), 14.75);
        }
        QCOMPARE(bars->barHeights().size(), n);
        saveScreenshot(&page, QStringLiteral("dashboard_charts_%1_points").arg(n));
    }
};

TOLVANE_TEST_MAIN(TstDashboardCharts)
#include "tst_dashboard_charts.moc"
