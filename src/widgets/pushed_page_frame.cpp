/*
 * Builds a top bar above a scroll area and sends both ways of leaving, the back button and Escape,
 * into the backRequested signal. The constructor creates the layouts once, and a page then fills
 * them through the accessors. Colours are applied separately by recolour, which runs at the end of
 * construction and again after a theme change. addAction leaves a property on its buttons by which
 * recolour finds them later.
 */
#include "widgets/pushed_page_frame.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme_settings.h"
#include "widgets/line_icons.h"
#include "widgets/responsive.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <QTimer>

PushedPageFrame::PushedPageFrame(QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 8, 4);
    m_back = new QToolButton(this);
    m_back->setObjectName(QStringLiteral("back"));
    m_back->setIcon(LineIcons::icon(LineIcons::Icon::ArrowBack));
    m_back->setAutoRaise(true);
    m_back->setIconSize(QSize(22, 22));
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("pageTitle"));
    QFont tf = m_title->font();
    tf.setBold(true);
    m_title->setFont(AppFonts::scaled(tf, 1.3));
    m_actions = new QHBoxLayout;
    m_actions->setSpacing(4);
    bar->addWidget(m_back);
    bar->addWidget(m_title, 1);
    bar->addLayout(m_actions);
    outer->addLayout(bar);

    // Made without a parent: capWidth takes the column as its child, the holder's layout takes the
    // cap, and the scroll area takes the holder.
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("pageBody"));
    m_body = new QVBoxLayout(column);
    m_body->setContentsMargins(16, 8, 16, 16);
    m_body->setSpacing(0);
    auto* holder = new QWidget;
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->addWidget(capWidth(column));
    // Takes up the spare height, so a short body stays at the top of the viewport.
    holderLayout->addStretch(1);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(holder);
    outer->addWidget(m_scroll, 1);

    connect(m_back, &QToolButton::clicked, this, &PushedPageFrame::backRequested);
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, this, &PushedPageFrame::backRequested);
    // The theme's colours are in force once the change has been applied: restyle after it.
    appThemeNotifier().listen(this, [this](const AppThemeSettings&) { QTimer::singleShot(0, this, [this] { recolour(); }); });
    // Needs m_back and m_title to exist already, so it comes after both are built.
    recolour();
}

void PushedPageFrame::recolour()
{
    m_back->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::ArrowBack, 22, primaryText())));
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(primaryText().name(QColor::HexArgb)));
    // Actions that show a line icon take the text colour too.
    for (QToolButton* b : findChildren<QToolButton*>()) {
        // The property decides which buttons are redrawn, and the search reaches the body too, so
        // a tool button placed there with this property is also recoloured.
        const QVariant icon = b->property("lineIcon");
        if (icon.isValid())
            b->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon(icon.toInt()), 22, primaryText())));
    }
}

QToolButton* PushedPageFrame::addAction(LineIcons::Icon icon, const QString& objectName)
{
    auto* button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setIconSize(QSize(22, 22));
    // The pixmap has its colour drawn in, so the icon's number is kept to draw it again in another
    // colour.
    button->setProperty("lineIcon", int(icon));
    button->setIcon(QIcon(LineIcons::pixmap(icon, 22, primaryText())));
    m_actions->addWidget(button);
    return button;
}

void PushedPageFrame::setTitle(const QString& title) { m_title->setText(title); }
