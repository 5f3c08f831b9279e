#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>

class QPainter;

// The few line pictograms of the shared components, drawn with the painter in any colour and
// size, so no icon files ship with the app and every icon takes its colour from the theme.
class LineIcons {
public:
    enum class Icon {
        Check,        // a rounded check mark
        CheckCircle,  // a filled circle holding a check
        Search,       // a magnifying glass
        SearchOff,    // a struck-through magnifying glass
        ChevronRight, // ">"
        ArrowDropDown,// a small filled triangle pointing down
        ClearAll,     // three stepped lines
        QrScanner,    // four corner brackets around a bar
        CloudOff,     // a cloud struck through: no connection
        Mail,         // an envelope
        MailRead,     // an opened envelope with a letter
        Lock,         // a padlock
        LockReset,    // a padlock inside a circling arrow
        Visibility,   // an open eye
        VisibilityOff,// a struck-through eye
        ArrowBack,    // "<-"
        Shield,       // a shield outline
        Help,         // a question mark in a circle
        Send,         // a paper plane
        OpenInNew,    // a box with an arrow leaving its corner
        SupportAgent, // a head with a headset
        LockOpen,     // a padlock with its shackle open
        Fingerprint,  // nested arcs of a fingertip
    };

    // Paints icon into rect (a square works best) in color.
    static void paint(QPainter& painter, Icon icon, const QRectF& rect, const QColor& color);
    // The icon as a device-pixel-ratio-aware pixmap of size x size logical pixels.
    static QPixmap pixmap(Icon icon, int size, const QColor& color, qreal devicePixelRatio = 2.0);
};
