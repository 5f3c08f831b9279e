/*
 * Shows a shop's staff as a searchable, sortable list of cards below an invitation card, with
 * controls for role, permissions, suspension and removal. Separate reads fill m_members with
 * m_roles, m_code and m_joins, and the rebuild methods draw the widgets from those fields, not
 * straight from a reply. A control on a card launches a coroutine that may ask for confirmation,
 * sends the change through ShopService and then has the list read again, while m_busy names the
 * members with a change under way. m_unsent keeps permission saves that have not gone through, so
 * the card can offer a retry. The page can be closed during an await, which is why many of the
 * coroutines hold a QPointer to it and test that before they go on.
 */
#include "features/settings/staff_management_page.h"

#include "core/services/member_session.h"
#include "core/services/shop_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme_settings.h"
#include "features/settings/admin_list_read.h"
#include "features/settings/admin_row_action.h"
#include "features/settings/member_permissions_sheet.h"
#include "features/settings/role_manager_page.h"
#include "features/settings/staff_activity_page.h"
#include "ground/f.h"
#include "ground/row_value.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "platform/backend/backend_client.h"
#include "widgets/admin_page_frame.h"
#include "widgets/confirm_dialog.h"
#include "widgets/empty_state.h"
#include "widgets/page_push.h"
#include "widgets/progress_circle.h"
#include "widgets/responsive.h"
#include "widgets/skeleton_list_page.h"
#include "widgets/transient_bar.h"
#include "widgets/ui_guard.h"
#include "widgets/wrap_label.h"

#include <QActionGroup>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Prefixes for failure messages, in English and Burmese. They stay Tx values here and become text
// only where they are used, so a message follows the language chosen at that moment.
const Tx kStaffLoadError{"Load error: ", "ဖွင့်၍မရပါ: "};
const Tx kStaffInviteError{"Invite code error: ", "ဖိတ်ကြားကုဒ် အမှား: "};
const Tx kStaffRegenerateError{"Could not regenerate: ", "အသစ်ပြန်မထုတ်နိုင်ပါ: "};
const Tx kStaffUpdateError{"Update error: ", "ပြင်ဆင်ရာတွင် အမှား: "};
const Tx kStaffRemoveError{"Remove error: ", "ဖယ်ရှားရာတွင် အမှား: "};
const Tx kStaffPermissionError{"Permission update error: ", "ခွင့်ပြုချက် ပြင်ရာတွင် အမှား: "};

// A member's card: a tap anywhere on it that no control takes opens the member's activity.
class StaffMemberCardFrame : public QFrame {
public:
    using QFrame::QFrame;
    // May be left empty, in which case a tap does nothing.
    std::function<void()> onTap;

protected:
    // QWidget ignores a press by default and lets it pass to the parent. Accepting it makes the
    // card the mouse grabber, so the matching release arrives here too.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The release must fall inside the card: pressing, dragging off and letting go cancels the
        // tap, as it does on a button.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
    }
};

// Reads one column as text. The column name goes through QLatin1String, so it has to be plain
// ASCII.
QString staffPageText(const Row& row, const char* column)
{
    return RowValue::text(row.value(QLatin1String(column)));
}

// The name in the dialogs: the e-mail address, or "this account".
QString staffDialogName(const Row& member)
{
    // Tests the e-mail alone: a member with a full name but no e-mail address is still called
    // "this account" in the dialogs.
    const QString email = staffPageText(member, "email");
    return email.isEmpty() ? Tx{"this account", "ဤအကောင့်"}.text() : email;
}

// Makes a flat icon button owned by the parent. The colour is painted into the pixmap, so a button
// that outlives a theme change needs a new icon, which recolour() sets for the fixed buttons;
// those on the cards are made again with the card.
QToolButton* staffIconButton(QWidget* parent, LineIcons::Icon icon, const QColor& color, const QString& objectName)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setIconSize(QSize(20, 20));
    b->setIcon(QIcon(LineIcons::pixmap(icon, 20, color)));
    return b;
}

// Makes a small rounded label whose fill and border are derived from the one colour passed in. The
// caller sets the object name and places it in a layout; the parent owns it.
QLabel* staffBadge(QWidget* parent, const QString& text, const QColor& color)
{
    auto* badge = new WrapLabel(text, parent);
    // Fill and border are written as HexArgb to keep their alpha, which a plain name() would drop.
    // The text colour is written without alpha.
    badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: 8px; "
                                        "padding: 1px 6px; font-size: 11px; }")
                             .arg(color.name(), statusFill(color).name(QColor::HexArgb), statusBorder(color).name(QColor::HexArgb)));
    return badge;
}

// Builds the string from the theme's colour at the time of the call. A label keeps the old colour
// after a theme change until its style is set again or the label is remade.
QString staffSecondaryStyle()
{
    return QStringLiteral("QLabel { color: %1; }").arg(secondaryText().name(QColor::HexArgb));
}

}  // namespace

// An empty selfId means the signed-in user. m_self decides which card carries the "You" badge,
// which controls that card lacks and when a role change asks for confirmation first.
StaffManagementPage::StaffManagementPage(QString selfId, QWidget* parent)
    : AdminPageFrame(parent), m_self(selfId.isEmpty() ? MemberSession::userId() : selfId)
{
    setObjectName(QStringLiteral("staffManagementPage"));
    setTitle(Tx{"Staff Management", "ဝန်ထမ်း စီမံခန့်ခွဲမှု"});
    m_rolesButton = addBarButton(LineIcons::Icon::Shield, QStringLiteral("manageRoles"));
    // Refresh reads the list and the joins but not the invite code, which changes on this page
    // only through loadInvite() and regenerateInvite().
    m_refreshButton = addRefreshButton([this] {
        UiGuard::launch(this, kStaffLoadError.text(), [this] { return load(); });
        UiGuard::launch(this, kStaffLoadError.text(), [this] { return loadJoins(); });
    });
    // Comes before the binding below, because retranslate() writes to the widgets made here as
    // well as to the two bar buttons.
    buildBody();
    // The outer lambda only starts the work. UiGuard::launch is given the coroutine together with
    // the text to put before a failure.
    connect(m_rolesButton, &QToolButton::clicked, this,
            [this] { UiGuard::launch(this, kStaffLoadError.text(), [this] { return openRoleManager(); }); });
    Retranslatable::bind(this, [this] { retranslate(); });
}

