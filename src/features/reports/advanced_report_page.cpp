#include "features/reports/advanced_report_page.h"

#include "core/theme/app_fonts.h"
#include "ground/f.h"
#include "ground/row_value.h"
#include "core/rules/fiscal_period.h"
#include "core/services/error_reporting.h"
#include "core/services/role_service.h"
#include "core/services/shop_profile_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "features/reports/advanced_report_chart.h"
#include "shop/reports/advanced_report_export.h"
#include "features/reports/advanced_report_row_model.h"
#include "documents/report_share.h"
#include "widgets/choice_chip.h"
#include "shop/catalogue/category_service.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "widgets/card_list_view.h"
#include "widgets/date_picker_dialog.h"
#include "widgets/flow_layout.h"
#include "widgets/line_icon_view.h"
#include "widgets/line_icons.h"
#include "widgets/searchable_choice_sheet.h"
#include "widgets/searchable_select_field.h"
#include "widgets/skeleton_dashboard.h"
#include "widgets/ui_guard.h"
#include "widgets/wrap_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const Tx kAdvReportError{"Advanced report error: ", "အသေးစိတ် အစီရင်ခံစာ အမှား: "};

QString advReportHex(const QColor& c)
{
    return c.name(QColor::HexArgb);
}

QFrame* advReportCard(QWidget* parent, const QString& objectName)
{
    auto* card = new QFrame(parent);
    card->setObjectName(objectName);
    card->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 16px; }").arg(objectName, advReportHex(cardBg())));
    return card;
}

QLabel* advReportTitle(const QString& text, QWidget* parent, double scale = 1.15)
{
    auto* label = new WrapLabel(text, parent);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(AppFonts::scaled(f, scale));
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(advReportHex(primaryText())));
    return label;
}

QLabel* advReportNote(const QString& text, QWidget* parent)
{
    auto* label = new WrapLabel(text, parent);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 12px; }").arg(advReportHex(secondaryText())));
    return label;
}

// A figure card: 86 high, an icon in a tinted circle, the label on one line (elided) and the
// value in large type, shrunk to fit the width.
class AdvReportFigureCard : public QWidget {
public:
    AdvReportFigureCard(LineIcons::Icon icon, QColor color, QString label, QString value, QWidget* parent)
        : QWidget(parent), m_icon(icon), m_color(std::move(color)), m_label(std::move(label)), m_value(std::move(value))
    {
        setFixedHeight(86);
        setMinimumWidth(80);
        setProperty("label", m_label);
        setProperty("value", m_value);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath bg;
        bg.addRoundedRect(QRectF(rect()), 16, 16);
        p.fillPath(bg, cardBg());
        const QRectF circle(12, 12, 30, 30);
        QColor fill = m_color;
        fill.setAlphaF(0.15);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(circle);
        LineIcons::paint(p, m_icon, circle.adjusted(6, 6, -6, -6), m_color);
        QFont lf = font();
        lf.setPixelSize(12);
        p.setFont(lf);
        p.setPen(secondaryText());
        const QRectF labelBox(50, 12, width() - 62, 30);
        p.drawText(labelBox, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(lf).elidedText(m_label, Qt::ElideRight, int(labelBox.width())));
        QFont vf = font();
        vf.setBold(true);
        int px = 22;
        vf.setPixelSize(px);
        const double room = width() - 24;
        while (px > 9 && QFontMetricsF(vf).horizontalAdvance(m_value) > room) {
            vf.setPixelSize(--px);
        }
        p.setFont(vf);
        p.setPen(primaryText());
        p.drawText(QRectF(12, 46, room, 32), Qt::AlignVCenter | Qt::AlignLeft, m_value);
    }

private:
    LineIcons::Icon m_icon;
    QColor m_color;
    QString m_label;
    QString m_value;
};

struct AdvReportRankEntry {
    QString name;
    QString detail;
    double value = 0;
};

// A ranked list: "#i" in the card's colour, the name (one line, elided) and the detail at the
// right, with a 6-high bar under each line filled to the entry's share of the largest value.
class AdvReportRankList : public QWidget {
public:
    static constexpr int kLine = 22;
    static constexpr int kBar = 6;
    static constexpr int kStep = kLine + kBar + 12;

