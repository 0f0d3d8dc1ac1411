#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace veltora {

// Symbols keep the names the screens and the glass protocol use ("house", "chevron.backward");
// each one is drawn by a ligature of the bundled Material icon font.

// The font's ligature for a symbol name, or an empty text when the name is unknown.
QString symbolLigature(const QString& name);
bool hasSymbol(const QString& name);
QStringList knownSymbolNames();

// The bundled icon font at a pixel size (loaded into the application's font database on first use).
QFont symbolFont(int pixelSize);

// The symbol painted in one colour, square, `pixelSize` logical pixels; null for an unknown name.
QPixmap symbolPixmap(const QString& name, const QColor& color, int pixelSize, qreal devicePixelRatio = 1.0);
QIcon symbolIcon(const QString& name, const QColor& color, int pixelSize = 20);

}  // namespace veltora