// Builds the fixed widgets once, with no texts, and connects them. The texts come from
// retranslate(), the colours from recolour(), and the member cards and join lines from the rebuild
// methods.
void StaffManagementPage::buildBody()
{
    m_stack = new QStackedWidget(this);
    m_skeleton = new SkeletonListPage(6, true, false, m_stack);
    QScrollArea* scroll = AdminPageFrame::scrollArea(m_stack);
    // Has no parent at first, because it is placed inside the WidthCap below, which the scroll
    // area then takes over. The member cards later become children of m_content, and cardOf()
    // searches it for them.
    m_content = new QWidget;
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(10);
    scroll->setWidget(new WidthCap(m_content, WidthCap::kDefaultMaxWidth, WidthCap::Mode::Centre));

    // The invitation card.
    auto* invite = m_invite = new QFrame(m_content);
    // recolour() uses this name in its style selector, so both must change together.
    invite->setObjectName(QStringLiteral("inviteCard"));
    auto* inv = new QVBoxLayout(invite);
    inv->setContentsMargins(16, 14, 16, 14);
    inv->setSpacing(6);
    m_inviteHeading = new WrapLabel(invite);
    QFont hf = m_inviteHeading->font();
    hf.setBold(true);
    m_inviteHeading->setFont(hf);
    inv->addWidget(m_inviteHeading);
    m_inviteLine = new WrapLabel(invite);
    m_inviteLine->setWordWrap(true);
    inv->addWidget(m_inviteLine);
    // Shares the card with m_inviteBody: rebuildInvite() shows one of the two and hides the other,
    // depending on m_inviteLoading.
    m_inviteProgress = new ProgressCircle(20, invite);
    inv->addWidget(m_inviteProgress, 0, Qt::AlignHCenter);
    m_inviteBody = new QWidget(invite);
    auto* body = new QVBoxLayout(m_inviteBody);
    body->setContentsMargins(0, 0, 0, 0);
    m_codeLabel = new WrapLabel(m_inviteBody);
    m_codeLabel->setObjectName(QStringLiteral("inviteCode"));
    m_codeLabel->setAlignment(Qt::AlignCenter);
    // Lets the code be marked and copied by hand as well as with the copy button.
    m_codeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont cf = m_codeLabel->font();
    cf.setBold(true);
    // Scaled after the bold flag is set on the same font, and the letter spacing is added last, so
    // one setFont call carries all three settings.
    cf = AppFonts::scaled(cf, 1.8);
    cf.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    m_codeLabel->setFont(cf);
    body->addWidget(m_codeLabel);
    auto* buttons = new QHBoxLayout;
    m_share = new QPushButton(m_inviteBody);
    m_share->setObjectName(QStringLiteral("shareInvite"));
    m_share->setCursor(Qt::PointingHandCursor);
    buttons->addWidget(m_share, 1);
    m_copy = staffIconButton(m_inviteBody, LineIcons::Icon::ContentCopy, accentColor(), QStringLiteral("copyInvite"));
    buttons->addWidget(m_copy);
    m_regenerate = staffIconButton(m_inviteBody, LineIcons::Icon::Sync, accentColor(), QStringLiteral("regenerateInvite"));
    buttons->addWidget(m_regenerate);
    // Stands beside m_regenerate in the row; rebuildInvite() shows only one of them at a time, so
    // the circle appears to replace the button.
    m_regenerateBusy = new ProgressCircle(18, m_inviteBody);
    buttons->addWidget(m_regenerateBusy);
    body->addLayout(buttons);
    m_joinsToggle = new QToolButton(m_inviteBody);
    m_joinsToggle->setObjectName(QStringLiteral("recentJoins"));
    m_joinsToggle->setAutoRaise(true);
    m_joinsToggle->setCursor(Qt::PointingHandCursor);
    m_joinsToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    body->addWidget(m_joinsToggle, 0, Qt::AlignLeft);
    // Holds the join lines and is hidden as a whole while the list is folded. rebuildJoins()
    // empties and refills its layout.
    m_joinsBox = new QWidget(m_inviteBody);
    m_joinsList = new QVBoxLayout(m_joinsBox);
    m_joinsList->setContentsMargins(4, 0, 4, 0);
    m_joinsList->setSpacing(4);
    body->addWidget(m_joinsBox);
    inv->addWidget(m_inviteBody);
    column->addWidget(invite);

    // Search and sort.
    auto* searchRow = new QHBoxLayout;
    m_search = new QLineEdit(m_content);
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(LineIcons::icon(LineIcons::Icon::Search), QLineEdit::LeadingPosition);
    searchRow->addWidget(m_search, 1);
    m_sortButton = staffIconButton(m_content, LineIcons::Icon::ClearAll, primaryText(), QStringLiteral("sort"));
    m_sortButton->setPopupMode(QToolButton::InstantPopup);
    m_sortButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    // A child of the button, which therefore deletes it. QToolButton::setMenu does not take
    // ownership by itself.
    auto* menu = new QMenu(m_sortButton);
    auto* group = new QActionGroup(menu);
    // The loop index is the StaffSort value, stored as the action's data and captured for
    // setSort(). The texts in retranslate() are matched by position, so the enum, this loop and
    // that array must keep the same order: index 1 is "Role" there and StaffSort(1) here.
    for (int s = 0; s < 3; ++s) {
        QAction* a = menu->addAction(QString());
        a->setCheckable(true);
        a->setChecked(s == 0);
        a->setData(s);
        group->addAction(a);
        // Connected to triggered and not toggled: setSort() calls setChecked() on these actions,
        // which does not emit triggered and so cannot lead back here.
        connect(a, &QAction::triggered, this, [this, s] { setSort(StaffSort(s)); });
    }
    m_sortButton->setMenu(menu);
    searchRow->addWidget(m_sortButton);
    column->addLayout(searchRow);

    // Contains nothing but member cards, so rebuild() can clear it without touching the search row
    // above or the empty state below.
    m_cards = new QVBoxLayout;
    m_cards->setSpacing(10);
    column->addLayout(m_cards);
    m_empty = new EmptyState(LineIcons::icon(LineIcons::Icon::People), QString(), QString(), m_content);
    column->addWidget(m_empty);
    // Takes up the spare height, so a short list stays at the top and its cards are not stretched.
    column->addStretch(1);

    m_stack->addWidget(m_skeleton);
    m_stack->addWidget(scroll);
    setBody(m_stack);

    // Each keystroke filters the members already loaded; nothing is sent to the service.
    connect(m_search, &QLineEdit::textChanged, this, [this] { rebuild(); });
    connect(m_share, &QPushButton::clicked, this, [this] { shareInvite(); });
    connect(m_copy, &QToolButton::clicked, this, [this] { copyInvite(); });
    connect(m_regenerate, &QToolButton::clicked, this,
            [this] { UiGuard::launch(this, kStaffRegenerateError.text(), [this] { return regenerateInvite(); }); });
    // Unfolding only draws what m_joins holds at that moment. Reading it again is left to
    // startLoads() and the refresh button.
    connect(m_joinsToggle, &QToolButton::clicked, this, [this] {
        m_joinsExpanded = !m_joinsExpanded;
        rebuildJoins();
    });
    // Comes after all the widgets are made, since recolour() writes to them without testing for
    // null.
    recolour();
    connect(&appThemeNotifier(), &ObservableBase::changed, this, [this] {
        recolour();
        // The joins and the member cards take the new colours by being made again.
        rebuildInvite();
        rebuild();
    });
}

