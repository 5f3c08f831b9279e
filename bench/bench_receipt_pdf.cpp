// The receipt PDF of a 30-line sale with Myanmar item names: cold (every text picture drawn
// anew), warm (the same shop's next receipt, pictures from the cache), and the 200 dpi picture
// of its page that a share makes, and the size of the file. Aims: warm under 100 ms, picture
// under 150 ms, the file under 120 KB.
//
// Then the memory a 500-line Myanmar receipt takes: the peak growth of the process while its PDF
// is made (text pictures drawn anew), and while the shared pictures of its roll pages, one a
// page, are made from that PDF one after another (a page is up to 14,400 points tall, 40,000
// rows at 200 dpi: 100 MB if held whole).
// - The pictures: aim under 64 MB. Each is made in bands of rows: one band of an 80 mm page at
//   200 dpi is 631 pixels by ReceiptPicture::kBandRows rows of 4 bytes, 20.7 MB at 8,192 rows;
//   the aim leaves room for the band, the PDF reader's own memory (it keeps the page's pictures
//   decoded), the PNGs made so far and the one growing, but not for a second band or a whole
//   page.
// - The PDF: aim under 80 MB. Most of it is the text picture cache, which keeps the pictures for
//   the next receipts and is bounded at MyanmarPdfText::kDefaultMaxBytes (48 MB); 32 MB is left
//   for writing the file.

#include "documents/myanmar_pdf_text.h"
#include "l10n/gen/app_localizations.h"
#include "shop/sales/receipt_labels.h"
#include "shop/sales/receipt_logo.h"
#include "shop/sales/receipt_pdf.h"
#include "shop/sales/receipt_picture.h"
#include "views/receipt_share.h"

#include "bench_memory.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImageReader>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

struct Times {
    double best = std::numeric_limits<double>::max();
    double total = 0;
    int runs = 0;
    void add(double ms)
    {
        best = std::min(best, ms);
        total += ms;
        ++runs;
    }
    double mean() const { return runs ? total / runs : 0; }
};

Times g_cold;
Times g_warm;
Times g_picture;

constexpr int kLongLines = 500;
constexpr double kPictureAimMb = 64;
constexpr double kPdfAimMb = 80;
double g_longPdfGrowthMb = 0;
double g_longCacheMb = 0;
double g_longPdfKb = 0;
double g_longPictureGrowthMb = 0;
double g_longPicturesKb = 0;
int g_longPages = 0;
QSize g_longPictureSize;

ReceiptPdfInput receipt(int lineCount = 30)
{
    static const QStringList names{
        QStringLiteral("မြန်မာ့လက်ဖက်ရည်ခြောက်"), QStringLiteral("ဆန် ပေါ်ဆန်းမွှေး"), QStringLiteral("ဆီ စားအုန်းဆီ"),
        QStringLiteral("ဆပ်ပြာ မွှေးကြိုင်"),    QStringLiteral("ကော်ဖီမစ် ၃ မျိုး"), QStringLiteral("ငါးပိ ရခိုင်"),
    };
    ReceiptPdfInput in;
    in.labels = ReceiptLabels::of(*lookupAppLocalizations(QStringLiteral("my")));
    in.createdAt = QDateTime::currentDateTime();
    in.customerName = QStringLiteral("ဒေါ်လှလှဝင်း");
    in.soldBy = QStringLiteral("ကိုအောင်ကျော်");
    for (int i = 0; i < lineCount; ++i) {
        in.lines.append(ReceiptLine{names[i % names.size()] + QStringLiteral(" %1").arg(i + 1), std::nullopt,
                                    double(1 + i % 4), double(500 + 50 * i)});
        in.subtotal += (1 + i % 4) * (500 + 50 * i);
    }
    in.total = in.subtotal;
    in.receiptNo = QStringLiteral("R260314-7KQ004");
    in.profile.shopName = QStringLiteral("ရွှေမန္တလေး ကုန်စုံဆိုင်");
    in.profile.address = QStringLiteral("အမှတ် ၁၂၃၊ ၃၅ လမ်း၊ မန္တလေးမြို့");
    in.profile.receiptFooterMessage = QStringLiteral("ကျေးဇူးတင်ပါသည်");
    return in;
}

double msSince(const QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e6;
}

