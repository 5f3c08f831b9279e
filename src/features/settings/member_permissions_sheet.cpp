/*
 * Lets the admin edit one member's title, role and module switches, and hands the result back
 * through a coroutine. ask() shows the sheet and waits; the save button merely closes the overlay,
 * and a callback in ask() then reads the widgets through choice(). The switches start from the
 * member's effective rights, and from then on a role picked by hand overwrites them through
 * chooseRole(). The role box keeps "No role" at index 0, and the code here relies on that
 * position.
 */
#include "features/settings/member_permissions_sheet.h"

#include "core/rules/permission_modules.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "ground/row_value.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "shop/staff/staff_members.h"
#include "widgets/admin_page_frame.h"
#include "widgets/modal_overlay.h"
#include "widgets/wrap_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoroSignal>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Makes a caption without text; the constructor's retranslation block fills it in. The weight is
// set on the font and the colour in the style sheet.
QLabel* memberSheetCaption(QWidget* parent, const QString& objectName)
{
    auto* label = new WrapLabel(parent);
    label->setObjectName(objectName);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; margin-top: 8px; }").arg(accentColor().name()));
    return label;
}

}  // namespace

// Walks the module list, not the effective map: a module missing from the map still gets an entry
// (off), and a key outside the list is dropped.
PermissionMap MemberPermissionsSheet::startingSwitches(const Row& member, const Rows& roles)
{
    const PermissionMap effective = StaffMembers::effectivePermissions(member, roles);
    PermissionMap switches;
    for (const PermissionModule& m : kPermissionModules())
        switches.insert(m.key, effective.value(m.key, false));
    return switches;
}

// Keeps its own copy of the role rows, because chooseRole() looks permissions up in them long
// after construction.
MemberPermissionsSheet::MemberPermissionsSheet(ModalOverlay& overlay, const Row& member, const Rows& roles)
    : m_roles(roles), m_title(new QLineEdit(this)), m_role(new QComboBox(this)), m_note(new WrapLabel(this)),
      m_save(new QPushButton(this))
{
    QVBoxLayout* column = AdminPageFrame::makeSheet(this, QStringLiteral("memberPermissionsSheet"));
    QWidget* content = column->parentWidget();
    auto* heading = new WrapLabel(content);
    QFont hf = heading->font();
    hf.setBold(true);
    hf = AppFonts::scaled(hf, 1.2);
    heading->setFont(hf);
    column->addWidget(heading);
    auto* name = new WrapLabel(StaffMembers::displayName(member), content);
    name->setObjectName(QStringLiteral("memberName"));
    name->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(secondaryText().name(QColor::HexArgb)));
    column->addWidget(name);

    m_title->setObjectName(QStringLiteral("jobTitle"));
    m_title->setText(RowValue::text(member.value(QLatin1String("position_title"))));
    auto* titleLabel = new WrapLabel(content);
    column->addWidget(titleLabel);
    column->addWidget(m_title);

    auto* roleCaption = memberSheetCaption(content, QStringLiteral("roleCaption"));
    column->addWidget(roleCaption);
    m_role->setObjectName(QStringLiteral("roleBox"));
    // Index 0 stands for "No role": no data, and a text that the retranslation block sets. Every
    // check for a real role is "index > 0", so nothing may be inserted before it.
    m_role->addItem(QString(), QVariant());
    for (const Row& role : roles) {
        // Ids are kept as text in the item data, so findData() here and the comparison in
        // chooseRole() match text with text.
        const QString id = RowValue::text(role.value(QLatin1String("id")));
        m_role->addItem(RowValue::text(role.value(QLatin1String("name"))), id);
    }
    const std::optional<Row> current = StaffMembers::roleOf(member, roles);
    m_role->setCurrentIndex(current ? m_role->findData(RowValue::text(current->value(QLatin1String("id")))) : 0);
    column->addWidget(m_role);

    auto* modulesCaption = memberSheetCaption(content, QStringLiteral("modulesCaption"));
    column->addWidget(modulesCaption);
    m_note->setObjectName(QStringLiteral("roleNote"));
    m_note->setWordWrap(true);
    m_note->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(secondaryText().name(QColor::HexArgb)));
    column->addWidget(m_note);
    // These are the rights in force, not the role's own, so a member whose rights differ from the
    // role opens with those differences visible.
    const PermissionMap start = startingSwitches(member, roles);
    for (const PermissionModule& m : kPermissionModules()) {
        auto* box = new QCheckBox(content);
        box->setObjectName(QStringLiteral("module_") + m.key);
        box->setChecked(start.value(m.key, false));
        m_switches.insert(m.key, box);
        column->addWidget(box);
    }
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setCursor(Qt::PointingHandCursor);
    m_save->setMinimumHeight(44);
    m_save->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 12px; font-weight: 700; }")
                              .arg(accentColor().name(), onAccent().name()));
    column->addSpacing(8);
    column->addWidget(m_save);

    m_note->setVisible(m_role->currentIndex() > 0);
    // activated comes from a choice by the user, not from setCurrentIndex(), so opening the sheet
    // leaves the starting switches alone. It also comes when the same role is picked again, which
    // puts the switches back to that role.
    connect(m_role, &QComboBox::activated, this, [this](int index) { chooseRole(index); });
    // The guarded pointer turns to null when the overlay is destroyed, so a click arriving after
    // that does nothing.
    QPointer<ModalOverlay> guard(&overlay);
    connect(m_save, &QPushButton::clicked, this, [guard] {
        if (guard)
            guard->close(true);
    });
    // The label pointers are locals of the constructor, so they are captured by copy; a capture by
    // reference would dangle once the constructor returns.
    Retranslatable::bind(this, [=, this] {
        heading->setText(Tx{"Edit Permissions", "ခွင့်ပြုချက်များ ပြင်ရန်"});
        titleLabel->setText(Tx{"Job Title (optional)", "ရာထူး (မထည့်လည်းရ)"});
        m_title->setPlaceholderText(Tx{"e.g. Cashier, Manager", "ဥပမာ ငွေကိုင်၊ မန်နေဂျာ"});
        roleCaption->setText(Tx{"Role", "အခန်းကဏ္ဍ"});
        m_role->setItemText(0, Tx{"No role", "အခန်းကဏ္ဍ မရှိ"});
        m_role->setToolTip(Tx{"Role", "အခန်းကဏ္ဍ"});
        modulesCaption->setText(Tx{"Modules", "အသုံးပြုခွင့်များ"});
        m_note->setText(Tx{"A switch you change here applies to this person only, on top of the role.",
                           "ဤနေရာတွင် ပြောင်းသော ခလုတ်သည် အခန်းကဏ္ဍအပြင် ဤသူတစ်ဦးတည်းအတွက်သာ သက်ရောက်ပါသည်။"});
        // Each lookup finds a box, since the boxes were made from this same module list.
        for (const PermissionModule& m : kPermissionModules())
            m_switches.value(m.key)->setText(permissionModuleLabel(m.key));
        m_save->setText(Tx{"Save", "သိမ်းမည်"});
    });
}

