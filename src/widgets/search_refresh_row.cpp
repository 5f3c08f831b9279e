/*
 * Lays out a search box and a refresh button in one row and joins two ways of asking for a
 * refresh, the button and F5, in the refreshRequested signal. The constructor does all the wiring,
 * including the callbacks that renew the button's tip and icon.
 */
#include "widgets/search_refresh_row.h"

#include "core/theme/app_colors.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "widgets/line_icons.h"
#include "widgets/theme_restyle.h"

#include <QKeySequence>
#include <QLineEdit>
#include <QPointer>
#include <QShortcut>
#include <QToolButton>

SearchRefreshRow::SearchRefreshRow(QWidget* host, QWidget* page)
{
    m_search = new QLineEdit(host);
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(LineIcons::icon(LineIcons::Icon::Search), QLineEdit::LeadingPosition);
    addWidget(m_search, 1);
    m_refresh = new QToolButton(host);
    m_refresh->setObjectName(QStringLiteral("refresh"));
    m_refresh->setAutoRaise(true);
    addWidget(m_refresh);
    connect(m_refresh, &QToolButton::clicked, this, &SearchRefreshRow::refreshRequested);
    connect(new QShortcut(QKeySequence(Qt::Key_F5), page), &QShortcut::activated, this, &SearchRefreshRow::refreshRequested);

    // The callbacks hold a guarded pointer instead of this, so a theme change after the button is
    // gone does nothing.
    QPointer<QToolButton> refresh = m_refresh;
    Retranslatable::bind(refresh, [refresh] { refresh->setToolTip(Tx{"Refresh", "ပြန်ဖွင့်ရန်"}); });
    const auto restyle = [refresh] {
        if (refresh)
            refresh->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::Sync, 22, primaryText())));
    };
    // The host hears of a new theme as the page does.
    ThemeRestyle::follow(host, restyle);
    // The icon is set nowhere else in the constructor, so the first one is drawn here.
    restyle();
}
