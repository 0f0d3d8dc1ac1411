#pragma once

#include <QString>

class QAbstractButton;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace veltora {

// Small building blocks shared by the token tab's views and cards.
namespace token_view {

enum class ButtonKind { Primary, Secondary, Text };

// A rounded card in the theme's card colours.
QFrame* newCard(const QString& objectName, QWidget* parent);
// A symbol drawn in the theme's accent colour, `pixelSize` square.
QLabel* newSymbol(const QString& symbolName, int pixelSize, QWidget* parent);
QLabel* newText(const QString& objectName, QWidget* parent, int pointSizeDelta = 0, bool bold = false);
QPushButton* newButton(const QString& objectName, const QString& symbolName, ButtonKind kind,
                       QWidget* parent);
// Indeterminate; shown only while something runs.
QProgressBar* newBusyIndicator(QWidget* parent);

// Changes a button's symbol (drawn in the current theme); nothing when it is the same.
void setButtonSymbol(QPushButton* button, const QString& symbolName);
// Sets a style sheet only when it differs, so redraws every second do not re-polish.
void setStyleSheetIfChanged(QWidget* widget, const QString& styleSheet);

// Sets a control's text and the name a screen reader reads for it.
void setControlText(QAbstractButton* button, const QString& text);
// Redraws the symbols and the card colours of everything below `root` in the current theme.
void restyle(QWidget* root);

}  // namespace token_view

}  // namespace veltora
