/*
 * Shows the shop's roles as a column of cards and lets an admin create, edit, delete and pick the
 * default one. load() reads the roles and the staff counts into local values, stores both together
 * in m_roles and m_counts, and rebuild() makes every card anew from them. The card menus and the
 * "New role" button start coroutines that ask the user where needed and then pass a backend call
 * to runRoleAction(), which hands AdminRowAction the shared m_busy set, rebuild() and load(). No
 * method edits m_roles in place, so what the cards show comes from the last read.
 */
#include "features/settings/role_manager_page.h"

#include "core/rules/permission_modules.h"
#include "core/services/shop_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "features/settings/admin_list_read.h"
#include "features/settings/admin_row_action.h"
#include "ground/f.h"
#include "ground/row_value.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "shop/staff/staff_members.h"
#include "widgets/admin_page_frame.h"
#include "widgets/confirm_dialog.h"
#include "widgets/empty_state.h"
#include "widgets/flow_layout.h"
#include "widgets/modal_overlay.h"
#include "widgets/progress_circle.h"
#include "widgets/responsive.h"
#include "widgets/skeleton_list_page.h"
#include "widgets/ui_guard.h"
#include "widgets/wrap_label.h"

#include <QCheckBox>
#include <QCoroSignal>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Prefix for the failures of this page. Its text() is taken each time work starts or a failure is
// shown, so it follows the language in force at that moment.
const Tx kRolesError{"Roles error: ", "အခန်းကဏ္ဍ အမှား: "};
// Used twice: as the line above the cards and as the subtitle of the empty state. rebuild() shows
// only one of the two at a time.
const Tx kRolesIntro{"Name the jobs in your shop and choose what each one is allowed to do.",
                     "ဆိုင်ရှိ အလုပ်များကို အမည်ပေးပြီး တစ်ခုချင်းစီ လုပ်ခွင့်ရှိသည်များကို ရွေးပါ။"};

QString roleManagerText(const Row& row, const char* column)
{
    return RowValue::text(row.value(QLatin1String(column)));
}

// Only a real JSON true counts. A missing column, null, the number 1 or the text "true" all read
// as not default.
bool roleManagerIsDefault(const Row& role)
{
    const QJsonValue v = role.value(QLatin1String("is_default"));
    return v.isBool() && v.toBool();
}

// Decides whether the sheet shows its note and whether the card menu offers deletion. As with the
// default flag, anything but a JSON true means no.
bool roleManagerIsBuiltin(const Row& role)
{
    const QJsonValue v = role.value(QLatin1String("is_builtin"));
    return v.isBool() && v.toBool();
}