    AdvReportRankList(QList<AdvReportRankEntry> entries, QColor color, QWidget* parent)
        : QWidget(parent), m_entries(std::move(entries)), m_color(std::move(color))
    {
        setFixedHeight(int(m_entries.size()) * kStep);
        double max = 0;
        for (const AdvReportRankEntry& e : m_entries)
            max = std::max(max, e.value);
        QVariantList fractions;
        for (const AdvReportRankEntry& e : m_entries)
            fractions << AdvancedReportFigures::rankFraction(e.value, max);
        setProperty("fractions", fractions);
        m_max = max;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QFont bold = font();
        bold.setBold(true);
        const QFont regular = font();
        for (int i = 0; i < m_entries.size(); ++i) {
            const AdvReportRankEntry& e = m_entries[i];
            const int y = i * kStep;
            const QString rank = QStringLiteral("#%1").arg(i + 1);
            p.setFont(bold);
            p.setPen(m_color);
            const int rankWidth = QFontMetrics(bold).horizontalAdvance(QStringLiteral("#10")) + 6;
            p.drawText(QRect(0, y, rankWidth, kLine), Qt::AlignVCenter | Qt::AlignLeft, rank);
            p.setFont(regular);
            p.setPen(secondaryText());
            const QFontMetrics fm(regular);
            const int detailWidth = std::min(fm.horizontalAdvance(e.detail) + 2, width() / 2);
            p.drawText(QRect(width() - detailWidth, y, detailWidth, kLine), Qt::AlignVCenter | Qt::AlignRight,
                       fm.elidedText(e.detail, Qt::ElideLeft, detailWidth));
            p.setFont(bold);
            p.setPen(primaryText());
            const int nameWidth = std::max(0, width() - rankWidth - detailWidth - 8);
            p.drawText(QRect(rankWidth, y, nameWidth, kLine), Qt::AlignVCenter | Qt::AlignLeft,
                       QFontMetrics(bold).elidedText(e.name, Qt::ElideRight, nameWidth));
            const QRectF track(0, y + kLine + 2, width(), kBar);
            p.setPen(Qt::NoPen);
            p.setBrush(chipBg());
            p.drawRoundedRect(track, 3, 3);
            const double f = AdvancedReportFigures::rankFraction(e.value, m_max);
            if (f > 0) {
                p.setBrush(m_color);
                p.drawRoundedRect(QRectF(track.x(), track.y(), track.width() * f, kBar), 3, 3);
            }
        }
    }

private:
    QList<AdvReportRankEntry> m_entries;
    QColor m_color;
    double m_max = 0;
};

QWidget* advReportRankCard(QWidget* parent, const QString& objectName, LineIcons::Icon icon, const QString& title, const QString& emptyText,
                           const QColor& color, QList<AdvReportRankEntry> entries)
{
    QFrame* card = advReportCard(parent, objectName);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(10);
    col->addWidget(LineIconView::before(icon, advReportTitle(title, card)));
    if (entries.isEmpty()) {
        QLabel* empty = advReportNote(emptyText, card);
        empty->setObjectName(QStringLiteral("emptyText"));
        col->addWidget(empty);
    } else {
        auto* list = new AdvReportRankList(std::move(entries), color, card);
        list->setObjectName(QStringLiteral("rankList"));
        col->addWidget(list);
    }
    return card;
}

QWidget* advReportComparisonRow(QWidget* parent, const QString& objectName, const QString& label, double current, double last)
{
    auto* row = new QWidget(parent);
    row->setObjectName(objectName);
    const bool up = AdvancedReportFigures::comparisonUp(current, last);
    const QColor color = up ? successColor() : dangerColor();
    row->setProperty("up", up);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 4, 0, 4);
    h->setSpacing(10);
    auto* icon = new QLabel(up ? QStringLiteral("↗") : QStringLiteral("↘"), row);
    icon->setObjectName(QStringLiteral("trend"));
    QFont iconFont = icon->font();
    iconFont.setPixelSize(22);
    iconFont.setBold(true);
    icon->setFont(iconFont);
    icon->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(color.name()));
    h->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new QLabel(label, row);
    QFont nf = name->font();
    nf.setBold(true);
    name->setFont(nf);
    name->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(advReportHex(primaryText())));
    texts->addWidget(name);
    QLabel* detail = advReportNote(Tx{"This: ", "ယခု: "}.text() + F::mmk(current) + Tx{"  •  Last: ", "  •  ယခင်: "}.text() + F::mmk(last), row);
    detail->setObjectName(QStringLiteral("detail"));
    texts->addWidget(detail);
    h->addLayout(texts, 1);
    auto* change = new QLabel(AdvancedReportFigures::changeText(current, last), row);
    change->setObjectName(QStringLiteral("change"));
    QFont cf = change->font();
    cf.setBold(true);
    change->setFont(cf);
    change->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(color.name()));
    h->addWidget(change);
    return row;
}

// Awaits a read and keeps its first failure.
template <typename T>
QCoro::Task<> advReportTake(QCoro::Task<T>& task, T& into, std::exception_ptr& failure)
{
    try {
        into = co_await std::move(task);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
}

}  // namespace

