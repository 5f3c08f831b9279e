/*
 * Turns four colours and a brightness into what Qt needs to draw the application: a colour scheme,
 * a palette and a style sheet. The constructor derives the scheme once; palette() and styleSheet()
 * then build their results afresh from the colours and the scheme at each call and leave the
 * application alone. applyTo() is the step that changes global state: it settles the base style,
 * publishes the colours, then installs palette, font and sheet in that order. Many sheet rules
 * pick widgets by dynamic properties such as role, card, kind or nav, so the text here and the
 * value set on a widget must agree.
 */
#include "core/theme/app_theme.h"

#include "core/theme/app_fonts.h"
#include "core/theme/color_math.h"
#include "core/theme/style_sheet_repolisher.h"
#include "core/theme/theme_icons.h"

#include <QApplication>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>

namespace {

// Goes through fromRgba because the QColor constructor that takes a QRgb ignores alpha: 0x3DFFFFFF
// would come out as opaque white.
QColor argb(QRgb value) { return QColor::fromRgba(value); }
QColor readable(const QColor& background) { return ColorMath::readableOn(background, argb(0xFF1A1A1A)); }

// #AARRGGBB, which the style-sheet parser reads like QColor does.
QString css(const QColor& color) { return color.name(QColor::HexArgb); }

} // namespace

// Pairs each fill with a text colour meant for it. Fills must be assigned before the text computed
// from them: onPrimaryContainer reads primaryContainer and onError reads error, so moving either
// line up would measure against an unset colour.
AppColorScheme AppColorScheme::derive(const AppColors& colors)
{
    AppColorScheme s;
    s.primary = colors.accent();
    s.onPrimary = colors.onAccent();
    // A tint of the card rather than a translucent accent, so readable() has a finished colour to
    // measure. Selected rows in lists and menus use this pair.
    s.primaryContainer = ColorMath::blendOver(colors.card(), colors.accent(), 0.2);
    s.onPrimaryContainer = readable(s.primaryContainer);
    s.surface = colors.card();
    s.onSurface = readable(colors.card());
    s.surfaceVariant = colors.input();
    s.onSurfaceVariant = colors.inputTextColor();
    s.background = colors.bg();
    s.onBackground = colors.primaryText();
    s.outline = colors.chipBorder();
    s.error = colors.dangerColor();
    s.onError = readable(s.error);
    return s;
}

// The scheme is derived from the parameter, not from m_colors, so it does not depend on the order
// in which the members are initialised. Brightness and colours are taken as given; nothing here
// checks that they agree.
AppTheme::AppTheme(AppBrightness brightness, const AppColors& colors)
    : m_brightness(brightness), m_colors(colors), m_scheme(AppColorScheme::derive(colors))
{
}

AppTheme AppTheme::from(const AppThemeSettings& settings)
{
    return AppTheme(settings.brightness(), AppColors::fromSettings(settings));
}

// For a colour record that is already made, such as an interpolated one: the brightness is the
// caller's choice and is not worked out from the colours.
AppTheme AppTheme::fromColors(AppBrightness brightness, const AppColors& colors) { return AppTheme(brightness, colors); }

// Translucent, so the hint takes on some of the fill beneath it: 0x8A is 138 of 255, about 54 %
// white, and 0x73 is 115, about 45 % black. The choice follows the stored brightness, not the
// measured darkness of the input colour.
QColor AppTheme::hintColor() const { return argb(m_brightness == AppBrightness::dark ? 0x8AFFFFFF : 0x73000000); }
QColor AppTheme::inputBorder() const { return argb(m_brightness == AppBrightness::dark ? 0x62FFFFFF : 0x42000000); }
// On a light theme the outline is a faint slate, 0x22 being 34 of 255 or about 13 %, where the
// other light borders use black.
QColor AppTheme::cardBorder() const { return argb(m_brightness == AppBrightness::dark ? 0x3DFFFFFF : 0x2234495E); }

