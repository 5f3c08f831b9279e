/*
 * Builds the report's range and filter controls and writes into them the values it is handed,
 * keeping no range or filter of its own. The constructor leaves boxes and chips without text;
 * retranslate gives the chips their words and the boxes their icon and colours, and showFilter
 * fills in the dates and both fields. A change of language needs both calls, because showFilter
 * writes translated words too. No signal is connected here: the owner reaches the widgets through
 * the accessors.
 */
#include "features/reports/advanced_report_filter_bar.h"

#include "core/theme/app_colors.h"
#include "features/reports/advanced_report_style.h"
#include "ground/f.h"
#include "l10n/tx.h"
#include "widgets/choice_chip.h"
#include "widgets/flow_layout.h"
#include "widgets/line_icons.h"
#include "widgets/searchable_select_field.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

AdvancedReportFilterBar::AdvancedReportFilterBar(QWidget* parent) : QWidget(parent)
{
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);

    // Range: two date boxes and the quick chips.
    auto* dates = new QHBoxLayout;
    m_fromBox = new QPushButton(this);
    m_fromBox->setObjectName(QStringLiteral("fromBox"));
    m_toBox = new QPushButton(this);
    m_toBox->setObjectName(QStringLiteral("toBox"));
    for (QPushButton* b : {m_fromBox, m_toBox}) {
        b->setCursor(Qt::PointingHandCursor);
        dates->addWidget(b, 1);
    }
    col->addLayout(dates);
    // Chip rows wrap at phone width.
    auto* chipRow = new QWidget(this);
    auto* chips = new FlowLayout(chipRow, 8, 8);
    chips->setContentsMargins(0, 0, 0, 0);
    // The order of these names fixes the positions in m_rangeChips. Both retranslate and the page
    // address the chips by index, so a chip inserted here must be followed in both places.
    for (const char* name : {"today", "last7Days", "thisMonth"}) {
        auto* chip = new ChoiceChip(chipRow);
        chip->setObjectName(QString::fromLatin1(name));
        m_rangeChips << chip;
        chips->addWidget(chip);
    }
    col->addWidget(chipRow);
    m_categoryField = new SearchableSelectField(Tx{"Category", "အမျိုးအစား"}, QString(), {}, this);
    m_categoryField->setObjectName(QStringLiteral("categoryField"));
    m_subCategoryField = new SearchableSelectField(Tx{"Sub Category", "အမျိုးအစားခွဲ"}, QString(), {}, this);
    m_subCategoryField->setObjectName(QStringLiteral("subCategoryField"));
    col->addWidget(m_categoryField);
    col->addWidget(m_subCategoryField);
}

void AdvancedReportFilterBar::retranslate()
{
    m_rangeChips[0]->setText(Tx{"Today", "ယနေ့"});
    m_rangeChips[1]->setText(Tx{"Last 7 Days", "နောက်ဆုံး ၇ ရက်"});
    m_rangeChips[2]->setText(Tx{"This Month", "ယခုလ"});
    for (ChoiceChip* chip : m_rangeChips)
        chip->restyle();
    // The colours are baked into the icon and the style sheet, so a changed theme shows only after
    // another call.
    for (QPushButton* b : {m_fromBox, m_toBox}) {
        b->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::Calendar, 16, accentColor())));
        b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 10px; "
                                        "padding: 8px 10px; text-align: left; }")
                             .arg(AdvancedReportStyle::hex(primaryText()), AdvancedReportStyle::hex(cardBg()), AdvancedReportStyle::hex(chipBorder())));
    }
}

void AdvancedReportFilterBar::showFilter(const QDateTime& from, const QDateTime& to, const QString& category, const std::optional<QString>& sub)
{
    // "From" and "To" are the same in both languages.
    m_fromBox->setText(QStringLiteral("From\n") + F::date(from));
    m_toBox->setText(QStringLiteral("To\n") + F::date(to));
    // "ALL" is a marker and is replaced by words; a real category is shown exactly as given.
    m_categoryField->setValue(category == QLatin1String("ALL") ? Tx{"All Categories", "အမျိုးအစား အားလုံး"}.text() : category);
    // A sub-category that is set but empty reads the same as none. The test for a value comes
    // first, since *sub must not be read without one.
    m_subCategoryField->setValue(sub && !sub->isEmpty() ? *sub : Tx{"All Sub Categories", "အမျိုးအစားခွဲ အားလုံး"}.text());
}
