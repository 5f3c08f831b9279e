/*
 * Lays out the header row and keeps its icons in step with the theme. An icon is a pixmap drawn in
 * one fixed colour, so recolour() draws them again when the palette or style changes, and
 * retranslate() ends with the same pass. Later actions go in just before the refresh button; icon
 * actions are also kept in m_actions so that both passes reach them. Clicks on back and refresh
 * only leave as signals.
 */
#include "widgets/page_header_bar.h"

#include "core/theme/app_colors.h"
#include "l10n/retranslatable.h"
#include "widgets/page_title_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QToolButton>

namespace {

// The icons are shown at the size they are drawn for: scaled down to the style's small size,
// their strokes thin to pale grey lines that no longer stand out from the bar.
constexpr QSize kPageHeaderIcon(22, 22);

}  // namespace

PageHeaderBar::PageHeaderBar(Kind kind, QWidget* parent) : QWidget(parent), m_kind(kind)
{
    m_row = new QHBoxLayout(this);
    m_row->setSpacing(0);
    m_row->setContentsMargins(8, m_kind == Kind::pushed ? 12 : 10, 8, m_kind == Kind::pushed ? 8 : 6);
    m_back = new QToolButton(this);
    // PageStack::backArrowOf() finds the arrow by this name. Under another name Esc, Alt+Left and
    // the mouse's back button would close the page without pressing it.
    m_back->setObjectName(QStringLiteral("back"));
    m_back->setAutoRaise(true);
    m_back->setIconSize(kPageHeaderIcon);
    m_row->addWidget(m_back);
    connect(m_back, &QToolButton::clicked, this, &PageHeaderBar::backRequested);
    m_title = new PageTitleLabel(this);
    if (m_kind == Kind::book)
        m_title->setStyleSheet(QStringLiteral("QLabel { font-size: 20px; font-weight: 700; }"));
    m_refresh = new QToolButton(this);
    m_refresh->setObjectName(QStringLiteral("refresh"));
    m_refresh->setAutoRaise(true);
    m_refresh->setIconSize(kPageHeaderIcon);
    // The stretch of 1 gives the title all spare width, which keeps the actions and refresh at the
    // far end.
    m_row->addWidget(m_title, 1);
    m_row->addWidget(m_refresh);
    connect(m_refresh, &QToolButton::clicked, this, &PageHeaderBar::refreshRequested);
    // Bound last because retranslate() uses both buttons, which have to exist before it can run.
    Retranslatable::bind(this, [this] { retranslate(); });
}

void PageHeaderBar::setTitle(const QString& title) { m_title->setText(title); }

QToolButton* PageHeaderBar::addAction(LineIcons::Icon icon, const QString& objectName, const Tx& toolTip)
{
    auto* button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setToolTip(toolTip);
    button->setIconSize(kPageHeaderIcon);
    button->setIcon(QIcon(LineIcons::pixmap(icon, 22, primaryText())));
    // Taking refresh's place moves refresh one to the right: adding A, then B gives title, A, B,
    // refresh.
    m_row->insertWidget(m_row->indexOf(m_refresh), button);
    // The list holds plain pointers, so the button has to live as long as the bar, its parent.
    m_actions << Action{button, icon, toolTip};
    return button;
}

QToolButton* PageHeaderBar::addTextAction(const QString& text, const QString& objectName)
{
    auto* button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setText(text);
    button->setAutoRaise(true);
    button->setStyleSheet(QStringLiteral("QToolButton { font-weight: 700; padding: 4px 8px; }"));
    // Not entered in m_actions: the text stays as given when the language changes, and there is no
    // icon to redraw.
    m_row->insertWidget(m_row->indexOf(m_refresh), button);
    return button;
}

void PageHeaderBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        recolour();
}

void PageHeaderBar::retranslate()
{
    m_back->setToolTip(Tx{"Back", "နောက်သို့"});
    m_refresh->setToolTip(Tx{"Refresh", "ပြန်ဖွင့်ရန်"});
    for (const Action& action : m_actions)
        action.button->setToolTip(action.toolTip);
    recolour();
}

void PageHeaderBar::recolour()
{
    m_back->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::ArrowBack, 22, primaryText())));
    m_refresh->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::Sync, 22, primaryText())));
    for (const Action& action : m_actions)
        action.button->setIcon(QIcon(LineIcons::pixmap(action.icon, 22, primaryText())));
}
