/*
 * Builds a full set of colours for a platform family and brightness, and turns it into a QPalette
 * and one application style sheet. buildVeltoraTheme sets the page, card and accent colours by
 * hand, takes most others from tonal palettes, and near the end adjusts edges for contrast.
 * applyVeltoraTheme copies the result into a single stored theme and then hands palette and sheet
 * to the application. currentVeltoraTheme returns that same stored object, so a reference to it
 * sees later themes too. markAsCard and setButtonStyle set properties that the sheet's selectors
 * match, then repolish the widget.
 */
#include "app/design_system/veltora_theme.h"

#include "app/design_system/colour_contrast.h"
#include "app/design_system/focus_return.h"
#include "app/design_system/keyboard_activation.h"
#include "app/design_system/tonal_palette.h"
#include "app/design_system/veltora_style.h"
#include "build_settings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QStyle>

namespace veltora {

namespace {

// Chroma of the accompanying palettes, as tonal schemes usually pick them.
constexpr double kSecondaryChroma = 16;
constexpr double kTertiaryChroma = 24;
constexpr double kTertiaryHueShift = 60;
constexpr double kNeutralChroma = 4;
constexpr double kNeutralVariantChroma = 8;
// The error hue and chroma are fixed, so errors keep their colour whatever seed the other palettes
// start from.
constexpr double kErrorHue = 25;
constexpr double kErrorChroma = 84;
// These two names are spelled out again in the style sheet's selectors, and the button's also in
// VeltoraStyle::polish; a change here alone would leave the widgets unmatched.
constexpr char kButtonStyleProperty[] = "veltoraButton";
constexpr char kCardProperty[] = "veltoraCard";
constexpr double kNonTextContrast = 3.0;

// Built on first use, so code that reads the theme before applyVeltoraTheme gets the build
// family's light theme rather than empty colours.
VeltoraTheme& storedTheme() {
    static VeltoraTheme theme = buildVeltoraTheme(buildPlatformFamily(), Brightness::Light);
    return theme;
}

// Replaces the colour's own alpha instead of multiplying it; the parameter is a copy, so the
// caller's colour stays as it was.
QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

// The channels are written as 0 to 255 but the alpha as a share of 1: 0x553E67A8 becomes 62, 103,
// 168 and about 0.333, since 0x55 is 85 of 255.
QString css(const QColor& c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

}  // namespace

PlatformFamily buildPlatformFamily() {
    return build::kAppleFamily ? PlatformFamily::Apple : PlatformFamily::Other;
}

// The steps depend on their order: surface and cardFill come first because the contrast
// adjustments near the end measure against them, and focusRing copies onSurface once that is
// picked.
VeltoraTheme buildVeltoraTheme(PlatformFamily family, Brightness brightness) {
    VeltoraTheme t;
    t.family = family;
    t.brightness = brightness;
    const bool dark = brightness == Brightness::Dark;
    if (family == PlatformFamily::Apple) {
        t.surface = QColor::fromRgba(dark ? 0xFF080A0F : 0xFFF4F6FA);
        t.primary = QColor::fromRgba(dark ? 0xFFD7B55B : 0xFF12398B);
        t.cardFill = QColor::fromRgba(dark ? 0xFF171B24 : 0xFFFFFFFF);
        t.pageBackground = t.surface;
    } else {
        // These four values do not depend on the brightness, whereas the tones picked below do.
        t.surface = QColor::fromRgba(0xFF0C224C);
        t.primary = QColor::fromRgba(0xFFD7B55B);
        t.cardFill = QColor::fromRgba(0xFF102B59);
        t.pageBackground = Qt::transparent;
    }

    const QColor seed = QColor::fromRgba(kThemeSeed);
    const TonalPalette p = TonalPalette::fromColor(seed);
    const TonalPalette s(p.hue(), kSecondaryChroma);
    // The shift can pass a full turn, so the hue wraps: 330 plus 60 gives 390, which becomes 30.
    const TonalPalette ter(std::fmod(p.hue() + kTertiaryHueShift, 360.0), kTertiaryChroma);
    const TonalPalette e(kErrorHue, kErrorChroma);
    const TonalPalette n(p.hue(), kNeutralChroma);
    const TonalPalette nv(p.hue(), kNeutralVariantChroma);
    // A colour and its on-colour trade light for dark between the brightnesses: secondary is tone
    // 40 under text of tone 100 in light, and 80 under 20 in dark, 60 tones apart both times. If
    // one tone of such a pair changes, check the other with it.
    auto pick = [dark](const TonalPalette& palette, double lightTone, double darkTone) {
        return palette.tone(dark ? darkTone : lightTone);
    };
    // The primary colour was set by hand above; only its companions come from the seed's palette.
    t.onPrimary = pick(p, 100, 20);
    t.primaryContainer = pick(p, 90, 30);
    t.onPrimaryContainer = pick(p, 10, 90);
    t.secondary = pick(s, 40, 80);
    t.onSecondary = pick(s, 100, 20);
    t.secondaryContainer = pick(s, 90, 30);
    t.onSecondaryContainer = pick(s, 10, 90);
    t.tertiary = pick(ter, 40, 80);
    t.onTertiary = pick(ter, 100, 20);
    t.tertiaryContainer = pick(ter, 90, 30);
    t.onTertiaryContainer = pick(ter, 10, 90);
    t.error = pick(e, 40, 80);
    t.onError = pick(e, 100, 20);
    t.errorContainer = pick(e, 90, 30);
    t.onErrorContainer = pick(e, 10, 90);
    t.onSurface = pick(n, 10, 90);
    t.surfaceVariant = pick(nv, 90, 30);
    t.onSurfaceVariant = pick(nv, 30, 80);
    t.outline = pick(nv, 50, 60);
    t.outlineVariant = pick(nv, 80, 30);
    t.inverseSurface = pick(n, 20, 90);
    t.inverseOnSurface = pick(n, 95, 20);
    t.inversePrimary = pick(p, 80, 40);
    // Nothing above assigns cardBorder, so it still holds the translucent default from the struct.
    // Light keeps it as it is; dark adjusts it against the card first and then, starting from that
    // result, against the page.
    if (dark) {
        t.cardBorder = withContrast(withContrast(t.cardBorder, t.cardFill, kNonTextContrast), t.surface,
                                    kNonTextContrast);
    }
    // Controls' edges must read against both the page and the card they sit on.
    t.outline =
        withContrast(withContrast(t.outline, t.cardFill, kNonTextContrast), t.surface, kNonTextContrast);
    // The ring takes the text colour, tone 10 in light and 90 in dark, so it stands apart from the
    // accent that marks a focused field.
    t.focusRing = t.onSurface;
    return t;
}

// Fills all three colour groups with the same colours first, then overwrites the disabled roles
// that should look faded. The overwriting has to stay last, or the helper would put the
// full-strength colours back.
QPalette VeltoraTheme::palette() const {
    QPalette pal;
    auto both = [&pal](QPalette::ColorRole role, const QColor& color) {
        pal.setColor(QPalette::Active, role, color);
        pal.setColor(QPalette::Inactive, role, color);
        pal.setColor(QPalette::Disabled, role, color);
    };
    both(QPalette::Window, surface);
    both(QPalette::WindowText, onSurface);
    both(QPalette::Base, cardFill);
    both(QPalette::AlternateBase, surfaceVariant);
    both(QPalette::Text, onSurface);
    both(QPalette::PlaceholderText, onSurfaceVariant);
    both(QPalette::Button, cardFill);
    both(QPalette::ButtonText, onSurface);
    both(QPalette::BrightText, error);
    both(QPalette::Highlight, primary);
    both(QPalette::HighlightedText, onPrimary);
    both(QPalette::Link, primary);
    both(QPalette::LinkVisited, primary);
    both(QPalette::ToolTipBase, inverseSurface);
    both(QPalette::ToolTipText, inverseOnSurface);
    both(QPalette::Light, isDark() ? outline : QColor(Qt::white));
    both(QPalette::Midlight, outlineVariant);
    both(QPalette::Mid, outline);
    // darker(130) divides the colour's brightness value by 1.3, so 130 would become 100.
    both(QPalette::Dark, isDark() ? outlineVariant.darker(130) : outline);
    both(QPalette::Shadow, QColor(0, 0, 0, isDark() ? 160 : 60));
    const QColor disabledText = withAlpha(onSurface, 0.38);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        pal.setColor(QPalette::Disabled, role, disabledText);
    }
    pal.setColor(QPalette::Disabled, QPalette::Highlight, withAlpha(onSurface, 0.12));
    pal.setColor(QPalette::Disabled, QPalette::HighlightedText, disabledText);
    return pal;
}

// Rules are appended in the order they are to win: between selectors of equal weight Qt takes the
// later one, so moving a rule can change how a control looks. The sheet holds finished colour
// values, so a new theme needs a newly built sheet.
QString VeltoraTheme::styleSheet() const {
    const int edge = 2;
    // A style sheet's min-height leaves out the border, so the edge is taken off here: 48 less
    // twice 2 gives 44, and the drawn button is 48 high again.
    const int controlHeight = minimumButtonSize.height() - 2 * edge;
    QString sheet;
    // Braces and line ends are added here, so callers pass bare declarations.
    auto rule = [&sheet](const QString& selector, const QString& body) {
        sheet += selector + QStringLiteral(" { ") + body + QStringLiteral(" }\n");
    };
    const QString accentWash = css(withAlpha(primary, 0.08));
    const QString accentPress = css(withAlpha(primary, 0.16));
    const QString disabledText = css(withAlpha(onSurface, 0.38));
    const QString disabledEdge = css(withAlpha(onSurface, 0.12));

    // Buttons: outlined unless marked filled; a flat button is a text button. Every kind keeps a
    // 2-unit edge so that focus only recolours it (the ring never moves the label).
    rule(QStringLiteral("QPushButton"),
         QStringLiteral("min-height: %1px; min-width: %2px; border-radius: %3px; padding: 0 18px; "
                        "font-weight: 600; outline: none;"
                        " color: %4; background: transparent; border: %5px solid %6;")
             .arg(controlHeight)
             .arg(minimumButtonSize.width() - 2 * edge)
             .arg(buttonRadius)
             .arg(css(primary))
             .arg(edge)
             .arg(css(outline)));
    rule(QStringLiteral("QPushButton:hover"), QStringLiteral("background: %1;").arg(accentWash));
    rule(QStringLiteral("QPushButton:pressed"), QStringLiteral("background: %1;").arg(accentPress));
    rule(QStringLiteral("QPushButton:focus"), QStringLiteral("border-color: %1;").arg(css(focusRing)));
    rule(QStringLiteral("QPushButton:disabled"),
         QStringLiteral("color: %1; border-color: %2;").arg(disabledText, disabledEdge));
    // A flat button keeps the edge from the general rule and only makes it transparent, so focus
    // can colour it without changing the size.
    rule(QStringLiteral("QPushButton:flat"),
         QStringLiteral("border-color: transparent; padding: 0 10px; font-weight: 500;"));
    rule(QStringLiteral("QPushButton:flat:hover"), QStringLiteral("background: %1;").arg(accentWash));
    rule(QStringLiteral("QPushButton:flat:focus"),
         QStringLiteral("border-color: %1; background: %2;").arg(css(focusRing), accentWash));
    rule(QStringLiteral("QPushButton:flat:disabled"), QStringLiteral("border-color: transparent;"));
    // The fill takes the whole box, its edge included, so a filled and an outlined button side by
    // side line up; focus recolours the edge, which then rings the fill against the page.
    const QString hoverFill = css(isDark() ? primary.lighter(110) : primary.lighter(125));
    // This selector weighs as much as QPushButton:hover and QPushButton:pressed, one type and one
    // condition each. It has to follow them so that their faint wash does not replace the fill.
    rule(QStringLiteral("QAbstractButton[veltoraButton=\"filled\"]"),
         QStringLiteral(
             "background: %1; color: %2; border: %3px solid %1; background-clip: border;"
             " min-height: %4px; border-radius: %5px; padding: 0 18px; font-weight: 600; outline: none;")
             .arg(css(primary), css(onPrimary))
             .arg(edge)
             .arg(controlHeight)
             .arg(buttonRadius));
    // The hover fill raises the accent's brightness value by 10 percent in dark and 25 percent in
    // light: for the light Apple accent 0x12398B the strongest channel goes from 139 to about 174.
    // The edge is recoloured with it because the fill reaches under it.
    rule(QStringLiteral("QAbstractButton[veltoraButton=\"filled\"]:hover"),
         QStringLiteral("background: %1; border-color: %1;").arg(hoverFill));
    rule(QStringLiteral("QAbstractButton[veltoraButton=\"filled\"]:focus"),
         QStringLiteral("border-color: %1;").arg(css(focusRing)));
    // The faint edge colour serves as the fill here. Clipping it to the padding keeps it out from
    // under the transparent edge.
    rule(QStringLiteral("QAbstractButton[veltoraButton=\"filled\"]:disabled"),
         QStringLiteral("background: %1; color: %2; border-color: transparent; background-clip: padding;")
             .arg(disabledEdge, disabledText));
    rule(QStringLiteral("QAbstractButton[veltoraButton=\"outlined\"]"),
         QStringLiteral(
             "min-height: %1px; border-radius: %2px; padding: 0 18px; font-weight: 600; outline: none;"
             " background: transparent; color: %3; border: %4px solid %5;")
             .arg(controlHeight)
             .arg(buttonRadius)
             .arg(css(primary))
             .arg(edge)
             .arg(css(outline)));
    rule(QStringLiteral("QAbstractButton[veltoraButton=\"outlined\"]:hover"),
         QStringLiteral("background: %1;").arg(accentWash));
    rule(QStringLiteral("QAbstractButton[veltoraButton=\"outlined\"]:focus"),
         QStringLiteral("border-color: %1;").arg(css(focusRing)));
    rule(QStringLiteral("QAbstractButton[veltoraButton=\"outlined\"]:disabled"),
         QStringLiteral("color: %1; border-color: %2;").arg(disabledText, disabledEdge));
    // With its padding and edge a tool button comes to at least 44 each way: 36 plus twice 2 plus
    // twice 2.
    rule(QStringLiteral("QToolButton"),
         QStringLiteral("border: %1px solid transparent; border-radius: %2px; background: transparent;"
                        " min-width: 36px; min-height: 36px; padding: 2px; outline: none;")
             .arg(edge)
             .arg(fieldRadius));
    rule(QStringLiteral("QToolButton:hover"), QStringLiteral("background: %1;").arg(accentWash));
    rule(QStringLiteral("QToolButton:focus"), QStringLiteral("border-color: %1;").arg(css(focusRing)));
    // A field's own icons (a leading symbol, the clear button) are placed by the field at the
    // small icon size; the tool button's least size would push them below the text and past the
    // field's edges.
    rule(QStringLiteral("QLineEdit QToolButton"),
         QStringLiteral("min-width: 0; min-height: 0; padding: 0; border: none;"));

    // Text fields and menus: one height with the buttons, an edge of 3 : 1, the accent when focused.
    const QString field = QStringLiteral(
                              "border: 1px solid %1; border-radius: %2px; background: %3; color: %4;"
                              " selection-background-color: %5; selection-color: %6;")
                              .arg(css(outline))
                              .arg(fieldRadius)
                              .arg(css(cardFill), css(onSurface), css(primary), css(onPrimary));
    // The arg call applies to the added tail alone, as the shared part is already filled in. The
    // edge is 1 unit here, so 46 plus twice 1 matches the buttons' 48.
    rule(QStringLiteral("QLineEdit, QComboBox"),
         field + QStringLiteral(" min-height: %1px; padding: 0 13px;").arg(minimumButtonSize.height() - 2));
    rule(QStringLiteral("QTextEdit, QPlainTextEdit"), field + QStringLiteral(" padding: 1px;"));
    // The edge grows by 1 and the side padding shrinks by 1, so the text stays put: 1 plus 13 and
    // 2 plus 12 are both 14. The text editors below do the same with 1 plus 1 and 2 plus 0.
    rule(QStringLiteral("QLineEdit:focus, QComboBox:focus"),
         QStringLiteral("border: 2px solid %1; padding: 0 12px;").arg(css(primary)));
    rule(QStringLiteral("QTextEdit:focus, QPlainTextEdit:focus"),
         QStringLiteral("border: 2px solid %1; padding: 0;").arg(css(primary)));
    // A menu with nothing chosen yet shows its question as a field shows its placeholder.
    rule(QStringLiteral("QComboBox[veltoraPlaceholderShown=\"true\"]"),
         QStringLiteral("color: %1;").arg(css(onSurfaceVariant)));
    // Follows the placeholder rule, which weighs the same, so a disabled menu with nothing chosen
    // takes the disabled colour.
    rule(QStringLiteral("QLineEdit:disabled, QComboBox:disabled"),
         QStringLiteral("color: %1; border-color: %2;").arg(disabledText, disabledEdge));
    // The menu's arrow sits inside the rounded edge on the field's own fill: without rules of its
    // own it is drawn as a boxed button with a separator across the field's corner. Its box is
    // as wide as to hold it as far from the right edge as the text stands from the left one.
    rule(QStringLiteral("QComboBox::drop-down"),
         QStringLiteral("subcontrol-origin: padding; subcontrol-position: center right; width: 40px;"
                        " border: none; background: transparent;"));
    // Centred in the 40-unit box, the 14-unit arrow leaves 13 on each side, the same as the
    // field's left padding. The two widths and that padding belong together.
    rule(QStringLiteral("QComboBox::down-arrow"),
         QStringLiteral("image: url(:/assets/design_system/chevron-down-%1.svg); width: 14px; height: 14px;")
             .arg(isDark() ? QStringLiteral("dark") : QStringLiteral("light")));
    // The selected row has only a 16 percent wash of the accent behind it, so its text keeps the
    // normal colour instead of onPrimary.
    rule(QStringLiteral("QComboBox QAbstractItemView"),
         QStringLiteral("background: %1; color: %2; border: 1px solid %3; selection-background-color: %4;"
                        " selection-color: %2; outline: none;")
             .arg(css(cardFill), css(onSurface), css(outline), accentPress));
    rule(QStringLiteral("QCheckBox"), QStringLiteral("min-height: 32px; color: %1;").arg(css(onSurface)));
    // Scroll bars: a slim handle in the fields' edge colour, so it reads on the page and on a card
    // (the platform style draws it in the card's own fill, where it all but vanishes), on no groove
    // and without step arrows.
    rule(QStringLiteral("QScrollBar:vertical"),
         QStringLiteral("background: transparent; border: none; width: 12px; margin: 0;"));
    rule(QStringLiteral("QScrollBar:horizontal"),
         QStringLiteral("background: transparent; border: none; height: 12px; margin: 0;"));
    // A 12-unit bar less a margin of 2 on both sides leaves a handle 8 thick, so a radius of 4
    // rounds its ends fully.
    rule(QStringLiteral("QScrollBar::handle"),
         QStringLiteral("background: %1; border-radius: 4px; margin: 2px;").arg(css(outline)));
    rule(QStringLiteral("QScrollBar::handle:vertical"), QStringLiteral("min-height: 32px;"));
    rule(QStringLiteral("QScrollBar::handle:horizontal"), QStringLiteral("min-width: 32px;"));
    rule(QStringLiteral("QScrollBar::handle:hover, QScrollBar::handle:pressed"),
         QStringLiteral("background: %1;").arg(css(onSurfaceVariant)));
    rule(QStringLiteral("QScrollBar::add-line, QScrollBar::sub-line"),
         QStringLiteral("border: none; background: none; width: 0; height: 0;"));
    rule(QStringLiteral("QScrollBar::add-page, QScrollBar::sub-page"), QStringLiteral("background: none;"));

    // The property is matched on the frame itself, so frames nested in a card get no border of
    // their own from this rule.
    rule(QStringLiteral("QFrame[veltoraCard=\"true\"]"),
         QStringLiteral("background-color: %1; border: %2px solid %3; border-radius: %4px;")
             .arg(css(cardFill))
             .arg(cardBorderWidth)
             .arg(css(cardBorder))
             .arg(cardRadius));
    rule(QStringLiteral("QToolTip"),
         QStringLiteral("background: %1; color: %2; border: none; padding: 4px 8px;")
             .arg(css(inverseSurface), css(inverseOnSurface)));
    return sheet;
}

QFont smallBodyFont(const QFont& body) {
    QFont small = body;
    // A font sized in pixels reports a point size of -1, so it is scaled by its pixel size and
    // rounded to a whole pixel: 20 pixels at 0.9 give 18.
    if (body.pointSizeF() > 0) {
        small.setPointSizeF(body.pointSizeF() * currentVeltoraTheme().smallTextScale);
    } else {
        small.setPixelSize(qRound(body.pixelSize() * currentVeltoraTheme().smallTextScale));
    }
    return small;
}

// The card rule names QFrame, so a plain QWidget passed here gets the property but not the card's
// look. Qt does not check property selectors again by itself when a property changes, hence the
// unpolish and polish.
void markAsCard(QWidget* frame) {
    frame->setProperty(kCardProperty, true);
    frame->setAttribute(Qt::WA_StyledBackground);
    frame->style()->unpolish(frame);
    frame->style()->polish(frame);
}

void applyVeltoraTheme(const VeltoraTheme& theme) {
    // Stored before anything else because polishing and drawing in VeltoraStyle read the current
    // theme, and the calls below can trigger both.
    storedTheme() = theme;
    VeltoraStyle::install();
    KeyboardActivation::install();
    FocusReturn::install();
    QApplication::setPalette(theme.palette());
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // The sheet comes after the style because Qt wraps the style in force when it applies an
        // application sheet.
        app->setStyleSheet(theme.styleSheet());
    }
}

const VeltoraTheme& currentVeltoraTheme() {
    return storedTheme();
}

// The value set here also takes precedence in a dialog: VeltoraStyle::polish fills an accepting
// button only when the property is unset. The repolish makes the sheet match its selectors again,
// so a button already on screen changes too.
void setButtonStyle(QAbstractButton* button, ButtonStyle style) {
    button->setProperty(kButtonStyleProperty, style == ButtonStyle::Filled ? "filled" : "outlined");
    button->style()->unpolish(button);
    button->style()->polish(button);
}

}  // namespace veltora
