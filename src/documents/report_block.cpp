/*
 * Lays out and paints a report as a tree of nodes, which answer for their natural width, their
 * height at a given width, and their painting from a top-left corner. The ReportBlock factories
 * wrap nodes in handles; containers pass widths down to their children and build their own height
 * from the heights that come back. Painting measures again at the same width instead of being told
 * a height, so measure and paint must derive widths in the same way or content drifts out of its
 * room. Only the table keeps results: the layout of the last width asked for and two lists of
 * column widths. Text is sized by ReportFonts, pictures are drawn by PdfPictureEmbed.
 */
#include "documents/report_block.h"

#include "documents/pdf_picture_embed.h"
#include "documents/report_fonts.h"
#include "documents/report_table.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

// The defaults of this and the next two methods let a block that cannot be split be handled like a
// table: no header, and one row as high as the whole block.
double ReportBlockNode::headerHeight(double) const
{
    return 0;
}

std::vector<double> ReportBlockNode::rowHeights(double width) const
{
    return {measure(width)};
}

// The row range and the header flag are ignored. The block counts as a single row, so whatever
// range is asked for, it is painted whole.
void ReportBlockNode::paintRows(QPainter& painter, const QPointF& topLeft, double width, int, int, bool) const
{
    paint(painter, topLeft, width);
}