// Restyles the widgets that live as long as the page. It must be run again on a theme change,
// because style sheets and icons hold fixed colours and not references to the theme.
void StaffManagementPage::recolour()
{
    // The selector names the card itself. A bare QFrame rule would also reach the labels inside,
    // since QLabel derives from QFrame, and give each its own background.
    m_invite->setStyleSheet(QStringLiteral("QFrame#inviteCard { background: %1; border-radius: 16px; }").arg(cardBg().name(QColor::HexArgb)));
    m_inviteHeading->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(accentColor().name()));
    m_inviteLine->setStyleSheet(staffSecondaryStyle());
    m_codeLabel->setStyleSheet(QStringLiteral("QLabel { color: %1; padding: 6px; }").arg(primaryText().name(QColor::HexArgb)));
    m_share->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::Send, 18, onAccent())));
    m_share->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px; padding: 8px 14px; font-weight: 600; }")
                               .arg(accentColor().name(), onAccent().name()));
    m_copy->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::ContentCopy, 20, accentColor())));
    m_regenerate->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::Sync, 20, accentColor())));
    m_sortButton->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::ClearAll, 20, primaryText())));
    m_joinsToggle->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-weight: 600; border: none; }").arg(primaryText().name(QColor::HexArgb)));
}

// Sets the fixed texts in the current language, then draws the invite card, joins and member cards
// again, because their texts are written only when they are built.
void StaffManagementPage::retranslate()
{
    m_rolesButton->setToolTip(Tx{"Manage roles", "အခန်းကဏ္ဍများ စီမံရန်"});
    m_refreshButton->setToolTip(Tx{"Refresh", "ပြန်ဖွင့်ရန်"});
    m_inviteHeading->setText(Tx{"Invite New Staff", "ဝန်ထမ်းအသစ် ဖိတ်ရန်"});
    m_inviteLine->setText(Tx{"Tap Share to send a tappable join link (needs the app already installed on their phone), or Copy for the code alone.",
                             "နှိပ်၍ဝင်နိုင်သော link ပို့ရန် Share ကိုနှိပ်ပါ (သူတို့ဖုန်းတွင် app ထည့်ထားပြီးဖြစ်ရမည်)၊ ကုဒ်သာ လိုလျှင် Copy ကိုနှိပ်ပါ။"});
    m_share->setText(Tx{"Share Link", "Link မျှဝေရန်"});
    m_copy->setToolTip(Tx{"Copy code", "ကုဒ် ကူးယူရန်"});
    m_regenerate->setToolTip(Tx{"Regenerate (invalidates old code)", "အသစ်ထုတ်ရန် (ကုဒ်ဟောင်း အသုံးမဝင်တော့ပါ)"});
    m_search->setPlaceholderText(Tx{"Search name or email", "အမည် သို့မဟုတ် အီးမေးလ် ရှာရန်"});
    m_sortButton->setToolTip(Tx{"Sort", "စီရန်"});
    const Tx sorts[] = {{"Name", "အမည်"}, {"Role", "အခန်းကဏ္ဍ"}, {"Joined date", "ဝင်ရောက်သည့်ရက်"}};
    const auto actions = m_sortButton->menu()->actions();
    // Both bounds are tested so that neither the action list nor the array of three texts is
    // overrun if one of them changes length.
    for (int i = 0; i < actions.size() && i < 3; ++i)
        actions[i]->setText(sorts[i]);
    m_empty->setTitle(Tx{"No accounts found", "အကောင့် မတွေ့ပါ"});
    m_empty->setSubtitle(Tx{"Add a login in Supabase first", "Supabase တွင် login တစ်ခု အရင်ထည့်ပါ"});
    // After this, rebuild() draws the joins a second time when they are unfolded. That costs
    // little, and each method stays complete when called alone.
    rebuildInvite();
    rebuild();
}

// Starts three reads that do not wait for one another, so a slow or failed invite code does not
// hold up the member list.
void StaffManagementPage::startLoads()
{
    UiGuard::launch(this, kStaffLoadError.text(), [this] { return load(); });
    UiGuard::launch(this, kStaffInviteError.text(), [this] { return loadInvite(); });
    UiGuard::launch(this, kStaffLoadError.text(), [this] { return loadJoins(); });
}

