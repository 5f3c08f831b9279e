#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <initializer_list>

class QPainter;
class QPainterPath;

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
        Mail,         // an envelope
        MailRead,     // an opened envelope with a letter
        Lock,         // a padlock
        LockReset,    // a padlock inside a circling arrow
        Visibility,   // an open eye
        VisibilityOff,// a struck-through eye
        Shield,       // a shield outline
        Help,         // a question mark in a circle
        Send,         // a paper plane
        OpenInNew,    // a box with an arrow leaving its corner
        SupportAgent, // a head with a headset
        LockOpen,     // a padlock with its shackle open
        Fingerprint,  // nested arcs of a fingertip
        ErrorOutline, // a ring holding an exclamation mark
        Sync,         // two arrows chasing round a circle
        CloudUpload,  // an outlined cloud with an up arrow
        CloudOff,     // an outlined cloud struck through
        SystemUpdate, // a phone outline with a down arrow
        Close,        // a cross
        Inventory,    // an outlined storage box
        BrokenImage,  // a picture frame torn in two
        ArrowBack,    // a left-pointing arrow
        Calendar,     // a calendar page
        Dashboard,    // four tiles
        Cart,         // a shopping cart
        People,       // two people
        More,         // three dots in a row
        // Shops and their kinds of business (drawn in line_icons_shop.cpp)
        Storefront,   // a shop front with an awning
        GroupAdd,     // two people and a plus sign
        Block,        // a circle struck through
        Phone,        // a handset
        Place,        // a map pin
        Bakery,       // a croissant
        Grocery,      // a basket
        Medication,   // a pill bottle with a cross
        Settings,     // a cog wheel
        TwoWheeler,   // a motorcycle
        ShoppingBag,  // a bag with handles
        Edit,         // a pencil
        // The member's account (drawn in line_icons_account.cpp)
        VerifiedUser, // a shield holding a check mark
        ContentCopy,  // two overlapping sheets
        Devices,      // a monitor beside a phone
        PersonRemove, // a person with a minus sign
        PhotoLibrary, // stacked pictures
        Delete,       // a bin
        Camera,       // a camera body with its lens
        // Stock lists (drawn in line_icons_stock.cpp)
        Add,                 // a plus sign
        LocalShipping,       // a delivery truck
        RemoveShoppingCart,  // a cart with a minus sign
        Undo,                // an arrow turning back to the left
        Checklist,           // two ticked lines
        Insights,            // three bars of a chart on a base line
        TrendingUp,          // a zigzag line climbing to the right with an arrow head
        TrendingDown,        // a zigzag line falling to the right with an arrow head
        Trophy,              // a cup with two handles on a stand
        Warning,             // a rounded triangle holding an exclamation mark
    };

    // Paints icon into rect (a square works best) in color.
    static void paint(QPainter& painter, Icon icon, const QRectF& rect, const QColor& color);
    // The icon as a device-pixel-ratio-aware pixmap of size x size logical pixels.
    static QPixmap pixmap(Icon icon, int size, const QColor& color, qreal devicePixelRatio = 2.0);
    // The icon as a QIcon drawn, whenever it is shown, in the theme's primary text colour (which
    // reads on the page, the cards and the inputs); widgets that tint icons themselves (the
    // navigation bar and rail) keep only its shape.
    static QIcon icon(Icon icon);
    // Likewise in the colour the function gives when the icon is shown (onAccent on an accent fill).
    static QIcon icon(Icon icon, std::function<QColor()> colour);
    // Any icon as a size x size pixmap painted wholly in color (its shape kept by its alpha).
    static QPixmap tinted(const QIcon& icon, int size, const QColor& color, qreal devicePixelRatio);

private:
    // The shop icons, on the 24 x 24 grid with the pen already set.
    static void paintShop(QPainter& painter, Icon icon);
    // The account icons, likewise.
    static void paintAccount(QPainter& painter, Icon icon);
    // The stock-list icons, likewise.
    static void paintStock(QPainter& painter, Icon icon);

    // Straight strokes of the grid: a path through the points (back to the first when closed),
    // and one path of several such strokes.
    static QPainterPath path(std::initializer_list<QPointF> points, bool closed = false);
    static QPainterPath strokes(std::initializer_list<std::initializer_list<QPointF>> lines);
};