namespace {

// Draws text centred vertically in rect. The font and pen stay set on the painter afterwards, so
// other drawing code must set its own, as the nodes here do.
void reportBlockDrawText(QPainter& painter, const QRectF& rect, const QString& text, const ReportTextStyle& style)
{
    if (text.isEmpty())
        return;
    const bool myanmar = ReportFonts::hasMyanmar(text);
    painter.setFont(ReportFonts::font(style.size, style.bold, myanmar));
    painter.setPen(style.color);
    const double advance = ReportFonts::advance(text, style.size, style.bold);
    // A line break forces the layout engine even when the text is narrow, since drawing at a point
    // does not wrap or break lines.
    if (!text.contains(QLatin1Char('\n')) && advance <= rect.width()) {
        // One line: drawn at its baseline, without the layout engine a wrapped text needs.
        const QFontMetricsF& fm = ReportFonts::metrics(style.size, style.bold, myanmar);
        // Left is what remains when neither the right nor the centre flag is set. With rect from
        // 10 to 110 and an advance of 40, x is 10, 70 or 40 for left, right and centre.
        double x = rect.left();
        if (style.align & Qt::AlignRight)
            x = rect.right() - advance;
        else if (style.align & Qt::AlignHCenter)
            x = rect.center().x() - advance / 2;
        // drawText at a point takes the baseline, not the top, so the ascent is added to the top
        // of the centred line: centre 50, height 12 and ascent 9 give 50 - 6 + 9 = 53.
        const double y = rect.center().y() - fm.height() / 2 + fm.ascent();
        painter.drawText(QPointF(x, y), text);
        return;
    }
    painter.drawText(rect, int(style.align | Qt::AlignVCenter | Qt::TextWordWrap), text);
}

// A picture drawn at its size, scaled down (aspect kept) when it is wider than its room.
QSizeF reportBlockPictureSize(const PdfTextImage& image, double width)
{
    // Measuring and painting both take the size from here, so the room reserved for a picture is
    // the room it fills.
    if (image.isEmpty())
        return {0, 0};
    const QSizeF size = image.size;
    // The second test keeps a picture without width out of the division below, which a negative
    // room would otherwise let it reach.
    if (size.width() <= width || size.width() <= 0)
        return size;
    // A picture of 300 by 90 in a room of 200 gets f = 2/3 and becomes 200 by 60. A negative room
    // counts as 0 and gives an empty size.
    const double f = std::max(0.0, width) / size.width();
    return {size.width() * f, size.height() * f};
}

// Vertical room only. Its natural width is 0, so as a fixed item in a row it pushes nothing
// sideways, though it can still make the row higher. A negative height becomes 0, so it cannot
// pull later blocks up.
class ReportSpacingNode : public ReportBlockNode {
public:
    explicit ReportSpacingNode(double h) : m_h(std::max(0.0, h)) {}
    double naturalWidth() const override { return 0; }
    double measure(double) const override { return m_h; }
    void paint(QPainter&, const QPointF&, double) const override {}
    bool isSpacing() const override { return true; }

private:
    double m_h;
};

// A text that wraps at the width it is given. Its natural width is its unwrapped advance, which is
// what a fixed row item reserves for it.
class ReportTextNode : public ReportBlockNode {
public:
    ReportTextNode(QString text, const ReportTextStyle& style) : m_text(std::move(text)), m_style(style) {}
    double naturalWidth() const override { return ReportFonts::advance(m_text, m_style.size, m_style.bold); }
    double measure(double width) const override
    {
        return ReportFonts::wrappedHeight(m_text, m_style.size, m_style.bold, width);
    }
    void paint(QPainter& painter, const QPointF& topLeft, double width) const override
    {
        // The rectangle is exactly the height measure reported. Wrapped text is centred in it, so
        // a height that differs from what the painter lays out would shift the lines.
        reportBlockDrawText(painter, QRectF(topLeft, QSizeF(width, measure(width))), m_text, m_style);
    }

private:
    QString m_text;
    ReportTextStyle m_style;
};

// A picture placed at the left of its room, at its own size or scaled down to the width. It is not
// enlarged to fill a wider room.
class ReportPictureNode : public ReportBlockNode {
public:
    explicit ReportPictureNode(PdfTextImage image) : m_image(std::move(image)) {}
    double naturalWidth() const override { return m_image.isEmpty() ? 0 : m_image.size.width(); }
    double measure(double width) const override { return reportBlockPictureSize(m_image, width).height(); }
    void paint(QPainter& painter, const QPointF& topLeft, double width) const override
    {
        if (m_image.isEmpty())
            return;
        PdfPictureEmbed::draw(painter, QRectF(topLeft, reportBlockPictureSize(m_image, width)), m_image.image);
    }

private:
    PdfTextImage m_image;
};

// Stacks its children from top to bottom without gaps; distance between them comes from spacing
// blocks. Every child gets the full width, so the column's natural width is that of its widest
// child.
class ReportColumnNode : public ReportBlockNode {
public:
    explicit ReportColumnNode(std::vector<ReportBlock> children) : m_children(std::move(children)) {}
    double naturalWidth() const override
    {
        double w = 0;
        for (const ReportBlock& c : m_children)
            w = std::max(w, c.naturalWidth());
        return w;
    }
    double measure(double width) const override
    {
        double h = 0;
        for (const ReportBlock& c : m_children)
            h += c.measure(width);
        return h;
    }
    void paint(QPainter& painter, const QPointF& topLeft, double width) const override
    {
        double y = topLeft.y();
        for (const ReportBlock& c : m_children) {
            c.paint(painter, QPointF(topLeft.x(), y), width);
            // This must be the same measurement at the same width as in measure, so that the last
            // child ends where the reported height does.
            y += c.measure(width);
        }
    }

private:
    std::vector<ReportBlock> m_children;
};

// Sets its items side by side with a gap between neighbours. An item with a flex of 0 takes its
// natural width; one above 0 shares what is left by weight.
class ReportRowNode : public ReportBlockNode {
public:
    ReportRowNode(std::vector<ReportRowItem> items, double gap) : m_items(std::move(items)), m_gap(gap) {}
    double naturalWidth() const override
    {
        // The gaps count even beside flexible items, which add nothing themselves. The empty case
        // is set apart because size() is unsigned and size() - 1 would wrap to a huge number.
        double w = m_items.empty() ? 0 : m_gap * double(m_items.size() - 1);
        for (const ReportRowItem& item : m_items)
            w += item.flex > 0 ? 0 : item.node->naturalWidth();
        return w;
    }
    double measure(double width) const override
    {
        const std::vector<double> widths = widthsAt(width);
        double h = 0;
        for (size_t i = 0; i < m_items.size(); ++i)
            h = std::max(h, m_items[i].node->measure(widths[i]));
        return h;
    }
    void paint(QPainter& painter, const QPointF& topLeft, double width) const override
    {
        const std::vector<double> widths = widthsAt(width);
        const double h = measure(width);
        double x = topLeft.x();
        for (size_t i = 0; i < m_items.size(); ++i) {
            const double ch = m_items[i].node->measure(widths[i]);
            // Items lower than the row are centred in it: with a row of 40 and an item of 20, the
            // item starts 10 below the top.
            m_items[i].node->paint(painter, QPointF(x, topLeft.y() + (h - ch) / 2), widths[i]);
            x += widths[i] + m_gap;
        }
    }

private:
    // Shares out the width in two passes, because the flexible items can only be sized once the
    // others have taken theirs. With width 200, gap 10, one fixed item of 30 and weights 1 and 2,
    // 180 is left after the gaps, then 150, which splits into 50 and 100.
    std::vector<double> widthsAt(double width) const
    {
        std::vector<double> widths(m_items.size(), 0);
        double left = width - (m_items.empty() ? 0 : m_gap * double(m_items.size() - 1));
        double weights = 0;
        for (size_t i = 0; i < m_items.size(); ++i) {
            if (m_items[i].flex > 0) {
                weights += m_items[i].flex;
                continue;
            }
            // Earlier items are served first: with 90 left, natural widths of 60 and 50 become 60
            // and 30. The upper bound is held at 0 or more because std::clamp requires that it is
            // not below the lower one.
            widths[i] = std::clamp(m_items[i].node->naturalWidth(), 0.0, std::max(0.0, left));
            left -= widths[i];
        }
        // weights cannot be 0 in the division here, since an item that reaches it has added its
        // own positive flex in the first pass.
        for (size_t i = 0; i < m_items.size(); ++i) {
            if (m_items[i].flex > 0)
                widths[i] = std::max(0.0, left) * m_items[i].flex / weights;
        }
        return widths;
    }

