/*
 * Builds a scrolling strip of chip buttons and, if wanted, a row below it with a sort box and a
 * clear button, and keeps the chosen filter and sort as plain strings. Clicks update that state
 * and then emit a signal, while the setters only update state and display. retranslate() fills in
 * the texts and restyle() the colours; both pair m_chips with m_chipButtons by index, so the two
 * lists must keep the same order.
 */
#include "widgets/filter_chip_row.h"

#include "core/theme/app_colors.h"
#include "l10n/retranslatable.h"
#include "widgets/line_icons.h"
#include "widgets/theme_restyle.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <utility>

FilterChipRow::FilterChipRow(QList<Chip> chips, QList<SortEntry> sorts, Tx sortLabel, Tx clearLabel, QWidget* parent)
    : QWidget(parent), m_chips(std::move(chips)), m_sorts(std::move(sorts)), m_sortLabel(std::move(sortLabel)),
      m_clearLabel(std::move(clearLabel)), m_scroll(new QScrollArea(this))
{
    setObjectName(QStringLiteral("filterChipRow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* strip = new QWidget;
    strip->setObjectName(QStringLiteral("filterChipStrip"));
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (const Chip& chip : m_chips) {
        auto* button = new QPushButton(strip);
        button->setObjectName(QStringLiteral("chip_") + chip.value);
        button->setCursor(Qt::PointingHandCursor);
        button->setCheckable(false);
        // Copied for the lambda, which outlives the loop's reference to the chip.
        const QString value = chip.value;
        connect(button, &QPushButton::clicked, this, [this, value] {
            // A click on the selected chip skips the restyling but still emits filterChosen.
            const bool changed = m_filter != value;
            m_filter = value;
            if (changed)
                restyle();
            emit filterChosen(value);
        });
        row->addWidget(button);
        m_chipButtons << button;
    }
    row->addStretch(1);
    m_scroll->setWidget(strip);
    // The strip widens to fill the viewport, where the trailing stretch keeps the chips to the
    // left; once the chips need more than that, it scrolls instead.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_scroll->viewport()->setAutoFillBackground(false);
    strip->setAutoFillBackground(false);
    layout->addWidget(m_scroll);
    // The first chip starts out selected, and no signal tells the page so; the first sort entry is
    // taken the same way below.
    if (!m_chips.isEmpty())
        m_filter = m_chips.first().value;

    if (!m_sorts.isEmpty() || !m_clearLabel.en.isEmpty()) {
        auto* tools = new QHBoxLayout;
        tools->setSpacing(8);
        if (!m_sorts.isEmpty()) {
            m_sortCaption = new QLabel(this);
            m_sortBox = new QComboBox(this);
            m_sortBox->setObjectName(QStringLiteral("sortBox"));
            // Items start without text and carry only their value; retranslate() labels them by
            // index, so the box must keep the order of m_sorts.
            for (const SortEntry& s : m_sorts)
                m_sortBox->addItem(QString(), s.value);
            m_sort = m_sorts.first().value;
            // activated fires only on a user's choice, so the setCurrentIndex() call in setSort()
            // does not come back as sortChosen.
            connect(m_sortBox, &QComboBox::activated, this, [this](int index) {
                if (index < 0 || index >= m_sorts.size())
                    return;
                m_sort = m_sorts[index].value;
                emit sortChosen(m_sort);
            });
            tools->addWidget(m_sortCaption);
            tools->addWidget(m_sortBox, 1);
        } else {
            // With no sort box to take up the width, the stretch pushes the clear button to the
            // far end.
            tools->addStretch(1);
        }
        if (!m_clearLabel.en.isEmpty()) {
            m_clear = new QPushButton(this);
            m_clear->setObjectName(QStringLiteral("clearFilters"));
            m_clear->setCursor(Qt::PointingHandCursor);
            connect(m_clear, &QPushButton::clicked, this, &FilterChipRow::clearClicked);
            tools->addWidget(m_clear);
        }
        layout->addLayout(tools);
    }
    Retranslatable::bind(this, [this] { retranslate(); });
    ThemeRestyle::follow(this, [this] { restyle(); });
    restyle();
}

QColor FilterChipRow::toneColour(Tone tone)
{
    switch (tone) {
    case Tone::success: return successColor();
    case Tone::warning: return warningColor();
    case Tone::danger: return dangerColor();
    case Tone::accent: break;
    }
    // Accent leaves the switch to arrive here, as would a value outside the enum.
    return accentColor();
}

// The value should be one of the chips' values, since restyle() marks a chip as selected only on
// an exact match.
void FilterChipRow::setFilter(const QString& value)
{
    m_filter = value;
    restyle();
}

void FilterChipRow::setSort(const QString& value)
{
    // Stored before the check, so sort() returns it even when there is no sort box; a value not in
    // the list leaves the box on its current entry.
    m_sort = value;
    if (!m_sortBox)
        return;
    for (int i = 0; i < m_sorts.size(); ++i) {
        if (m_sorts[i].value == value)
            m_sortBox->setCurrentIndex(i);
    }
}

// Gives null when no chip has this value, so callers must check.
QPushButton* FilterChipRow::chipButton(const QString& value) const
{
    for (int i = 0; i < m_chips.size(); ++i) {
        if (m_chips[i].value == value)
            return m_chipButtons[i];
    }
    return nullptr;
}

void FilterChipRow::retranslate()
{
    for (int i = 0; i < m_chips.size(); ++i)
        m_chipButtons[i]->setText(m_chips[i].label);
    if (m_sortBox) {
        m_sortCaption->setText(m_sortLabel);
        for (int i = 0; i < m_sorts.size(); ++i)
            m_sortBox->setItemText(i, m_sorts[i].label);
    }
    if (m_clear)
        m_clear->setText(m_clearLabel);
    // The strip is as tall as a chip, whatever the font.
    int h = 0;
    // Measured after the texts are set, because the size hints depend on them; a change of
    // language can therefore change the height.
    for (QPushButton* b : m_chipButtons)
        h = std::max(h, b->sizeHint().height());
    // Room for the scroll bar is always reserved, so the strip does not change height when the bar
    // appears: chips 32 px high with a 14 px bar give 32 + 14 + 2 = 48.
    const int bar = m_scroll->horizontalScrollBar()->sizeHint().height();
    m_scroll->setFixedHeight(h + bar + 2);
}

void FilterChipRow::restyle()
{
    for (int i = 0; i < m_chips.size(); ++i) {
        const bool selected = m_chips[i].value == m_filter;
        const QColor tone = toneColour(m_chips[i].tone);
        QPushButton* chip = m_chipButtons[i];
        chip->setProperty("selected", selected);
        // Border width, padding and font weight are the same in both states, so selecting a chip
        // changes its colours but not its size. HexArgb keeps the alpha of see-through colours,
        // which a plain name() drops.
        chip->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; font-weight: 700; border: 1px solid %3;"
                           " border-radius: 16px; padding: 6px 14px; }")
                .arg((selected ? statusFill(tone) : cardBg()).name(QColor::HexArgb),
                     (selected ? tone : secondaryText()).name(QColor::HexArgb),
                     (selected ? tone : chipBorder()).name(QColor::HexArgb)));
    }
    if (m_clear) {
        // The colour is drawn into the pixmap, so the icon has to be made anew whenever the theme
        // changes.
        m_clear->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::ClearAll, 18, accentColor())));
        m_clear->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2;"
                                              " border-radius: 10px; padding: 6px 12px; font-weight: 600; }")
                                   .arg(accentColor().name(), chipBorder().name(QColor::HexArgb)));
    }
    if (m_sortCaption)
        m_sortCaption->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(secondaryText().name(QColor::HexArgb)));
}
