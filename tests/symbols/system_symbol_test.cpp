#include "symbols/system_symbol.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QFontInfo>
#include <QGlyphRun>
#include <QIcon>
#include <QImage>
#include <QTextLayout>

using namespace veltora;

namespace {

// A ligature that the font does not have shapes to several glyphs (one per letter).
int glyphCount(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int count = 0;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        count += int(run.glyphIndexes().size());
    }
    return count;
}

TEST(Symbols, EveryNameIsOneGlyphOfTheBundledFont) {
    // The font travels inside the binary.
    EXPECT_TRUE(QFile::exists(":/veltora/symbols/MaterialIcons-Regular.ttf"));
    const QFont font = symbolFont(24);
    EXPECT_EQ(QFontInfo(font).family(), "Material Icons");
    const QStringList names = knownSymbolNames();
    // The names the glass controls and the shell use.
    for (const char* required :
         {"house", "shield", "bubble.left.and.bubble.right", "books.vertical", "ellipsis.circle",
          "chevron.backward", "line.3.horizontal", "arrow.clockwise", "xmark"}) {
        EXPECT_TRUE(names.contains(required)) << required;
    }
    for (const QString& name : names) {
        EXPECT_EQ(glyphCount(symbolLigature(name), font), 1)
            << qPrintable(name) << " → " << qPrintable(symbolLigature(name));
    }
}

TEST(Symbols, PixmapsAreTintedAndUnknownNamesGiveNone) {
    const QImage image = symbolPixmap("house", Qt::red, 24).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(image.isNull());
    int painted = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 200) {
                ++painted;
                EXPECT_GT(c.red(), 200);
                EXPECT_LT(c.green(), 40);
            }
        }
    }
    EXPECT_GT(painted, 50);
    EXPECT_TRUE(symbolPixmap("no.such.symbol", Qt::red, 24).isNull());
    EXPECT_TRUE(symbolIcon("no.such.symbol", Qt::red).isNull());
    EXPECT_FALSE(hasSymbol(""));
}

// A disabled symbol fades as disabled text does, whatever its colour: a light symbol on a dark
// page must not look as enabled as it did.
TEST(Symbols, ADisabledSymbolFades) {
    for (const QColor colour : {QColor(Qt::white), QColor(Qt::black)}) {
        const QIcon icon = symbolIcon("chevron.left", colour, 24);
        const auto strongest = [&icon](QIcon::Mode mode) {
            const QImage image =
                icon.pixmap(QSize(24, 24), 1.0, mode).toImage().convertToFormat(QImage::Format_ARGB32);
            int alpha = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    alpha = std::max(alpha, image.pixelColor(x, y).alpha());
                }
            }
            return alpha;
        };
        EXPECT_GT(strongest(QIcon::Normal), 240);
        EXPECT_LE(strongest(QIcon::Disabled), 110) << colour.name().toStdString();
    }
}

}  // namespace