    std::vector<ReportRowItem> m_items;
    double m_gap;
};

// Paints a box's background and border inside rect. A fill that is fully transparent and a border
// without width count as absent, and with neither the painter is left untouched.
void reportBlockPaintFrame(QPainter& painter, const QRectF& rect, const ReportBoxStyle& style)
{
    const bool filled = style.fill.alpha() > 0;
    const bool bordered = style.borderWidth > 0;
    if (!filled && !bordered)
        return;
    // A pen is centred on the outline it draws, so the outline moves in by half the border. A
    // border of 2 moves it by 1, and its outer edge then falls on rect.
    const double inset = bordered ? style.borderWidth / 2 : 0;
    const QRectF r = rect.adjusted(inset, inset, -inset, -inset);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(filled ? QBrush(style.fill) : QBrush(Qt::NoBrush));
    painter.setPen(bordered ? QPen(style.border, style.borderWidth) : QPen(Qt::NoPen));
    if (style.radius > 0)
        painter.drawRoundedRect(r, style.radius, style.radius);
    else
        painter.drawRect(r);
    painter.restore();
}

// A column of blocks inside a frame. The content is narrowed by the padding and border on both
// sides, and the height grows by the same amount: with padding 8 and a border of 1, a box 200 wide
// lays out its content at 182 and adds 18 to its height.
class ReportBoxNode : public ReportBlockNode {
public:
    ReportBoxNode(std::vector<ReportBlock> content, const ReportBoxStyle& style)
        : m_content(std::make_shared<ReportColumnNode>(std::move(content))), m_style(style)
    {
    }
    double naturalWidth() const override { return m_content->naturalWidth() + 2 * inner(); }
    double measure(double width) const override
    {
        return m_content->measure(std::max(0.0, width - 2 * inner())) + 2 * inner();
    }
    void paint(QPainter& painter, const QPointF& topLeft, double width) const override
    {
        // The frame comes first so that its fill lies under the content.
        reportBlockPaintFrame(painter, QRectF(topLeft, QSizeF(width, measure(width))), m_style);
        m_content->paint(painter, topLeft + QPointF(inner(), inner()), std::max(0.0, width - 2 * inner()));
    }

private:
    // Padding is counted from the inner edge of the border. Measuring and painting both use this
    // value, and a negative border width counts as none, as in the frame.
    double inner() const { return m_style.padding + std::max(0.0, m_style.borderWidth); }

