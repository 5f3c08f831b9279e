/*
 * Lays out a sign-in page once in the constructor and paints its background in paintEvent. The
 * scroll area, its viewport and the column are made transparent, because an opaque one would cover
 * that painting. The constructor calls recolour for the first colours and then connects it to the
 * theme's change signal. Pages fill the column afterwards.
 */
#include "widgets/auth_page_frame.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "widgets/line_icons.h"
#include "widgets/responsive.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

AuthPageFrame::AuthPageFrame(bool backArrow, Background background, QWidget* parent, int columnWidth)
    : QWidget(parent), m_scroll(new QScrollArea(this)), m_background(background)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (backArrow) {
        auto* bar = new QHBoxLayout;
        bar->setContentsMargins(8, 8, 8, 0);
        m_back = new QToolButton(this);
        m_back->setObjectName(QStringLiteral("backButton"));
        m_back->setAutoRaise(true);
        m_back->setIconSize(QSize(24, 24));
        m_back->setCursor(Qt::PointingHandCursor);
        m_back->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; padding: 6px; }"));
        connect(m_back, &QToolButton::clicked, this, &AuthPageFrame::backRequested);
        bar->addWidget(m_back);
        m_title = new QLabel(this);
        m_title->setObjectName(QStringLiteral("pageTitle"));
        m_title->setProperty("role", "appBarTitle");
        m_title->setVisible(false);
        bar->addWidget(m_title, 1);
        // Holds the arrow at the left while the title is hidden and takes no room. Once the title
        // shows, its stretch of 1 wins the free width over the 0 here.
        bar->addStretch();
        outer->addLayout(bar);
    }
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("authColumn"));
    body->setAttribute(Qt::WA_TranslucentBackground);
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(24, 16, 24, 24);
    m_column->setSpacing(12);
    m_column->addStretch();  // the page adds its contents and a closing stretch: short pages sit in the middle
    QWidget* capped = capWidthTo(body, columnWidth);
    capped->setAttribute(Qt::WA_TranslucentBackground);
    m_scroll->setWidget(capped);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll, 1);
    // The arrow has no icon until this first call, so it must come after the bar is built.
    recolour();
    connect(&appThemeNotifier(), &ObservableBase::changed, this, &AuthPageFrame::recolour);
}

// Removes the stretch the constructor put first. Only a spacer at index 0 is taken, and takeAt
// gives up ownership, so it is deleted here. A second call would take the page's own closing
// stretch if that were then the first item.
void AuthPageFrame::alignTop()
{
    if (m_column->count() > 0 && m_column->itemAt(0)->spacerItem())
        delete m_column->takeAt(0);
}

void AuthPageFrame::setTitle(const QString& title)
{
    // The title is made only along with the back arrow; on a frame without one the text is
    // dropped.
    if (!m_title)
        return;
    m_title->setText(title);
    m_title->setVisible(!title.isEmpty());
}

void AuthPageFrame::recolour()
{
    // The pixmap holds the colour it was drawn with, so a theme change needs a new one.
    if (m_back)
        m_back->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::ArrowBack, 24, primaryText())));
    update();
}

void AuthPageFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_background == Background::Gradient)
        painter.fillRect(rect(), QBrush(pageGradient()));
    else
        painter.fillRect(rect(), pageBg());
}