// Makes the replies still under way out of date. In loadInvite() and loadJoins() the number taken
// at the start then no longer passes isCurrent(), and the reply is dropped without touching the
// page.
void StaffManagementPage::dropLoads()
{
    m_loads.invalidate();
    m_inviteLoads.invalidate();
    m_joinLoads.invalidate();
}

// Reads members and roles and hands the steps to AdminListRead::run, which gets the page's load
// counter, loading flag, stack and skeleton to work with. loadFinished is emitted only when run
// returns true.
QCoro::Task<> StaffManagementPage::load()
{
    if (!hasAccess())
        co_return;
    // Both replies go into locals first, and apply copies them together. If listRoles() throws
    // after listStaff() has answered, the page does not end up with new members beside old roles.
    Rows members;
    Rows roles;
    // Captures the two locals by reference. That holds because they live in this coroutine's
    // frame, which stays alive while it awaits the run below.
    std::function<QCoro::Task<>()> read = [&members, &roles]() -> QCoro::Task<> {
        members = co_await ShopService::listStaff();
        roles = co_await ShopService::listRoles();
    };
    std::function<void()> apply = [this, &members, &roles] {
        m_members = members;
        m_roles = roles;
    };
    const AdminListRead::Page page{
        .widget = this,
        .loads = &m_loads,
        .loading = &m_loading,
        .stack = m_stack,
        .skeleton = m_skeleton,
        .rebuild = [this] { rebuild(); },
        .report = [this](const std::exception_ptr& failure) { UiGuard::showFailure(this, kStaffLoadError.text(), failure); }};
    QCoro::Task<bool> reading = AdminListRead::run(page, std::move(read), std::move(apply));
    if (co_await std::move(reading))
        emit loadFinished();
}

// Fetches the current invite code, or has one made if there is none. A failure keeps the code
// already held, shows a message and still emits inviteFinished; a reply overtaken by a newer load
// ends silently.
QCoro::Task<> StaffManagementPage::loadInvite()
{
    if (!hasAccess())
        co_return;
    QPointer<StaffManagementPage> self(this);
    // Each load takes a new number. If loads 1 and 2 overlap and 1 answers last, its number is no
    // longer current and it leaves the state to load 2.
    const quint64 g = m_inviteLoads.next();
    m_inviteLoading = true;
    rebuildInvite();
    std::exception_ptr failure;
    QString code;
    try {
        code = co_await ShopService::getOrCreateInviteCode();
    } catch (...) {
        // Kept and not reported here, because it must first be known whether the page still exists
        // and whether this load is still the latest.
        failure = std::current_exception();
    }
    // The order matters: m_inviteLoads belongs to the page, so it may be read only once self is
    // known to be alive.
    if (!self || !m_inviteLoads.isCurrent(g))
        co_return;
    if (!failure)
        m_code = code;
    // Cleared on success and failure alike, otherwise the progress circle would stay and hide the
    // code and its buttons.
    m_inviteLoading = false;
    rebuildInvite();
    if (failure)
        UiGuard::showFailure(this, kStaffInviteError.text(), failure);
    emit inviteFinished();
}

// Works like loadInvite() with a counter of its own, so refreshing the joins does not cancel a
// code that is still being fetched.
QCoro::Task<> StaffManagementPage::loadJoins()
{
    if (!hasAccess())
        co_return;
    QPointer<StaffManagementPage> self(this);
    const quint64 g = m_joinLoads.next();
    m_joinsLoading = true;
    rebuildJoins();
    // Tells a failed read from an empty answer: no value keeps the old list, while an empty list
    // replaces it and leads to the "No one has joined" line.
    std::optional<Rows> joins;
    try {
        joins = co_await ShopService::getInviteJoins();
    } catch (...) {
        // The joins are a convenience: a failure keeps the earlier ones without a message.
    }
    if (!self || !m_joinLoads.isCurrent(g))
        co_return;
    if (joins)
        m_joins = *joins;
    m_joinsLoading = false;
    rebuildJoins();
    emit joinsFinished();
}

// Revokes the present code and then lets loadInvite() obtain a new one. If the revoke fails, the
// old code stays on the card and no new one is requested.
QCoro::Task<> StaffManagementPage::regenerateInvite()
{
    // Stops a second start while the first is running, which would otherwise revoke the code that
    // the first had just obtained.
    if (m_regenerating || !hasAccess())
        co_return;
    QPointer<StaffManagementPage> self(this);
    m_regenerating = true;
    rebuildInvite();
    std::exception_ptr failure;
    try {
        co_await ShopService::revokeInviteCode();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        UiGuard::showFailure(this, kStaffRegenerateError.text(), failure);
    } else {
        // The old code no longer admits anyone: it must not stay on the card to be shared.
        m_code.reset();
        rebuildInvite();
        // If this load fails, m_code is still empty and the card shows "-"; copy and share then do
        // nothing until a later load brings a code.
        co_await loadInvite();
        if (!self)
            co_return;
    }
    // Reached after a failed revoke as well as after a new code, so the regenerate button comes
    // back either way.
    m_regenerating = false;
    rebuildInvite();
    emit actionFinished();
}

void StaffManagementPage::copyInvite()
{
    if (!m_code)
        return;
    QGuiApplication::clipboard()->setText(*m_code);
    TransientBar::show(this, Tx{"Invite code copied", "ဖိတ်ကြားကုဒ် ကူးယူပြီးပါပြီ"}, TransientBar::Kind::Success);
}

// Puts the code in twice, once inside the link and once to be typed in by hand. The empty strings
// in the list become blank lines when it is joined with line breaks.
QString StaffManagementPage::invitationText(const QString& code)
{
    return QStringList{QStringLiteral("Join our shop on Tolvane!"),
                       QString(),
                       QStringLiteral("Tap this link on your phone (app must already be installed):"),
                       QStringLiteral("tolvane://join?code=") + code,
                       QString(),
                       QStringLiteral("If the link doesn't open, enter this code manually on the \"Join With Invite Code\" screen: ") + code}
        .join(QLatin1Char('\n'));
}

