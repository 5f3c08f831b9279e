// The sale screen over a catalogue of 50,000 items: one filter pass per keystroke of the search
// box (the pane's match count and item field follow each key), and a scan from the wedge's Enter
// to the new cart line painted (pack and piece barcode look-up, the add with its stock check, the
// cart pane's model and the painted card). Aim: filter under 5 ms a keystroke, scan to painted
// line under 20 ms, so the page keeps up with a scanner typing every 10 ms.
//
// A scanner burst: 20 codes typed into the search box key by key as a keyboard-wedge scanner
// types them, one code every 10 ms on the event loop's clock, each ended by Enter (some codes
// twice, two of them pack barcodes). Every code must land as a line or a quantity step, and the
// worst code may take 20 ms from its Enter to the painted cart line.

#include "features/sale/stock_out_page.h"
#include "shop/sales/sale_cart.h"
#include "shop/sales/sale_catalogue.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>
#include <QLineEdit>
#include <QListView>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

constexpr int kItems = 50000;

struct BenchFigure {
    double best = std::numeric_limits<double>::max();
    double worst = 0;
    double total = 0;
    qint64 count = 0;
    void add(double ms)
    {
        best = std::min(best, ms);
        worst = std::max(worst, ms);
        total += ms;
        ++count;
    }
    double mean() const { return count ? total / double(count) : 0; }
};

BenchFigure g_filter;
BenchFigure g_filterPure;
BenchFigure g_scan;
BenchFigure g_burst;       // Enter to painted line, per code of the bursts
BenchFigure g_burstLag;    // how late each code's Enter came after the scanner sent it
int g_burstCodes = 0;
int g_burstLanded = 0;

QString benchCode(int n) { return QStringLiteral("885%1").arg(n, 10, 10, QLatin1Char('0')); }

Rows benchItems()
{
    Rows rows;
    rows.reserve(kItems);
    const QStringList categories{QStringLiteral("Drinks"), QStringLiteral("ဆန်"), QStringLiteral("Snacks"),
                                 QStringLiteral("ဆေးဝါး"), QStringLiteral("Household")};
    for (int n = 0; n < kItems; ++n) {
        Row r{{"id", QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'))},
              {"name_mm", QStringLiteral("ပစ္စည်း %1 အမျိုးအစားကောင်း").arg(n)},
              {"brand", QStringLiteral("Brand %1").arg(n % 300)},
              {"category", categories.at(n % categories.size())},
              {"sub_category", QStringLiteral("Sub %1").arg(n % 40)},
              {"sale_price", 500 + n % 1000},
              {"barcode", benchCode(n)},
              {"alert_qty", 5},
              {"current_qty", 1000000}};
        if (n % 7 == 0) {
            r.insert(QStringLiteral("pack_size"), 12);
            r.insert(QStringLiteral("pack_unit"), QStringLiteral("box"));
            r.insert(QStringLiteral("pack_barcode"), QStringLiteral("PK%1").arg(n));
        }
        rows.append(r);
    }
    return rows;
}

StockOutPage* benchPage()
{
    static StockOutPage* page = [] {
        auto* p = new StockOutPage;
        p->resize(1366, 768);
        p->show();
        QElapsedTimer settle;
        settle.start();
        while (p->isLoading() && settle.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        p->showItems(benchItems(), {});
        QCoreApplication::processEvents();
        return p;
    }();
    return page;
}

double msSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// Typing a name into the search box, key by key: each key filters the whole catalogue and
// re-texts the pane.
void BM_FilterPerKeystroke(benchmark::State& state)
{
    StockOutPage* page = benchPage();
    const QString query = QStringLiteral("ပစ္စည်း 4321");
    for (auto _ : state) {
        page->searchBox()->clear();
        for (int i = 1; i <= query.size(); ++i) {
            QElapsedTimer t;
            t.start();
            page->searchBox()->setText(query.left(i));
            g_filter.add(msSince(t));
        }
    }
    page->searchBox()->clear();
}

// The catalogue's filter alone, for a query typed afresh each time (no narrowing from the last).
void BM_FilterPassOnly(benchmark::State& state)
{
    StockOutPage* page = benchPage();
    const QStringList queries{QStringLiteral("brand 29"), QStringLiteral("ဆန်"), QStringLiteral("4321"), QStringLiteral("sub 3")};
    int n = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(page->catalogue().filter(queries.at(n++ % queries.size()), QStringLiteral("ALL"), QString()));
        g_filterPure.add(msSince(t));
    }
}

// A scan: the wedge types the code (not timed: the search box has seen those keys), then Enter
// adds the line and the cart pane is painted.
void BM_ScanToPaintedLine(benchmark::State& state)
{
    StockOutPage* page = benchPage();
    auto* list = page->findChild<QListView*>(QStringLiteral("cartList"));
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (page->cart().lineCount() >= 30)
            page->cart().clearLines();
        const QString code = n % 5 == 0 ? QStringLiteral("PK%1").arg((n * 7) % kItems / 7 * 7) : benchCode((n * 7919) % kItems);
        ++n;
        page->searchBox()->setText(code);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        page->handleSearchSubmitted(page->searchBox()->text());
        list->viewport()->repaint();
        g_scan.add(msSince(t));
    }
}

