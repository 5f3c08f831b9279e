/*
 * Builds a centred icon, heading and muted line in the column of the page frame. The constructor
 * sets up the labels while they are still empty; their texts and the icon are set in retranslate,
 * which is bound to the page through Retranslatable.
 */
#include "features/home/placeholder_page.h"

#include "core/theme/app_colors.h"
#include "l10n/retranslatable.h"
#include "widgets/line_icons.h"
#include "widgets/wrap_label.h"

#include <QLabel>
#include <QVBoxLayout>

// The back arrow also decides the background: Plain with it, Gradient without.
PlaceholderPage::PlaceholderPage(Tx title, bool backArrow, QWidget* parent)
    : AuthPageFrame(backArrow, backArrow ? Background::Plain : Background::Gradient, parent), m_titleText(std::move(title)), m_icon(new QLabel(this)),
      m_heading(new WrapLabel(this)), m_line(new WrapLabel(this))
{
    setObjectName(QStringLiteral("placeholderPage"));
    m_icon->setAlignment(Qt::AlignCenter);
    m_heading->setObjectName(QStringLiteral("placeholderTitle"));
    m_heading->setAlignment(Qt::AlignCenter);
    m_heading->setWordWrap(true);
    m_heading->setProperty("role", QStringLiteral("title"));
    m_line->setObjectName(QStringLiteral("placeholderLine"));
    m_line->setAlignment(Qt::AlignCenter);
    m_line->setWordWrap(true);
    m_line->setProperty("role", QStringLiteral("muted"));
    column()->addWidget(m_icon);
    column()->addWidget(m_heading);
    column()->addWidget(m_line);
    // Takes the spare height below the line, so the three labels stay together instead of
    // spreading apart.
    column()->addStretch();
    Retranslatable::bind(this, [this] { retranslate(); });
}

void PlaceholderPage::retranslate()
{
    // Drawn afresh on each call, with the secondary text colour and pixel ratio of that moment.
    m_icon->setPixmap(LineIcons::pixmap(LineIcons::Icon::Inventory, 48, secondaryText(), devicePixelRatioF()));
    if (backButton())
        setTitle(m_titleText);
    m_heading->setText(m_titleText);
    m_line->setText(Tx{"This page comes in a later build.", "ဤစာမျက်နှာကို နောက်ထွက်မည့် ဗားရှင်းတွင် ထည့်ပေးပါမည်။"});
}
