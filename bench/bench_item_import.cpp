// CSV item import: planning a 10,000-row file against 1,000 existing items (aim: under 300 ms),
// and importing 1,000 items offline through the import flow (categories, then items, each one
// queued in the local database; aim: under 10 s, the progress dialog moving throughout).

#include "data/connectivity_service.h"
#include "data/db.h"
#include "data/local_db.h"
#include "data/local_query.h"
#include "data/outbox.h"
#include "features/stock/item_csv_import.h"
#include "features/stock/item_import_flow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

constexpr int kPlanRows = 10000;
constexpr int kImportItems = 1000;
constexpr int kCategories = 25;

double g_planBestMs = std::numeric_limits<double>::max();
double g_importMs = 0;
double g_longestStallMs = 0;
int g_progressSteps = 0;
int g_added = 0;

// A file as shops write them: Myanmar names, grouping commas, some duplicates and blank prices.
QByteArray benchItemImportFile(int rows, const QString& prefix)
{
    QString text = QStringLiteral("name,category,sub_category,brand,barcode,purchase_price,sale_price,opening_qty,alert_qty,unit,note\n");
    for (int i = 0; i < rows; ++i) {
        text += QStringLiteral("%1 ပစ္စည်း %2,Cat %3,Sub %4,Brand %5,%6,\"1,%7\",\"2,%7\",%8,5,pcs,\n")
                    .arg(prefix)
                    .arg(i)
                    .arg(i % kCategories)
                    .arg(i % 7)
                    .arg(i % 13)
                    .arg(8850000000000LL + i)
                    .arg(100 + i % 900, 3, 10, QLatin1Char('0'))
                    .arg(i % 50);
    }
    return text.toUtf8();
}

void BM_PlanTenThousandRows(benchmark::State& state)
{
    const QString text = ItemCsvImport::decode(benchItemImportFile(kPlanRows, QStringLiteral("Item")));
    QSet<QString> keys;
    QSet<QString> barcodes;
    for (int i = 0; i < 1000; ++i) {
        keys.insert(ItemCsvImport::identityKey(QStringLiteral("Old %1").arg(i), QString()));
        barcodes.insert(QString::number(7770000000000LL + i));
    }
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const ItemImportPlan plan = ItemCsvImport::plan(text, barcodes, keys);
        g_planBestMs = std::min(g_planBestMs, timer.nsecsElapsed() / 1e6);
        benchmark::DoNotOptimize(plan.items.size());
        if (plan.items.size() != kPlanRows)
            state.SkipWithError("the plan lost rows");
    }
}

void BM_ImportThousandItemsOffline(benchmark::State& state)
{
    QWidget page;
    page.resize(420, 860);
    page.show();
    int round = 0;
    for (auto _ : state) {
        ItemImportFlow::setFilePicker([round](QWidget*) -> std::optional<QByteArray> {
            return benchItemImportFile(kImportItems, QStringLiteral("R%1").arg(round));
        });
        ++round;
        // Confirms the preview, then follows the progress bar.
        QElapsedTimer lastStep;
        QTimer watcher;
        watcher.setInterval(5);
        QObject::connect(&watcher, &QTimer::timeout, &page, [&] {
            if (auto* add = page.findChild<QPushButton*>(QStringLiteral("previewAdd")); add && add->isVisible()) {
                add->setObjectName(QString());
                add->click();
                return;
            }
            auto* bar = page.window()->findChild<QProgressBar*>(QStringLiteral("importProgressBar"));
            if (bar && !bar->property("benchWatched").toBool()) {
                bar->setProperty("benchWatched", true);
                lastStep.start();
                QObject::connect(bar, &QProgressBar::valueChanged, bar, [&](int) {
                    g_longestStallMs = std::max(g_longestStallMs, lastStep.nsecsElapsed() / 1e6);
                    lastStep.restart();
                    ++g_progressSteps;
                });
            }
        });
        watcher.start();
        QElapsedTimer timer;
        timer.start();
        g_added = QCoro::waitFor(ItemImportFlow::run(&page, 5, {}));
        g_importMs = timer.nsecsElapsed() / 1e6;
        watcher.stop();
        if (g_added != kImportItems)
            state.SkipWithError("not every item was added");
    }
}

}  // namespace

BENCHMARK(BM_PlanTenThousandRows)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ImportThousandItemsOffline)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    LocalDb::instance().setPath(dir.filePath(LocalDb::kFileName));
    LocalDb::instance().setMeta(QStringLiteral("shop_id"), QStringLiteral("9b2f6a1c-3d4e-4f50-8a61-72b3c4d5e6f7"));
    Db::setLocalRunner(localQueryRunner());
    ConnectivityService::setWorkOffline(true);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nPlanning a %d-row CSV against 1,000 existing items: best %.1f ms (aim: under 300 ms)\n", kPlanRows,
                g_planBestMs);
    std::printf("Importing %d items offline (%d categories, then the items): %.0f ms (aim: under 10 s); %d added, "
                "%d queued writes;\n  the progress bar moved %d times, the longest wait between two moves %.1f ms\n",
                kImportItems, kCategories, g_importMs, g_added, Outbox::pendingCount().value(), g_progressSteps,
                g_longestStallMs);
    LocalDb::instance().close();
    return 0;
}