    std::shared_ptr<ReportColumnNode> m_content;
    ReportBoxStyle m_style;
};

// A bar split into a filled share and the rest. Like the rule, it has no natural width, so in a
// row it shows only as a flexible item; as a fixed one it would get a width of 0.
class ReportBarNode : public ReportBlockNode {
public:
    ReportBarNode(double filled, double total, double height, QColor fill, QColor rest, bool rounded)
        : m_filled(filled), m_total(total), m_height(height), m_fill(fill), m_rest(rest), m_rounded(rounded)
    {
    }
    double naturalWidth() const override { return 0; }
    double measure(double) const override { return m_height; }
    void paint(QPainter& painter, const QPointF& topLeft, double width) const override
    {
        // 30 of 120 gives 0.25, so a bar 200 wide is filled for 50 and leaves 150. A total of 0 or
        // less shows as unfilled instead of dividing by it, and overfilling stops at the full
        // width.
        const double share = m_total > 0 ? std::clamp(m_filled / m_total, 0.0, 1.0) : 0;
        const double radius = m_rounded ? m_height / 2 : 0;
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        const QRectF filled(topLeft, QSizeF(width * share, m_height));
        const QRectF rest(QPointF(topLeft.x() + filled.width(), topLeft.y()), QSizeF(width - filled.width(), m_height));
        if (share < 1 && rest.width() > 0) {
            painter.setBrush(m_rest);
            // Both parts are rounded on their own. The horizontal radius is limited to half the
            // part's width: a part 3 wide in a bar 8 high uses 1.5 across and 4 down.
            painter.drawRoundedRect(rest, std::min(radius, rest.width() / 2), radius);
        }
        if (filled.width() > 0) {
            painter.setBrush(m_fill);
            painter.drawRoundedRect(filled, std::min(radius, filled.width() / 2), radius);
        }
        painter.restore();
    }

private:
    double m_filled;
    double m_total;
    double m_height;
    QColor m_fill;
    QColor m_rest;
    bool m_rounded;
};

// A horizontal line. m_width is its thickness, which is the height it reports, while the width
// passed to paint is its length.
class ReportRuleNode : public ReportBlockNode {
public:
    ReportRuleNode(double width, QColor color) : m_width(width), m_color(color) {}
    double naturalWidth() const override { return 0; }
    double measure(double) const override { return m_width; }
    void paint(QPainter& painter, const QPointF& topLeft, double width) const override
    {
        painter.fillRect(QRectF(topLeft, QSizeF(width, m_width)), m_color);
    }

private:
    double m_width;
    QColor m_color;
};

// The table: column widths and the rows' heights are worked out once per width.
class ReportTableNode : public ReportBlockNode {
public:
    explicit ReportTableNode(ReportTable table) : m_table(std::move(table)) {}

    // Flexible columns count as 0, so a table made only of them has no natural width and needs its
    // width from outside.
    double naturalWidth() const override
    {
        double w = 0;
        for (size_t c = 0; c < m_table.columns.size(); ++c) {
            const ReportColumn& col = m_table.columns[c];
            w += col.width == ReportColumn::Width::Fixed ? col.value
                 : col.width == ReportColumn::Width::Content ? contentWidths()[c]
                                                            : 0;
        }
        return w;
    }
    double measure(double width) const override
    {
        const Layout& l = layoutAt(width);
        // The sum starts from the header height, which is 0 without a header. That start value is
        // a double, which also makes std::accumulate add in double.
        return std::accumulate(l.rowHeights.begin(), l.rowHeights.end(), l.headerHeight);
    }
    void paint(QPainter& painter, const QPointF& topLeft, double width) const override
    {
        paintRows(painter, topLeft, width, 0, int(m_table.rows.size()), true);
    }
    bool splits() const override { return true; }
    bool repeatsHeader() const override { return m_table.repeatHeader; }
    double headerHeight(double width) const override { return layoutAt(width).headerHeight; }
    // Returns a copy, so the caller's list stays as it is when the table is later laid out at
    // another width.
    std::vector<double> rowHeights(double width) const override { return layoutAt(width).rowHeights; }

