/*
 * Lays out a heading as a round badge beside a stretching column of two wrapping labels. The
 * widgets are built once and then refreshed along two separate paths: recolour() rebuilds the
 * style sheets and the icon when the theme notifier reports a change, and the bound lambda sets
 * both texts again from the stored Tx values.
 */
#include "widgets/section_title.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "l10n/retranslatable.h"
#include "widgets/wrap_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

SectionTitle::SectionTitle(LineIcons::Icon icon, Tx title, Tx description, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_titleText(std::move(title)), m_descriptionText(std::move(description)),
      m_badge(new QLabel(this)), m_title(new WrapLabel(this)), m_description(new WrapLabel(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 4);
    row->setSpacing(12);
    m_badge->setFixedSize(40, 40);
    m_badge->setAlignment(Qt::AlignCenter);
    row->addWidget(m_badge, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title->setObjectName(QStringLiteral("sectionTitle"));
    m_title->setWordWrap(true);
    m_description->setObjectName(QStringLiteral("sectionDescription"));
    m_description->setWordWrap(true);
    texts->addWidget(m_title);
    texts->addWidget(m_description);
    row->addLayout(texts, 1);
    // Called once directly, as the connection below covers only later theme changes.
    recolour();
    connect(&appThemeNotifier(), &ObservableBase::changed, this, &SectionTitle::recolour);
    Retranslatable::bind(this, [this] {
        m_title->setText(m_titleText);
        m_description->setText(m_descriptionText);
    });
}

void SectionTitle::recolour()
{
    QColor tint = accentColor();
    tint.setAlphaF(0.15);
    // The 20 px radius is half of the fixed 40 px badge, which makes it a circle; change both
    // together. HexArgb keeps the 15% alpha, which a plain name() would drop.
    m_badge->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 20px; }").arg(tint.name(QColor::HexArgb)));
    m_badge->setPixmap(LineIcons::pixmap(m_icon, 22, accentColor()));
    m_title->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: 700; font-size: 16px; }").arg(primaryText().name()));
    m_description->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(secondaryText().name(QColor::HexArgb)));
}
