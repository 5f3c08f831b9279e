#pragma once

#include "l10n/tx.h"
#include "widgets/line_icons.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

// The three small dialogs of the category pages. The caller words titles and messages; the
// dialogs word only their field label and buttons.
class CategoryDialogs {
public:
    // Asks for a (new) name: the trimmed, Zawgyi-normalised text, or none for Cancel, Esc or an
    // empty field. A click outside does not close it; Enter saves.
    static QCoro::Task<std::optional<QString>> askForName(QWidget* context, LineIcons::Icon icon, QString initialName,
                                                          Tx title, std::optional<Tx> subtitle = std::nullopt);
    // True only for the Delete button. A click outside does not close it; Esc answers no.
    static QCoro::Task<bool> confirmDelete(QWidget* context, Tx title, Tx message);
    // Says why a deletion cannot go ahead; ends when closed (OK, Esc or a click outside).
    static QCoro::Task<> showInUse(QWidget* context, Tx title, Tx message);
};
