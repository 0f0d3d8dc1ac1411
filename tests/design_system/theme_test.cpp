#include "app/design_system/busy_button.h"
#include "app/design_system/colour_contrast.h"
#include "app/design_system/labelled_icon.h"
#include "app/design_system/tonal_palette.h"
#include "app/design_system/veltora_theme.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace veltora;

namespace {

double contrast(const QColor& a, const QColor& b) {
    return contrastRatio(a, b);
}

struct ThemeCase {
    PlatformFamily family;
    Brightness brightness;
    unsigned surface;
    unsigned primary;
    unsigned card;
    bool transparentPage;
};

TEST(Theme, ColoursOfTheTable) {
    const ThemeCase cases[] = {
        {PlatformFamily::Apple, Brightness::Light, 0xFFF4F6FA, 0xFF12398B, 0xFFFFFFFF, false},
        {PlatformFamily::Apple, Brightness::Dark, 0xFF080A0F, 0xFFD7B55B, 0xFF171B24, false},
        {PlatformFamily::Other, Brightness::Dark, 0xFF0C224C, 0xFFD7B55B, 0xFF102B59, true},
        // The other family has one look whatever the brightness asked for.
        {PlatformFamily::Other, Brightness::Light, 0xFF0C224C, 0xFFD7B55B, 0xFF102B59, true},
    };
    for (const ThemeCase& c : cases) {
        const VeltoraTheme t = buildVeltoraTheme(c.family, c.brightness);
        SCOPED_TRACE(QString::number(c.surface, 16).toStdString());
        EXPECT_EQ(t.surface.rgba(), c.surface);
        EXPECT_EQ(t.primary.rgba(), c.primary);
        EXPECT_EQ(t.cardFill.rgba(), c.card);
        if (c.brightness == Brightness::Light && c.family == PlatformFamily::Apple) {
            EXPECT_EQ(t.cardBorder.rgba(), 0x553E67A8u);
        }
        EXPECT_EQ(t.pageBackground.alpha() == 0, c.transparentPage);
        if (!c.transparentPage) {
            EXPECT_EQ(t.pageBackground, t.surface);
        }
        EXPECT_EQ(t.cardRadius, 20);
        EXPECT_EQ(t.cardElevation, 0);
        EXPECT_EQ(t.buttonRadius, 16);
        EXPECT_EQ(t.minimumButtonSize, QSize(48, 48));
        EXPECT_TRUE(t.titleBarTransparent);

        // The palette carries the theme to every widget, readable in each look in use.
        const QPalette p = t.palette();
        if (c.family == PlatformFamily::Other && c.brightness == Brightness::Light) {
            continue;
        }
        EXPECT_EQ(p.color(QPalette::Window), t.surface);
        EXPECT_EQ(p.color(QPalette::Base), t.cardFill);
        EXPECT_EQ(p.color(QPalette::Highlight), t.primary);
        EXPECT_GE(contrast(p.color(QPalette::WindowText), t.surface), 7.0);
        EXPECT_GE(contrast(p.color(QPalette::Text), t.cardFill), 7.0);
        EXPECT_GE(contrast(t.onPrimary, t.primary), 4.5);
        EXPECT_GE(contrast(t.onSurfaceVariant, t.cardFill), 4.5);
    }
}

// What each look pairs on screen, at the contrast a reader needs: text 4.5 : 1, the edges and
// rings of controls 3 : 1 (against the page and against the card they sit on).
TEST(Theme, EveryPairOnScreenReads) {
    struct Pair {
        const char* what;
        QColor VeltoraTheme::*front;
        QColor VeltoraTheme::*back;
        double minimum;
    };
    const Pair pairs[] = {
        {"text on the page", &VeltoraTheme::onSurface, &VeltoraTheme::surface, 4.5},
        {"text on a card", &VeltoraTheme::onSurface, &VeltoraTheme::cardFill, 4.5},
        {"secondary text on a card", &VeltoraTheme::onSurfaceVariant, &VeltoraTheme::cardFill, 4.5},
        {"secondary text on the page", &VeltoraTheme::onSurfaceVariant, &VeltoraTheme::surface, 4.5},
        {"text buttons and links on the page", &VeltoraTheme::primary, &VeltoraTheme::surface, 4.5},
        {"text buttons on a card", &VeltoraTheme::primary, &VeltoraTheme::cardFill, 4.5},
        {"label of a filled button", &VeltoraTheme::onPrimary, &VeltoraTheme::primary, 4.5},
        {"error line on the page", &VeltoraTheme::error, &VeltoraTheme::surface, 4.5},
        {"error line on a card", &VeltoraTheme::error, &VeltoraTheme::cardFill, 4.5},
        {"edge of a field on a card", &VeltoraTheme::outline, &VeltoraTheme::cardFill, 3.0},
        {"edge of a field on the page", &VeltoraTheme::outline, &VeltoraTheme::surface, 3.0},
        {"focus ring on the page", &VeltoraTheme::focusRing, &VeltoraTheme::surface, 3.0},
        {"focus ring on a card", &VeltoraTheme::focusRing, &VeltoraTheme::cardFill, 3.0},
        {"tooltip", &VeltoraTheme::inverseOnSurface, &VeltoraTheme::inverseSurface, 4.5},
    };
    const std::pair<PlatformFamily, Brightness> looks[] = {{PlatformFamily::Apple, Brightness::Light},
                                                           {PlatformFamily::Apple, Brightness::Dark},
                                                           {PlatformFamily::Other, Brightness::Dark}};
    for (const auto& [family, brightness] : looks) {
        const VeltoraTheme t = buildVeltoraTheme(family, brightness);
        for (const Pair& pair : pairs) {
            const QColor back = t.*pair.back;
            const QColor front = compositeOver(t.*pair.front, back);
            EXPECT_GE(contrastRatio(front, back), pair.minimum)
                << pair.what << (t.isDark() ? " (dark" : " (light")
                << (family == PlatformFamily::Apple ? ")" : ", other)");
        }
        // A card's edge is seen in dark too, where the brand's light tint alone vanishes into the page.
        if (t.isDark()) {
            EXPECT_GE(contrastRatio(compositeOver(t.cardBorder, t.surface), t.surface), 3.0);
            EXPECT_GE(contrastRatio(compositeOver(t.cardBorder, t.cardFill), t.cardFill), 3.0);
        }
    }
}

TEST(Theme, DerivedColoursAreTonesOfTheSeed) {
    const auto seed = TonalPalette::toLch(QColor::fromRgba(kThemeSeed));
    for (const Brightness b : {Brightness::Light, Brightness::Dark}) {
        const VeltoraTheme t = buildVeltoraTheme(PlatformFamily::Apple, b);
        const double containerTone = b == Brightness::Light ? 90 : 30;
        const auto container = TonalPalette::toLch(t.primaryContainer);
        EXPECT_NEAR(container.lightness, containerTone, 1.0);
        EXPECT_NEAR(container.hue, seed.hue, 3.0);
        // Light schemes put dark text on light containers and the other way round.
        EXPECT_EQ(TonalPalette::toLch(t.onSurface).lightness < 50, b == Brightness::Light);
        EXPECT_NEAR(TonalPalette::toLch(t.error).hue, 25, 6.0);
    }
}

TEST(Theme, TonesKeepLightnessAndHueWhereTheGamutEnds) {
    const TonalPalette palette = TonalPalette::fromColor(QColor::fromRgba(kThemeSeed));
    for (const double tone : {5.0, 20.0, 40.0, 60.0, 80.0, 95.0, 99.0}) {
        const auto lch = TonalPalette::toLch(palette.tone(tone));
        EXPECT_NEAR(lch.lightness, tone, 0.8) << tone;
        if (lch.chroma > 5) {
            EXPECT_NEAR(lch.hue, palette.hue(), 3.0) << tone;
        }
    }
    EXPECT_EQ(palette.tone(0), QColor(0, 0, 0));
    EXPECT_EQ(palette.tone(100), QColor(255, 255, 255));
    // The key colour itself comes back at its own tone.
    const auto seed = TonalPalette::toLch(QColor::fromRgba(kThemeSeed));
    const QColor again = palette.tone(seed.lightness);
    EXPECT_NEAR(again.red(), 0x25, 1);
    EXPECT_NEAR(again.green(), 0x63, 1);
    EXPECT_NEAR(again.blue(), 0xC7, 1);
}

TEST(Theme, AppliedThemeBecomesTheApplicationPaletteAndEveryControlTakesItsShape) {
    const VeltoraTheme dark = buildVeltoraTheme(PlatformFamily::Apple, Brightness::Dark);
    applyVeltoraTheme(dark);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), dark.surface);
    EXPECT_EQ(currentVeltoraTheme().surface, dark.surface);

    QPushButton plain("OK");
    QPushButton text("OK");
    text.setFlat(true);
    QPushButton filled("OK");
    setButtonStyle(&filled, ButtonStyle::Filled);
    QLineEdit field;
    QComboBox menu;
    menu.addItem("OK");
    // Marked or not, every button and field is at least the theme's 48 units high.
    for (QWidget* control : std::initializer_list<QWidget*>{&plain, &text, &filled, &field, &menu}) {
        control->ensurePolished();
        EXPECT_GE(control->minimumSizeHint().height(), 48) << control->metaObject()->className();
        EXPECT_GE(control->sizeHint().height(), 48) << control->metaObject()->className();
    }
    EXPECT_GE(filled.minimumSizeHint().width(), 48);
    EXPECT_GE(plain.minimumSizeHint().width(), 48);
    applyVeltoraTheme(buildVeltoraTheme(PlatformFamily::Apple, Brightness::Light));
}

