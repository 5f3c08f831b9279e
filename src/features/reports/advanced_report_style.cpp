/*
 * Makes the report's frames and labels with their colours written into style sheet text, so a
 * theme change reaches them only when they are made again or restyled.
 */
#include "features/reports/advanced_report_style.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "widgets/wrap_label.h"

#include <QFrame>

QString AdvancedReportStyle::hex(const QColor& c)
{
    // HexArgb keeps the alpha, which the default name() would drop.
    return c.name(QColor::HexArgb);
}

QFrame* AdvancedReportStyle::card(QWidget* parent, const QString& objectName)
{
    auto* card = new QFrame(parent);
    card->setObjectName(objectName);
    // The selector names the object because QLabel is a QFrame too: a bare "QFrame" rule would
    // also paint the labels inside the card.
    card->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 16px; }").arg(objectName, hex(cardBg())));
    return card;
}

QLabel* AdvancedReportStyle::title(const QString& text, QWidget* parent, double scale)
{
    auto* label = new WrapLabel(text, parent);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(AppFonts::scaled(f, scale));
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(hex(primaryText())));
    return label;
}

QLabel* AdvancedReportStyle::note(const QString& text, QWidget* parent)
{
    auto* label = new WrapLabel(text, parent);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 12px; }").arg(hex(secondaryText())));
    return label;
}
