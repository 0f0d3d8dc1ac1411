/*
 * Factory and update helpers for themed widgets. Labels and buttons carry their symbol's name and
 * drawing details as dynamic properties, so the painting functions need nothing but the widget
 * itself. The factories store those properties and then paint; restyle() later walks a widget tree
 * and paints again from the same properties in the current theme.
 */
#include "app/totp/token_view_parts.h"
#include "app/design_system/labelled_icon.h"

#include "app/design_system/veltora_theme.h"
#include "app/design_system/wrapping_label.h"
#include "symbols/system_symbol.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace veltora::token_view {

namespace {

// These names tie the factories to the painters: a symbol set without them is not redrawn by
// restyle().
constexpr char kSymbolProperty[] = "veltoraSymbol";
constexpr char kSymbolSizeProperty[] = "veltoraSymbolSize";
constexpr char kPrimaryProperty[] = "veltoraPrimary";

void paintSymbol(QLabel* label) {
    const QString name = label->property(kSymbolProperty).toString();
    const int size = label->property(kSymbolSizeProperty).toInt();
    label->setPixmap(symbolPixmap(name, currentVeltoraTheme().primary, size, label->devicePixelRatioF()));
}

void paintButtonSymbol(QPushButton* button) {
    const QString name = button->property(kSymbolProperty).toString();
    // An empty or unset name means the button has no symbol from here, so an icon set elsewhere is
    // left alone.
    if (name.isEmpty()) {
        return;
    }
    const VeltoraTheme& theme = currentVeltoraTheme();
    // An unset property reads as false, so outlined and text buttons get the theme's primary
    // colour without being marked.
    const bool onAccent = button->property(kPrimaryProperty).toBool();
    setLabelledIcon(button, symbolIcon(name, onAccent ? theme.onPrimary : theme.primary, 20), 20);
}

}  // namespace

QFrame* newCard(const QString& objectName, QWidget* parent) {
    auto* card = new QFrame(parent);
    card->setObjectName(objectName);
    markAsCard(card);
    return card;
}

QLabel* newSymbol(const QString& symbolName, int pixelSize, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    // Both properties have to be in place before paintSymbol() reads them.
    label->setProperty(kSymbolProperty, symbolName);
    label->setProperty(kSymbolSizeProperty, pixelSize);
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(pixelSize, pixelSize);
    paintSymbol(label);
    return label;
}

QLabel* newText(const QString& objectName, QWidget* parent, int pointSizeDelta, bool bold) {
    auto* label = new WrappingLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    // A positive delta is added in points, so 3 turns a 10-point font into 13. Any negative delta
    // selects the same small body font: -1 and -2 look alike.
    if (pointSizeDelta > 0) {
        font.setPointSizeF(font.pointSizeF() + pointSizeDelta);
    } else if (pointSizeDelta < 0) {
        // Smaller text still stays at the theme's small body size, where it can be read.
        font = smallBodyFont(font);
    }
    if (bold) {
        font.setWeight(QFont::DemiBold);
    }
    label->setFont(font);
    return label;
}

QPushButton* newButton(const QString& objectName, const QString& symbolName, ButtonKind kind,
                       QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setProperty(kSymbolProperty, symbolName);
    // Keeps Enter in a dialog from pressing this button merely because it is an auto-default one.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    switch (kind) {
        case ButtonKind::Primary:
            // The filled button's symbol is drawn in the colour that stands on the accent.
            button->setProperty(kPrimaryProperty, true);
            setButtonStyle(button, ButtonStyle::Filled);
            break;
        case ButtonKind::Secondary:
            setButtonStyle(button, ButtonStyle::Outlined);
            break;
        case ButtonKind::Text:
            button->setFlat(true);
            break;
    }
    // Comes after the switch because the symbol's colour depends on the primary mark set there.
    paintButtonSymbol(button);
    return button;
}

QProgressBar* newBusyIndicator(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(QStringLiteral("busyIndicator"));
    // An equal minimum and maximum of zero makes Qt show a moving bar instead of a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    bar->setMaximumWidth(240);
    // Hidden explicitly, so showing the parent does not reveal it; the owner has to show it.
    bar->hide();
    return bar;
}

void setButtonSymbol(QPushButton* button, const QString& symbolName) {
    // The comparison is by name alone, so a theme change is not picked up here; that takes
    // restyle().
    if (button->property(kSymbolProperty).toString() == symbolName) {
        return;
    }
    button->setProperty(kSymbolProperty, symbolName);
    paintButtonSymbol(button);
}

void setStyleSheetIfChanged(QWidget* widget, const QString& styleSheet) {
    if (widget->styleSheet() != styleSheet) {
        widget->setStyleSheet(styleSheet);
    }
}

void setControlText(QAbstractButton* button, const QString& text) {
    button->setText(text);
    // Every new name is an event a screen reader may speak: only a different text is one.
    if (button->accessibleName() != text) {
        button->setAccessibleName(text);
    }
}

void restyle(QWidget* root) {
    // The search covers all depths below the root but not the root itself. Text labels lack the
    // symbol property and are skipped, which keeps their text from being replaced by a pixmap.
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (label->property(kSymbolProperty).isValid()) {
            paintSymbol(label);
        }
    }
    // No check is needed here, since paintButtonSymbol() returns early for buttons without a
    // symbol name.
    for (QPushButton* button : root->findChildren<QPushButton*>()) {
        paintButtonSymbol(button);
    }
}

}  // namespace veltora::token_view