// Copies the whole invitation, unlike copyInvite(), which copies the bare code. Without a code
// both return before the clipboard is touched, so its contents survive.
void StaffManagementPage::shareInvite()
{
    if (!m_code)
        return;
    // A desktop has no share sheet for text: the invitation goes on the clipboard, ready to paste.
    QGuiApplication::clipboard()->setText(invitationText(*m_code));
    TransientBar::show(this, Tx{"Invitation copied - paste it into a message", "ဖိတ်ကြားစာ ကူးယူပြီးပါပြီ - စာတစ်စောင်ထဲ ကူးထည့်ပါ"},
                       TransientBar::Kind::Success);
}

// Sends the new role, asking first only when users lower their own account to staff. The row and
// role are taken by value because a coroutine must own what it uses after an await: the card that
// started it may have been rebuilt by then.
QCoro::Task<> StaffManagementPage::setRole(Row member, QString role)
{
    const QString id = staffPageText(member, "id");
    if (m_busy.contains(id))
        co_return;
    QPointer<StaffManagementPage> self(this);
    if (id == m_self && role == QLatin1String("staff")) {
        const ConfirmDialog::Question question{.title = Tx{"Change your own role?", "ကိုယ့်အခန်းကဏ္ဍကို ပြောင်းမလား?"},
                   .message = Tx{"You're about to demote your own account to Staff. You'll lose access to Dashboard, Settings and this page immediately.",
                                 "သင့်အကောင့်ကို Staff အဖြစ် လျှော့ချတော့မည်။ Dashboard၊ Settings နှင့် ဤစာမျက်နှာကို ချက်ချင်း အသုံးမပြုနိုင်တော့ပါ။"},
                   .confirm = Tx{"Demote Myself", "ကိုယ့်ကိုယ်ကို လျှော့ချမည်"}};
        const bool yes = co_await ConfirmDialog::ask(this, question);
        if (!yes) {
            if (self)
                rebuild();
            co_return;
        }
    }
    // The page may have been closed while the question was open. For a change that asks nothing
    // this test simply passes.
    if (!self)
        co_return;
    std::function<QCoro::Task<>()> call = [id, role] { return ShopService::setStaffRole(id, role); };
    std::function<void()> done = [this, member, role] {
        const QString email = staffPageText(member, "email");
        // The role appears as the stored word, not a translated label: a member without an e-mail
        // address gives "- is now admin".
        TransientBar::show(this, Tx{"%1 is now %2", "%1 သည် ယခု %2 ဖြစ်ပါပြီ"}.arg(email.isEmpty() ? QStringLiteral("-") : email, role));
    };
    QCoro::Task<> action = runMemberAction(id, kStaffUpdateError, std::move(call), std::move(done));
    co_await std::move(action);
}

// The flag is the state wanted, not the present one: false suspends and true reactivates. Both ask
// first, and only the reactivation is marked as not destructive.
QCoro::Task<> StaffManagementPage::toggleActive(Row member, bool active)
{
    const QString id = staffPageText(member, "id");
    if (m_busy.contains(id))
        co_return;
    QPointer<StaffManagementPage> self(this);
    const QString name = staffDialogName(member);
    const ConfirmDialog::Question question = active ? ConfirmDialog::Question{.title = Tx{"Reactivate this account?", "ဤအကောင့်ကို ပြန်ဖွင့်မလား?"},
                                               .message = Tx{"%1 will regain access immediately.", "%1 သည် ချက်ချင်း ပြန်လည်အသုံးပြုနိုင်ပါမည်။"}.arg(name),
                                               .confirm = Tx{"Reactivate", "ပြန်ဖွင့်မည်"},
                                               .destructive = false}
                     : ConfirmDialog::Question{.title = Tx{"Suspend this account?", "ဤအကောင့်ကို ဆိုင်းငံ့မလား?"},
                                               .message = Tx{"%1 will immediately lose access until reactivated. Their history and profile stay intact.",
                                                             "%1 သည် ပြန်ဖွင့်ပေးသည်အထိ ချက်ချင်း အသုံးမပြုနိုင်တော့ပါ။ မှတ်တမ်းနှင့် ပရိုဖိုင် မပျက်ပါ။"}
                                                              .arg(name),
                                               .confirm = Tx{"Suspend", "ဆိုင်းငံ့မည်"}};
    const bool yes = co_await ConfirmDialog::ask(this, question);
    if (!yes || !self)
        co_return;
    std::function<QCoro::Task<>()> call = [id, active] { return ShopService::setStaffActive(id, active); };
    // The empty callback means no success message; the change shows on the card once the list has
    // been read again.
    QCoro::Task<> action = runMemberAction(id, kStaffUpdateError, std::move(call), {});
    co_await std::move(action);
}

// Takes a member out of the shop after a confirmation. The name is worked out before the await and
// reused in the success message, so it needs no row that may be gone from m_members by then.
QCoro::Task<> StaffManagementPage::removeStaff(Row member)
{
    const QString id = staffPageText(member, "id");
    if (m_busy.contains(id))
        co_return;
    QPointer<StaffManagementPage> self(this);
    const QString name = staffDialogName(member);
    const ConfirmDialog::Question question{.title = Tx{"Remove from shop?", "ဆိုင်မှ ဖယ်ရှားမလား?"},
               .message = Tx{"%1 will immediately lose access to this shop. They can rejoin later with a new invite code.",
                             "%1 သည် ဤဆိုင်ကို ချက်ချင်း အသုံးမပြုနိုင်တော့ပါ။ နောက်မှ ဖိတ်ကြားကုဒ်အသစ်ဖြင့် ပြန်ဝင်နိုင်ပါသည်။"}
                              .arg(name),
               .confirm = Tx{"Remove", "ဖယ်ရှားမည်"}};
    const bool yes = co_await ConfirmDialog::ask(this, question);
    if (!yes || !self)
        co_return;
    // Dropped before the request goes out, whatever its result: a half-done permission save has no
    // use for someone being removed.
    m_unsent.remove(id);
    std::function<QCoro::Task<>()> call = [id] { return ShopService::removeStaff(id); };
    std::function<void()> done = [this, name] { TransientBar::show(this, Tx{"%1 removed", "%1 ကို ဖယ်ရှားပြီးပါပြီ"}.arg(F::shortName(name))); };
    QCoro::Task<> action = runMemberAction(id, kStaffRemoveError, std::move(call), std::move(done));
    co_await std::move(action);
}

