#pragma once

#include "core/rules/staff_access.h"
#include "l10n/tx.h"
#include "navigation/page_target.h"
#include "widgets/line_icons.h"

#include <QList>
#include <QString>

// One entry of the settings menu. An entry opens a page (target), opens the privacy policy in the
// browser, or signs out.
struct SettingsEntry {
    enum class Action { openPage, privacyPolicy, logout };
    QString id;  // stable name of the entry ("myAccount", "salesReport", ... "logout")
    Tx title;
    Tx subtitle;
    LineIcons::Icon icon = LineIcons::Icon::ChevronRight;
    Action action = Action::openPage;
    PageTarget target = PageTarget::account;  // for openPage
};

// The entries of the settings menu for a member, in their one order. An entry the member may not
// use is left out, never greyed. Admin means the role text exactly "admin"; a permission entry
// shows for an admin or when that module's permission is set true.
class SettingsMenu {
public:
    static QList<SettingsEntry> entriesFor(const StaffAccess& access);
};