// The role sheet: the name, the built-in note, the twelve module switches and "Save", which is
// enabled only while the trimmed name is not empty.
class RoleSheetPanel : public QFrame {
public:
    // The role is read only while the constructor runs: it fills the name and the switches, and
    // nothing keeps a reference to it afterwards.
    RoleSheetPanel(ModalOverlay& overlay, const std::optional<Row>& role)
        : m_name(new QLineEdit(this)), m_save(new QPushButton(this))
    {
        QVBoxLayout* column = AdminPageFrame::makeSheet(this, QStringLiteral("roleSheet"));
        // The labels and switches are created as children of the widget that carries the layout.
        // m_name and m_save start as children of the panel and are moved to that widget when they
        // are added to the layout.
        QWidget* content = column->parentWidget();
        auto* heading = new WrapLabel(content);
        QFont hf = heading->font();
        hf.setBold(true);
        hf = AppFonts::scaled(hf, 1.2);
        heading->setFont(hf);
        column->addWidget(heading);
        auto* nameLabel = new WrapLabel(content);
        column->addWidget(nameLabel);
        m_name->setObjectName(QStringLiteral("roleName"));
        m_name->setText(role ? roleManagerText(*role, "name") : QString());
        column->addWidget(m_name);
        // Stays null for a new role and for one that is not built in, so the text binding below
        // has to test it before use.
        QLabel* builtin = nullptr;
        if (role && roleManagerIsBuiltin(*role)) {
            builtin = new WrapLabel(content);
            builtin->setWordWrap(true);
            builtin->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(secondaryText().name(QColor::HexArgb)));
            column->addWidget(builtin);
        }
        auto* modules = new WrapLabel(content);
        QFont mf = modules->font();
        mf.setBold(true);
        modules->setFont(mf);
        modules->setStyleSheet(QStringLiteral("QLabel { color: %1; margin-top: 8px; }").arg(accentColor().name()));
        column->addWidget(modules);
        // A new role starts from an empty map, which leaves every switch off, because the lookup
        // below falls back to false.
        const PermissionMap start = role ? StaffMembers::rolePermissions(role->value(QLatin1String("permissions"))) : PermissionMap{};
        // The switches follow the module table and not the stored permissions, so a module that
        // the role has no entry for still gets a switch. m_switches keeps them by key for edit()
        // and for the labels.
        for (const PermissionModule& m : kPermissionModules()) {
            auto* box = new QCheckBox(content);
            box->setObjectName(QStringLiteral("module_") + m.key);
            box->setChecked(start.value(m.key, false));
            m_switches.insert(m.key, box);
            column->addWidget(box);
        }
        m_save->setObjectName(QStringLiteral("saveButton"));
        m_save->setMinimumHeight(44);
        m_save->setCursor(Qt::PointingHandCursor);
        m_save->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 12px; font-weight: 700; } "
                                             "QPushButton:disabled { background: %3; color: %4; }")
                                  .arg(accentColor().name(), onAccent().name(), chipBg().name(QColor::HexArgb),
                                       secondaryText().name(QColor::HexArgb)));
        column->addSpacing(8);
        column->addWidget(m_save);
        // The name was set before textChanged is connected, so the first state of the button needs
        // the direct call. A name of three spaces trims to nothing and keeps "Save" disabled.
        const auto enable = [this] { m_save->setEnabled(!m_name->text().trimmed().isEmpty()); };
        enable();
        QObject::connect(m_name, &QLineEdit::textChanged, this, enable);
        // The click handler may run when the overlay is already gone; the guarded pointer then
        // reads as null and the click does nothing.
        QPointer<ModalOverlay> guard(&overlay);
        QObject::connect(m_save, &QPushButton::clicked, this, [guard, this] {
            if (guard && m_save->isEnabled())
                guard->close(true);
        });
        // Worked out here so that the binding below captures a plain bool and not the role, which
        // is only a reference and may not outlive the constructor.
        const bool isNew = !role;
        // Each visible text is set here and nowhere else in the panel. Running it again for
        // another language replaces labels only; the typed name and the ticked switches stay as
        // they are.
        Retranslatable::bind(this, [=, this] {
            heading->setText(isNew ? Tx{"New role", "အခန်းကဏ္ဍ အသစ်"} : Tx{"Roles", "အခန်းကဏ္ဍများ"});
            nameLabel->setText(Tx{"Role name", "အခန်းကဏ္ဍ အမည်"});
            m_name->setPlaceholderText(Tx{"Cashier, Manager, Stock keeper", "ငွေကိုင်၊ မန်နေဂျာ၊ ပစ္စည်းထိန်း"});
            if (builtin)
                builtin->setText(Tx{"Comes with the shop - rename and change it freely, but it cannot be deleted.",
                                    "ဆိုင်နှင့်အတူ ပါလာသည် - အမည်နှင့် အသုံးပြုခွင့်များ ပြောင်းနိုင်သော်လည်း ဖျက်၍မရပါ။"});
            modules->setText(Tx{"Modules", "အသုံးပြုခွင့်များ"});
            for (const PermissionModule& m : kPermissionModules())
                m_switches.value(m.key)->setText(permissionModuleLabel(m.key));
            m_save->setText(Tx{"Save", "သိမ်းမည်"});
        });
    }

    // Reads the sheet's present state. The map gets an entry for each module in the table, false
    // ones included, so switching a module off is passed on as an explicit false and not as a
    // missing key.
    RoleManagerPage::Edit edit() const
    {
        RoleManagerPage::Edit e;
        e.name = m_name->text().trimmed();
        for (const PermissionModule& m : kPermissionModules())
            e.switches.insert(m.key, m_switches.value(m.key)->isChecked());
        return e;
    }

