// The sales report's PDF of 5,000 lines (200 item names, half of them in Myanmar, 20 categories):
// the text pictures, the best sellers and the table over its pages. No aim: the time is printed,
// cold (pictures drawn) and warm (pictures from the cache).

#include "documents/myanmar_pdf_text.h"
#include "shop/reports/sales_report_figures.h"
#include "shop/reports/sales_report_pdf.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

// Builds one fixed report input in memory and times turning it into a PDF, with no backend
// involved. The first pass of the benchmark starts from an emptied text picture cache and the
// later ones reuse what it left, so the order of the passes decides which of the two globals a
// time goes to. main prints both once the benchmarks are over.
constexpr int kPdfLines = 5000;

double g_coldMs = std::numeric_limits<double>::max();
double g_warmMs = std::numeric_limits<double>::max();
int g_kb = 0;

SalesReportPdfInput salesPdfBenchInput()
{
    SalesReportPdfInput in;
    for (int i = 0; i < kPdfLines; ++i) {
        // The parity of i picks the script and i % 200 the number, giving 100 names of each kind.
        // As 20 divides 200, a name stays in one category throughout.
        const QString name = i % 2 ? QStringLiteral("လက်ဖက်ရည် %1").arg(i % 200) : QStringLiteral("Item %1").arg(i % 200);
        in.lines << Row{{"id", i}, {"qty", 1 + i % 4}, {"unit_price", 500}, {"line_total", 500 * (1 + i % 4)}, {"profit_amount", 100},
                        {"moved_at", "2026-03-01T09:30:00Z"}, {"payment_type", "CASH"},
                        {"items", QJsonObject{{"name_mm", name}, {"category", QStringLiteral("Category %1").arg(i % 20)},
                                              {"sub_category", "Hot"}, {"barcode", QStringLiteral("885%1").arg(i)}}}};
    }
    in.revenue = 5000000;
    in.profit = 500000;
    // Matches the lines: quantities run 1, 2, 3, 4 in turn, averaging 2.5 over 5000 lines. It is a
    // set number, so it does not follow a change to kPdfLines.
    in.quantity = 12500;
    in.rangeText = QStringLiteral("2026-03-01 ~ 2026-03-31");
    in.category = SalesReportFilter::kAll;
    in.isAdmin = true;
    in.shopName = QStringLiteral("Bench Shop");
    in.printedAt = QDateTime::currentDateTime();
    return in;
}

void BM_SalesReportPdf(benchmark::State& state)
{
    const SalesReportPdfInput in = salesPdfBenchInput();
    bool cold = true;
    for (auto _ : state) {
        // Emptied before the timer starts, so the cold figure holds the drawing but not the
        // clearing. Of the three iterations one is cold and two are warm.
        if (cold)
            MyanmarPdfText::clear();
        QElapsedTimer timer;
        timer.start();
        const QByteArray pdf = SalesReportPdf::build(in);
        double& best = cold ? g_coldMs : g_warmMs;
        best = std::min(best, timer.nsecsElapsed() / 1e6);
        g_kb = int(pdf.size() / 1024);
        cold = false;
    }
}
BENCHMARK(BM_SalesReportPdf)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // Has to come before QApplication, which picks its platform plugin while it is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nSales report PDF of %d lines: cold %.0f ms, warm %.0f ms (%d KB)\n", kPdfLines, g_coldMs, g_warmMs, g_kb);
    return 0;
}
