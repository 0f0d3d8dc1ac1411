#include "app/totp/token_view_parts.h"

#include "app/design_system/veltora_theme.h"
#include "symbols/system_symbol.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace veltora::token_view {

namespace {

constexpr char kSymbolProperty[] = "veltoraSymbol";
constexpr char kSymbolSizeProperty[] = "veltoraSymbolSize";
constexpr char kCardProperty[] = "veltoraCard";
constexpr char kTextButtonProperty[] = "veltoraTextButton";
constexpr char kPrimaryProperty[] = "veltoraPrimary";

void paintSymbol(QLabel* label) {
    const QString name = label->property(kSymbolProperty).toString();
    const int size = label->property(kSymbolSizeProperty).toInt();
    label->setPixmap(symbolPixmap(name, currentVeltoraTheme().primary, size, label->devicePixelRatioF()));
}

void paintButtonSymbol(QPushButton* button) {
    const QString name = button->property(kSymbolProperty).toString();
    if (name.isEmpty()) {
        return;
    }
    const VeltoraTheme& theme = currentVeltoraTheme();
    const bool onAccent = button->property(kPrimaryProperty).toBool();
    button->setIcon(symbolIcon(name, onAccent ? theme.onPrimary : theme.primary, 20));
}

void styleCard(QFrame* card) {
    const VeltoraTheme& theme = currentVeltoraTheme();
    card->setStyleSheet(
        QStringLiteral("QFrame#%1 { background-color: %2; border: %3px solid %4; border-radius: %5px; }")
            .arg(card->objectName(), theme.cardFill.name(QColor::HexArgb))
            .arg(theme.cardBorderWidth)
            .arg(theme.cardBorder.name(QColor::HexArgb))
            .arg(theme.cardRadius));
}

void styleTextButton(QPushButton* button) {
    button->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; color: %1; padding: 6px 10px; }"
                       "QPushButton:hover { text-decoration: underline; }"
                       "QPushButton:disabled { color: %2; }")
            .arg(currentVeltoraTheme().primary.name(), currentVeltoraTheme().outline.name()));
}

}  // namespace

QFrame* newCard(const QString& objectName, QWidget* parent) {
    auto* card = new QFrame(parent);
    card->setObjectName(objectName);
    card->setProperty(kCardProperty, true);
    styleCard(card);
    return card;
}

QLabel* newSymbol(const QString& symbolName, int pixelSize, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setProperty(kSymbolProperty, symbolName);
    label->setProperty(kSymbolSizeProperty, pixelSize);
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(pixelSize, pixelSize);
    paintSymbol(label);
    return label;
}

QLabel* newText(const QString& objectName, QWidget* parent, int pointSizeDelta, bool bold) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    if (pointSizeDelta != 0) {
        font.setPointSizeF(font.pointSizeF() + pointSizeDelta);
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
            button->setProperty(kTextButtonProperty, true);
            button->setFlat(true);
            styleTextButton(button);
            break;
    }
    paintButtonSymbol(button);
    return button;
}

QProgressBar* newBusyIndicator(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(QStringLiteral("busyIndicator"));
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    bar->setMaximumWidth(240);
    bar->hide();
    return bar;
}

void setButtonSymbol(QPushButton* button, const QString& symbolName) {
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
    button->setAccessibleName(text);
}

void restyle(QWidget* root) {
    for (QFrame* card : root->findChildren<QFrame*>()) {
        if (card->property(kCardProperty).toBool()) {
            styleCard(card);
        }
    }
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (label->property(kSymbolProperty).isValid()) {
            paintSymbol(label);
        }
    }
    for (QPushButton* button : root->findChildren<QPushButton*>()) {
        if (button->property(kTextButtonProperty).toBool()) {
            styleTextButton(button);
        }
        paintButtonSymbol(button);
    }
}

}  // namespace veltora::token_view