AdvancedReportPage::AdvancedReportPage(QWidget* parent) : PushedPageFrame(parent)
{
    setObjectName(QStringLiteral("advancedReportPage"));
    // The same time of day seven calendar days ago, up to now.
    m_to = QDateTime::currentDateTime();
    m_from = m_to.addDays(-7);

    m_refresh = addAction(LineIcons::Icon::Sync, QStringLiteral("refresh"));
    m_csv = addAction(LineIcons::Icon::Checklist, QStringLiteral("exportCsv"));
    m_pdf = addAction(LineIcons::Icon::Send, QStringLiteral("exportPdf"));
    for (QToolButton* b : {m_csv, m_pdf})
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_csv->setText(QStringLiteral("CSV"));
    m_pdf->setText(QStringLiteral("PDF"));
    m_csv->setEnabled(false);
    m_pdf->setEnabled(false);

    m_stack = new QStackedWidget(this);
    m_skeleton = new SkeletonDashboard(m_stack);
    m_skeleton->setMinimumHeight(520);
    m_report = new QWidget(m_stack);
    m_report->setObjectName(QStringLiteral("reportList"));
    auto* col = new QVBoxLayout(m_report);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);

    // Range: two date boxes and the quick chips.
    auto* dates = new QHBoxLayout;
    m_fromBox = new QPushButton(m_report);
    m_fromBox->setObjectName(QStringLiteral("fromBox"));
    m_toBox = new QPushButton(m_report);
    m_toBox->setObjectName(QStringLiteral("toBox"));
    for (QPushButton* b : {m_fromBox, m_toBox}) {
        b->setCursor(Qt::PointingHandCursor);
        dates->addWidget(b, 1);
    }
    col->addLayout(dates);
    // Chip rows wrap at phone width.
    auto* chipRow = new QWidget(m_report);
    auto* chips = new FlowLayout(chipRow, 8, 8);
    chips->setContentsMargins(0, 0, 0, 0);
    for (const char* name : {"today", "last7Days", "thisMonth"}) {
        auto* chip = new ChoiceChip(chipRow);
        chip->setObjectName(QString::fromLatin1(name));
        m_rangeChips << chip;
        chips->addWidget(chip);
    }
    col->addWidget(chipRow);
    m_categoryField = new SearchableSelectField(Tx{"Category", "အမျိုးအစား"}, QString(), {}, m_report);
    m_categoryField->setObjectName(QStringLiteral("categoryField"));
    m_subCategoryField = new SearchableSelectField(Tx{"Sub Category", "အမျိုးအစားခွဲ"}, QString(), {}, m_report);
    m_subCategoryField->setObjectName(QStringLiteral("subCategoryField"));
    col->addWidget(m_categoryField);
    col->addWidget(m_subCategoryField);

    // Cards, chart, ranked lists and comparison: rebuilt after every load.
    m_figures = new QWidget(m_report);
    m_figures->setObjectName(QStringLiteral("figures"));
    m_figuresLayout = new QVBoxLayout(m_figures);
    m_figuresLayout->setContentsMargins(0, 0, 0, 0);
    m_figuresLayout->setSpacing(12);
    col->addWidget(m_figures);

    m_chartCard = advReportCard(m_figures, QStringLiteral("chartCard"));
    auto* chartCol = new QVBoxLayout(m_chartCard);
    chartCol->setContentsMargins(14, 12, 14, 12);
    chartCol->setSpacing(4);
    m_chartTitle = advReportTitle(QString(), m_chartCard);
    m_chartNote = advReportNote(QString(), m_chartCard);
    m_noChart = new QLabel(m_chartCard);
    m_noChart->setObjectName(QStringLiteral("noChartData"));
    m_noChart->setAlignment(Qt::AlignCenter);
    m_noChart->setFixedHeight(210);
    m_chart = new _AdvancedReportChart(m_chartCard);
    m_chart->setFixedHeight(210);
    chartCol->addWidget(m_chartTitle);
    chartCol->addWidget(m_chartNote);
    chartCol->addWidget(m_noChart);
    chartCol->addWidget(m_chart);

    m_breakdownTitle = advReportTitle(QString(), m_report, 1.2);
    m_breakdownTitle->setObjectName(QStringLiteral("breakdownTitle"));
    col->addWidget(m_breakdownTitle);
    m_breakdownNote = advReportNote(QString(), m_report);
    m_breakdownNote->setObjectName(QStringLiteral("breakdownNote"));
    col->addWidget(m_breakdownNote);
    m_search = new QLineEdit(m_report);
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setClearButtonEnabled(true);
    col->addWidget(m_search);
    auto* sortRow = new QWidget(m_report);
    auto* sorts = new FlowLayout(sortRow, 8, 8);
    sorts->setContentsMargins(0, 0, 0, 0);
    for (const char* name : {"sortRevenue", "sortProfit", "sortQty", "sortDate"}) {
        auto* chip = new ChoiceChip(sortRow);
        chip->setObjectName(QString::fromLatin1(name));
        m_sortChips << chip;
        sorts->addWidget(chip);
    }
    col->addWidget(sortRow);
    m_closing = new WrapLabel(m_report);
    m_closing->setObjectName(QStringLiteral("closingLine"));
    m_closing->setWordWrap(true);
    col->addWidget(m_closing);
    m_list = new CardListView(m_report);
    m_list->setObjectName(QStringLiteral("itemList"));
    m_list->setUniformItemSizes(true);
    m_model = new AdvancedReportRowModel(this);
    m_list->setModel(m_model);
    col->addWidget(m_list);

    m_stack->addWidget(m_skeleton);
    m_stack->addWidget(m_report);
    body()->addWidget(m_stack);
    scrollArea()->viewport()->installEventFilter(this);

    m_searchDebounce = new QTimer(this);
    m_searchDebounce->setSingleShot(true);
    m_searchDebounce->setInterval(250);
    connect(m_searchDebounce, &QTimer::timeout, this, [this] { recomputeVisible(); });
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_searchDebounce->stop();
        // The clear button empties the box: that refreshes at once.
        if (text.isEmpty())
            recomputeVisible();
        else
            m_searchDebounce->start();
    });

    connect(m_refresh, &QToolButton::clicked, this, [this] { launchLoad(); });
    connect(new QShortcut(QKeySequence(Qt::Key_F5), this), &QShortcut::activated, this, [this] { launchLoad(); });
    connect(m_csv, &QToolButton::clicked, this, [this] { UiGuard::launch(this, QString(), [this] { return exportCsv(); }); });
    connect(m_pdf, &QToolButton::clicked, this, [this] { UiGuard::launch(this, QString(), [this] { return exportPdf(); }); });
    connect(m_fromBox, &QPushButton::clicked, this, [this] { UiGuard::launch(this, kAdvReportError.text(), [this] { return pickDate(true); }); });
    connect(m_toBox, &QPushButton::clicked, this, [this] { UiGuard::launch(this, kAdvReportError.text(), [this] { return pickDate(false); }); });
    connect(m_rangeChips[0], &QPushButton::clicked, this, [this] { setToday(); });
    connect(m_rangeChips[1], &QPushButton::clicked, this, [this] { setLast7Days(); });
    connect(m_rangeChips[2], &QPushButton::clicked, this, [this] { setThisMonth(); });
    m_categoryField->setOnTap([this] { UiGuard::launch(this, kAdvReportError.text(), [this] { return pickCategory(); }); });
    m_subCategoryField->setOnTap([this] { UiGuard::launch(this, kAdvReportError.text(), [this] { return pickSubCategory(); }); });
    const ItemSort sortOf[] = {ItemSort::revenueDesc, ItemSort::profitDesc, ItemSort::qtyDesc, ItemSort::dayAsc};
    for (int i = 0; i < m_sortChips.size(); ++i) {
        const ItemSort s = sortOf[i];
        connect(m_sortChips[i], &QPushButton::clicked, this, [this, s] { setSort(s); });
    }
    RoleService::notifier().listen(this, [this](const StaffAccess&) { QTimer::singleShot(0, this, [this] { retranslate(); }); });
    appThemeNotifier().listen(this, [this](const AppThemeSettings&) { QTimer::singleShot(0, this, [this] { retranslate(); }); });
    Retranslatable::bind(this, [this] { retranslate(); });
    showState();
}