// The shared path of role change, suspension and removal. It gives AdminRowAction::run the
// request, the busy set and the page's own rebuild, reload and report steps, and emits
// actionFinished when run returns true.
QCoro::Task<> StaffManagementPage::runMemberAction(QString id, Tx failurePrefix, std::function<QCoro::Task<>()> call,
                                                   std::function<void()> onDone)
{
    const AdminRowAction::Page page{
        .widget = this,
        .busy = &m_busy,
        .rebuild = [this] { rebuild(); },
        .reload = [this] { return load(); },
        .report = [this, failurePrefix](const std::exception_ptr& failure) {
            UiGuard::showFailure(this, failurePrefix.text(), failure);
        }};
    QCoro::Task<bool> running = AdminRowAction::run(page, id, std::move(call), std::move(onDone));
    if (co_await std::move(running))
        emit actionFinished();
}

// Asks for the new switches and role, turns the choice into a PermissionSave and runs it. Closing
// the sheet without a choice changes nothing.
QCoro::Task<> StaffManagementPage::openPermissionsSheet(Row member)
{
    const QString id = staffPageText(member, "id");
    // Tested before the sheet opens, so no choice is collected for a member whose last change is
    // still running.
    if (m_busy.contains(id))
        co_return;
    QPointer<StaffManagementPage> self(this);
    QCoro::Task<std::optional<MemberPermissionsSheet::Choice>> asking = MemberPermissionsSheet::ask(this, member, m_roles);
    const std::optional<MemberPermissionsSheet::Choice> choice = co_await std::move(asking);
    if (!choice || !self)
        co_return;
    // Stays empty when no role was chosen, or when the chosen one is not in m_roles, which may
    // have been reloaded while the sheet was open.
    PermissionMap roleMap;
    if (choice->roleId) {
        for (const Row& role : m_roles) {
            if (staffPageText(role, "id") == *choice->roleId) {
                roleMap = StaffMembers::rolePermissions(role.value(QLatin1String("permissions")));
                break;
            }
        }
    }
    auto save = std::make_shared<PermissionSave>(PermissionSave::plan(id, choice->switches, choice->roleId, roleMap, choice->title));
    // The same choice again after a failure goes on where that save stopped.
    const auto unsent = m_unsent.value(id);
    // A different choice does not go on with the old save: the new one takes its place in
    // m_unsent, since there is one entry for each member.
    if (unsent && unsent->sameAs(*save))
        save = unsent;
    // Stored before it runs, not after a failure. Whatever ends the run early, the entry is
    // already there for the retry button to find.
    m_unsent.insert(id, save);
    QCoro::Task<> saving = runPermissions(save);
    co_await std::move(saving);
}

// Runs the stored save again without opening the sheet. An id with no entry gives a null pointer
// and ends here, as does a member who is already busy.
QCoro::Task<> StaffManagementPage::retryPermissions(QString userId)
{
    const auto save = m_unsent.value(userId);
    if (!save || m_busy.contains(userId))
        co_return;
    QCoro::Task<> saving = runPermissions(save);
    co_await std::move(saving);
}

// Runs a new or resumed save. Success drops the entry and reads the list again; failure leaves the
// entry, so the rebuild at the end shows the retry button. The shared pointer taken by value keeps
// the save alive during the awaits even if the map entry is replaced.
QCoro::Task<> StaffManagementPage::runPermissions(std::shared_ptr<PermissionSave> save)
{
    const QString id = save->userId();
    QPointer<StaffManagementPage> self(this);
    // Set before the rebuild, which reads it to draw a progress circle in place of the controls.
    m_busy.insert(id);
    rebuild();
    bool saved = false;
    try {
        co_await save->run();
        saved = true;
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (self)
            UiGuard::showFailure(this, kStaffPermissionError.text(), failure);
    }
    if (!self)
        co_return;
    if (saved) {
        // Removes the entry only if it is still this save; one stored for the same member in the
        // meantime must stay.
        if (m_unsent.value(id) == save)
            m_unsent.remove(id);
        // The member is still marked busy during this read, so the controls return only after it
        // and are not built from the old permissions in between.
        co_await load();
        if (!self)
            co_return;
    }
    m_busy.remove(id);
    rebuild();
    // Emitted after a failure too: it says that the action is over, not that it succeeded.
    emit actionFinished();
}

void StaffManagementPage::openActivity(const Row& member)
{
    PagePush::push(this, new StaffActivityPage(staffPageText(member, "id"), StaffMembers::displayName(member)));
}

// Waits until the role manager is closed and then reads members and roles again, because role
// labels and granted counts on the cards are worked out from m_roles.
QCoro::Task<> StaffManagementPage::openRoleManager()
{
    QPointer<StaffManagementPage> self(this);
    co_await PagePush::pushAndWait(this, new RoleManagerPage);
    if (self && hasAccess())
        co_await load();
}

// Gives the members in the order and selection shown, worked out from the loaded list, the search
// text and the sort. m_members itself is left unchanged.
Rows StaffManagementPage::filteredProfiles() const
{
    return StaffMembers::filtered(m_members, m_search->text(), m_sort);
}

// Sets the check marks itself, so they are right even when the sort is changed by a call and not
// through the menu.
void StaffManagementPage::setSort(StaffSort sort)
{
    m_sort = sort;
    const auto actions = m_sortButton->menu()->actions();
    for (QAction* a : actions)
        a->setChecked(a->data().toInt() == int(sort));
    rebuild();
}

// Finds a card by the object name that memberCard() gives it, or returns null if there is none. Do
// not keep the pointer across a rebuild(), which makes new cards.
QWidget* StaffManagementPage::cardOf(const QString& userId) const
{
    return m_content->findChild<QWidget*>(QStringLiteral("member_") + userId);
}