private:
    QLineEdit* m_name;
    QPushButton* m_save;
    QMap<QString, QCheckBox*> m_switches;
};

}  // namespace

// m_asker starts as the real sheet; setEditAsker() can swap it, and edit() goes through the
// member, so a test can answer without any window.
RoleManagerPage::RoleManagerPage(QWidget* parent) : AdminPageFrame(parent), m_asker(&RoleManagerPage::askEdit)
{
    setObjectName(QStringLiteral("roleManagerPage"));
    setTitle(Tx{"Roles", "အခန်းကဏ္ဍများ"});
    m_refresh = addRefreshButton([this] { UiGuard::launch(this, kRolesError.text(), [this] { return load(); }); });

    m_stack = new QStackedWidget(this);
    m_skeleton = new SkeletonListPage(6, true, true, m_stack);
    QScrollArea* scroll = AdminPageFrame::scrollArea(m_stack);
    m_content = new QWidget;
    auto* column = new QVBoxLayout(m_content);
    // The wide bottom margin makes room for the floating button. At its minimum height of 44 and
    // 20 above the edge it covers the lowest 64 pixels, so 90 lets the last card scroll clear of
    // it.
    column->setContentsMargins(16, 16, 16, 90);
    column->setSpacing(10);
    m_intro = new WrapLabel(m_content);
    m_intro->setWordWrap(true);
    m_intro->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(secondaryText().name(QColor::HexArgb)));
    column->addWidget(m_intro);
    // Created without texts; retranslate() fills them in, as it does for the other labels and
    // buttons here.
    m_empty = new EmptyState(LineIcons::icon(LineIcons::Icon::Shield), QString(), QString(), m_content);
    column->addWidget(m_empty);
    m_noDefault = new WrapLabel(m_content);
    m_noDefault->setObjectName(QStringLiteral("noDefaultRole"));
    m_noDefault->setWordWrap(true);
    m_noDefault->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(warningColor().name()));
    column->addWidget(m_noDefault);
    // A layout of its own for the cards, so that rebuild() can empty it without touching the
    // intro, the empty state or the warning line above.
    m_cards = new QVBoxLayout;
    m_cards->setSpacing(10);
    column->addLayout(m_cards);
    column->addStretch(1);
    scroll->setWidget(new WidthCap(m_content, WidthCap::kDefaultMaxWidth, WidthCap::Mode::Centre));
    // The skeleton goes in first because a stacked widget shows its first page by default, which
    // fits m_loading starting as true.
    m_stack->addWidget(m_skeleton);
    m_stack->addWidget(scroll);
    setBody(m_stack);

    // A child of the page that is in no layout, so it floats over the scrolling list.
    // resizeEvent() has to place it by hand.
    m_newRole = new QPushButton(this);
    m_newRole->setObjectName(QStringLiteral("newRole"));
    m_newRole->setCursor(Qt::PointingHandCursor);
    m_newRole->setMinimumHeight(44);
    m_newRole->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::GroupAdd, 20, onAccent())));
    m_newRole->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 22px; padding: 0 18px; font-weight: 700; }")
                                 .arg(accentColor().name(), onAccent().name()));
    m_newRole->raise();

    connect(m_newRole, &QPushButton::clicked, this,
            [this] { UiGuard::launch(this, kRolesError.text(), [this] { return edit(std::nullopt); }); });
    // The signal reports changes only, so the visibility for the present access is set once by
    // hand right after.
    connect(this, &AdminPageFrame::accessChanged, m_newRole, &QWidget::setVisible);
    m_newRole->setVisible(hasAccess());
    // Comes last because retranslate() uses the refresh button, the labels and the "New role"
    // button and ends in rebuild(), which needs m_cards. All of them must exist by then.
    Retranslatable::bind(this, [this] { retranslate(); });
}

