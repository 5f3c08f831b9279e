/*
 * Registers the embedded fonts on first use and builds from their family the fonts for drawing and
 * measuring, sized so text measures alike on devices of differing resolution.
 */
#include "documents/pdf_fonts.h"

#include "ground/failures.h"

#include <QFontDatabase>
#include <QImage>
#include <QPaintDevice>
#include <QStringList>

// Stays outside any namespace, because Q_INIT_RESOURCE cannot be used inside one.
static void initPdfFontResource()
{
    Q_INIT_RESOURCE(pdf_fonts);
}

namespace {

QString loadFamily()
{
    initPdfFontResource();
    QString family;
    for (const char* path : {PdfFonts::kRegularPath, PdfFonts::kBoldPath}) {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(path));
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty())
            throw StateError(QStringLiteral("The built-in font %1 could not be loaded").arg(QLatin1String(path)));
        // Both files must load; the family reported for the bold one, loaded last, is returned.
        family = families.first();
    }
    return family;
}

}  // namespace

QString PdfFonts::family()
{
    static QString family;
    // A throw leaves the family empty, so the next call tries again.
    if (family.isEmpty())
        family = loadFamily();
    return family;
}

QFont PdfFonts::font(double points, bool bold, const QPaintDevice* device)
{
    // The Myanmar font carries Myanmar letters only; Latin letters and digits come from the
    // system's sans-serif font behind it.
    QFont f;
    f.setFamilies({family(), QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")});
    f.setStyleHint(QFont::SansSerif);
    f.setStyleStrategy(QFont::PreferOutline);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    const int dpi = device ? device->logicalDpiY() : 72;
    // Qt multiplies points by dpi / 72, which this cancels: 9 points at 96 dpi become 6.75, again
    // 9 units high.
    f.setPointSizeF(points * 72.0 / (dpi > 0 ? dpi : 72));
    return f;
}

const QPaintDevice* PdfFonts::measuringDevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        // 2835 × 0.0254 is 72.009, which rounds to 72.
        image.setDotsPerMeterX(2835);  // 72 dots per inch
        image.setDotsPerMeterY(2835);
        return image;
    }();
    return &device;
}
