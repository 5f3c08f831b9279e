/*
 * Frames a page meant for admins: a bar with a back button, title and action buttons above a stack
 * that holds a notice and the page's body. m_admin decides which of the two shows and whether the
 * action buttons are visible. Loading waits for the first show, noted in m_started, and for admin
 * access, whichever comes later; losing access drops the loads. Static helpers build scroll areas
 * and bottom sheets for such pages.
 */
#include "widgets/admin_page_frame.h"

#include "core/services/role_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "l10n/retranslatable.h"
#include "widgets/empty_state.h"
#include "widgets/modal_overlay.h"
#include "widgets/wrap_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

// m_notice is handed m_stack, and members are initialised in the order the class declares them, so
// m_stack has to be declared before m_notice.
AdminPageFrame::AdminPageFrame(QWidget* parent)
    : QWidget(parent), m_back(new QToolButton(this)), m_title(new WrapLabel(this)), m_bar(new QHBoxLayout),
      m_stack(new QStackedWidget(this)),
      m_notice(new EmptyState(LineIcons::icon(LineIcons::Icon::Lock), QString(), QString(), m_stack))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_bar->setContentsMargins(8, 8, 8, 4);
    m_bar->setSpacing(4);
    m_back->setObjectName(QStringLiteral("backButton"));
    m_back->setAutoRaise(true);
    m_back->setIconSize(QSize(24, 24));
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; padding: 6px; }"));
    m_bar->addWidget(m_back);
    m_title->setObjectName(QStringLiteral("pageTitle"));
    QFont tf = m_title->font();
    tf.setBold(true);
    m_title->setFont(AppFonts::scaled(tf, 1.25));
    m_title->setWordWrap(true);
    m_bar->addWidget(m_title, 1);
    outer->addLayout(m_bar);
    m_notice->setObjectName(QStringLiteral("adminNotice"));
    m_stack->addWidget(m_notice);
    outer->addWidget(m_stack, 1);
    connect(m_back, &QToolButton::clicked, this, &AdminPageFrame::backRequested);

    // Read before listening, so the listener has a value to compare with and applyAccess below
    // shows the right side from the start.
    m_admin = RoleService::notifier().value().isAdmin();
    RoleService::notifier().listen(this, [this](const StaffAccess& access) {
        const bool admin = access.isAdmin();
        // A change of access that leaves the admin state as it was must not start the loads again.
        if (admin == m_admin)
            return;
        // The state and the visible page change before the signal and the loads, so the code they
        // reach already finds the new access in place.
        m_admin = admin;
        applyAccess();
        emit accessChanged(admin);
        if (!admin)
            dropLoads();
        else if (m_started)
            startLoads();
    });
    Retranslatable::bind(this, [this] {
        // Set from the stored Tx, so the title can follow a change of language.
        m_title->setText(m_titleText);
        m_back->setToolTip(Tx{"Back", "နောက်သို့"});
        m_notice->setTitle(Tx{"Admins only", "Admin သာ ကြည့်နိုင်သည်"});
        m_notice->setSubtitle(Tx{"Only the shop's admin can use this page.", "ဤစာမျက်နှာကို ဆိုင်၏ Admin သာ အသုံးပြုနိုင်ပါသည်။"});
    });
    applyStyle();
    applyAccess();
}

QScrollArea* AdminPageFrame::scrollArea(QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    return scroll;
}

void AdminPageFrame::clearLayout(QLayout* layout)
{
    // takeAt returns null once the layout is empty, which ends the loop. The layout itself stays
    // and can be filled again.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            // Deletion waits for the event loop, so a handler of one of these widgets may clear
            // the layout it sits in.
            w->deleteLater();
        }
        delete item;
    }
}

// Returns the column inside the scrolling content, not the panel's own layout; the caller adds its
// fields there. The object name also goes into the style selector, so it must be a valid
// identifier there.
QVBoxLayout* AdminPageFrame::makeSheet(QFrame* panel, const QString& objectName)
{
    panel->setObjectName(objectName);
    panel->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-top-left-radius: 20px; border-top-right-radius: 20px; } "
                                        "QLabel, QCheckBox { color: %3; }")
                             .arg(objectName, cardBg().name(QColor::HexArgb), primaryText().name(QColor::HexArgb)));
    auto* outer = new QVBoxLayout(panel);
    outer->setContentsMargins(0, 0, 0, 0);
    QScrollArea* scroll = scrollArea(panel);
    outer->addWidget(scroll);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(6);
    scroll->setWidget(content);
    return column;
}

