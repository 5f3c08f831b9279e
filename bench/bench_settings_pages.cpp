// What the settings pages do on every keystroke: the receipt preview laid out and painted again
// (the shop card redraws it as the shop name or footer is typed), and the help page's topics
// searched and rebuilt (the search has no delay). Aim: both well under one 16 ms frame.

#include "features/auth/help_page.h"
#include "features/settings/receipt_preview.h"
#include "shop/sales/receipt_look.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

void BM_ReceiptPreviewRedraw(benchmark::State& state)
{
    ReceiptPreview preview;
    ReceiptLook look;
    look.tagline = QStringLiteral("Fresh bread every morning");
    look.phone = QStringLiteral("09 123 456 789");
    look.address = QString::fromUtf8("အမှတ် ၁၂၊ ဗိုလ်ချုပ်လမ်း၊ ရန်ကုန်");
    look.socialLine = QStringLiteral("fb.com/cornershop");
    QImage target(300, 700, QImage::Format_ARGB32_Premultiplied);
    int i = 0;
    for (auto _ : state) {
        look.shopName = QStringLiteral("Corner Shop %1").arg(i++);
        preview.setLook(look);
        target.fill(Qt::white);
        preview.render(&target);
    }
}

void BM_HelpSearchKeystroke(benchmark::State& state)
{
    HelpPage page(false);
    page.resize(760, 900);
    const QStringList queries{QStringLiteral("s"), QStringLiteral("sy"), QStringLiteral("syn"), QStringLiteral("sync"), QString()};
    int i = 0;
    for (auto _ : state) {
        page.searchInput()->setText(queries[i++ % queries.size()]);
        benchmark::DoNotOptimize(page.shownTopicIds().size());
    }
}

}  // namespace

BENCHMARK(BM_ReceiptPreviewRedraw)->Unit(benchmark::kMillisecond)->Iterations(200)->UseRealTime();
BENCHMARK(BM_HelpSearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(100)->UseRealTime();

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