QColor AppTheme::barBackground() const
{
    // In a dark theme the message bar is lifted slightly toward white, which sets it apart from
    // the cards it may cover. In a light theme it has the card colour and relies on its border.
    return m_brightness == AppBrightness::dark ? ColorMath::blendOver(m_colors.card(), Qt::white, 0.06) : m_colors.card();
}

QColor AppTheme::barText() const { return argb(m_brightness == AppBrightness::dark ? 0xFFFFFFFF : 0xFF1A1A1A); }
QColor AppTheme::barBorder() const { return argb(m_brightness == AppBrightness::dark ? 0x3DFFFFFF : 0x1F000000); }

QColor AppTheme::navBackground() const
{
    // Goes the other way from barBackground(): a dark theme sinks the navigation bar below the
    // card colour instead of raising it.
    return m_brightness == AppBrightness::dark ? ColorMath::blendOver(m_colors.card(), Qt::black, 0.28) : m_colors.card();
}

// Decided by the measured page colour, unlike the bar colours above, which follow the stored
// brightness. navIconIdle() also gets its colour from the record, so label and idle icon do not
// depend on m_brightness.
QColor AppTheme::navLabel() const { return argb(ColorMath::isDarkSurface(m_colors.bg()) ? 0xFFFFFFFF : 0xFF1A1A1A); }
QColor AppTheme::navIconIdle() const { return m_colors.secondaryText(); }
QColor AppTheme::navIndicator() const { return ColorMath::withAlpha(m_colors.accent(), 0.2); }

// Fills the roles for all colour groups first and then overrides a few for the disabled group. The
// order matters: QPalette::All includes Disabled, so a later call of the helper for the same role
// would wipe out the override.
QPalette AppTheme::palette() const
{
    const AppColors& c = m_colors;
    const AppColorScheme& s = m_scheme;
    QPalette p;
    auto all = [&p](QPalette::ColorRole role, const QColor& color) { p.setColor(QPalette::All, role, color); };
    all(QPalette::Window, c.bg());
    all(QPalette::WindowText, c.primaryText());
    // Base is the fill of text fields and takes the input colour, so Text has to be the colour
    // measured for inputs, not the page's primary text.
    all(QPalette::Base, c.input());
    all(QPalette::AlternateBase, c.mutedCardBg());
    all(QPalette::Text, c.inputTextColor());
    all(QPalette::PlaceholderText, hintColor());
    all(QPalette::Button, s.surface);
    all(QPalette::ButtonText, s.onSurface);
    all(QPalette::BrightText, s.error);
    all(QPalette::Highlight, s.primary);
    all(QPalette::HighlightedText, s.onPrimary);
    all(QPalette::Link, s.primary);
    all(QPalette::LinkVisited, s.primary);
    all(QPalette::ToolTipBase, s.surface);
    all(QPalette::ToolTipText, s.onSurface);
    // Bevel shades for the few frames the style still draws: steps of white and black over the card.
    all(QPalette::Light, ColorMath::blendOver(c.card(), Qt::white, 0.15));
    // The fractions keep the shades in the order a bevel needs, from lightest to darkest: Light,
    // Midlight, the card itself, Mid, Dark, Shadow. Changing one past its neighbour would turn the
    // drawn edge inside out.
    all(QPalette::Midlight, ColorMath::blendOver(c.card(), Qt::white, 0.07));
    all(QPalette::Mid, ColorMath::blendOver(c.card(), Qt::black, 0.20));
    all(QPalette::Dark, ColorMath::blendOver(c.card(), Qt::black, 0.35));
    all(QPalette::Shadow, ColorMath::blendOver(c.card(), Qt::black, 0.60));
    const QColor disabledText = c.secondaryText();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    // A disabled selection keeps the accent's hue but only at the status-fill alpha, 0.16 on a
    // dark card and 0.10 on a light one.
    p.setColor(QPalette::Disabled, QPalette::Highlight, c.statusFill(c.accent()));
    return p;
}