AdvancedReportPage::~AdvancedReportPage()
{
    m_loads.invalidate();
    m_subLoads.invalidate();
}

_AdvancedReportChart* AdvancedReportPage::chart() const
{
    return m_dailyPoints.isEmpty() ? nullptr : m_chart;
}

bool AdvancedReportPage::isAdmin() const
{
    return RoleService::canSeeCostPrices();
}

bool AdvancedReportPage::filterActive() const
{
    return AdvancedReportFigures::filterActive(m_category, m_subCategory);
}

QString AdvancedReportPage::filterLabel() const
{
    return AdvancedReportFigures::filterLabel(m_category, m_subCategory);
}

void AdvancedReportPage::showEvent(QShowEvent* event)
{
    PushedPageFrame::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    // The choices and the figures are read together.
    UiGuard::launch(this, QString(), [this] { return loadMeta(); });
    launchLoad();
}

bool AdvancedReportPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == scrollArea()->viewport() && event->type() == QEvent::Resize)
        QTimer::singleShot(0, this, [this] { fitList(); });
    return PushedPageFrame::eventFilter(watched, event);
}

void AdvancedReportPage::fitList()
{
    // The list scrolls on its own and fills the window once the header has scrolled away.
    const int h = std::max(320, scrollArea()->viewport()->height() - 24);
    const int needed = m_model->rowCount() == 0 ? 0 : m_list->sizeHintForRow(0) * m_model->rowCount() + 8;
    m_list->setFixedHeight(std::min(h, std::max(needed, m_model->rowCount() == 0 ? 0 : 120)));
    m_list->setVisible(m_model->rowCount() > 0);
}

void AdvancedReportPage::launchLoad()
{
    UiGuard::launch(this, kAdvReportError.text(), [this] { return load(); });
}

void AdvancedReportPage::retranslate()
{
    setTitle(Tx{"Advanced Report", "အသေးစိတ် အစီရင်ခံစာ"});
    m_refresh->setToolTip(Tx{"Refresh", "ပြန်ဖွင့်ရန်"});
    m_csv->setToolTip(Tx{"Export CSV", "CSV ထုတ်ရန်"});
    m_pdf->setToolTip(Tx{"Export PDF", "PDF ထုတ်ရန်"});
    m_rangeChips[0]->setText(Tx{"Today", "ယနေ့"});
    m_rangeChips[1]->setText(Tx{"Last 7 Days", "နောက်ဆုံး ၇ ရက်"});
    m_rangeChips[2]->setText(Tx{"This Month", "ယခုလ"});
    for (ChoiceChip* chip : m_rangeChips)
        chip->restyle();
    for (QPushButton* b : {m_fromBox, m_toBox}) {
        b->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::Calendar, 16, accentColor())));
        b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 10px; "
                                        "padding: 8px 10px; text-align: left; }")
                             .arg(advReportHex(primaryText()), advReportHex(cardBg()), advReportHex(chipBorder())));
    }
    m_breakdownTitle->setText(Tx{"Item Breakdown", "ပစ္စည်းအလိုက် ခွဲခြမ်းချက်"});
    m_breakdownTitle->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(advReportHex(primaryText())));
    // The rows' money is after returns while their quantities are as sold: say so, since the
    // dashboard's best sellers count quantities after returns and the sales report before them.
    m_breakdownNote->setText(Tx{"Revenue and profit are after returns; quantities are as sold, before returns.",
                                "ရောင်းရငွေနှင့် အမြတ်သည် ပြန်အမ်းပြီးနောက် ဖြစ်ပြီး အရေအတွက်သည် ပြန်အမ်းမီ ရောင်းခဲ့သည့်အတိုင်း ဖြစ်သည်။"});
    m_breakdownNote->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 12px; }").arg(advReportHex(secondaryText())));
    m_search->setPlaceholderText(Tx{"Search item / category / sub-category", "ပစ္စည်း / အမျိုးအစား / အမျိုးအစားခွဲ ရှာရန်"});
    m_search->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: %2; border: 1px solid %3; border-radius: 10px; padding: 8px 10px; }")
                                .arg(advReportHex(inputTextColor()), advReportHex(cardBg()), advReportHex(chipBorder())));
    const QStringList words{Tx{"Revenue", "ရောင်းရငွေ"}.text() + QStringLiteral(" ↓"), Tx{"Profit", "အမြတ်"}.text() + QStringLiteral(" ↓"),
                            Tx{"Qty", "အရေအတွက်"}.text() + QStringLiteral(" ↓"), Tx{"Date", "ရက်စွဲ"}.text() + QStringLiteral(" ↑")};
    for (int i = 0; i < m_sortChips.size(); ++i) {
        m_sortChips[i]->setText(words[i]);
        m_sortChips[i]->setSelected(int(m_sort) == i);
        m_sortChips[i]->restyle();
    }
    m_sortChips[1]->setVisible(isAdmin());
    m_closing->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(advReportHex(secondaryText())));
    m_model->setAdmin(isAdmin());
    updateRangeTexts();
    rebuildFigures();
    updateClosingLine();
}