void RoleManagerPage::retranslate()
{
    m_refresh->setToolTip(Tx{"Refresh", "ပြန်ဖွင့်ရန်"});
    m_intro->setText(kRolesIntro);
    m_empty->setTitle(Tx{"Roles", "အခန်းကဏ္ဍများ"});
    m_empty->setSubtitle(kRolesIntro);
    m_noDefault->setText(Tx{"New staff arrive with no access until you give them a role.",
                            "အခန်းကဏ္ဍ မပေးမချင်း ဝန်ထမ်းအသစ်များ ဘာမှ အသုံးမပြုနိုင်ပါ။"});
    m_newRole->setText(Tx{"New role", "အခန်းကဏ္ဍ အသစ်"});
    // The caption's width differs between the languages and no layout sizes this button, so it has
    // to be fitted to its new text here.
    m_newRole->adjustSize();
    // The cards take their texts when they are built, so a change of language reaches them only by
    // building them again.
    rebuild();
}

void RoleManagerPage::startLoads()
{
    UiGuard::launch(this, kRolesError.text(), [this] { return load(); });
}

// m_loads is the same object that load() hands to AdminListRead::run(), so invalidating it here
// reaches a read that is still under way.
void RoleManagerPage::dropLoads()
{
    m_loads.invalidate();
}

void RoleManagerPage::resizeEvent(QResizeEvent* event)
{
    AdminPageFrame::resizeEvent(event);
    // The size must be settled before the move, as the position is counted back from the lower
    // right corner. On a page of 800 by 600 a button of 120 by 44 lands at x = 800 - 120 - 20 =
    // 660 and y = 600 - 44 - 20 = 536.
    m_newRole->adjustSize();
    m_newRole->move(width() - m_newRole->width() - 20, height() - m_newRole->height() - 20);
    m_newRole->raise();
}

int RoleManagerPage::allowedCount(const Row& role)
{
    return StaffMembers::grantedCount(StaffMembers::rolePermissions(role.value(QLatin1String("permissions"))));
}

void RoleManagerPage::report(const std::exception_ptr& failure)
{
    UiGuard::showFailure(this, kRolesError.text(), failure);
}

QCoro::Task<> RoleManagerPage::load()
{
    // Without access nothing is read and loadFinished is not emitted, so a caller must not wait
    // for that signal in this case.
    if (!hasAccess())
        co_return;
    // These live in the coroutine's frame, which lasts until the read below has been awaited. That
    // is what makes it valid for both lambdas to hold them by reference.
    Rows roles;
    QMap<QString, int> counts;
    // Writes to the local values only. If the second request fails after the first succeeded, the
    // new roles are not left on the page beside old counts.
    std::function<QCoro::Task<>()> read = [&roles, &counts]() -> QCoro::Task<> {
        roles = co_await ShopService::listRoles();
        counts = co_await ShopService::staffRoleCounts();
    };
    // Contains no suspension point, so the roles and their counts change together and a rebuild
    // cannot fall between the two.
    std::function<void()> apply = [this, &roles, &counts] {
        m_roles = roles;
        m_counts = counts;
    };
    const AdminListRead::Page page{.widget = this,
                                   .loads = &m_loads,
                                   .loading = &m_loading,
                                   .stack = m_stack,
                                   .skeleton = m_skeleton,
                                   .rebuild = [this] { rebuild(); },
                                   .report = [this](const std::exception_ptr& failure) { report(failure); }};
    QCoro::Task<bool> reading = AdminListRead::run(page, std::move(read), std::move(apply));
    if (co_await std::move(reading))
        emit loadFinished();
}

