/*
 * Shows a terms document as a column of cards under a two-part language switch, with a link to the
 * web copy below. The constructor makes the fixed frame; retranslate() updates the texts and
 * segment colours, and calls rebuild() when the document shown no longer fits the chosen language
 * or the theme. rebuild() throws the old cards away and makes a header card, one card per section
 * and a closing card, turning the section blocks into widgets through blockWidget(). The language
 * comes from the reader's pick if there is one, else from the app language.
 */
#include "features/auth/terms_page.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "ground/build_config.h"
#include "l10n/app_language.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "widgets/link_tile.h"
#include "widgets/open_or_copy.h"
#include "widgets/premium_card.h"
#include "widgets/wrap_label.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Makes a wrapping label for one paragraph, choosing between plain and rich text by the weights of
// its runs. A bold run followed by a plain one is mixed and goes out as HTML; two bold runs are
// joined into plain text and the whole label is set to weight 700.
QLabel* termsRichLabel(const QString& text, QWidget* parent, int pixelSize = 14)
{
    auto* label = new WrapLabel(parent);
    label->setWordWrap(true);
    // A paragraph in one weight is plain text, which the label breaks between Myanmar syllables;
    // only a paragraph that mixes bold and plain runs needs the rich-text layout.
    const QList<TermsRun> runs = TermsRichText::runs(text);
    bool mixed = false;
    for (const TermsRun& run : runs)
        mixed = mixed || run.bold != runs.constFirst().bold;
    // The isEmpty() test must come first, because constFirst() needs an element. A paragraph
    // without runs ends up as an empty label of weight 400.
    const bool bold = !runs.isEmpty() && !mixed && runs.constFirst().bold;
    if (mixed) {
        label->setTextFormat(Qt::RichText);
        label->setText(TermsRichText::html(text));
    } else {
        QString plain;
        for (const TermsRun& run : runs)
            plain += run.text;
        label->setTextFormat(Qt::PlainText);
        label->setText(plain);
    }
    // A mixed paragraph gets 400 as its base weight, so its bold parts depend on the markup from
    // TermsRichText::html. The colour is fixed in the style sheet, which is why a theme change
    // needs new labels.
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: %2px; font-weight: %3; background: transparent; }")
                             .arg(primaryText().name())
                             .arg(pixelSize)
                             .arg(bold ? 700 : 400));
    return label;
}

// The note box: a faint accent fill, a 3 px accent bar along the left edge, rounded corners.
class TermsNoteBox : public QWidget {
public:
    explicit TermsNoteBox(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The accent colour is read at every paint rather than stored, so a repaint is enough to
        // pick up a new one.
        QColor fill = accentColor();
        fill.setAlphaF(0.08);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        p.setBrush(accentColor());
        // The radius is half of the 3 px width, which gives the bar round ends.
        p.drawRoundedRect(QRectF(0, 0, 3, height()), 1.5, 1.5);
    }
};

// A table's grid, with thin lines around and between the cells.
class TermsTableGrid : public QWidget {
public:
    explicit TermsTableGrid(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(QPen(chipBorder(), 1));
        // The cast is unchecked: this widget must have a QGridLayout set before its first paint,
        // as blockWidget() does.
        auto* grid = static_cast<QGridLayout*>(layout());
        // A 1 px pen is centred on its path, so the frame is moved in by half a pixel to stay
        // inside the widget: on a 100 px wide grid it runs from 0.5 to 99.5.
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        // Starts at 1 because the outer frame already closes the first row. The line falls in the
        // 1 px gap above the cell: with a first row 30 px high the second starts at y 32, and the
        // line is drawn at 31.
        for (int r = 1; r < grid->rowCount(); ++r) {
            const QRect cell = grid->cellRect(r, 0);
            p.drawLine(0, cell.top() - 1, width(), cell.top() - 1);
        }
        for (int c = 1; c < grid->columnCount(); ++c) {
            const QRect cell = grid->cellRect(0, c);
            p.drawLine(cell.left() - 1, 0, cell.left() - 1, height());
        }
    }
};

}  // namespace

// An empty address gives an empty URL, which the constructor takes as the sign to hide the link
// tile.
QUrl TermsPage::webVersionUrl() { return QUrl(BuildConfig::termsUrl()); }