void AdvancedReportPage::updateRangeTexts()
{
    // "From" and "To" are the same in both languages.
    m_fromBox->setText(QStringLiteral("From\n") + F::date(m_from));
    m_toBox->setText(QStringLiteral("To\n") + F::date(m_to));
    m_categoryField->setValue(m_category == QLatin1String("ALL") ? Tx{"All Categories", "အမျိုးအစား အားလုံး"}.text() : m_category);
    m_subCategoryField->setValue(m_subCategory && !m_subCategory->isEmpty() ? *m_subCategory
                                                                             : Tx{"All Sub Categories", "အမျိုးအစားခွဲ အားလုံး"}.text());
}

void AdvancedReportPage::showState()
{
    m_stack->setCurrentWidget(m_loading || !m_loadedOnce ? static_cast<QWidget*>(m_skeleton) : m_report);
    m_csv->setEnabled(!m_rows.isEmpty());
    m_pdf->setEnabled(!m_rows.isEmpty());
}

void AdvancedReportPage::rebuildFigures()
{
    while (QLayoutItem* item = m_figuresLayout->takeAt(0)) {
        if (QWidget* w = item->widget(); w && w != m_chartCard) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    const bool admin = isAdmin();
    auto cardRow = [this](QWidget* a, QWidget* b) {
        auto* row = new QWidget(m_figures);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(12);
        a->setParent(row);
        b->setParent(row);
        h->addWidget(a, 1);
        h->addWidget(b, 1);
        m_figuresLayout->addWidget(row);
    };
    auto figure = [this](const char* name, LineIcons::Icon icon, const QColor& color, const Tx& label, const QString& value) {
        auto* card = new AdvReportFigureCard(icon, color, label.text(), value, m_figures);
        card->setObjectName(QString::fromLatin1(name));
        return card;
    };
    const Tx revenueWord{"Revenue", "ရောင်းရငွေ"};
    const Tx profitWord{"Profit", "အမြတ်"};
    const Tx qtyWord{"Qty", "အရေအတွက်"};
    QWidget* revenueCard = figure("figureRevenue", LineIcons::Icon::Cart, accentColor(), revenueWord, F::mmk(m_revenue));
    if (admin) {
        cardRow(revenueCard, figure("figureProfit", LineIcons::Icon::CheckCircle, successColor(), profitWord, F::mmk(m_profit)));
        cardRow(figure("figureMargin", LineIcons::Icon::Dashboard, warningColor(), Tx{"Profit Margin", "အမြတ် ရာခိုင်နှုန်း"},
                       AdvancedReportFigures::percentText(AdvancedReportFigures::margin(m_profit, m_revenue))),
                figure("figureQty", LineIcons::Icon::Inventory, QColor(0x1E, 0x88, 0xE5), qtyWord, F::numOnly(m_qty)));
    } else {
        cardRow(revenueCard, figure("figureQty", LineIcons::Icon::Inventory, QColor(0x1E, 0x88, 0xE5), qtyWord, F::numOnly(m_qty)));
    }

    // The daily chart: kept across rebuilds, so that its bars grow only when the days change.
    m_chartTitle->setText(Tx{"📊 Daily Revenue / Profit", "📊 နေ့စဉ် ရောင်းရငွေ / အမြတ်"});
    m_chartTitle->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(advReportHex(primaryText())));
    m_chartNote->setText(Tx{"Selected date range chart", "ရွေးထားသော ရက်အပိုင်းအခြား ဇယား"});
    m_chartNote->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 12px; }").arg(advReportHex(secondaryText())));
    m_noChart->setText(Tx{"No chart data", "ဇယား ဒေတာ မရှိပါ"});
    m_noChart->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(advReportHex(secondaryText())));
    m_chartCard->setStyleSheet(QStringLiteral("QFrame#chartCard { background: %1; border-radius: 16px; }").arg(advReportHex(cardBg())));
    m_noChart->setVisible(m_dailyPoints.isEmpty());
    m_chart->setVisible(!m_dailyPoints.isEmpty());
    m_chart->setPoints(m_dailyPoints, admin);
    m_chartCard->show();
    m_figuresLayout->addWidget(m_chartCard);

    // The ranked lists; their texts are English only.
    QList<AdvReportRankEntry> sellers;
    for (const BestSeller& b : m_bestSellers)
        sellers.append({b.name, F::numOnly(b.qty) + QStringLiteral(" pcs • ") + F::mmk(b.revenue), b.qty});
    m_figuresLayout->addWidget(advReportRankCard(m_figures, QStringLiteral("bestSellersCard"), LineIcons::Icon::TrendingUp, QStringLiteral("Best Sellers"),
                                                 QStringLiteral("No sales in this range."), warningColor(), sellers));
    QList<AdvReportRankEntry> customers;
    for (const TopCustomer& c : m_topCustomers)
        customers.append({c.name.isEmpty() ? QStringLiteral("-") : c.name,
                          F::numOnly(c.count) + QStringLiteral(" sale(s) • ") + F::mmk(c.total), c.total});
    m_figuresLayout->addWidget(advReportRankCard(m_figures, QStringLiteral("topCustomersCard"), LineIcons::Icon::Trophy, QStringLiteral("Top Customers"),
                                                 QStringLiteral("No customer-linked sales in this range."), accentColor(), customers));

    // This fiscal month against the last, never filtered.
    QFrame* compare = advReportCard(m_figures, QStringLiteral("comparisonCard"));
    auto* compareCol = new QVBoxLayout(compare);
    compareCol->setContentsMargins(14, 12, 14, 12);
    compareCol->setSpacing(4);
    compareCol->addWidget(LineIconView::before(LineIcons::Icon::Calendar, advReportTitle(Tx{"This Month vs Last Month", "ယခုလ နှင့် ပြီးခဲ့သောလ"}, compare)));
    if (filterActive()) {
        QLabel* note = advReportNote(Tx{"All categories — not affected by the filter", "အမျိုးအစား အားလုံး — စစ်ထုတ်မှုကြောင့် မပြောင်းပါ"}, compare);
        note->setObjectName(QStringLiteral("filterNote"));
        compareCol->addWidget(note);
    }
    compareCol->addWidget(advReportComparisonRow(compare, QStringLiteral("compareRevenue"), revenueWord, m_periodRevenue, m_previousRevenue));
    // With nothing last month there is no change to measure: the row shows +0.0%, where the
    // dashboard counts the same month as +100%. Say which it is.
    if (std::abs(m_previousRevenue) < 0.001) {
        QLabel* none = advReportNote(Tx{"No sales last month, so no change is measured (+0.0%). Amounts are after returns.",
                                        "ပြီးခဲ့သောလတွင် အရောင်း မရှိ၍ ပြောင်းလဲမှု မတိုင်းပါ (+0.0%)။ ပမာဏများသည် ပြန်အမ်းပြီးနောက် ဖြစ်သည်။"},
                                     compare);
        none->setObjectName(QStringLiteral("noLastMonth"));
        compareCol->addWidget(none);
    }
    if (admin)
        compareCol->addWidget(advReportComparisonRow(compare, QStringLiteral("compareProfit"), profitWord, m_periodProfit, m_previousProfit));
    m_figuresLayout->addWidget(compare);
}