// Turns the default on or off with one call: for a role "r1" that is not the default it sends
// "r1", and for the one that is, it sends no id, which leaves new staff without a role. The row is
// taken by value because a coroutine keeps only a copy of a reference, not of the row behind it.
QCoro::Task<> RoleManagerPage::toggleDefault(Row role)
{
    const QString id = roleManagerText(role, "id");
    // A second request for a role whose action is still running is dropped silently, without
    // actionFinished.
    if (m_busy.contains(id))
        co_return;
    const std::optional<QString> next = roleManagerIsDefault(role) ? std::nullopt : std::optional<QString>(id);
    std::function<QCoro::Task<>()> call = [next] { return ShopService::setDefaultRole(next); };
    QCoro::Task<> action = runRoleAction(id, std::move(call));
    co_await std::move(action);
}

QCoro::Task<> RoleManagerPage::deleteRole(Row role)
{
    const QString id = roleManagerText(role, "id");
    if (m_busy.contains(id))
        co_return;
    // The page may be destroyed while the question is open. Members may be touched after the await
    // only if this pointer still holds.
    QPointer<RoleManagerPage> self(this);
    const ConfirmDialog::Question question{.title = Tx{"Delete this role?", "ဤအခန်းကဏ္ဍကို ဖျက်မလား?"},
               .message = Tx{"\"%1\" will be removed. Staff on it must be moved to another role first.",
                             "\"%1\" ကို ဖယ်ရှားပါမည်။ ၎င်းပေါ်ရှိ ဝန်ထမ်းများကို အခြားအခန်းကဏ္ဍသို့ အရင်ပြောင်းရပါမည်။"}
                              .arg(roleManagerText(role, "name")),
               .confirm = Tx{"Delete role", "အခန်းကဏ္ဍ ဖျက်မည်"}};
    const bool yes = co_await ConfirmDialog::ask(this, question);
    // The answer is tested together with the page, since runRoleAction() uses m_busy and the other
    // members.
    if (!yes || !self)
        co_return;
    std::function<QCoro::Task<>()> call = [id] { return ShopService::deleteRole(id); };
    QCoro::Task<> action = runRoleAction(id, std::move(call));
    co_await std::move(action);
}

QCoro::Task<> RoleManagerPage::edit(std::optional<Row> role)
{
    // Empty for a new role. runRoleAction() marks nothing as busy for an empty id, so creating a
    // role puts no card into the waiting state.
    const QString id = role ? roleManagerText(*role, "id") : QString();
    if (role && m_busy.contains(id))
        co_return;
    QPointer<RoleManagerPage> self(this);
    QCoro::Task<std::optional<Edit>> asking = m_asker(this, role);
    const std::optional<Edit> answer = co_await std::move(asking);
    // No answer means the sheet was closed without "Save", so nothing is sent. A page that went
    // away in the meantime ends the action too, even when an answer came.
    if (!answer || !self)
        co_return;
    const Edit chosen = *answer;
    std::function<QCoro::Task<>()> call;
    if (role)
        call = [id, chosen] { return ShopService::updateRole(id, chosen.name, chosen.switches); };
    else
        call = [chosen]() -> QCoro::Task<> {
            QCoro::Task<QString> creating = ShopService::createRole(chosen.name, chosen.switches);
            co_await std::move(creating);
        };
    QCoro::Task<> action = runRoleAction(id, std::move(call));
    co_await std::move(action);
}

QCoro::Task<> RoleManagerPage::runRoleAction(QString id, std::function<QCoro::Task<>()> call)
{
    // The reload goes through load(), so after an action the cards show what the backend holds and
    // not a local guess. The busy set is shared by pointer, and roleCard() reads it on each
    // rebuild.
    const AdminRowAction::Page page{.widget = this,
                                    .busy = &m_busy,
                                    .rebuild = [this] { rebuild(); },
                                    .reload = [this] { return load(); },
                                    .report = [this](const std::exception_ptr& failure) { report(failure); }};
    QCoro::Task<bool> running = AdminRowAction::run(page, id, std::move(call));
    // actionFinished depends on the result of the run, so it is no signal that every attempt has
    // ended.
    if (co_await std::move(running))
        emit actionFinished();
}