// Collects the chosen role's permissions, then sets every switch from them. With "No role", or an
// id not found in the rows, the map stays empty and all switches go off.
void MemberPermissionsSheet::chooseRole(int index)
{
    m_note->setVisible(index > 0);
    PermissionMap roleMap;
    if (index > 0) {
        const QString id = m_role->itemData(index).toString();
        for (const Row& role : m_roles) {
            if (RowValue::text(role.value(QLatin1String("id"))) == id) {
                roleMap = StaffMembers::rolePermissions(role.value(QLatin1String("permissions")));
                break;
            }
        }
    }
    // Goes over the switches and not over the role's map, so a module the role doesn't mention is
    // switched off instead of keeping its old state.
    for (auto it = m_switches.begin(); it != m_switches.end(); ++it)
        it.value()->setChecked(roleMap.value(it.key(), false));
}

// Reads the widgets as they stand now. The title is passed on as typed, untrimmed, and roleId
// stays unset unless a real role is selected.
MemberPermissionsSheet::Choice MemberPermissionsSheet::choice() const
{
    Choice c;
    c.title = m_title->text();
    for (auto it = m_switches.begin(); it != m_switches.end(); ++it)
        c.switches.insert(it.key(), it.value()->isChecked());
    if (m_role->currentIndex() > 0)
        c.roleId = m_role->currentData().toString();
    return c;
}

// member and roles are taken by value: the coroutine outlives the call expression, and references
// to temporaries would dangle after the first suspension.
QCoro::Task<std::optional<MemberPermissionsSheet::Choice>> MemberPermissionsSheet::ask(QWidget* context, Row member, Rows roles)
{
    std::optional<Choice> answer;
    std::function<QWidget*(ModalOverlay&)> build = [member, roles](ModalOverlay& o) { return new MemberPermissionsSheet(o, member, roles); };
    // Writes into this coroutine's frame, which stays alive while it awaits the sheet below. The
    // cast holds because build creates exactly this type.
    std::function<void(QWidget*)> onYes = [&answer](QWidget* panel) { answer = static_cast<MemberPermissionsSheet*>(panel)->choice(); };
    QCoro::Task<> showing = AdminPageFrame::showSheet(context, std::move(build), std::move(onYes));
    co_await std::move(showing);
    // Still empty unless the callback above ran.
    co_return answer;
}