void AdvancedReportPage::updateClosingLine()
{
    const QString q = m_search->text().trimmed();
    QString text;
    bool card = false;
    if (m_rows.isEmpty()) {
        text = Tx{"No report data found.", "အစီရင်ခံစာ ဒေတာ မတွေ့ပါ။"};
        card = true;
    } else if (m_visible.isEmpty()) {
        text = Tx{"No item matches \"%1\".", "\"%1\" နှင့် ကိုက်ညီသော ပစ္စည်း မရှိပါ။"}.arg(q);
        card = true;
    } else if (m_visible.size() == m_rows.size()) {
        text = F::numOnly(qint64(m_rows.size())) + Tx{" row(s)", " ကြောင်း"}.text();
    } else {
        text = Tx{"Showing %1 of %2 row(s) — totals above cover all rows", "%2 ကြောင်းအနက် %1 ကြောင်း ပြထားသည် — အထက်ပါ စုစုပေါင်းများတွင် အကြောင်းအားလုံး ပါဝင်သည်"}
                   .arg(F::numOnly(qint64(m_visible.size())), F::numOnly(qint64(m_rows.size())));
    }
    m_closing->setText(text);
    m_closing->setProperty("card", card);
    m_closing->setAlignment(card ? Qt::AlignCenter : Qt::AlignLeft);
    m_closing->setStyleSheet(card ? QStringLiteral("QLabel { color: %1; background: %2; border-radius: 14px; padding: 18px; }")
                                        .arg(advReportHex(primaryText()), advReportHex(cardBg()))
                                  : QStringLiteral("QLabel { color: %1; font-size: 12px; }").arg(advReportHex(secondaryText())));
    fitList();
}

void AdvancedReportPage::recomputeDerived()
{
    m_bestSellers = AdvancedReportFigures::bestSellers(m_rows);
    m_dailyPoints = AdvancedReportFigures::dailyPoints(m_rows);
    m_keys = AdvancedReportFigures::rowKeys(m_rows);
    m_visible = AdvancedReportFigures::visibleRows(m_keys, m_search->text(), m_sort);
    m_model->setRows(m_rows, m_visible, isAdmin());
}