// Builds the sheet as one text of rules. Qt lets the more specific selector win and, between
// equals, the later one, so the position of a rule is part of its meaning: check both before
// moving or adding one.
QString AppTheme::styleSheet(double textScale) const
{
    const AppColors& c = m_colors;
    const AppColorScheme& s = m_scheme;
    // Scales font sizes only; paddings, radii and borders below are fixed pixels. The result is a
    // whole number and at least 1: the 20 px title gives 17.6, so 18px, at scale 0.88 and 23.6, so
    // 24px, at 1.18.
    auto px = [textScale](double pixels) { return QString::number(AppFonts::scaledPixels(pixels, textScale)) + QStringLiteral("px"); };

    QString sheet;
    // Only a starting capacity, which saves repeated reallocation while rules are appended; a
    // longer sheet still grows as needed.
    sheet.reserve(8000);
    auto rule = [&sheet](const QString& selector, const QString& body) { sheet += selector + QStringLiteral(" { ") + body + QStringLiteral(" }\n"); };

    // Pages, text roles.
    rule(QStringLiteral("QWidget[page=\"true\"]"), QStringLiteral("background: %1;").arg(css(c.pageBg())));
    // Property selectors are evaluated when Qt polishes a widget. Code that changes role, status
    // or kind on a widget already polished must have it polished again before the new rule shows.
    rule(QStringLiteral("QLabel[role=\"title\"]"), QStringLiteral("color: %1; font-size: %2; font-weight: 700;").arg(css(c.primaryText()), px(20)));
    rule(QStringLiteral("QLabel[role=\"subtitle\"]"), QStringLiteral("color: %1; font-size: %2; font-weight: 600;").arg(css(c.primaryText()), px(16)));
    // Sets no font size, so these labels keep the application font, which applyTo() has already
    // scaled.
    rule(QStringLiteral("QLabel[role=\"muted\"]"), QStringLiteral("color: %1;").arg(css(c.secondaryText())));
    rule(QStringLiteral("QLabel[role=\"fieldLabel\"]"), QStringLiteral("color: %1; font-size: %2; font-weight: 600;").arg(css(c.accent()), px(13)));
    rule(QStringLiteral("QLabel[role=\"error\"]"), QStringLiteral("color: %1;").arg(css(c.dangerColor())));
    rule(QStringLiteral("QLabel[role=\"success\"]"), QStringLiteral("color: %1;").arg(css(c.successColor())));
    rule(QStringLiteral("QLabel[role=\"warning\"]"), QStringLiteral("color: %1;").arg(css(c.warningColor())));
    rule(QStringLiteral("QLabel[role=\"chip\"]"),
         QStringLiteral("background: %1; color: %2; border: 1px solid %3; border-radius: 12px; padding: 4px 10px;")
             .arg(css(c.chipBg()), css(c.inputTextColor()), css(c.chipBorder())));
    // Each name is the value a label carries in its status property. One colour gives the whole
    // badge: on a dark card, danger is drawn as text in the full colour, a fill at alpha 0.16 and
    // a border at alpha 0.38.
    const QList<std::pair<const char*, QColor>> statuses{{"danger", c.dangerColor()},
                                                         {"success", c.successColor()},
                                                         {"warning", c.warningColor()},
                                                         {"accent", c.accent()}};
    for (const auto& [name, color] : statuses) {
        rule(QStringLiteral("QLabel[status=\"%1\"]").arg(QLatin1String(name)),
             QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 10px; padding: 3px 10px; font-weight: 600;")
                 .arg(css(color), css(c.statusFill(color)), css(c.statusBorder(color))));
    }

    // Cards and dialogs.
    rule(QStringLiteral("QFrame[card=\"true\"]"),
         QStringLiteral("background: %1; border: 1px solid %2; border-radius: 22px;").arg(css(c.cardBg()), css(cardBorder())));
    rule(QStringLiteral("QFrame[card=\"muted\"]"), QStringLiteral("background: %1; border: none; border-radius: 18px;").arg(css(c.mutedCardBg())));
    rule(QStringLiteral("QFrame[card=\"true\"] QLabel, QFrame[card=\"muted\"] QLabel, QFrame[dialog=\"true\"] QLabel"),
         QStringLiteral("background: transparent;"));
    rule(QStringLiteral("QDialog"), QStringLiteral("background: %1; color: %2;").arg(css(c.cardBg()), css(s.onSurface)));
    rule(QStringLiteral("QFrame[dialog=\"true\"]"),
         QStringLiteral("background: %1; border: 1px solid %2; border-radius: 22px;").arg(css(c.cardBg()), css(cardBorder())));

    // App bar.
    rule(QStringLiteral("QFrame[appBar=\"true\"]"), QStringLiteral("background: %1; border: none;").arg(css(c.pageBg())));
    rule(QStringLiteral("QFrame[appBar=\"true\"] QLabel, QFrame[appBar=\"true\"] QToolButton"),
         QStringLiteral("color: %1; background: transparent; border: none;").arg(css(c.accent())));
    // The qproperty- prefix writes the label's own alignment property when it is polished, so a
    // screen need not centre the title itself.
    rule(QStringLiteral("QLabel[role=\"appBarTitle\"]"),
         QStringLiteral("color: %1; font-size: %2; font-weight: 600; qproperty-alignment: AlignCenter;").arg(css(c.accent()), px(20)));

    // Bottom navigation.
    rule(QStringLiteral("QFrame[nav=\"bar\"]"), QStringLiteral("background: %1; border: none;").arg(css(navBackground())));
    rule(QStringLiteral("QToolButton[nav=\"item\"], QPushButton[nav=\"item\"]"),
         QStringLiteral("background: transparent; color: %1; border: none; border-radius: 16px; padding: 6px 12px; font-size: %2;")
             .arg(css(navLabel()), px(12)));
    // The label colour is the same in both states; the translucent accent pill behind it is what
    // marks the current item.
    rule(QStringLiteral("QToolButton[nav=\"item\"]:checked, QPushButton[nav=\"item\"]:checked"),
         QStringLiteral("background: %1; color: %2;").arg(css(navIndicator()), css(navLabel())));

    // Inputs: filled, radius-14 outline, accent outline on focus (2 px; the padding shrinks by the
    // extra pixel so the text does not move).
    const QString inputs = QStringLiteral("QLineEdit, QTextEdit, QPlainTextEdit, QAbstractSpinBox, QComboBox");
    // Type selectors also match subclasses, so QAbstractSpinBox covers number, date and time
    // editors alike. The selection pair comes from the scheme, so selected text is drawn in the
    // colour meant for the accent.
    rule(inputs, QStringLiteral("background: %1; color: %2; border: 1px solid %3; border-radius: 14px; padding: 8px 12px; "
                                "selection-background-color: %4; selection-color: %5;")
                     .arg(css(c.input()), css(c.inputTextColor()), css(inputBorder()), css(s.primary), css(s.onPrimary)));
    // A state such as :focus outranks plain type names. That is why the rule for editors embedded
    // in combo and spin boxes, further down, lists its :focus forms too: without them an inner
    // editor would draw this outline inside its box.
    rule(QStringLiteral("QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QAbstractSpinBox:focus, QComboBox:focus"),
         QStringLiteral("border: 2px solid %1; padding: 7px 11px;").arg(css(c.accent())));
    // The focus rule above sets all four paddings and so cuts the right one to 11px, which would
    // let text run under the buttons. This restores the room, less the extra border pixel: 1 + 30
    // unfocused equals 2 + 29 focused. It must stay after that rule, being equally specific.
    rule(QStringLiteral("QComboBox:focus, QAbstractSpinBox:focus"), QStringLiteral("padding-right: 29px;"));
    rule(QStringLiteral("QLineEdit:disabled, QTextEdit:disabled, QPlainTextEdit:disabled, QAbstractSpinBox:disabled, QComboBox:disabled"),
         QStringLiteral("color: %1;").arg(css(c.secondaryText())));
    // A line edit is at least as tall as a line of Myanmar, whose marks reach further above and
    // below than Latin letters: typed Myanmar text (or a Myanmar hint) is not cut at its top. The
    // editor inside a spin box, an editable combo box or a list row takes the height its box
    // gives it.
    rule(QStringLiteral("QLineEdit"),
         QStringLiteral("min-height: %1px;").arg(AppFonts::lineHeight(AppFonts::uiFont(textScale))));
    // Two type names outrank one, so this beats the minimum height of a plain QLineEdit wherever
    // the two rules stand.
    rule(QStringLiteral("QAbstractSpinBox QLineEdit, QComboBox QLineEdit, QAbstractItemView QLineEdit"),
         QStringLiteral("min-height: 0px;"));
    // Drop-down and step buttons sit inside the rounded outline; their arrows are drawn in the
    // input text colour.
    // The list drops down under the box with every entry that fits on the screen; the menu-like
    // popup (the style's default) sized itself without the outline this sheet gives the list and
    // cut its last entry behind scroll arrows.
    rule(QStringLiteral("QComboBox"), QStringLiteral("padding-right: 30px; combobox-popup: 0; qproperty-maxVisibleItems: 100;"));
    // The 30px width equals the box's right padding, so the button fills exactly the strip that
    // the text leaves free. Change the two together, along with the 29px of the focused state.
    rule(QStringLiteral("QComboBox::drop-down"),
         QStringLiteral("subcontrol-origin: padding; subcontrol-position: center right; width: 30px; border: none; background: transparent;"));
    rule(QStringLiteral("QAbstractSpinBox"), QStringLiteral("padding-right: 30px;"));
    rule(QStringLiteral("QAbstractSpinBox::up-button"),
         QStringLiteral("subcontrol-origin: border; subcontrol-position: top right; width: 30px; border: none; background: transparent;"));
    rule(QStringLiteral("QAbstractSpinBox::down-button"),
         QStringLiteral("subcontrol-origin: border; subcontrol-position: bottom right; width: 30px; border: none; background: transparent;"));
    // The arrows are image files drawn in a given colour, so the path is asked for again whenever
    // a sheet is built and follows the input text colour.
    const QString down = ThemeIcons::arrowPath(ThemeIcons::Arrow::Down, c.inputTextColor());
    const QString up = ThemeIcons::arrowPath(ThemeIcons::Arrow::Up, c.inputTextColor());
    // Both paths or neither: if one is empty, both arrow rules are left out, so the sheet never
    // names an empty image and a spin box does not get one themed arrow beside an unthemed one.
    if (!down.isEmpty() && !up.isEmpty()) {
        rule(QStringLiteral("QComboBox::down-arrow, QAbstractSpinBox::down-arrow"),
             QStringLiteral("image: url(\"%1\"); width: 12px; height: 12px;").arg(down));
        rule(QStringLiteral("QAbstractSpinBox::up-arrow"), QStringLiteral("image: url(\"%1\"); width: 12px; height: 12px;").arg(up));
    }
    // Check boxes: an outline in the secondary text colour (it reads on the page, the cards and the
    // inputs of either brightness); ticked, filled with the accent and a tick in onAccent.
    rule(QStringLiteral("QCheckBox::indicator"),
         QStringLiteral("width: 16px; height: 16px; border: 2px solid %1; border-radius: 5px; background: transparent;").arg(css(c.secondaryText())));
    // The checked rule below is equally specific and comes later, so a box that is both ticked and
    // disabled takes the accent for its fill and border.
    rule(QStringLiteral("QCheckBox::indicator:disabled"), QStringLiteral("border-color: %1;").arg(css(c.chipBorder())));
    // An empty path only drops the image part of the next rule; a ticked box is then shown by its
    // accent fill alone.
    const QString tick = ThemeIcons::checkPath(c.onAccent());
    // Both values go in with one arg() call, which replaces the placeholders in a single pass: a
    // percent sign in the path is not taken for another placeholder.
    rule(QStringLiteral("QCheckBox::indicator:checked"),
         QStringLiteral("background: %1; border-color: %1;%2").arg(css(c.accent()), tick.isEmpty() ? QString() : QStringLiteral(" image: url(\"%1\");").arg(tick)));
    // The editor inside an editable combo box or a spin box is part of its box, not a field of its own.
    rule(QStringLiteral("QAbstractSpinBox QLineEdit, QAbstractSpinBox QLineEdit:focus, QComboBox QLineEdit, QComboBox QLineEdit:focus"),
         QStringLiteral("background: transparent; border: none; padding: 0px; border-radius: 0px;"));
    // Being more specific, this wins over the general QAbstractItemView rule near the end, which
    // still supplies what is not set here, such as the radius and the alternate row colour.
    rule(QStringLiteral("QComboBox QAbstractItemView"),
         QStringLiteral("background: %1; color: %2; border: 1px solid %3; selection-background-color: %4; selection-color: %5;")
             .arg(css(s.surface), css(s.onSurface), css(s.outline), css(s.primaryContainer), css(s.onPrimaryContainer)));
    rule(QStringLiteral("QComboBox QAbstractItemView::item"), QStringLiteral("padding: 6px 10px;"));

    // Buttons.
    rule(QStringLiteral("QPushButton"),
         QStringLiteral("background: %1; color: %2; border: 1px solid %3; border-radius: 14px; padding: 8px 18px; font-weight: 600;")
             .arg(css(c.chipBg()), css(c.inputTextColor()), css(c.chipBorder())));
    // Only the border colour changes, never its width, so a button keeps its size while the
    // pointer or the focus moves over it.
    rule(QStringLiteral("QPushButton:hover, QPushButton:focus"), QStringLiteral("border-color: %1;").arg(css(c.accent())));
    rule(QStringLiteral("QPushButton:pressed"), QStringLiteral("background: %1;").arg(css(c.mutedCardBg())));
    rule(QStringLiteral("QPushButton:disabled"), QStringLiteral("color: %1; border-color: %2;").arg(css(c.secondaryText()), css(c.chipBorder())));
    // A kind selector is as specific as QPushButton:hover or :pressed and stands later, so it
    // overrides those general state rules. A kind that should react to a state therefore needs its
    // own rule for it, as the next ones show.
    rule(QStringLiteral("QPushButton[kind=\"primary\"]"),
         QStringLiteral("background: %1; color: %2; border: 1px solid %1;").arg(css(s.primary), css(s.onPrimary)));
    // The general hover border is the accent, which would vanish against this button's accent
    // fill; the text colour is used instead.
    rule(QStringLiteral("QPushButton[kind=\"primary\"]:hover, QPushButton[kind=\"primary\"]:focus"),
         QStringLiteral("border-color: %1;").arg(css(s.onPrimary)));
    // Darkens by the same 28 % as the dark end of the accent sheen: an accent channel of 200
    // becomes 144.
    rule(QStringLiteral("QPushButton[kind=\"primary\"]:pressed"),
         QStringLiteral("background: %1;").arg(css(ColorMath::lerp(c.accent(), Qt::black, 0.28))));
    // Property plus state outranks property alone, so this also holds for danger buttons although
    // their base rule comes later. A disabled danger button thus looks like a disabled primary
    // one, tinted with the accent and not with red.
    rule(QStringLiteral("QPushButton[kind=\"primary\"]:disabled, QPushButton[kind=\"danger\"]:disabled"),
         QStringLiteral("background: %1; color: %2; border-color: %3;")
             .arg(css(c.statusFill(c.accent())), css(c.secondaryText()), css(c.statusBorder(c.accent()))));
    rule(QStringLiteral("QPushButton[kind=\"outline\"]"),
         QStringLiteral("background: transparent; color: %1; border: 1px solid %1;").arg(css(c.accent())));
    rule(QStringLiteral("QPushButton[kind=\"outline\"]:pressed"), QStringLiteral("background: %1;").arg(css(c.statusFill(c.accent()))));
    // With no border and narrower side padding, 10px instead of 18px, the button reads as a piece
    // of text; its fill appears only while it is pressed.
    rule(QStringLiteral("QPushButton[kind=\"text\"]"), QStringLiteral("background: transparent; color: %1; border: none; padding: 8px 10px;").arg(css(c.accent())));
    rule(QStringLiteral("QPushButton[kind=\"text\"]:pressed"), QStringLiteral("background: %1;").arg(css(c.statusFill(c.accent()))));
    // Text and fill are the scheme's error pair, where onError was computed against this very
    // fill.
    rule(QStringLiteral("QPushButton[kind=\"danger\"]"),
         QStringLiteral("background: %1; color: %2; border: 1px solid %1;").arg(css(s.error), css(s.onError)));

    // Transient message bar: one look for every kind; the kind colours the outline.
    rule(QStringLiteral("QFrame#transientBar"),
         QStringLiteral("background: %1; border: 1px solid %2; border-radius: 14px;").arg(css(barBackground()), css(barBorder())));
    rule(QStringLiteral("QFrame#transientBar QLabel"),
         QStringLiteral("color: %1; font-size: %2; background: transparent; border: none;").arg(css(barText()), px(14)));
    // Overrides just the border colour, so width, radius and fill stay those of the base rule. A
    // bar whose barKind is unset or has another value keeps the neutral barBorder().
    rule(QStringLiteral("QFrame#transientBar[barKind=\"failure\"]"), QStringLiteral("border-color: %1;").arg(css(c.statusBorder(c.dangerColor()))));
    rule(QStringLiteral("QFrame#transientBar[barKind=\"success\"]"), QStringLiteral("border-color: %1;").arg(css(c.statusBorder(c.successColor()))));

    // Lists, menus, tool tips, scroll bars, progress.
    rule(QStringLiteral("QAbstractItemView"),
         QStringLiteral("background: %1; color: %2; border: 1px solid %3; border-radius: 14px; alternate-background-color: %4; "
                        "selection-background-color: %5; selection-color: %6;")
             .arg(css(s.surface), css(s.onSurface), css(s.outline), css(c.mutedCardBg()), css(s.primaryContainer), css(s.onPrimaryContainer)));
    rule(QStringLiteral("QScrollArea"), QStringLiteral("background: transparent; border: none;"));
    // Reaches the content widget inside the viewport, which QScrollArea makes fill its own
    // background and which would otherwise hide the page or card behind it. Content marked
    // page="true" keeps the page colour, since a property outranks type names.
    rule(QStringLiteral("QScrollArea > QWidget > QWidget"), QStringLiteral("background: transparent;"));
    rule(QStringLiteral("QMenu"), QStringLiteral("background: %1; color: %2; border: 1px solid %3; padding: 4px;").arg(css(s.surface), css(s.onSurface), css(s.outline)));
    rule(QStringLiteral("QMenu::item"), QStringLiteral("padding: 6px 18px; border-radius: 8px;"));
    rule(QStringLiteral("QMenu::item:selected"), QStringLiteral("background: %1; color: %2;").arg(css(s.primaryContainer), css(s.onPrimaryContainer)));
    rule(QStringLiteral("QToolTip"), QStringLiteral("background: %1; color: %2; border: 1px solid %3; padding: 4px;").arg(css(s.surface), css(s.onSurface), css(s.outline)));
    rule(QStringLiteral("QScrollBar:vertical"), QStringLiteral("background: transparent; width: 10px; margin: 2px;"));
    rule(QStringLiteral("QScrollBar:horizontal"), QStringLiteral("background: transparent; height: 10px; margin: 2px;"));
    // One rule serves both directions, hence a minimum in each: however long the content, the
    // handle does not shrink below 24px along the bar.
    rule(QStringLiteral("QScrollBar::handle"), QStringLiteral("background: %1; border-radius: 3px; min-height: 24px; min-width: 24px;").arg(css(c.chipBorder())));
    // Collapses the arrow buttons, so they take no room at the ends of the bar and the handle can
    // travel its whole length.
    rule(QStringLiteral("QScrollBar::add-line, QScrollBar::sub-line, QScrollBar::add-page, QScrollBar::sub-page"),
         QStringLiteral("background: transparent; border: none; width: 0px; height: 0px;"));
    // Track and chunk share the accent's hue, the track at the status-fill alpha and the chunk in
    // full, with the same radius so their corners line up.
    rule(QStringLiteral("QProgressBar"),
         QStringLiteral("background: %1; color: %2; border: none; border-radius: 4px; text-align: center;").arg(css(c.statusFill(c.accent())), css(c.primaryText())));
    rule(QStringLiteral("QProgressBar::chunk"), QStringLiteral("background: %1; border-radius: 4px;").arg(css(c.accent())));
    return sheet;
}