// What `widget` paints, over the page's colour (a grab leaves unpainted pixels transparent).
QImage onPage(QWidget* widget, const QColor& page) {
    QImage image(widget->size(), QImage::Format_ARGB32);
    image.fill(page);
    QPainter painter(&image);
    painter.drawPixmap(0, 0, widget->grab());
    return image;
}

// The rows and columns of `image` where anything differs from the page behind it.
QRect paintedBox(const QImage& image, const QColor& page) {
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - page.red()) + std::abs(pixel.green() - page.green()) +
                    std::abs(pixel.blue() - page.blue()) >
                24) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

// Side by side a filled and an outlined button of the same size paint the same box, in light and
// in dark; and an icon beside a label keeps a gap from it.
TEST(Theme, FilledAndOutlinedButtonsPaintTheSameBoxAndIconsKeepAGap) {
    for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        const VeltoraTheme theme = buildVeltoraTheme(PlatformFamily::Apple, brightness);
        applyVeltoraTheme(theme);
        QWidget page;
        page.setAutoFillBackground(true);
        page.resize(400, 120);
        QPushButton filled("Sign in", &page);
        setButtonStyle(&filled, ButtonStyle::Filled);
        QPushButton outlined("Sign out", &page);
        setButtonStyle(&outlined, ButtonStyle::Outlined);
        for (QPushButton* button : {&filled, &outlined}) {
            button->ensurePolished();
            button->resize(160, button->sizeHint().height());
        }
        outlined.move(200, 0);
        page.show();
        QApplication::processEvents();
        const QRect filledBox = paintedBox(onPage(&filled, theme.surface), theme.surface);
        const QRect outlinedBox = paintedBox(onPage(&outlined, theme.surface), theme.surface);
        EXPECT_EQ(filledBox, outlinedBox) << "the two kinds of button line up";
        EXPECT_EQ(filledBox.height(), filled.height()) << "the fill reaches the button's edges";
        EXPECT_GE(filled.height(), 48);

        BusyButton busy(&page);
        busy.setLabel("Continue");
        setButtonStyle(&busy, ButtonStyle::Filled);
        busy.ensurePolished();
        busy.resize(160, busy.sizeHint().height());
        busy.move(0, 60);
        QApplication::processEvents();
        EXPECT_EQ(paintedBox(onPage(&busy, theme.surface), theme.surface), outlinedBox)
            << "a busy button too";

        // The icon's last column and the label's first: a gap a reader of the label can see.
        QPixmap red(18, 18);
        red.fill(Qt::red);
        QPushButton labelled("Copy", &page);
        labelled.setFlat(true);
        setLabelledIcon(&labelled, QIcon(red), 18);
        labelled.ensurePolished();
        labelled.resize(labelled.sizeHint());
        labelled.show();
        QApplication::processEvents();
        const QImage look = onPage(&labelled, theme.surface);
        int iconEnd = -1;
        QList<int> inked;
        for (int x = 0; x < look.width(); ++x) {
            for (int y = 0; y < look.height(); ++y) {
                const QColor pixel = look.pixelColor(x, y);
                if (pixel.red() > pixel.green() + 60 && pixel.red() > pixel.blue() + 60) {
                    iconEnd = x;
                } else if (contrast(pixel, theme.surface) > 2.0) {
                    inked.append(x);
                }
            }
        }
        int textStart = -1;
        for (int x : inked) {
            if (x > iconEnd && (textStart < 0 || x < textStart)) {
                textStart = x;
            }
        }
        ASSERT_GE(iconEnd, 0);
        ASSERT_GT(textStart, iconEnd);
        EXPECT_GE(textStart - iconEnd - 1, 6) << "icon and label keep a gap";
    }
    applyVeltoraTheme(buildVeltoraTheme(PlatformFamily::Apple, Brightness::Light));
}