// One key as the wedge sends it: press and release, with its text.
void benchKey(QWidget* target, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

// Twenty codes, one every 10 ms, typed into the focused search box and ended by Enter; each is
// timed from its Enter to the cart line painted.
void BM_ScannerBurst(benchmark::State& state)
{
    StockOutPage* page = benchPage();
    auto* list = page->findChild<QListView*>(QStringLiteral("cartList"));
    QLineEdit* search = page->searchBox();
    for (auto _ : state) {
        state.PauseTiming();
        page->cart().clearLines();
        search->clear();
        search->setFocus();
        QCoreApplication::processEvents();
        QStringList codes;
        for (int i = 0; i < 20; ++i) {
            if (i % 6 == 5)
                codes.append(codes.at(i - 3));  // the same item again: a quantity step
            else if (i % 9 == 4)
                codes.append(QStringLiteral("PK%1").arg(7 * (100 + i)));  // a pack barcode
            else
                codes.append(benchCode((i * 2731 + 17) % kItems));
        }
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        int done = 0;
        for (int i = 0; i < codes.size(); ++i) {
            const QString code = codes.at(i);
            const qint64 due = qint64(i) * 10;
            QTimer::singleShot(int(due), page, [&, code, due] {
                for (const QChar c : code)
                    benchKey(search, c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_A + (c.toUpper().unicode() - 'A'),
                             QString(c));
                g_burstLag.add(double(clock.nsecsElapsed()) / 1e6 - double(due));
                QElapsedTimer t;
                t.start();
                benchKey(search, Qt::Key_Return, QStringLiteral("\r"));
                list->viewport()->repaint();
                g_burst.add(msSince(t));
                ++done;
            });
        }
        while (done < codes.size())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.PauseTiming();
        double units = 0;
        for (const CartLine& line : page->cart().lines())
            units += line.qty;
        g_burstCodes += int(codes.size());
        g_burstLanded += int(std::lround(units));
        state.ResumeTiming();
    }
    page->cart().clearLines();
}

}  // namespace

BENCHMARK(BM_FilterPerKeystroke)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_FilterPassOnly)->Unit(benchmark::kMillisecond)->Iterations(40)->UseRealTime();
BENCHMARK(BM_ScanToPaintedLine)->Unit(benchmark::kMillisecond)->Iterations(200)->UseRealTime();
BENCHMARK(BM_ScannerBurst)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nSale screen over %d items:\n"
                "  keystroke in the search box  mean %.2f ms, best %.2f ms, worst %.2f ms (aim: under 5 ms)\n"
                "  one fresh filter pass        mean %.2f ms, best %.2f ms, worst %.2f ms\n"
                "  scan to painted cart line    mean %.2f ms, best %.2f ms, worst %.2f ms (aim: under 20 ms)\n",
                kItems, g_filter.mean(), g_filter.best, g_filter.worst, g_filterPure.mean(), g_filterPure.best,
                g_filterPure.worst, g_scan.mean(), g_scan.best, g_scan.worst);
    std::printf("Scanner bursts (20 codes, one every 10 ms, each ended by Enter):\n"
                "  codes landed as a line or a quantity step  %d of %d (aim: every one)\n"
                "  Enter to painted cart line                 mean %.2f ms, worst %.2f ms (aim: at most 20 ms)\n"
                "  a code's Enter after the scanner sent it   mean %.2f ms, worst %.2f ms late\n",
                g_burstLanded, g_burstCodes, g_burst.mean(), g_burst.worst, g_burstLag.mean(), g_burstLag.worst);
    return 0;
}