QCoro::Task<> AdminPageFrame::showSheet(QWidget* context, std::function<QWidget*(ModalOverlay&)> build,
                                        std::function<void(QWidget* panel)> onYes)
{
    ModalOverlay::Options options;
    options.presentation = ModalOverlay::Presentation::BottomSheet;
    options.sheetMaxWidth = 560;
    options.sheetHeightFraction = 0.9;
    QWidget* panel = nullptr;
    // The builder captures locals by reference and sets panel, so it has to run before open
    // returns; the connection below needs panel.
    QPointer<ModalOverlay> overlay = ModalOverlay::open(context, options, [&](ModalOverlay& o) {
        panel = build(o);
        return panel;
    });
    if (!overlay)
        co_return;
    // The panel is the connection's context, so onYes isn't called once it is destroyed. Closing
    // without a result, or with a false one, skips onYes.
    QObject::connect(overlay.data(), &ModalOverlay::finished, panel, [onYes, panel](const QVariant& result) {
        if (result.isValid() && result.toBool() && onYes)
            onYes(panel);
    });
    co_await ModalOverlay::untilClosed(overlay);
}

// Keeps the Tx as well as showing it, because the retranslation handler sets the label from
// m_titleText again.
void AdminPageFrame::setTitle(const Tx& title)
{
    m_titleText = title;
    m_title->setText(title);
}

void AdminPageFrame::setBody(QWidget* body)
{
    m_body = body;
    m_stack->addWidget(body);
    // The stack goes on showing its current page when a widget is added, so an admin would still
    // see the notice without this.
    applyAccess();
}

QToolButton* AdminPageFrame::addBarButton(LineIcons::Icon icon, const QString& objectName)
{
    auto* button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setIconSize(QSize(22, 22));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; padding: 6px; }"));
    button->setIcon(QIcon(LineIcons::pixmap(icon, 22, primaryText())));
    // Remembered on the button so that applyStyle can draw the same icon again in a new text
    // colour.
    button->setProperty("lineIcon", int(icon));
    m_bar->addWidget(button);
    m_barButtons.append(button);
    applyAccess();
    return button;
}

QToolButton* AdminPageFrame::addRefreshButton(std::function<void()> refresh)
{
    QToolButton* button = addBarButton(LineIcons::Icon::Sync, QStringLiteral("refresh"));
    // Checks access itself because the F5 shortcut belongs to the frame and still works while the
    // button is hidden.
    const auto run = [this, refresh = std::move(refresh)] {
        if (m_admin)
            refresh();
    };
    connect(button, &QToolButton::clicked, this, run);
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(f5, &QShortcut::activated, this, run);
    return button;
}

void AdminPageFrame::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Show events come again each time the page returns to view; the loads start from here on the
    // first one alone.
    if (m_started)
        return;
    // Set for non-admins too, so that the role listener can start the loads if access is granted
    // later.
    m_started = true;
    if (m_admin)
        startLoads();
}

void AdminPageFrame::applyAccess()
{
    // The notice also stands in for an admin as long as no body has been set.
    m_stack->setCurrentWidget(m_admin && m_body ? m_body : static_cast<QWidget*>(m_notice));
    for (QToolButton* b : m_barButtons)
        b->setVisible(m_admin);
}

void AdminPageFrame::applyStyle()
{
    m_back->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::ArrowBack, 24, primaryText())));
    for (QToolButton* b : m_barButtons)
        b->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon(b->property("lineIcon").toInt()), 22, primaryText())));
    m_title->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(primaryText().name(QColor::HexArgb)));
}

void AdminPageFrame::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Icons are pixmaps drawn in a fixed colour and don't follow the palette by themselves.
    // applyStyle restyles child widgets and not the frame, so it doesn't bring this event back.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        applyStyle();
}
