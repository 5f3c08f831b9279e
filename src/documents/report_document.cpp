/*
 * Places a flow of blocks on pages and paints them into PDF bytes. toPdf runs paginate once, and
 * the placements it returns drive the rest: the page count shown in the footer, and which block or
 * range of rows is painted where. Pages count from 0 inside and from 1 in the footer. Content and
 * page frame are painted independently, so the band heights kept free here must match what
 * paintPageFrame draws.
 */
#include "documents/report_document.h"

#include "documents/pdf_picture_embed.h"
#include "documents/report_fonts.h"
#include "ground/failures.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>

ReportDocument::ReportDocument(const QMarginsF& margins) : m_margins(margins) {}

double ReportDocument::contentWidth() const
{
    // The floor of 1 keeps the width positive even when the margins are wider than the page. Side
    // margins of 24 give 595 - 48 = 547.
    return std::max(1.0, kPageWidth - m_margins.left() - m_margins.right());
}

QString ReportDocument::footerText(const QString& pattern, int page, int pages)
{
    // Each arg call fills the lowest-numbered marker still left, so page has to go in before
    // pages.
    return pattern.arg(page).arg(pages);
}

double ReportDocument::headerBandHeight() const
{
    if (m_header.left.isEmpty() && m_header.right.isEmpty())
        return 0;
    // The 2 is the space between text and line, and paintPageFrame uses the same number, so change
    // both together. With the default style the band is the line height plus 2 + 0.5 + 6 = 8.5
    // points.
    return headerLineHeight() + 2 + m_header.lineWidth + m_header.gap;
}

double ReportDocument::headerLineHeight() const
{
    // Each side is measured in the weight and script it is painted with, so a tall Myanmar line on
    // either side raises the whole band.
    return std::max(ReportFonts::metrics(m_header.size, true, ReportFonts::hasMyanmar(m_header.left)).height(),
                    ReportFonts::metrics(m_header.size, false, ReportFonts::hasMyanmar(m_header.right)).height());
}

double ReportDocument::footerBandHeight() const
{
    if (m_footer.pattern.isEmpty())
        return 0;
    return ReportFonts::lineHeight(m_footer.size, false) + m_footer.gap;
}

double ReportDocument::contentTop(int page) const
{
    return m_margins.top() + (page > 0 ? headerBandHeight() : 0);
}

double ReportDocument::contentBottom() const
{
    return kPageHeight - m_margins.bottom() - footerBandHeight();
}

// Walks the blocks once with a running page and y, so placements come out in page order, which
// pageCount and writePdf rely on. A break before placing needs y > contentTop(page): on a page
// still empty, moving on would gain no room, so an oversized block is placed there and runs past
// the bottom.
std::vector<ReportDocument::Placement> ReportDocument::paginate() const
{
    std::vector<Placement> out;
    const double width = contentWidth();
    const double bottom = contentBottom();
    int page = 0;
    double y = contentTop(0);
    const auto newPage = [&] {
        ++page;
        y = contentTop(page);
    };
    for (int i = 0; i < int(m_blocks.size()); ++i) {
        const ReportBlockNode& node = *m_blocks[size_t(i)].node();
        if (node.isSpacing()) {
            const double h = node.measure(width);
            if (y + h > bottom) {
                // The spacing is dropped either way, but the page changes only if something
                // already stands on it. Pages are counted from the last placement, so a spacing
                // dropped at the end adds no blank page.
                if (y > contentTop(page))
                    newPage();
                continue;
            }
            out.push_back({i, page, y, h, 0, 1, false});
            y += h;
            continue;
        }
        if (!node.splits()) {
            const double h = node.measure(width);
            if (y + h > bottom && y > contentTop(page))
                newPage();
            out.push_back({i, page, y, h, 0, 1, false});
            y += h;
            continue;
        }
        const double headerH = node.headerHeight(width);
        const std::vector<double> rows = node.rowHeights(width);
        const int n = int(rows.size());
        int r = 0;
        bool first = true;
        // The first flag lets a table without rows through once, so that its header is still
        // placed.
        while (first || r < n) {
            const bool withHeader = headerH > 0 && (first || node.repeatsHeader());
            const double need = (withHeader ? headerH : 0) + (r < n ? rows[size_t(r)] : 0);
            if (y + need > bottom && y > contentTop(page))
                newPage();
            const int start = r;
            double h = withHeader ? headerH : 0;
            // r == start takes the first row even when it is taller than the page, so the loop
            // always advances. With bottom 800, y 700, a header of 20 and rows of 30, two rows
            // reach 780 and a third would reach 810, so it opens the next page.
            while (r < n && (y + h + rows[size_t(r)] <= bottom || r == start)) {
                h += rows[size_t(r)];
                ++r;
            }
            out.push_back({i, page, y, h, start, r, withHeader});
            y += h;
            first = false;
            if (r < n)
                newPage();
        }
    }
    return out;
}