// Tries the kinds of block in turn and returns a widget owned by parent. Its "termsBlock" property
// names the kind, so a block can be told apart without knowing its widget class. The table is what
// remains at the end: a new kind in the variant needs its own branch above, or std::get throws
// std::bad_variant_access.
QWidget* TermsPage::blockWidget(const TermsBlock& block, QWidget* parent)
{
    if (const auto* text = std::get_if<TermsText>(&block)) {
        QLabel* l = termsRichLabel(text->text, parent);
        l->setProperty("termsBlock", QStringLiteral("text"));
        return l;
    }
    if (const auto* sub = std::get_if<TermsSubheading>(&block)) {
        auto* l = new WrapLabel(sub->text, parent);
        l->setWordWrap(true);
        l->setProperty("termsBlock", QStringLiteral("subheading"));
        l->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: 800; }").arg(accentColor().name()));
        return l;
    }
    if (const auto* bullets = std::get_if<TermsBullets>(&block)) {
        auto* box = new QWidget(parent);
        box->setProperty("termsBlock", QStringLiteral("bullets"));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(4, 0, 0, 0);
        column->setSpacing(6);
        for (const QString& item : bullets->items) {
            auto* row = new QHBoxLayout;
            row->setSpacing(10);
            auto* dot = new QLabel(QString::fromUtf8("●"), box);
            dot->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 7px; padding-top: 6px; }").arg(accentColor().name()));
            // Aligned to the top so that the dot stays beside the first line when the item wraps;
            // the stretch of 1 on the text gives it the rest of the width.
            row->addWidget(dot, 0, Qt::AlignTop);
            row->addWidget(termsRichLabel(item, box), 1);
            column->addLayout(row);
        }
        return box;
    }
    if (const auto* note = std::get_if<TermsNote>(&block)) {
        auto* box = new TermsNoteBox(parent);
        box->setProperty("termsBlock", QStringLiteral("note"));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(14, 10, 12, 10);
        column->addWidget(termsRichLabel(note->text, box, 13));
        return box;
    }
    const auto& table = std::get<TermsTable>(block);
    auto* scroll = new QScrollArea(parent);
    scroll->setProperty("termsBlock", QStringLiteral("table"));
    scroll->setObjectName(QStringLiteral("termsTableScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The grid keeps its own size instead of being fitted to the viewport, so a table wider than
    // the page scrolls sideways.
    scroll->setWidgetResizable(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* gridBox = new TermsTableGrid(scroll);
    gridBox->setObjectName(QStringLiteral("termsTable"));
    auto* grid = new QGridLayout(gridBox);
    // The margin and spacing of 1 px are the room in which TermsTableGrid draws its lines; its "-
    // 1" offsets rely on them.
    grid->setContentsMargins(1, 1, 1, 1);
    grid->setSpacing(1);
    const auto cell = [gridBox](const QString& text, const QString& style) {
        auto* l = new WrapLabel(text, gridBox);
        l->setStyleSheet(QStringLiteral("QLabel { padding: 6px 10px; %1 }").arg(style));
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return l;
    };
    for (int c = 0; c < table.headers.size(); ++c)
        grid->addWidget(cell(table.headers[c], QStringLiteral("color: %1; font-weight: 800;").arg(accentColor().name())), 0, c);
    // Row 0 holds the headers, so data row r lands in grid row r + 1. The inner loop goes by the
    // row's own length, so rows may differ in length; the first column is set heavier, as a row
    // label.
    for (int r = 0; r < table.rows.size(); ++r)
        for (int c = 0; c < table.rows[r].size(); ++c)
            grid->addWidget(cell(table.rows[r][c], QStringLiteral("color: %1; font-weight: %2;").arg(primaryText().name(), c == 0 ? "600" : "400")),
                            r + 1, c);
    // Has to follow the adding of the cells, since the size comes from their contents and the
    // scroll area will not stretch the grid later.
    gridBox->adjustSize();
    scroll->setWidget(gridBox);
    // There is no vertical bar, so the area must be at least as tall as the grid or the last rows
    // could not be reached: a grid of 200 px gets 214.
    scroll->setFixedHeight(gridBox->sizeHint().height() + 14);
    return scroll;
}

// Members are initialised in the order the class declares them, so m_documentBox must stay
// declared before m_documentColumn, which is built on it.
TermsPage::TermsPage(QWidget* parent)
    : AuthPageFrame(true, Background::Plain, parent, 760), m_my(new QPushButton(this)), m_en(new QPushButton(this)),
      m_documentBox(new QWidget(this)), m_documentColumn(new QVBoxLayout(m_documentBox)), m_web(new LinkTile(std::nullopt, this))
{
    setObjectName(QStringLiteral("termsPage"));
    alignTop();
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    m_my->setObjectName(QStringLiteral("segmentMyanmar"));
    m_en->setObjectName(QStringLiteral("segmentEnglish"));
    m_my->setText(QString::fromUtf8("မြန်မာ"));
    m_en->setText(QStringLiteral("English"));
    for (QPushButton* b : {m_my, m_en}) {
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumHeight(36);
        segments->addWidget(b, 1);
    }
    column()->addLayout(segments);
    m_documentColumn->setContentsMargins(0, 0, 0, 0);
    m_documentColumn->setSpacing(0);
    column()->addWidget(m_documentBox);
    m_web->setObjectName(QStringLiteral("termsWebLink"));
    m_web->setTrailingIcon(LineIcons::Icon::OpenInNew);
    column()->addWidget(m_web);
    m_web->setVisible(!webVersionUrl().isEmpty());  // a build without a web host has no published copy
    column()->addStretch();
    connect(m_my, &QPushButton::clicked, this, [this] { choose(true); });
    connect(m_en, &QPushButton::clicked, this, [this] { choose(false); });
    connect(m_web, &QAbstractButton::clicked, this, [this] {
        OpenOrCopy::open(this, webVersionUrl(), Tx{"Couldn't open the page. The link was copied instead.",
                                                   "စာမျက်နှာကို ဖွင့်၍ မရပါ။ Link ကို ကူးယူထားပါသည်။"});
    });
    // The document's labels carry their colours in style sheets made at build time. Clearing
    // m_built forces new cards; without it retranslate() would keep the old ones, as the language
    // has not changed.
    connect(&appThemeNotifier(), &ObservableBase::changed, this, [this] {
        m_built = false;
        retranslate();
    });
    Retranslatable::bind(this, [this] { retranslate(); });
}

// Once the reader has picked a language, a change of the app language no longer switches the
// document.
bool TermsPage::showsMyanmar() const { return m_choice.value_or(appLanguageNotifier().value() == AppLanguage::my); }

const TermsDocument& TermsPage::document() const { return showsMyanmar() ? kTermsMy() : kTermsEn(); }

void TermsPage::choose(bool myanmar)
{
    // Nothing sets the choice back to empty, so it holds for the life of the page.
    m_choice = myanmar;
    retranslate();
}

void TermsPage::retranslate()
{
    setTitle(Tx{"Terms and Conditions", "စည်းမျဉ်းစည်းကမ်းများ"});
    m_web->setTexts(Tx{"View the web version", "ဝက်ဘ်ဗားရှင်းကို ကြည့်မည်"},
                    Tx{"Open the published copy in your browser", "ထုတ်ပြန်ထားသော မူကို browser တွင် ဖွင့်ပါ"});
    const bool my = showsMyanmar();
    for (QPushButton* b : {m_my, m_en}) {
        // True for exactly one of the two buttons. With English shown, my is false: m_en gives
        // false == false, selected, and m_my gives true == false, not selected.
        const bool selected = (b == m_my) == my;
        QColor tint = accentColor();
        tint.setAlphaF(0.16);
        // The segments touch, so the English one drops its left border and the shared edge stays a
        // single line. The fills are written with their alpha, or the 0.16 tint would come out
        // solid.
        b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; %4 padding: 6px 12px; font-weight: %5; }")
                             .arg(selected ? tint.name(QColor::HexArgb) : chipBg().name(QColor::HexArgb),
                                  selected ? accentColor().name() : primaryText().name(), accentColor().name(),
                                  b == m_my ? QStringLiteral("border-top-left-radius: 18px; border-bottom-left-radius: 18px;")
                                            : QStringLiteral("border-top-right-radius: 18px; border-bottom-right-radius: 18px; border-left: none;"),
                                  selected ? QStringLiteral("700") : QStringLiteral("500")));
    }
    // A tap on the segment already selected, or an app language change after the reader has
    // picked, leaves the existing cards in place.
    if (!m_built || m_builtMyanmar != my)
        rebuild();
}

