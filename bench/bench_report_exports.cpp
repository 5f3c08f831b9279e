// The A4 report kit at its largest: a customer statement of 2,000 sale lines and 500 payments
// with distinct notes, cold (every text picture drawn anew) and warm (pictures from the cache);
// the movement history's CSV and PDF of 20,000 movements over 500 items and 200 parties.
// Printed: times, the growth of peak memory and the file sizes.
// Aims: statement under 5 s cold, 1 s warm, under 10 MB; CSV under 0.3 s; PDF under 20 s and
// 400 MB peak.

#include "documents/myanmar_pdf_text.h"
#include "shop/customers/customer_statement.h"
#include "shop/stock/movement_export.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

namespace {

// One measured run. The two memory fields stay at -1 when they could not be read, which keeps that
// apart from a true growth of zero.
struct BenchReportFigure {
    double ms = 0;
    qint64 bytes = 0;
    qint64 peakGrowth = -1;
    qint64 peak = -1;
};

// Each run overwrites its figure. A benchmark left out by a filter keeps the defaults and is
// printed with 0 ms and -1 MB.
BenchReportFigure g_statementCold;
BenchReportFigure g_statementWarm;
BenchReportFigure g_csv;
BenchReportFigure g_pdf;

// Gives a memory figure of this process in bytes, or -1 off Linux or when it can't be read. The
// key includes its colon: for "VmRSS:", a line "VmRSS:   2048 kB" is cut to "2048" and gives
// 2,097,152.
qint64 benchReportStatus(const char* key)
{
#ifdef Q_OS_LINUX
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLongLong() * 1024;
    }
#endif
    return -1;
}

// Writing 5 here makes Linux set the peak resident size back to the current one. Without it, a
// run's peak would include whatever earlier runs had reached.
void benchReportResetPeak()
{
#ifdef Q_OS_LINUX
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
#endif
}

const QStringList& benchReportWords()
{
    static const QStringList words{QStringLiteral("ဆန်"),   QStringLiteral("ဆီ"),     QStringLiteral("ဆပ်ပြာ"),
                                   QStringLiteral("ကော်ဖီ"), QStringLiteral("လက်ဖက်"), QStringLiteral("ငါးပိ"),
                                   QStringLiteral("သကြား"),  QStringLiteral("ဆား")};
    return words;
}

CustomerStatement::Input benchStatementInput()
{
    CustomerStatement::Input in;
    in.shopName = QStringLiteral("ရွှေမန္တလေး ကုန်စုံဆိုင်");
    in.customer = Row{{"name", "ဒေါ်လှလှဝင်း"}, {"phone", "09 420 111 222"}, {"address", "မန္တလေး"}, {"debt", 250000}};
    const QStringList& w = benchReportWords();
    for (int i = 0; i < 2000; ++i) {
        // Lines step back ten minutes each, so 2,000 of them cover almost 14 days. The names
        // repeat after 600 lines, the first count that both 8 words and 300 numbers divide, while
        // each note carries its own i and so needs its own text picture.
        Row sale{{"moved_at", QDateTime::currentDateTimeUtc().addSecs(-i * 600).toString(Qt::ISODate)},
                 {"items", QJsonObject{{"name_mm", w[i % w.size()] + QStringLiteral(" %1").arg(i % 300)}}},
                 {"payment_type", i % 3 ? "CREDIT" : "CASH"},
                 {"qty", 1 + i % 5},
                 {"unit_price", 1500},
                 {"line_total", 1500 * (1 + i % 5)},
                 {"note", QStringLiteral("မှတ်ချက် %1 %2").arg(w[(i + 3) % w.size()]).arg(i)}};
        in.sales.push_back({sale, 500.0, 1000.0});
    }
    // Amounts run from 1,000 to 1,499, an hour apart, again with a distinct note each.
    for (int i = 0; i < 500; ++i)
        in.payments.append(Row{{"paid_at", QDateTime::currentDateTimeUtc().addSecs(-i * 3600).toString(Qt::ISODate)},
                               {"kind", "PAY"},
                               {"amount", 1000 + i},
                               {"note", QStringLiteral("ငွေလွှဲ %1 %2").arg(w[i % w.size()]).arg(i)}});
    in.loadedSales = 2000;
    in.cashPurchases = 667;
    in.creditPurchases = 1333;
    in.totalSpent = 9000000;
    return in;
}