    // Paints rows from up to but not including to, with the first of them directly at topLeft: 3
    // to 5 paints rows 3 and 4 without leaving room for rows 0 to 2. A to past the end stops at
    // the last row; from must not be negative, as it is used as an index.
    void paintRows(QPainter& painter, const QPointF& topLeft, double width, int from, int to,
                   bool withHeader) const override
    {
        const Layout& l = layoutAt(width);
        const size_t n = m_table.columns.size();
        // The column edges, one more than there are columns, so column c lies between xs[c] and
        // xs[c + 1].
        std::vector<double> xs(n + 1, topLeft.x());
        for (size_t c = 0; c < n; ++c)
            xs[c + 1] = xs[c] + l.widths[c];
        double y = topLeft.y();
        const double top = y;
        // Collects the top edge and the bottom of every band painted, so that the grid can be
        // drawn last, over the header fill.
        std::vector<double> lines{y};
        if (withHeader && !m_table.header.empty()) {
            const QRectF band(xs[0], y, xs[n] - xs[0], l.headerHeight);
            if (m_table.headerFill.alpha() > 0)
                painter.fillRect(band, m_table.headerFill);
            paintCells(painter, m_table.header, xs, y, l.headerHeight, m_table.headerStyle);
            y += l.headerHeight;
            lines.push_back(y);
        }
        for (int r = from; r < to && r < int(m_table.rows.size()); ++r) {
            paintCells(painter, m_table.rows[size_t(r)], xs, y, l.rowHeights[size_t(r)], m_table.rowStyle);
            y += l.rowHeights[size_t(r)];
            lines.push_back(y);
        }
        if (m_table.gridWidth <= 0 || n == 0 || y <= top)
            return;
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, false);
        // Square caps run half the pen width past the ends, which fills the outer corners where
        // the lines meet. The outer lines are centred on the table's edge, so half their thickness
        // lies outside it.
        painter.setPen(QPen(m_table.gridColor, m_table.gridWidth, Qt::SolidLine, Qt::SquareCap));
        for (double ly : lines)
            painter.drawLine(QPointF(xs[0], ly), QPointF(xs[n], ly));
        for (double x : xs)
            painter.drawLine(QPointF(x, top), QPointF(x, y));
        painter.restore();
    }

private:
    // The result for one width. The starting width of -1 keeps an untouched layout from being
    // taken for one worked out at width 0.
    struct Layout {
        double width = -1;
        std::vector<double> widths;
        double headerHeight = 0;
        std::vector<double> rowHeights;
    };

    // A styled cell replaces the row's or header's style as a whole; single fields are not merged.
    const ReportTextStyle& styleOf(const ReportCell& cell, const ReportTextStyle& fallback) const
    {
        return cell.styled ? cell.style : fallback;
    }

    double cellNaturalWidth(const ReportCell& cell, const ReportTextStyle& fallback) const
    {
        // A picture takes precedence over text, here as in the height and the painting, so a cell
        // with both is sized and drawn as the picture alone.
        if (!cell.picture.isEmpty())
            return cell.picture.size.width();
        const ReportTextStyle& s = styleOf(cell, fallback);
        return ReportFonts::advance(cell.text, s.size, s.bold);
    }

    double cellHeight(const ReportCell& cell, const ReportTextStyle& fallback, double inner) const
    {
        if (!cell.picture.isEmpty())
            return reportBlockPictureSize(cell.picture, inner).height();
        if (cell.text.isEmpty())
            return 0;
        const ReportTextStyle& s = styleOf(cell, fallback);
        return ReportFonts::wrappedHeight(cell.text, s.size, s.bold, inner);
    }

    // Each column's widest cell with its padding, header included (worked out once).
    const std::vector<double>& contentWidths() const
    {
        // The size tells whether the list has been filled, and the table is not changed after
        // construction, so the result stays valid. Without columns the empty list already matches.
        if (m_contentWidths.size() == m_table.columns.size())
            return m_contentWidths;
        std::vector<double> w(m_table.columns.size(), 0);
        const auto take = [&](const std::vector<ReportCell>& cells, const ReportTextStyle& style) {
            // Cells beyond the last column are ignored, and a short row leaves its remaining
            // columns unaffected. Heights and painting follow the same rule.
            for (size_t c = 0; c < cells.size() && c < w.size(); ++c)
                w[c] = std::max(w[c], cellNaturalWidth(cells[c], style));
        };
        take(m_table.header, m_table.headerStyle);
        for (const auto& row : m_table.rows)
            take(row, m_table.rowStyle);
        for (double& x : w)
            x += 2 * m_table.padLeftRight;
        m_contentWidths = std::move(w);
        return m_contentWidths;
    }

