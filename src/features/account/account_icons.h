#pragma once

#include <QColor>
#include <QPixmap>

// The line icons of the account pages that the shared set does not have, drawn the same way
// (a 24 x 24 grid, round 2-pixel strokes).
class AccountIcons {
public:
    enum class Icon {
        VerifiedUser,  // a shield holding a check mark
        ContentCopy,   // two overlapping sheets
        Edit,          // a pencil
        Devices,       // a monitor beside a phone
        PersonRemove,  // a person with a minus sign
        PhotoLibrary,  // stacked pictures
        Delete,        // a bin
        Camera,        // a camera body with its lens
        Person,        // a head and shoulders
    };

    static QPixmap pixmap(Icon icon, int size, const QColor& color, qreal devicePixelRatio = 2.0);
};