MovementExport::Input benchMovementInput()
{
    MovementExport::Input in;
    in.isAdmin = true;
    in.shopName = QStringLiteral("ရွှေမန္တလေး ကုန်စုံဆိုင်");
    in.rangeText = QStringLiteral("All Time");
    const QStringList& w = benchReportWords();
    const char* reasons[] = {"SALE", "PURCHASE", "ADJUSTMENT"};
    for (int i = 0; i < 20000; ++i) {
        // The name depends on the item number alone, so each of the 500 items keeps one name over
        // its 40 movements.
        const int item = i % 500;
        in.rows.append(Row{{"moved_at", QDateTime::currentDateTimeUtc().addSecs(-i * 60).toString(Qt::ISODate)},
                           {"items", QJsonObject{{"name_mm", w[item % w.size()] + QStringLiteral(" %1").arg(item)},
                                                 {"category", "Food"},
                                                 {"sub_category", "Dry"}}},
                           {"direction", i % 3 ? "OUT" : "IN"},
                           {"reason", reasons[i % 3]},
                           {"qty", 1 + i % 7},
                           {"unit_price", 1200.5},
                           {"cost_price", 1000},
                           {"line_total", 1200 * (1 + i % 7)},
                           {"profit_amount", i % 11 ? 200 : -50},
                           {"payment_type", "CASH"},
                           {"note", i % 4 ? QStringLiteral("note, \"%1\"").arg(i) : QString()}});
        // One party for each row, added in the same order. As 200 is a multiple of the 8 words,
        // the same number always meets the same word, which gives exactly 200 different names.
        in.parties << QStringLiteral("ဦး%1 %2").arg(w[i % w.size()]).arg(i % 200);
    }
    return in;
}

// Runs body once; it must return the size in bytes of what it made. The peak is reset before the
// baseline is read, so growth counts from the memory held just before the run. The clock is read
// before the status file, which keeps that reading out of the time.
template <typename Body>
BenchReportFigure benchReportMeasure(Body body)
{
    benchReportResetPeak();
    const qint64 before = benchReportStatus("VmRSS:");
    QElapsedTimer t;
    t.start();
    BenchReportFigure f;
    f.bytes = body();
    f.ms = double(t.nsecsElapsed()) / 1e6;
    const qint64 peak = benchReportStatus("VmHWM:");
    // A peak below the baseline counts as zero growth, since a negative number would look like a
    // missing measurement.
    f.peakGrowth = peak < 0 || before < 0 ? -1 : std::max<qint64>(0, peak - before);
    f.peak = peak;
    return f;
}

void BM_StatementCold(benchmark::State& state)
{
    const CustomerStatement::Input in = benchStatementInput();
    for (auto _ : state) {
        // Empties the picture cache before each run, outside the measured body, so the printed
        // time leaves the clearing out.
        MyanmarPdfText::clear();
        g_statementCold = benchReportMeasure([&] { return qint64(CustomerStatement::pdf(in).size()); });
    }
}

void BM_StatementWarm(benchmark::State& state)
{
    const CustomerStatement::Input in = benchStatementInput();
    // An unmeasured first run fills the picture cache, so even the first measured one finds its
    // pictures there.
    CustomerStatement::pdf(in);
    for (auto _ : state)
        g_statementWarm = benchReportMeasure([&] { return qint64(CustomerStatement::pdf(in).size()); });
}

void BM_MovementCsv(benchmark::State& state)
{
    const MovementExport::Input in = benchMovementInput();
    for (auto _ : state)
        g_csv = benchReportMeasure([&] { return qint64(MovementExport::csv(in).size()); });
}

void BM_MovementPdf(benchmark::State& state)
{
    const MovementExport::Input in = benchMovementInput();
    for (auto _ : state) {
        // Makes this a cold run whatever pictures the statement benchmarks left in the cache.
        MyanmarPdfText::clear();
        g_pdf = benchReportMeasure([&] { return qint64(MovementExport::pdf(in).size()); });
    }
}

// Sizes are in decimal megabytes, 1,000,000 bytes each. The aim is only printed beside the
// figures; nothing compares them.
void benchReportPrint(const char* name, const BenchReportFigure& f, const char* aim)
{
    std::printf("  %-28s %9.1f ms   %8.2f MB file   peak growth %7.1f MB, process peak %7.1f MB   (%s)\n", name, f.ms,
                double(f.bytes) / 1e6, f.peakGrowth < 0 ? -1.0 : double(f.peakGrowth) / 1e6,
                f.peak < 0 ? -1.0 : double(f.peak) / 1e6, aim);
}

}  // namespace

// Iteration counts are fixed, as the library would otherwise choose them itself by running time.
// The cold statement and the movement PDF run just once.
BENCHMARK(BM_StatementCold)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_StatementWarm)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_MovementCsv)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_MovementPdf)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    // Lets the benchmark run without a display unless the caller chose a platform. It has to be
    // set before QApplication is made, which reads it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Printed once all benchmarks have ended, so the table stands together below the library's own
    // report. The exit code is 0 even when an aim is missed.
    std::printf("\nReport exports (last run of each):\n");
    benchReportPrint("statement 2,000+500 cold", g_statementCold, "aim < 5 s, < 10 MB");
    benchReportPrint("statement 2,000+500 warm", g_statementWarm, "aim < 1 s");
    benchReportPrint("movement CSV 20,000", g_csv, "aim < 0.3 s");
    benchReportPrint("movement PDF 20,000", g_pdf, "aim < 20 s, < 400 MB peak");
    return 0;
}