    // Each column's narrowest form: its longest word (or picture) with its padding.
    const std::vector<double>& minimumWidths() const
    {
        if (m_minimumWidths.size() == m_table.columns.size())
            return m_minimumWidths;
        std::vector<double> w(m_table.columns.size(), 0);
        const auto take = [&](const std::vector<ReportCell>& cells, const ReportTextStyle& fallback) {
            for (size_t c = 0; c < cells.size() && c < w.size(); ++c) {
                const ReportCell& cell = cells[c];
                if (!cell.picture.isEmpty()) {
                    // A picture can be scaled down, so it claims no more than 60 points as its
                    // minimum: one 150 wide counts as 60, one 40 wide as 40.
                    w[c] = std::max(w[c], std::min(cell.picture.size.width(), 60.0));
                    continue;
                }
                const ReportTextStyle& s = styleOf(cell, fallback);
                static const QRegularExpression spaces(QStringLiteral("\\s+"));
                for (const QString& word : cell.text.split(spaces, Qt::SkipEmptyParts))
                    w[c] = std::max(w[c], ReportFonts::advance(word, s.size, s.bold));
            }
        };
        take(m_table.header, m_table.headerStyle);
        for (const auto& row : m_table.rows)
            take(row, m_table.rowStyle);
        for (double& x : w)
            x += 2 * m_table.padLeftRight;
        m_minimumWidths = std::move(w);
        return m_minimumWidths;
    }

    // Content columns take their natural width when the room allows; otherwise each keeps its
    // longest word and the room left is shared in proportion to how much more each would take.
    std::vector<double> columnWidths(double width) const
    {
        const size_t n = m_table.columns.size();
        const std::vector<double>& natural = contentWidths();
        std::vector<double> widths(n, 0);
        double fixed = 0, content = 0, weights = 0;
        for (size_t c = 0; c < n; ++c) {
            const ReportColumn& col = m_table.columns[c];
            // Fixed columns keep their width even when they exceed the table's. The room below
            // then becomes 0, and the content columns shrink to nothing.
            if (col.width == ReportColumn::Width::Fixed)
                fixed += (widths[c] = std::max(0.0, col.value));
            else if (col.width == ReportColumn::Width::Content)
                content += (widths[c] = natural[c]);
            else
                weights += std::max(0.0, col.value);
        }
        // Flex columns keep at least a little room; content columns give way to them.
        const double flexFloor = weights > 0 ? std::min(width * 0.25, 40.0 * weights) : 0;
        // With width 500, a flex weight of 1 holds back 40, while a weight of 4 would ask for 160
        // and is limited to a quarter, 125.
        const double room = std::max(0.0, width - fixed - flexFloor);
        if (content > room) {
            const std::vector<double>& least = minimumWidths();
            double minimum = 0, extra = 0;
            for (size_t c = 0; c < n; ++c) {
                if (m_table.columns[c].width != ReportColumn::Width::Content)
                    continue;
                // Taking the smaller of the two keeps every column's extra at 0 or more, so the
                // shares below cannot turn negative.
                const double lo = std::min(least[c], natural[c]);
                minimum += lo;
                extra += natural[c] - lo;
            }
            for (size_t c = 0; c < n; ++c) {
                if (m_table.columns[c].width != ReportColumn::Width::Content)
                    continue;
                const double lo = std::min(least[c], natural[c]);
                // When not even the minimums fit, they shrink in proportion: 100 and 60 in a room
                // of 80 become 50 and 30. Otherwise, with minimums 60 and 100, natural widths 220
                // and 180 and a room of 280, the spare 120 is half of the extra 240, so both
                // columns become 140.
                if (minimum >= room)
                    widths[c] = minimum > 0 ? lo * room / minimum : 0;
                else
                    widths[c] = lo + (extra > 0 ? (natural[c] - lo) * (room - minimum) / extra : 0);
            }
        } else if (weights <= 0 && m_table.fillWidth && content > 0 && content < room) {
            // Stretches the content columns in proportion to fill the room: 100 and 50 in a room
            // of 300 become 200 and 100. With flexible columns present this is not done, as they
            // take up the rest themselves.
            for (size_t c = 0; c < n; ++c)
                if (m_table.columns[c].width == ReportColumn::Width::Content)
                    widths[c] *= room / content;
        }
        // Summed again from the final widths, because the content columns may have changed above.
        // Flexible columns then share the true remainder: 250 left with weights 1 and 3 gives 62.5
        // and 187.5.
        double used = 0;
        for (size_t c = 0; c < n; ++c)
            if (m_table.columns[c].width != ReportColumn::Width::Flex)
                used += widths[c];
        const double left = std::max(0.0, width - used);
        for (size_t c = 0; c < n; ++c) {
            if (m_table.columns[c].width == ReportColumn::Width::Flex)
                widths[c] = weights > 0 ? left * std::max(0.0, m_table.columns[c].value) / weights : 0;
        }
        return widths;
    }