// Draws the code area from m_inviteLoading, m_code and m_regenerating. Callers change those fields
// first and then call this, so no widget is switched on its own elsewhere.
void StaffManagementPage::rebuildInvite()
{
    m_inviteProgress->setVisible(m_inviteLoading);
    m_inviteBody->setVisible(!m_inviteLoading);
    // An absent code shows as "-", the state between a revoke and the new code.
    m_codeLabel->setText(m_code ? *m_code : QStringLiteral("-"));
    m_regenerate->setVisible(!m_regenerating);
    m_regenerateBusy->setVisible(m_regenerating);
    rebuildJoins();
}

// Fills the list with exactly one of three things: a progress circle, the line for an empty list,
// or a line for each join. While folded it stays empty, so nothing is built that cannot be seen.
void StaffManagementPage::rebuildJoins()
{
    m_joinsToggle->setText(Tx{"Recent Joins", "မကြာသေးမီ ဝင်ရောက်သူများ"});
    m_joinsToggle->setIcon(QIcon(LineIcons::pixmap(m_joinsExpanded ? LineIcons::Icon::ArrowDropDown : LineIcons::Icon::ChevronRight, 16,
                                                   primaryText())));
    m_joinsBox->setVisible(m_joinsExpanded);
    // Comes before the early returns, so the old lines disappear in each of the cases below.
    clearLayout(m_joinsList);
    if (!m_joinsExpanded)
        return;
    if (m_joinsLoading) {
        m_joinsList->addWidget(new ProgressCircle(18, m_joinsBox), 0, Qt::AlignHCenter);
        return;
    }
    if (m_joins.isEmpty()) {
        auto* none = new WrapLabel(Tx{"No one has joined with this code yet", "ဤကုဒ်ဖြင့် မည်သူမျှ မဝင်ရောက်သေးပါ"}, m_joinsBox);
        none->setObjectName(QStringLiteral("noJoins"));
        none->setStyleSheet(staffSecondaryStyle());
        m_joinsList->addWidget(none);
        return;
    }
    for (const Row& join : m_joins) {
        QString who;
        // The join holds only a user id, so the name is looked up in m_members. Someone no longer
        // in that list appears under the code they used, or as "-" if that is missing too.
        const QString userId = staffPageText(join, "user_id");
        for (const Row& m : m_members) {
            if (staffPageText(m, "id") == userId) {
                who = StaffMembers::displayName(m);
                break;
            }
        }
        if (who.isEmpty()) {
            who = staffPageText(join, "code");
            if (who.isEmpty())
                who = QStringLiteral("-");
        }
        auto* line = new QWidget(m_joinsBox);
        line->setObjectName(QStringLiteral("join"));
        auto* l = new QHBoxLayout(line);
        l->setContentsMargins(0, 0, 0, 0);
        auto* name = new WrapLabel(who, line);
        name->setObjectName(QStringLiteral("joinName"));
        name->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(primaryText().name(QColor::HexArgb)));
        auto* at = new WrapLabel(F::dateTime(join.value(QLatin1String("joined_at"))), line);
        at->setStyleSheet(staffSecondaryStyle());
        l->addWidget(name, 1);
        l->addWidget(at);
        m_joinsList->addWidget(line);
    }
}

// Replaces all cards by new ones from the current members, search, sort and busy state. There is
// no partial update: change a field and then call this.
void StaffManagementPage::rebuild()
{
    AdminPageFrame::clearLayout(m_cards);
    const Rows shown = filteredProfiles();
    for (int i = 0; i < shown.size(); ++i)
        m_cards->addWidget(memberCard(shown[i], i));
    // Shown when the shop has no members and also when the search matches none of them.
    m_empty->setVisible(shown.isEmpty());
    // The names in the join lines come from m_members, so a fresh member list can turn a bare code
    // into a name.
    if (m_joinsExpanded)
        rebuildJoins();
}