void AdvancedReportPage::recomputeVisible()
{
    m_searchDebounce->stop();
    m_visible = AdvancedReportFigures::visibleRows(m_keys, m_search->text(), m_sort);
    m_model->setShown(m_visible);
    updateClosingLine();
}

void AdvancedReportPage::setSort(ItemSort sort)
{
    m_sort = sort;
    for (int i = 0; i < m_sortChips.size(); ++i)
        m_sortChips[i]->setSelected(int(m_sort) == i);
    recomputeVisible();
}

QCoro::Task<> AdvancedReportPage::loadMeta()
{
    QPointer<AdvancedReportPage> self(this);
    const quint64 g = m_subLoads.next();
    CategoryService categories;
    try {
        QCoro::Task<QStringList> names = categories.loadCategories();
        QCoro::Task<QStringList> subs = categories.loadSubcategories(QJsonValue(m_category));
        const QStringList categoryNames = co_await std::move(names);
        const QStringList subNames = co_await std::move(subs);
        if (!self)
            co_return;
        m_categories = categoryNames;
        // A category picked meanwhile has its own sub-categories on the way.
        if (m_subLoads.isCurrent(g))
            m_subCategories = subNames;
    } catch (...) {
        ErrorReporting::report(QStringLiteral("advancedReport.loadMeta"), std::current_exception());
    }
}

QCoro::Task<> AdvancedReportPage::load()
{
    QPointer<AdvancedReportPage> self(this);
    const quint64 g = m_loads.next();
    m_loading = true;
    showState();

    const FiscalPeriod thisPeriod = ShopProfileService::currentMonthPeriod();
    const FiscalPeriod lastPeriod = ShopProfileService::currentMonthPeriod(1);
    // Calendar days: from the start of the first day to the start of the day after the last.
    const QDateTime d0 = m_from.date().startOfDay();
    const QDateTime d1 = m_to.date().addDays(1).startOfDay();
    const QString category = m_category == QLatin1String("ALL") ? QString() : m_category;
    const QString sub = m_subCategory.value_or(QString());
    const bool filtered = filterActive();

    QCoro::Task<Rows> range = m_service.load(m_from, m_to, category, sub);
    QCoro::Task<Rows> period = m_service.load(thisPeriod.start, thisPeriod.lastDay());
    QCoro::Task<Rows> previous = m_service.load(lastPeriod.start, lastPeriod.lastDay());
    QCoro::Task<ReturnAdjustments> rangeReturns = m_service.loadAdjustments(d0, d1);
    QCoro::Task<ReturnAdjustments> periodReturns = m_service.loadAdjustments(thisPeriod.start, thisPeriod.end);
    QCoro::Task<ReturnAdjustments> previousReturns = m_service.loadAdjustments(lastPeriod.start, thisPeriod.start);
    QCoro::Task<ItemAdjustments> itemReturns = m_service.loadItemAdjustments(d0, d1);
    QCoro::Task<CustomerSales> customerSales = m_service.loadCustomerSales(d0, d1);

    AdvancedReportFigures::Reads reads;
    std::exception_ptr failure;
    // Every read started is awaited; the first failure is kept.
    co_await advReportTake(range, reads.range, failure);
    co_await advReportTake(period, reads.period, failure);
    co_await advReportTake(previous, reads.previous, failure);
    co_await advReportTake(rangeReturns, reads.rangeReturns, failure);
    co_await advReportTake(periodReturns, reads.periodReturns, failure);
    co_await advReportTake(previousReturns, reads.previousReturns, failure);
    co_await advReportTake(itemReturns, reads.itemReturns, failure);
    co_await advReportTake(customerSales, reads.customerSales, failure);

    // Only the newest load sets the figures and the busy state.
    if (!self || !m_loads.isCurrent(g))
        co_return;
    if (failure) {
        // The earlier figures stay; a failed first load shows the empty report, never zeros
        // as if they had been read.
        m_loading = false;
        m_loadedOnce = true;
        showState();
        UiGuard::showFailure(this, kAdvReportError.text(), failure);
        emit loadFinished();
        co_return;
    }
    AdvancedReportFigures::Loaded loaded = AdvancedReportFigures::compute(reads, filtered);
    m_rows = std::move(loaded.rows);
    m_topCustomers = loaded.topCustomers;
    m_revenue = loaded.revenue;
    m_profit = loaded.profit;
    m_qty = loaded.qty;
    m_periodRevenue = loaded.periodRevenue;
    m_periodProfit = loaded.periodProfit;
    m_previousRevenue = loaded.previousRevenue;
    m_previousProfit = loaded.previousProfit;
    m_loading = false;
    m_loadedOnce = true;
    recomputeDerived();
    rebuildFigures();
    updateClosingLine();
    showState();
    emit loadFinished();
}

void AdvancedReportPage::setRange(const QDateTime& from, const QDateTime& to)
{
    m_from = from;
    m_to = to;
    updateRangeTexts();
    launchLoad();
}

void AdvancedReportPage::setToday()
{
    const QDateTime today = QDate::currentDate().startOfDay();
    setRange(today, today);
}

void AdvancedReportPage::setLast7Days()
{
    // Today and the six calendar days before it.
    const QDate today = QDate::currentDate();
    setRange(today.addDays(-6).startOfDay(), today.startOfDay());
}

void AdvancedReportPage::setThisMonth()
{
    const FiscalPeriod period = ShopProfileService::currentMonthPeriod();
    setRange(period.start, period.lastDay());
}