    // The highest cell decides, plus the padding above and below: cells of 12 and 26 with a
    // padding of 4 give 34. Empty cells add nothing, so a row without content is as high as its
    // padding.
    double rowHeight(const std::vector<ReportCell>& cells, const std::vector<double>& widths,
                     const ReportTextStyle& style) const
    {
        double h = 0;
        for (size_t c = 0; c < cells.size() && c < widths.size(); ++c)
            h = std::max(h, cellHeight(cells[c], style, std::max(0.0, widths[c] - 2 * m_table.padLeftRight)));
        return h + 2 * m_table.padTopBottom;
    }

    // Keeps one layout, that of the last width asked for, so measuring and then painting at the
    // same width works it out once. The returned reference is to that single slot: a call with
    // another width overwrites what it refers to. The cache is filled from const methods without a
    // lock, so a table must not be used from two threads at once.
    const Layout& layoutAt(double width) const
    {
        if (m_layout.width == width)
            return m_layout;
        Layout l;
        l.width = width;
        // The widths must come first, since row heights depend on where the text wraps in its
        // column.
        l.widths = columnWidths(width);
        l.headerHeight = m_table.header.empty() ? 0 : rowHeight(m_table.header, l.widths, m_table.headerStyle);
        l.rowHeights.reserve(m_table.rows.size());
        for (const auto& row : m_table.rows)
            l.rowHeights.push_back(rowHeight(row, l.widths, m_table.rowStyle));
        m_layout = std::move(l);
        return m_layout;
    }

    // Draws the cells of one band between the column edges in xs. The padding taken off here
    // matches what rowHeight adds and subtracts, so the text gets the same inner width it was
    // measured with.
    void paintCells(QPainter& painter, const std::vector<ReportCell>& cells, const std::vector<double>& xs, double y,
                    double height, const ReportTextStyle& fallback) const
    {
        const double padX = m_table.padLeftRight;
        const double padY = m_table.padTopBottom;
        for (size_t c = 0; c < cells.size() && c + 1 < xs.size(); ++c) {
            const ReportCell& cell = cells[c];
            const QRectF inner(xs[c] + padX, y + padY, std::max(0.0, xs[c + 1] - xs[c] - 2 * padX),
                               std::max(0.0, height - 2 * padY));
            // Only the column's horizontal alignment is used. It also replaces the alignment in a
            // styled cell's own style below, and cells are centred vertically.
            const Qt::Alignment align = m_table.columns[c].align & Qt::AlignHorizontal_Mask;
            if (!cell.picture.isEmpty()) {
                const QSizeF size = reportBlockPictureSize(cell.picture, inner.width());
                double x = inner.left();
                if (align & Qt::AlignRight)
                    x = inner.right() - size.width();
                else if (align & Qt::AlignHCenter)
                    x = inner.center().x() - size.width() / 2;
                PdfPictureEmbed::draw(painter, QRectF(QPointF(x, inner.center().y() - size.height() / 2), size),
                                      cell.picture.image);
                continue;
            }
            ReportTextStyle style = styleOf(cell, fallback);
            style.align = align;
            reportBlockDrawText(painter, inner, cell.text, style);
        }
    }