// A placeholder is the only label of the search fields: it reads at 4.5 : 1 on the field, in
// light and in dark, as every text must.
TEST(Theme, APlaceholderReadsOnItsField) {
    for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        const VeltoraTheme theme = buildVeltoraTheme(PlatformFamily::Apple, brightness);
        applyVeltoraTheme(theme);
        QLineEdit field;
        QFont large = field.font();
        large.setPixelSize(28);
        field.setFont(large);
        field.setPlaceholderText("MMMMMMMM");
        field.resize(400, 56);
        field.show();
        QApplication::processEvents();
        const QImage look = onPage(&field, theme.surface);
        double best = 0;
        for (int y = 8; y < look.height() - 8; ++y) {
            for (int x = 20; x < look.width() / 2; ++x) {
                best = std::max(best, contrast(look.pixelColor(x, y), theme.cardFill));
            }
        }
        EXPECT_GE(best, 4.5) << (brightness == Brightness::Dark ? "dark" : "light");
        EXPECT_GE(contrast(QApplication::palette().color(QPalette::PlaceholderText), theme.cardFill), 4.5);
    }
    applyVeltoraTheme(buildVeltoraTheme(PlatformFamily::Apple, Brightness::Light));
}

// A dialog's content keeps the theme's room from its edge and between its parts.
TEST(Theme, DialogsTakeTheThemesSpacing) {
    applyVeltoraTheme(buildVeltoraTheme(PlatformFamily::Apple, Brightness::Light));
    QDialog dialog;
    auto* column = new QVBoxLayout(&dialog);
    column->addWidget(new QLineEdit(&dialog));
    column->addWidget(new QLineEdit(&dialog));
    dialog.ensurePolished();
    EXPECT_EQ(column->contentsMargins(),
              QMargins(kDialogMargin, kDialogMargin, kDialogMargin, kDialogMargin));
    EXPECT_EQ(column->spacing(), kDialogSpacing);
    // A layout inside a page is left to its page.
    QWidget page;
    auto* other = new QVBoxLayout(&page);
    page.ensurePolished();
    EXPECT_NE(other->contentsMargins().left(), kDialogMargin);
}