// Builds one card: avatar, name with badges, detail lines and the row of controls. Handlers
// capture a copy of the row and not a reference, because the card can outlast the list it was
// drawn from when m_members is replaced.
QWidget* StaffManagementPage::memberCard(const Row& member, int)
{
    const QString id = staffPageText(member, "id");
    const bool admin = StaffMembers::isAdmin(member);
    const bool active = StaffMembers::isActive(member);
    const bool oneself = id == m_self;
    auto* card = new StaffMemberCardFrame(m_content);
    // Serves two purposes: cardOf() finds the card by it, and the style rule below uses it to
    // reach this frame alone and not the labels inside.
    card->setObjectName(QStringLiteral("member_") + id);
    card->setCursor(Qt::PointingHandCursor);
    card->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 14px; }")
                            .arg(card->objectName(), (active ? cardBg() : mutedCardBg()).name(QColor::HexArgb)));
    card->onTap = [this, member] { openActivity(member); };
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(12, 10, 8, 8);
    cardColumn->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    cardColumn->addLayout(row);

    auto* avatar = new WrapLabel(card);
    const QColor markColor = active ? accentColor() : secondaryText();
    avatar->setPixmap(LineIcons::pixmap(admin ? LineIcons::Icon::Shield : LineIcons::Icon::People, 22, markColor));
    // A square of 40 with a corner radius of 20 gives a full circle; change both together.
    avatar->setFixedSize(40, 40);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 20px; }").arg(statusFill(markColor).name(QColor::HexArgb)));
    row->addWidget(avatar, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    const QString label = StaffMembers::roleLabel(member, m_roles);
    // The separator appears only with a role label, so a member without one shows just the name
    // and no trailing dot.
    auto* name = new WrapLabel(StaffMembers::displayName(member) + (label.isEmpty() ? QString() : QStringLiteral(" · ") + label), card);
    name->setObjectName(QStringLiteral("memberName"));
    name->setWordWrap(true);
    QFont nf = name->font();
    nf.setBold(true);
    name->setFont(nf);
    name->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg((active ? primaryText() : secondaryText()).name(QColor::HexArgb)));
    first->addWidget(name, 1);
    if (oneself) {
        auto* you = staffBadge(card, Tx{"You", "သင်"}, accentColor());
        you->setObjectName(QStringLiteral("youBadge"));
        first->addWidget(you);
    }
    if (!active) {
        auto* suspended = staffBadge(card, Tx{"Suspended", "ဆိုင်းငံ့ထား"}, dangerColor());
        suspended->setObjectName(QStringLiteral("suspendedBadge"));
        first->addWidget(suspended);
    }
    texts->addLayout(first);
    // The separate e-mail line appears only for members with a full name. If such a member has no
    // e-mail address, the line reads "-".
    if (!staffPageText(member, "full_name").isEmpty()) {
        const QString email = staffPageText(member, "email");
        auto* mail = new WrapLabel(email.isEmpty() ? QStringLiteral("-") : email, card);
        mail->setObjectName(QStringLiteral("memberEmail"));
        mail->setStyleSheet(staffSecondaryStyle());
        texts->addWidget(mail);
    }
    auto* access = new WrapLabel(admin ? Tx{"Admin - full access", "Admin - အပြည့်အဝ အသုံးပြုခွင့်"}
                                    : Tx{"Staff - Stock In/Out, Credit only", "Staff - ပစ္စည်းအဝင်/အထွက်၊ အကြွေးသာ"},
                              card);
    access->setStyleSheet(staffSecondaryStyle());
    texts->addWidget(access);
    // The line is left out when there is no joining date, rather than showing an empty one.
    if (const auto joined = StaffMembers::joinedAt(member)) {
        auto* j = new WrapLabel(Tx{"Joined %1", "ဝင်ရောက်သည့်ရက် %1"}.arg(F::date(*joined)), card);
        j->setStyleSheet(staffSecondaryStyle());
        texts->addWidget(j);
    }
    // Only for staff, since an admin's line above already says full access. The count covers the
    // effective permissions, which are worked out from the member and the roles together.
    if (!admin) {
        auto* granted = new WrapLabel(Tx{"%1 module(s) granted", "အသုံးပြုခွင့် %1 ခု ပေးထားသည်"}.arg(
                                       F::numOnly(StaffMembers::grantedCount(StaffMembers::effectivePermissions(member, m_roles)))),
                                   card);
        granted->setObjectName(QStringLiteral("grantedCount"));
        granted->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(accentColor().name()));
        texts->addWidget(granted);
    }
    row->addLayout(texts, 1);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(2);
    controls->addStretch(1);
    // A busy member gets a circle and no controls at all, so a second change cannot be started
    // from the card before the first is over.
    if (m_busy.contains(id)) {
        auto* busy = new ProgressCircle(20, card);
        busy->setObjectName(QStringLiteral("busy"));
        controls->addWidget(busy);
    } else {
        auto* roleBox = new QComboBox(card);
        roleBox->setObjectName(QStringLiteral("roleBox"));
        // The item data is the word sent to the service and compared below; the visible text may
        // be changed freely.
        roleBox->addItem(Tx{"Staff", "Staff"}, QStringLiteral("staff"));
        roleBox->addItem(Tx{"Admin", "Admin"}, QStringLiteral("admin"));
        roleBox->setCurrentIndex(admin ? 1 : 0);
        // activated fires only on a choice by the user, so setting the index above starts nothing.
        // It also fires when the same entry is picked again, which the comparison below filters
        // out.
        connect(roleBox, &QComboBox::activated, this, [this, member, roleBox](int index) {
            const QString chosen = roleBox->itemData(index).toString();
            const QString current = StaffMembers::isAdmin(member) ? QStringLiteral("admin") : QStringLiteral("staff");
            if (chosen == current)
                return;
            UiGuard::launch(this, kStaffUpdateError.text(), [this, member, chosen] { return setRole(member, chosen); });
        });
        controls->addWidget(roleBox);
        // Only staff have permissions to edit here; an admin has full access.
        if (!admin) {
            auto* perms = staffIconButton(card, LineIcons::Icon::Edit, accentColor(), QStringLiteral("editPermissions"));
            perms->setToolTip(Tx{"Edit Permissions", "ခွင့်ပြုချက်များ ပြင်ရန်"});
            connect(perms, &QToolButton::clicked, this,
                    [this, member] { UiGuard::launch(this, kStaffPermissionError.text(), [this, member] { return openPermissionsSheet(member); }); });
            controls->addWidget(perms);
        }
        // Present while a permission save for this member is still in m_unsent, which is the case
        // after a failed one.
        if (m_unsent.contains(id)) {
            auto* retry = staffIconButton(card, LineIcons::Icon::Sync, warningColor(), QStringLiteral("retryPermissions"));
            retry->setToolTip(Tx{"Retry saving permissions", "ခွင့်ပြုချက် သိမ်းခြင်းကို ထပ်ကြိုးစားရန်"});
            connect(retry, &QToolButton::clicked, this,
                    [this, id] { UiGuard::launch(this, kStaffPermissionError.text(), [this, id] { return retryPermissions(id); }); });
            controls->addWidget(retry);
        }
        auto* toggle = staffIconButton(card, active ? LineIcons::Icon::Block : LineIcons::Icon::CheckCircle,
                                       active ? warningColor() : successColor(), QStringLiteral("toggleActive"));
        toggle->setToolTip(active ? Tx{"Suspend", "ဆိုင်းငံ့ရန်"} : Tx{"Reactivate", "ပြန်ဖွင့်ရန်"});
        // Users cannot suspend themselves: their own button stays visible but disabled, whereas
        // the remove button below is left out of their card.
        toggle->setEnabled(!oneself);
        connect(toggle, &QToolButton::clicked, this,
                [this, member, active] { UiGuard::launch(this, kStaffUpdateError.text(), [this, member, active] { return toggleActive(member, !active); }); });
        controls->addWidget(toggle);
        if (!oneself) {
            auto* remove = staffIconButton(card, LineIcons::Icon::PersonRemove, dangerColor(), QStringLiteral("removeStaff"));
            remove->setToolTip(Tx{"Remove", "ဖယ်ရှားရန်"});
            connect(remove, &QToolButton::clicked, this,
                    [this, member] { UiGuard::launch(this, kStaffRemoveError.text(), [this, member] { return removeStaff(member); }); });
            controls->addWidget(remove);
        }
    }
    cardColumn->addLayout(controls);
    return card;
}