    ReportTable m_table;
    mutable std::vector<double> m_contentWidths;
    mutable std::vector<double> m_minimumWidths;
    mutable Layout m_layout;
};

}  // namespace

// An empty block is a spacing of 0 instead of a null node, because the methods below use m_node
// without checking it. The constructor from a node relies on being given one that is not null.
ReportBlock::ReportBlock() : m_node(std::make_shared<ReportSpacingNode>(0)) {}

ReportBlock::ReportBlock(std::shared_ptr<const ReportBlockNode> node) : m_node(std::move(node)) {}

ReportBlock ReportBlock::spacing(double points)
{
    return ReportBlock(std::make_shared<ReportSpacingNode>(points));
}

ReportBlock ReportBlock::text(const QString& text, const ReportTextStyle& style)
{
    return ReportBlock(std::make_shared<ReportTextNode>(text, style));
}

ReportBlock ReportBlock::picture(const PdfTextImage& image)
{
    return ReportBlock(std::make_shared<ReportPictureNode>(image));
}

ReportBlock ReportBlock::column(std::vector<ReportBlock> children)
{
    return ReportBlock(std::make_shared<ReportColumnNode>(std::move(children)));
}

// A flex of 0 marks the item as one that takes its natural width. The item refers to the block's
// own node, which is not copied.
ReportRowItem ReportBlock::fixed(const ReportBlock& block)
{
    return ReportRowItem{block.m_node, 0};
}

// A weight of 0 or less becomes 1, since 0 would turn the item into a fixed one.
ReportRowItem ReportBlock::flex(const ReportBlock& block, double weight)
{
    return ReportRowItem{block.m_node, weight > 0 ? weight : 1};
}

ReportBlock ReportBlock::row(std::vector<ReportRowItem> items, double gap)
{
    return ReportBlock(std::make_shared<ReportRowNode>(std::move(items), gap));
}

ReportBlock ReportBlock::box(std::vector<ReportBlock> content, const ReportBoxStyle& style)
{
    return ReportBlock(std::make_shared<ReportBoxNode>(std::move(content), style));
}

ReportBlock ReportBlock::summaryBox(const QString& label, const QString& value, const ReportSummaryStyle& style)
{
    return box({text(label, style.label), spacing(style.gap), text(value, style.value)}, style.box);
}

// Equal weights give equal widths: three boxes with a gap of 12 in a width of 324 get 100 each.
// Heights are not evened out; a lower box keeps its own height and is centred in the row.
ReportBlock ReportBlock::summaryRow(std::vector<ReportBlock> boxes, double gap)
{
    std::vector<ReportRowItem> items;
    items.reserve(boxes.size());
    for (const ReportBlock& b : boxes)
        items.push_back(flex(b, 1));
    return row(std::move(items), gap);
}

ReportBlock ReportBlock::heading(const QString& text, double size)
{
    // The parameter hides the factory of the same name, so the call has to be qualified with the
    // class.
    return ReportBlock::text(text, ReportTextStyle{size, true});
}

ReportBlock ReportBlock::bar(double filled, double total, double height, const QColor& fill, const QColor& rest,
                             bool rounded)
{
    return ReportBlock(std::make_shared<ReportBarNode>(filled, total, height, fill, rest, rounded));
}

ReportBlock ReportBlock::rule(double width, const QColor& color)
{
    return ReportBlock(std::make_shared<ReportRuleNode>(width, color));
}

ReportBlock ReportBlock::table(ReportTable table)
{
    return ReportBlock(std::make_shared<ReportTableNode>(std::move(table)));
}

double ReportBlock::naturalWidth() const
{
    return m_node->naturalWidth();
}

double ReportBlock::measure(double width) const
{
    return m_node->measure(width);
}

void ReportBlock::paint(QPainter& painter, const QPointF& topLeft, double width) const
{
    m_node->paint(painter, topLeft, width);
}
