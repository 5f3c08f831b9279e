#pragma once

#include <QString>

// What the home shell asks of a tab's page. A page implements the calls it answers; the others
// do nothing. A page without this interface (a stand-in) answers none.
class ShellTabPage {
public:
    virtual ~ShellTabPage() = default;
    // The member comes back to the tab after having been there before: read again.
    virtual void reloadOnReentry() {}
    // Another tab hands over an item to work on (Stock IN, Stock OUT).
    virtual void selectItem(const QString& itemId) { Q_UNUSED(itemId); }
    // Opens the item's editor (Stock).
    virtual void openItemEdit(const QString& itemId) { Q_UNUSED(itemId); }
};