// A field's own icons (a leading magnifier, the clear button) sit on the text's centre line and
// inside the field, whatever height the field is given.
TEST(Theme, IconsInsideAFieldSitOnItsCentreLine) {
    applyVeltoraTheme(buildVeltoraTheme(PlatformFamily::Apple, Brightness::Light));
    for (const int height : {40, 48, 56}) {
        QLineEdit field;
        field.setMinimumHeight(height);
        field.resize(400, height);
        QPixmap glyph(18, 18);
        glyph.fill(Qt::red);
        field.addAction(QIcon(glyph), QLineEdit::LeadingPosition);
        field.setClearButtonEnabled(true);
        field.setText(QStringLiteral("text"));
        field.show();
        QCoreApplication::processEvents();
        const QList<QToolButton*> buttons = field.findChildren<QToolButton*>();
        ASSERT_EQ(buttons.size(), 2);
        for (QToolButton* button : buttons) {
            if (!button->isVisible()) {
                continue;
            }
            EXPECT_TRUE(field.rect().contains(button->geometry())) << height;
            EXPECT_LE(std::abs(button->geometry().center().y() - field.rect().center().y()), 1) << height;
        }
    }
}

// A menu's arrow sits on the field's own fill: the right corners are rounded as the left ones and
// no separator or box stands between the text and the arrow.
TEST(Theme, AMenuArrowDrawsNoBoxAtTheRightEdge) {
    for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        const VeltoraTheme theme = buildVeltoraTheme(PlatformFamily::Apple, brightness);
        applyVeltoraTheme(theme);
        QComboBox menu;
        menu.addItem(QStringLiteral("English"));
        menu.resize(160, 48);
        const QImage image = menu.grab().toImage();
        const int w = image.width();
        const int h = image.height();
        EXPECT_EQ(image.pixelColor(w - 2, 1), image.pixelColor(1, 1));
        EXPECT_EQ(image.pixelColor(w - 2, h - 2), image.pixelColor(1, h - 2));
        // Above the arrow, from the middle to the edge, only the fill.
        for (int x = w / 2; x < w - 4; ++x) {
            EXPECT_EQ(image.pixelColor(x, h / 4), theme.cardFill) << x;
        }
        // ...and the arrow itself is there, by the right edge, but not pressed into its corner:
        // as far in from the edge as the text stands from the left one.
        int ink = 0;
        int inkAtTheEdge = 0;
        for (int y = h / 3; y < 2 * h / 3; ++y) {
            for (int x = w - 28; x < w - 4; ++x) {
                const bool inked = contrast(image.pixelColor(x, y), theme.cardFill) > 3.0;
                ink += inked ? 1 : 0;
                inkAtTheEdge += inked && x >= w - 12 ? 1 : 0;
            }
        }
        EXPECT_GT(ink, 6);
        EXPECT_EQ(inkAtTheEdge, 0);
    }
    applyVeltoraTheme(buildVeltoraTheme(PlatformFamily::Apple, Brightness::Light));
}

