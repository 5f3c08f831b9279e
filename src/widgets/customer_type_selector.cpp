/*
 * Shows a customer type as two chips, one of them highlighted. A click goes through choose, which
 * only emits changed; the stored type and the highlight move when the owner calls setCustomerType.
 * Theme changes rebuild the chips' style sheets from the stored type.
 */
#include "widgets/customer_type_selector.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {
const QString kRetail = QStringLiteral("RETAIL");
const QString kWholesale = QStringLiteral("WHOLESALE");
} // namespace

CustomerTypeSelector::CustomerTypeSelector(const QString& customerType, QWidget* parent)
    : QWidget(parent), m_caption(new QLabel(this)), m_retail(new QPushButton(this)),
      m_wholesale(new QPushButton(this)), m_type(customerType)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The stretch gives the caption the spare width and keeps the chips at the end of the row.
    row->addWidget(m_caption, 1);
    row->addWidget(m_retail);
    row->addSpacing(8);
    row->addWidget(m_wholesale);
    for (QPushButton* chip : {m_retail, m_wholesale}) {
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFocusPolicy(Qt::StrongFocus);
    }
    connect(m_retail, &QPushButton::clicked, this, [this] { choose(kRetail); });
    connect(m_wholesale, &QPushButton::clicked, this, [this] { choose(kWholesale); });
    applyStyle();
    appThemeNotifier().listen(this, [this](const AppThemeSettings&) { applyStyle(); });
    Retranslatable::bind(this, [this] { retranslate(); });
}

QString CustomerTypeSelector::of(const std::optional<Row>& row)
{
    if (!row)
        return kRetail;
    const QJsonValue v = row->value(QStringLiteral("customer_type"));
    // A value that is not a string is compared by its variant text. A null gives an empty text and
    // so ends as RETAIL, while "Wholesale" matches after upper-casing.
    const QString text = v.isString() ? v.toString() : v.toVariant().toString();
    return text.toUpper() == kWholesale ? kWholesale : kRetail;
}

// Anything else, an empty or unknown type included, highlights the retail chip, although
// customerType() still returns the text as it was given.
bool CustomerTypeSelector::wholesaleSelected() const { return m_type.toUpper() == kWholesale; }

void CustomerTypeSelector::setCustomerType(const QString& customerType)
{
    m_type = customerType;
    applyStyle();
}

void CustomerTypeSelector::choose(const QString& customerType)
{
    // The chips stay enabled and keep their look when interaction is off; only the signal is held
    // back. setCustomerType works regardless.
    if (!m_interactive)
        return;
    emit changed(customerType);
}

void CustomerTypeSelector::retranslate()
{
    m_caption->setText(Tx{"Customer Type", "ဖောက်သည်အမျိုးအစား"});
    m_retail->setText(Tx{"Retail", "လက်လီ"});
    m_wholesale->setText(Tx{"Wholesale", "လက်ကား"});
}

void CustomerTypeSelector::applyStyle()
{
    m_caption->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; font-weight: 700;")
                                 .arg(secondaryText().name(QColor::HexArgb)));
    const bool wholesale = wholesaleSelected();
    auto styleChip = [](QPushButton* chip, bool selected) {
        // The property mirrors the state for readers outside; the colours below come from the
        // argument, not from it.
        chip->setProperty("selected", selected);
        chip->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; font-weight: 700; border: 1px solid %3;"
                           " border-radius: 8px; padding: 6px 12px; }")
                .arg((selected ? accentColor() : cardBg()).name(QColor::HexArgb),
                     (selected ? pageBg() : secondaryText()).name(QColor::HexArgb),
                     (selected ? accentColor() : chipBorder()).name(QColor::HexArgb)));
    };
    styleChip(m_retail, !wholesale);
    styleChip(m_wholesale, wholesale);
}