int ReportDocument::pageCount() const
{
    const std::vector<Placement> placements = paginate();
    // The last placement holds the highest page index. A document with no placements still counts
    // as one page, as it does in writePdf.
    return placements.empty() ? 1 : placements.back().page + 1;
}

void ReportDocument::paintPageFrame(QPainter& painter, int page, int pages) const
{
    const double left = m_margins.left();
    const double width = contentWidth();
    if (page > 0 && headerBandHeight() > 0) {
        const double lineH = headerLineHeight();
        const QRectF band(left, m_margins.top(), width, lineH);
        painter.setPen(m_header.color);
        painter.setFont(ReportFonts::font(m_header.size, false, ReportFonts::hasMyanmar(m_header.right)));
        painter.drawText(band, int(Qt::AlignRight | Qt::AlignVCenter), m_header.right);
        const double rightWidth = ReportFonts::advance(m_header.right, m_header.size, false);
        painter.setFont(ReportFonts::font(m_header.size, true, ReportFonts::hasMyanmar(m_header.left)));
        // The left text's room ends 8 points before the right text begins, so a long left text
        // cannot run into it.
        painter.drawText(QRectF(left, band.top(), std::max(0.0, width - rightWidth - 8), lineH),
                         int(Qt::AlignLeft | Qt::AlignVCenter), m_header.left);
        painter.fillRect(QRectF(left, band.bottom() + 2, width, m_header.lineWidth), m_header.lineColor);
    }
    if (!m_footer.pattern.isEmpty()) {
        const double lineH = ReportFonts::lineHeight(m_footer.size, false);
        // The line sits directly on the bottom margin, which leaves the footer's gap between it
        // and contentBottom.
        const QRectF band(left, kPageHeight - m_margins.bottom() - lineH, width, lineH);
        painter.setPen(m_footer.color);
        painter.setFont(ReportFonts::font(m_footer.size, false, false));
        painter.drawText(band, int((m_footer.align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter),
                         footerText(m_footer.pattern, page + 1, pages));
    }
}

// An empty result from the first attempt means the pictures could not be spliced in, so the same
// placements are written again without splicing. An exception from the first attempt is passed on,
// not retried.
QByteArray ReportDocument::toPdf() const
{
    const std::vector<Placement> placements = paginate();
    QByteArray bytes = writePdf(placements, true);
    if (bytes.isEmpty())
        bytes = writePdf(placements, false);
    if (bytes.isEmpty())
        throw StateError(QStringLiteral("The PDF is empty"));
    return bytes;
}

QByteArray ReportDocument::writePdf(const std::vector<Placement>& placements, bool splice) const
{
    const int pages = placements.empty() ? 1 : placements.back().page + 1;

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A picture drawn on many rows goes into the file once; black text pictures go in from
    // streams compressed beforehand (PdfMaskSplice).
    PdfPictureEmbed::Scope pictures(splice ? &bytes : nullptr);
    {
        // Painter and writer live in this inner scope so that both are gone before the buffer is
        // closed and the pictures are finished on the complete bytes.
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QPageSize::A4));
        // Placements already include the document's margins, so the writer must add none of its
        // own.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setCreator(QStringLiteral("Tolvane"));
        if (!m_title.isEmpty())
            writer.setTitle(m_title);
        QPainter painter;
        if (!painter.begin(&writer))
            throw StateError(QStringLiteral("The PDF could not be started"));
        const double width = contentWidth();
        size_t next = 0;
        for (int page = 0; page < pages; ++page) {
            // Beginning the painter opens the first page, so only later pages are added here.
            if (page > 0 && !writer.newPage()) {
                painter.end();
                throw StateError(QStringLiteral("The PDF page could not be added"));
            }
            paintPageFrame(painter, page, pages);
            // next is kept across pages: placements are in page order, and each is painted once.
            for (; next < placements.size() && placements[next].page == page; ++next) {
                const Placement& p = placements[next];
                const ReportBlockNode& node = *m_blocks[size_t(p.block)].node();
                const QPointF at(m_margins.left(), p.y);
                if (node.splits())
                    node.paintRows(painter, at, width, p.from, p.to, p.withHeader);
                else
                    node.paint(painter, at, width);
            }
        }
        if (!painter.end())
            throw StateError(QStringLiteral("The PDF could not be finished"));
    }
    buffer.close();
    if (splice && !pictures.finish(bytes))
        return {};
    return bytes;
}