// A menu with nothing chosen shows its question in the placeholder colour, so it does not read as
// a choice; once something is chosen, the choice is in the text colour. Both looks.
TEST(Theme, AMenuWithNothingChosenShowsItsQuestionAsAPlaceholder) {
    for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        const VeltoraTheme theme = buildVeltoraTheme(PlatformFamily::Apple, brightness);
        applyVeltoraTheme(theme);
        QComboBox menu;
        menu.addItems({QStringLiteral("Newcomer Questions"), QStringLiteral("Guides")});
        menu.setPlaceholderText(QStringLiteral("All boards"));
        menu.setCurrentIndex(-1);
        menu.resize(220, 48);
        // The text's strongest ink, left of the arrow: the colour it is drawn in.
        const auto textColour = [&] {
            const QImage image = menu.grab().toImage();
            QColor strongest = theme.cardFill;
            for (int y = 8; y < image.height() - 8; ++y) {
                for (int x = 8; x < image.width() - 44; ++x) {
                    if (contrast(image.pixelColor(x, y), theme.cardFill) >
                        contrast(strongest, theme.cardFill)) {
                        strongest = image.pixelColor(x, y);
                    }
                }
            }
            return strongest.rgb();
        };
        EXPECT_EQ(textColour(), QColor(theme.onSurfaceVariant).rgb()) << "nothing chosen";
        menu.setCurrentIndex(1);
        EXPECT_EQ(textColour(), QColor(theme.onSurface).rgb()) << "a choice";
        menu.setCurrentIndex(-1);
        EXPECT_EQ(textColour(), QColor(theme.onSurfaceVariant).rgb()) << "cleared again";
    }
    applyVeltoraTheme(buildVeltoraTheme(PlatformFamily::Apple, Brightness::Light));
}

// A scroll bar's handle is a control: it reads against the page and against a card it scrolls,
// in both looks.
TEST(Theme, AScrollBarsHandleReadsOnThePageAndOnACard) {
    for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        const VeltoraTheme theme = buildVeltoraTheme(PlatformFamily::Apple, brightness);
        applyVeltoraTheme(theme);
        QScrollBar bar(Qt::Vertical);
        bar.setRange(0, 100);
        bar.setPageStep(100);
        bar.resize(bar.sizeHint().width(), 240);
        const QImage image = bar.grab().toImage();
        // The handle fills the upper half.
        const QColor handle = image.pixelColor(image.width() / 2, 40);
        EXPECT_GE(contrast(handle, theme.surface), 3.0) << (theme.isDark() ? "dark" : "light");
        EXPECT_GE(contrast(handle, theme.cardFill), 3.0) << (theme.isDark() ? "dark" : "light");
    }
    applyVeltoraTheme(buildVeltoraTheme(PlatformFamily::Apple, Brightness::Light));
}

}  // namespace