// Makes this theme the one in force. The style comes first because palette, font and sheet are
// laid over it. The colours are published before the palette, font and sheet are set, since those
// calls send change events, and a widget that answers by calling the colour helpers must already
// get the new values.
void AppTheme::applyTo(QApplication& app, AppFontSize fontSize) const
{
    // Fusion draws from the palette on every platform; the native Windows style ignores it. Once
    // a style sheet is in force the application's style is the sheet's (which has no name) over
    // the Fusion set here: a new style each time would restyle every widget of the app again.
    // The platform's own style may be Fusion already: it is then the one the sheet goes over.
    static QPointer<QStyle> themeFusion;
    // True only while Fusion itself is the application's style, as on a platform that starts with
    // it; under a sheet the name no longer tells.
    const bool fusionNamed = app.style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0;
    if (fusionNamed && app.styleSheet().isEmpty())
        themeFusion = app.style();
    // On a first call over another style both halves are false and Fusion is created. On the next
    // call the name is empty, but themeFusion is set and a sheet is in force, so the style is left
    // alone. If the remembered style has been destroyed, the QPointer is null and a new one is
    // made.
    const bool fusionInForce = fusionNamed || (themeFusion && !app.styleSheet().isEmpty());
    if (!fusionInForce) {
        // create() returns null when the style is not available; the current style then stays and
        // the rest of the theme is still applied.
        if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
            // QApplication takes ownership of the style, so themeFusion only watches it and must
            // not delete it.
            QApplication::setStyle(fusion);
            themeFusion = fusion;
        }
    }
    AppColors::setInForce(m_colors);
    const double scale = AppFontSizeX::textScale(fontSize);
    // Each of these reaches every widget of the app: skip what is already in force.
    const QPalette newPalette = palette();
    if (!(QApplication::palette() == newPalette))
        QApplication::setPalette(newPalette);
    // The body size is a whole number of pixels: 14 at scale 1.18 is 16.52, so 17. styleSheet()
    // below gets the same scale, which keeps its font sizes in step with this font.
    const QFont font = AppFonts::uiFont(scale);
    if (!(QApplication::font() == font))
        QApplication::setFont(font);
    // Rebuilt on each call, since colours, font sizes and the line-edit height are written into
    // the text. It is handed over without an equality test here, unlike the palette and the font.
    const QString sheet = styleSheet(scale);
    StyleSheetRepolisher::of(app).setStyleSheet(sheet);
}