QCoro::Task<std::optional<RoleManagerPage::Edit>> RoleManagerPage::askEdit(QWidget* context, std::optional<Row> role)
{
    // Stays empty unless the sheet is accepted, which is how edit() tells a cancelled sheet from a
    // saved one.
    std::optional<Edit> answer;
    std::function<QWidget*(ModalOverlay&)> build = [role](ModalOverlay& o) { return new RoleSheetPanel(o, role); };
    // Reads the switches while the panel still exists. The cast is valid because the build
    // function above makes this very type, and the reference to answer holds because the sheet is
    // awaited in this frame.
    std::function<void(QWidget*)> onYes = [&answer](QWidget* panel) { answer = static_cast<RoleSheetPanel*>(panel)->edit(); };
    QCoro::Task<> showing = AdminPageFrame::showSheet(context, std::move(build), std::move(onYes));
    co_await std::move(showing);
    co_return answer;
}

// Finds the card by the object name that roleCard() gives it, and answers null if there is none.
// rebuild() replaces the cards, so the pointer must not be kept across one.
QWidget* RoleManagerPage::cardOf(const QString& roleId) const
{
    return m_content->findChild<QWidget*>(QStringLiteral("role_") + roleId);
}

void RoleManagerPage::rebuild()
{
    AdminPageFrame::clearLayout(m_cards);
    const bool none = m_roles.isEmpty();
    m_intro->setVisible(!none);
    m_empty->setVisible(none);
    bool anyDefault = false;
    for (const Row& role : m_roles)
        anyDefault = anyDefault || roleManagerIsDefault(role);
    // The warning needs at least one role. With an empty list the empty state stands alone; with
    // two roles and neither the default, the line appears above the cards.
    m_noDefault->setVisible(!none && !anyDefault);
    for (const Row& role : m_roles)
        m_cards->addWidget(roleCard(role));
}