QCoro::Task<> AdvancedReportPage::pickDate(bool from)
{
    QPointer<AdvancedReportPage> self(this);
    const QDate initial = (from ? m_from : m_to).date();
    QCoro::Task<std::optional<QDate>> picking = showDatePicker(this, initial, QDate(2020, 1, 1), QDate::currentDate().addDays(365));
    const std::optional<QDate> picked = co_await std::move(picking);
    if (!picked || !self)
        co_return;
    if (from) {
        m_from = picked->startOfDay();
        if (m_from > m_to)
            m_to = m_from;
    } else {
        m_to = picked->startOfDay();
        if (m_to < m_from)
            m_from = m_to;
    }
    updateRangeTexts();
    co_await load();
}

QCoro::Task<> AdvancedReportPage::pickCategory()
{
    QPointer<AdvancedReportPage> self(this);
    QVariantList options;
    for (const QString& c : m_categories)
        options << c;
    const QVariant current = m_category == QLatin1String("ALL") ? QVariant() : QVariant(m_category);
    SearchableChoiceSheet::LabelOf labelOf = [](const QVariant& v) { return v.toString(); };
    QCoro::Task<SearchableChoice> choosing =
        chooseInSearchableSheet(this, current, options, labelOf, Tx::same("Choose Category"), true, Tx::same("All Categories"));
    const SearchableChoice choice = co_await std::move(choosing);
    if (!self || choice.kind == SearchableChoice::Kind::dismissed)
        co_return;
    const QString next = choice.kind == SearchableChoice::Kind::cleared ? QStringLiteral("ALL") : choice.value.toString();
    if (next == m_category)
        co_return;
    co_await applyCategory(next);
}

QCoro::Task<> AdvancedReportPage::applyCategory(QString category)
{
    QPointer<AdvancedReportPage> self(this);
    m_category = category;
    m_subCategory.reset();
    updateRangeTexts();
    const quint64 g = m_subLoads.next();
    CategoryService categories;
    QCoro::Task<QStringList> subs = categories.loadSubcategories(QJsonValue(category));
    const QStringList names = co_await std::move(subs);
    // Only the newest pick's sub-categories are kept, and only its load runs.
    if (!self || !m_subLoads.isCurrent(g))
        co_return;
    m_subCategories = names;
    co_await load();
}

QCoro::Task<> AdvancedReportPage::pickSubCategory()
{
    QPointer<AdvancedReportPage> self(this);
    QVariantList options;
    for (const QString& c : m_subCategories)
        options << c;
    const QVariant current = m_subCategory ? QVariant(*m_subCategory) : QVariant();
    SearchableChoiceSheet::LabelOf labelOf = [](const QVariant& v) { return v.toString(); };
    QCoro::Task<SearchableChoice> choosing =
        chooseInSearchableSheet(this, current, options, labelOf, Tx::same("Choose Sub Category"), true, Tx::same("All Sub Categories"));
    const SearchableChoice choice = co_await std::move(choosing);
    if (!self || choice.kind == SearchableChoice::Kind::dismissed)
        co_return;
    std::optional<QString> next;
    if (choice.kind == SearchableChoice::Kind::picked)
        next = choice.value.toString();
    if (next == m_subCategory)
        co_return;
    co_await applySubCategory(next);
}

QCoro::Task<> AdvancedReportPage::applySubCategory(std::optional<QString> sub)
{
    m_subCategory = std::move(sub);
    updateRangeTexts();
    co_await load();
}

QCoro::Task<> AdvancedReportPage::exportCsv()
{
    QPointer<AdvancedReportPage> self(this);
    try {
        // Every row in load order, whatever the search and the sort.
        const QByteArray bytes = AdvancedReportExport::csv(m_rows, isAdmin());
        QCoro::Task<QString> sharing = ReportShare::shareCsv(this, bytes, AdvancedReportExport::csvFileName(QDateTime::currentDateTime()));
        co_await std::move(sharing);
    } catch (...) {
        if (self)
            UiGuard::showFailure(this, Tx{"CSV export error: ", "CSV ထုတ်ရာတွင် အမှား: "}.text(), std::current_exception());
    }
}

QCoro::Task<> AdvancedReportPage::exportPdf()
{
    QPointer<AdvancedReportPage> self(this);
    try {
        AdvancedReportExport::PdfInput input;
        QCoro::Task<ShopProfile> profile = ShopProfileService::load();
        input.shopName = (co_await std::move(profile)).shopName;
        if (!self)
            co_return;
        input.from = m_from;
        input.to = m_to;
        input.filterActive = filterActive();
        input.filterLabel = filterLabel();
        input.generatedAt = QDateTime::currentDateTime();
        input.admin = isAdmin();
        input.revenue = m_revenue;
        input.profit = m_profit;
        input.qty = m_qty;
        input.bestSellers = m_bestSellers;
        input.topCustomers = m_topCustomers;
        input.rows = m_rows;
        const QByteArray pdf = AdvancedReportExport::pdf(input);
        QCoro::Task<QString> sharing = ReportShare::sharePdf(this, pdf, AdvancedReportExport::pdfFileName(QDateTime::currentDateTime()));
        co_await std::move(sharing);
    } catch (...) {
        if (self)
            UiGuard::showFailure(this, Tx{"PDF export error: ", "PDF ထုတ်ရာတွင် အမှား: "}.text(), std::current_exception());
    }
}
