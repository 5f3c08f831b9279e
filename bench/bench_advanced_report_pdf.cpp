// The advanced report's PDF alone, at growing row counts (a month of a busy shop is about 9,000
// rows of ~300 items a day), with a cold picture cache: how its time grows with the rows (it
// should grow in step with them). No aim; the full report benchmark times the loads.

#include "documents/myanmar_pdf_text.h"
#include "shop/reports/advanced_report_export.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>

#include <cstdio>
#include <map>

namespace {

// Builds an invented month of report input at five row counts, times the PDF export of each with
// the picture cache emptied, and prints the times and sizes in order of row count. The two maps,
// keyed by row count, carry the results from the benchmark to main.
std::map<int, double> g_advPdfMs;
std::map<int, qsizetype> g_advPdfBytes;

AdvancedReportExport::PdfInput advPdfBenchInput(int rows)
{
    AdvancedReportExport::PdfInput in;
    in.shopName = QStringLiteral("Bench Shop");
    const QDate first(2026, 3, 1);
    in.from = first.startOfDay();
    in.to = first.addDays(29).startOfDay();
    in.generatedAt = QDateTime(QDate(2026, 4, 1), QTime(9, 30));
    in.admin = true;
    in.revenue = 250.0 * rows;
    in.profit = 80.0 * rows;
    in.qty = rows;
    for (int i = 0; i < 10; ++i)
        in.bestSellers.append({QStringLiteral("လက်ဖက်ရည် %1").arg(i), 100.0 - i, 25000.0 - i});
    for (int i = 0; i < 10; ++i)
        in.topCustomers.append({QStringLiteral("Customer %1").arg(i), 90000.0 - i, 12});
    const int perDay = 301;
    for (int i = 0; i < rows; ++i) {
        // Items repeat every 301 rows, so from 500 rows up each size holds the same 301 names, 76
        // of them in Myanmar script; larger sizes add rows but no new names.
        const int item = i % perDay;
        const QString name = item % 4 ? QStringLiteral("Item %1").arg(item) : QStringLiteral("မုန့်ဟင်းခါး %1").arg(item);
        Row r;
        // The row with i = 8,999 falls on 30 March, the last day of the range; the remainder keeps
        // larger counts inside it too.
        r.insert(QStringLiteral("day"), first.addDays((i / perDay) % 30).toString(Qt::ISODate));
        r.insert(QStringLiteral("name_mm"), name);
        r.insert(QStringLiteral("qty"), 1 + i % 3);
        r.insert(QStringLiteral("revenue"), 250.0 * (1 + i % 3));
        r.insert(QStringLiteral("profit"), 80.0 * (1 + i % 3));
        in.rows << r;
    }
    return in;
}

void BM_AdvancedReportPdf(benchmark::State& state)
{
    const int rows = int(state.range(0));
    const AdvancedReportExport::PdfInput in = advPdfBenchInput(rows);
    for (auto _ : state) {
        // Emptied before the timer starts, so no size gains from the pictures of the one before
        // and the emptying is not timed.
        MyanmarPdfText::clear();
        QElapsedTimer timer;
        timer.start();
        const QByteArray pdf = AdvancedReportExport::pdf(in);
        benchmark::DoNotOptimize(pdf.data());
        const double ms = timer.nsecsElapsed() / 1e6;
        // Reading a missing key with operator[] would insert 0, which no time can beat, so its
        // presence is tested first.
        if (!g_advPdfMs.count(rows) || ms < g_advPdfMs[rows])
            g_advPdfMs[rows] = ms;
        g_advPdfBytes[rows] = pdf.size();
    }
}
BENCHMARK(BM_AdvancedReportPdf)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(9000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // Qt chooses its platform while QApplication is built, so this has to come first; a platform
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nAdvanced report PDF (cold picture cache):\n");
    for (const auto& [rows, ms] : g_advPdfMs)
        std::printf("  %5d rows: %.0f ms, %lld bytes\n", rows, ms, qint64(g_advPdfBytes[rows]));
    return 0;
}