QWidget* RoleManagerPage::roleCard(const Row& role)
{
    const QString id = roleManagerText(role, "id");
    auto* card = new QFrame(m_content);
    card->setObjectName(QStringLiteral("role_") + id);
    // The selector names this one card, so the background and the rounded corners do not spread to
    // the labels and chips inside it.
    card->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 14px; }").arg(card->objectName(), cardBg().name(QColor::HexArgb)));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 10, 8, 12);
    column->setSpacing(6);
    auto* top = new QHBoxLayout;
    auto* name = new WrapLabel(roleManagerText(role, "name"), card);
    name->setObjectName(QStringLiteral("roleName"));
    QFont nf = name->font();
    nf.setBold(true);
    name->setFont(nf);
    name->setWordWrap(true);
    name->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(primaryText().name(QColor::HexArgb)));
    top->addWidget(name, 1);
    if (roleManagerIsDefault(role)) {
        auto* badge = new WrapLabel(Tx{"New staff", "ဝန်ထမ်းအသစ်"}, card);
        badge->setObjectName(QStringLiteral("defaultBadge"));
        badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 1px 6px; font-size: 11px; }")
                                 .arg(accentColor().name(), statusFill(accentColor()).name(QColor::HexArgb)));
        top->addWidget(badge);
    }
    // While an action runs on this role the spinner takes the place of the whole menu, so the card
    // offers no way to start another.
    if (m_busy.contains(id)) {
        auto* busy = new ProgressCircle(20, card);
        busy->setObjectName(QStringLiteral("busy"));
        top->addWidget(busy);
    } else {
        auto* menuButton = new QToolButton(card);
        menuButton->setObjectName(QStringLiteral("roleMenu"));
        menuButton->setAutoRaise(true);
        menuButton->setPopupMode(QToolButton::InstantPopup);
        menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
        menuButton->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::More, 20, primaryText())));
        auto* menu = new QMenu(menuButton);
        QAction* editAction = menu->addAction(Tx{"Edit", "ပြင်ရန်"});
        editAction->setObjectName(QStringLiteral("edit"));
        // Both lambdas hold their own copy of the row. The action belongs to this card, which a
        // rebuild replaces while the coroutine may still be waiting for an answer.
        connect(editAction, &QAction::triggered, this,
                [this, role] { UiGuard::launch(this, kRolesError.text(), [this, role] { return edit(role); }); });
        QAction* defaultAction = menu->addAction(roleManagerIsDefault(role) ? Tx{"Stop giving this role to new staff", "ဝန်ထမ်းအသစ်များကို ဤအခန်းကဏ္ဍ မပေးတော့ရန်"}
                                                                     : Tx{"Give this role to new staff", "ဝန်ထမ်းအသစ်များကို ဤအခန်းကဏ္ဍ ပေးရန်"});
        defaultAction->setObjectName(QStringLiteral("toggleDefault"));
        connect(defaultAction, &QAction::triggered, this,
                [this, role] { UiGuard::launch(this, kRolesError.text(), [this, role] { return toggleDefault(role); }); });
        // A built-in role gets no delete entry at all; it can still be edited and made the
        // default.
        if (!roleManagerIsBuiltin(role)) {
            QAction* deleteAction = menu->addAction(QIcon(LineIcons::pixmap(LineIcons::Icon::Delete, 16, dangerColor())),
                                                    Tx{"Delete role", "အခန်းကဏ္ဍ ဖျက်မည်"});
            deleteAction->setObjectName(QStringLiteral("deleteRole"));
            connect(deleteAction, &QAction::triggered, this,
                    [this, role] { UiGuard::launch(this, kRolesError.text(), [this, role] { return deleteRole(role); }); });
        }
        // setMenu() does not take ownership; the menu goes away with the card because the button
        // is its parent.
        menuButton->setMenu(menu);
        top->addWidget(menuButton);
    }
    column->addLayout(top);
    const int allowed = allowedCount(role);
    // The numbered places let each language use its own order: 3 modules of 12 with 2 members
    // reads "3 of 12 allowed • 2 on this role", while the other text names the total first. A role
    // missing from m_counts shows 0 members.
    auto* summary = new WrapLabel(Tx{"%1 of %2 allowed • %3 on this role", "%2 ခုအနက် %1 ခု ခွင့်ပြု • ဤအခန်းကဏ္ဍတွင် %3 ဦး"}.arg(
                                   F::numOnly(allowed), F::numOnly(int(kPermissionModules().size())), F::numOnly(m_counts.value(id, 0))),
                               card);
    summary->setObjectName(QStringLiteral("roleSummary"));
    summary->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(secondaryText().name(QColor::HexArgb)));
    column->addWidget(summary);
    // A role that allows nothing gets no chip area, so no empty gap is left under the summary.
    if (allowed > 0) {
        auto* chips = new QWidget(card);
        chips->setObjectName(QStringLiteral("chips"));
        auto* flow = new FlowLayout(chips, 6, 6);
        flow->setContentsMargins(0, 0, 0, 0);
        const PermissionMap map = StaffMembers::rolePermissions(role.value(QLatin1String("permissions")));
        // Walks the module table and not the role's map, so the chips stand in the same order as
        // the switches of the sheet.
        for (const PermissionModule& m : kPermissionModules()) {
            if (!map.value(m.key, false))
                continue;
            auto* chip = new WrapLabel(permissionModuleLabel(m.key), chips);
            chip->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: 10px; padding: 2px 8px; }")
                                    .arg(inputTextColor().name(QColor::HexArgb), chipBg().name(QColor::HexArgb), chipBorder().name(QColor::HexArgb)));
            flow->addWidget(chip);
        }
        column->addWidget(chips);
    }
    return card;
}
