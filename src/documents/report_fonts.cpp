/*
 * Supplies fonts, metrics and text measurements for report layout from one cache. Each lookup goes
 * through reportFontsEntry, which builds an entry on first use and keeps it, so the references
 * handed out stay valid as further entries are added. The measuring methods pick the script with
 * hasMyanmar, and painting code must choose the same way or the measured sizes will not match the
 * drawn text.
 */
#include "documents/report_fonts.h"

#include "documents/pdf_fonts.h"

#include <QHash>
#include <QRectF>
#include <QStringList>

#include <cmath>
#include <map>
#include <memory>

namespace {

struct ReportFontsEntry {
    QFont font;
    // Held by pointer because QFontMetricsF has no default constructor, while the entry is created
    // before its font is known.
    std::unique_ptr<QFontMetricsF> metrics;
    // Widths already measured: report rows repeat their amounts, dates and labels.
    QHash<QString, double> advances;
};

constexpr qsizetype kReportFontsMaxAdvances = 50000;

ReportFontsEntry& reportFontsEntry(double size, bool bold, bool myanmar)
{
    static std::map<qint64, ReportFontsEntry> entries;
    // Size is kept to a thousandth of a point, and the two low bits hold weight and script: size
    // 9, bold, Latin gives 9000 * 4 + 1 = 36001.
    const qint64 key = qint64(std::llround(size * 1000)) * 4 + (bold ? 1 : 0) + (myanmar ? 2 : 0);
    auto it = entries.find(key);
    if (it == entries.end()) {
        ReportFontsEntry entry;
        entry.font = PdfFonts::font(size, bold, PdfFonts::measuringDevice());
        if (!myanmar)
            entry.font.setFamilies({QStringLiteral("Noto Sans"), QStringLiteral("Segoe UI"), QStringLiteral("Arial"),
                                    QStringLiteral("DejaVu Sans"), PdfFonts::family()});
        entry.metrics = std::make_unique<QFontMetricsF>(entry.font, PdfFonts::measuringDevice());
        it = entries.emplace(key, std::move(entry)).first;
    }
    return it->second;
}

}  // namespace

bool ReportFonts::hasMyanmar(const QString& text)
{
    // One letter from these Unicode blocks decides for the whole text. All three lie below
    // U+10000, so checking single UTF-16 units is enough.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x1000 && u <= 0x109F) || (u >= 0xA9E0 && u <= 0xA9FF) || (u >= 0xAA60 && u <= 0xAA7F))
            return true;
    }
    return false;
}

const QFont& ReportFonts::font(double size, bool bold, bool myanmar)
{
    return reportFontsEntry(size, bold, myanmar).font;
}

const QFontMetricsF& ReportFonts::metrics(double size, bool bold, bool myanmar)
{
    return *reportFontsEntry(size, bold, myanmar).metrics;
}

double ReportFonts::advance(const QString& text, double size, bool bold)
{
    if (text.isEmpty())
        return 0;
    ReportFontsEntry& entry = reportFontsEntry(size, bold, hasMyanmar(text));
    const QFontMetricsF& fm = *entry.metrics;
    // Only single-line texts are cached. The cache belongs to one font entry, so the text alone is
    // a sufficient key; when full it is emptied whole and refills as texts are measured.
    if (!text.contains(QLatin1Char('\n'))) {
        const auto known = entry.advances.constFind(text);
        if (known != entry.advances.constEnd())
            return known.value();
        if (entry.advances.size() >= kReportFontsMaxAdvances)
            entry.advances.clear();
        const double width = fm.horizontalAdvance(text);
        entry.advances.insert(text, width);
        return width;
    }
    double widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

double ReportFonts::wrappedHeight(const QString& text, double size, bool bold, double width)
{
    const QFontMetricsF& fm = metrics(size, bold, hasMyanmar(text));
    if (text.isEmpty())
        return fm.height();
    // A text with line breaks skips this shortcut even if its widest line fits, because it needs
    // more than one line's height.
    if (!text.contains(QLatin1Char('\n')) && advance(text, size, bold) <= width)
        return fm.height();
    // The huge height leaves the wrapped text unlimited downwards, and the width is held to at
    // least 1.
    return fm.boundingRect(QRectF(0, 0, std::max(1.0, width), 1e7), Qt::TextWordWrap, text).height();
}

double ReportFonts::lineHeight(double size, bool bold)
{
    return metrics(size, bold, false).height();
}