void TermsPage::rebuild()
{
    m_built = true;
    m_builtMyanmar = showsMyanmar();
    // takeAt() only takes the item out of the layout; the card would live on as a child of
    // m_documentBox, so widget and item are deleted separately. The loop ends when takeAt()
    // returns null on an empty layout.
    while (QLayoutItem* item = m_documentColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The pointers in the list now refer to deleted cards. For the same reason, callers must not
    // keep the result of sectionCards() across a rebuild.
    m_sections.clear();
    const TermsDocument& doc = document();
    // Adds the card to the column at once, so the order of the calls below is the order on the
    // page.
    const auto card = [this](QWidget* content) {
        auto* c = new PremiumCard(content, m_documentBox);
        m_documentColumn->addWidget(c);
        return c;
    };
    auto* header = new QWidget;
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(4);
    auto* title = new WrapLabel(doc.title, header);
    title->setObjectName(QStringLiteral("termsTitle"));
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 22px; font-weight: 900; }").arg(primaryText().name()));
    auto* subtitle = new WrapLabel(doc.subtitle, header);
    subtitle->setWordWrap(true);
    subtitle->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(secondaryText().name(QColor::HexArgb)));
    auto* revision = new WrapLabel(doc.revision, header);
    revision->setWordWrap(true);
    revision->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 12px; }").arg(accentColor().name()));
    headerColumn->addWidget(title);
    headerColumn->addWidget(subtitle);
    headerColumn->addWidget(revision);
    card(header);
    for (const TermsSection& section : doc.sections) {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        auto* heading = new WrapLabel(section.title, content);
        heading->setObjectName(QStringLiteral("sectionTitle"));
        heading->setWordWrap(true);
        heading->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: 700; font-size: 15px; }").arg(primaryText().name()));
        column->addWidget(heading);
        for (const TermsBlock& block : section.blocks)
            column->addWidget(blockWidget(block, content));
        // Only section cards go into the list; the header and closing cards are left out.
        m_sections << card(content);
    }
    auto* closing = new WrapLabel(doc.closing);
    closing->setObjectName(QStringLiteral("termsText"));
    closing->setWordWrap(true);
    closing->setStyleSheet(QStringLiteral("QLabel { color: %1; font-style: italic; }").arg(primaryText().name()));
    card(closing);
}