void BM_ReceiptCold(benchmark::State& state)
{
    const ReceiptPdfInput in = receipt();
    for (auto _ : state) {
        MyanmarPdfText::clear();
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(ReceiptPdf::render(in, ReceiptLogo::fallback()));
        g_cold.add(msSince(t));
    }
}

void BM_ReceiptWarm(benchmark::State& state)
{
    const ReceiptPdfInput in = receipt();
    ReceiptPdf::render(in, ReceiptLogo::fallback());
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(ReceiptPdf::render(in, ReceiptLogo::fallback()));
        g_warm.add(msSince(t));
    }
}

void BM_ReceiptPicture(benchmark::State& state)
{
    const QByteArray pdf = ReceiptPdf::render(receipt(), ReceiptLogo::fallback());
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(ReceiptShare::pngFromPdf(pdf));
        g_picture.add(msSince(t));
    }
}

// Run first, in a fresh process: later runs would reuse memory an earlier one freed and
// understate the growth.
void BM_LongReceiptMemory(benchmark::State& state)
{
    const ReceiptPdfInput in = receipt(kLongLines);
    for (auto _ : state) {
        MyanmarPdfText::clear();
        BenchMemory::resetPeak();
        double before = BenchMemory::residentMb();
        const QByteArray pdf = ReceiptPdf::render(in, ReceiptLogo::fallback());
        g_longPdfGrowthMb = std::max(g_longPdfGrowthMb, BenchMemory::peakMb() - before);
        g_longCacheMb = (MyanmarPdfText::cacheBytes() + MyanmarPdfText::compactBytes()) / (1024.0 * 1024.0);
        g_longPdfKb = pdf.size() / 1024.0;

        g_longPages = ReceiptPicture::pageCount(pdf);
        BenchMemory::resetPeak();
        before = BenchMemory::residentMb();
        // As a share makes them: every page's picture, kept until the share sheet is done.
        QList<QByteArray> pngs;
        for (int page = 0; page < g_longPages; ++page)
            pngs << ReceiptShare::pngFromPdf(pdf, page);
        g_longPictureGrowthMb = std::max(g_longPictureGrowthMb, BenchMemory::peakMb() - before);

        g_longPictureSize = QSize();
        g_longPicturesKb = 0;
        for (QByteArray pngBytes : pngs) {
            g_longPicturesKb += pngBytes.size() / 1024.0;
            QBuffer pngFile(&pngBytes);
            const QSize size = QImageReader(&pngFile, "PNG").size();
            if (size.height() > g_longPictureSize.height())
                g_longPictureSize = size;
        }
        if (g_longPages < 2 || g_longPictureSize.isEmpty())
            state.SkipWithError("the long receipt did not go over roll pages");
    }
}

}  // namespace

BENCHMARK(BM_LongReceiptMemory)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_ReceiptCold)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_ReceiptWarm)->Unit(benchmark::kMillisecond)->Iterations(30)->UseRealTime();
BENCHMARK(BM_ReceiptPicture)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nReceipt PDF of 30 lines with Myanmar names (80 mm):\n"
                "  cold    mean %.1f ms, best %.1f ms\n"
                "  warm    mean %.1f ms, best %.1f ms (aim: under 100 ms)\n"
                "  picture mean %.1f ms, best %.1f ms at 200 dpi (aim: under 150 ms)\n",
                g_cold.mean(), g_cold.best, g_warm.mean(), g_warm.best, g_picture.mean(), g_picture.best);
    const QByteArray pdf = ReceiptPdf::render(receipt(), ReceiptLogo::fallback());
    std::printf("  file    %.1f KB (aim: under 120 KB)\n", pdf.size() / 1024.0);
    std::printf("\nReceipt of %d lines with Myanmar names (80 mm), %d roll pages, %.0f KB:\n"
                "  PDF      peak growth %.1f MB, %.1f MB of it kept in the text picture cache (aim: under %.0f MB)\n"
                "  pictures peak growth %.1f MB for all %d pages, %.0f KB of PNG, the tallest %d x %d px at 200 dpi"
                " (aim: under %.0f MB)\n",
                kLongLines, g_longPages, g_longPdfKb, g_longPdfGrowthMb, g_longCacheMb, kPdfAimMb,
                g_longPictureGrowthMb, g_longPages, g_longPicturesKb, g_longPictureSize.width(), g_longPictureSize.height(),
                kPictureAimMb);
    return 0;
}
