#include "app/design_system/wrapping_label.h"
#include "app/localization/app_strings.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QVBoxLayout>

#include <utility>

using namespace veltora;
using namespace Qt::StringLiterals;

namespace {

QString text(const char* tag, const char* key) {
    return AppStrings::text(AppStrings::fromTag(QString::fromLatin1(tag)), QString::fromLatin1(key));
}

// Black on white at a fixed size, so ink can be told from background.
template <typename Label>
void dress(Label& label, int pixelSize = 14) {
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    label.setFont(font);
    QPalette palette = label.palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    label.setPalette(palette);
    label.setAutoFillBackground(true);
}

// The runs of rows that hold ink, top to bottom, as [first, last].
QList<std::pair<int, int>> inkBands(const QImage& image) {
    QList<std::pair<int, int>> bands;
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < image.width() && !ink; ++x) {
            ink = qGray(image.pixel(x, y)) < 160;
        }
        if (!ink) {
            continue;
        }
        if (!bands.isEmpty() && bands.last().second == y - 1) {
            bands.last().second = y;
        } else {
            bands.append({y, y});
        }
    }
    return bands;
}

QString withoutSpaces(QString text) {
    return text.remove(QLatin1Char(' '));
}

// The height asked for a width is what the lines take: painted into a label taller than that,
// the ink stops above it, the last line reaches into its last line's room, and there are as
// many bands of ink as lines. The label's text and accessible name stay the text as set.
TEST(WrappingLabel, PaintsItsLinesInTheHeightItAsksFor) {
    for (const char* tag : {"ja", "zh-CN"}) {
        for (const char* key : {"privacy_summary", "no_registration"}) {
            const QString original = text(tag, key);
            WrappingLabel label(original);
            dress(label);
            label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
            const int lineHeight = label.fontMetrics().height();
            for (const int width : {180, 260, 340}) {
                const int height = label.heightForWidth(width);
                label.resize(width, height + 3 * lineHeight);
                const QStringList lines = label.paintedLines();
                const auto bands = inkBands(label.grab().toImage());
                const std::string where = std::string(tag) + " " + key + " at " + std::to_string(width);
                ASSERT_GE(lines.size(), 2) << where;
                EXPECT_EQ(bands.size(), lines.size()) << where << ": " << lines.join(u" / ").toStdString();
                ASSERT_FALSE(bands.isEmpty()) << where;
                EXPECT_LT(bands.last().second, height) << where;
                EXPECT_GT(bands.last().second, height - lineHeight) << where;
                EXPECT_EQ(withoutSpaces(lines.join(QString())), withoutSpaces(original)) << where;
            }
            EXPECT_EQ(label.text(), original);
            QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&label);
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(node->text(QAccessible::Name), original);
        }
    }
}

// In a layout the label is given the height for the width it gets, and the widow Qt would
// leave (…守り / ます。) is not there.
TEST(WrappingLabel, TakesItsHeightForWidthInALayout) {
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new WrappingLabel(text("ja", "no_registration"), &column);
    dress(*label);
    layout->addWidget(label);
    layout->addStretch();
    for (const int width : {240, 330, 470}) {
        column.resize(width, 400);
        column.show();
        QApplication::processEvents();
        EXPECT_EQ(label->height(), label->heightForWidth(label->width())) << width;
        const QStringList lines = label->paintedLines();
        ASSERT_FALSE(lines.isEmpty()) << width;
        EXPECT_GT(lines.last().size(), 3) << width << ": " << lines.join(u" / ").toStdString();
    }
}

// A new text or font lays the lines out again; the same text set again keeps them.
TEST(WrappingLabel, FollowsItsTextAndFont) {
    WrappingLabel label(text("ja", "no_registration"));
    dress(label);
    label.resize(260, 200);
    const QStringList before = label.paintedLines();
    const int heightBefore = label.heightForWidth(260);

    label.setText(text("ja", "privacy_summary"));
    EXPECT_NE(label.paintedLines(), before);
    EXPECT_EQ(withoutSpaces(label.paintedLines().join(QString())),
              withoutSpaces(text("ja", "privacy_summary")));

    label.setText(text("ja", "no_registration"));
    EXPECT_EQ(label.paintedLines(), before);
    dress(label, 20);
    EXPECT_GT(label.paintedLines().size(), before.size());
    EXPECT_GT(label.heightForWidth(260), heightBefore);
}

struct PlainCase {
    QString text;
    Qt::TextFormat format;
    Qt::TextInteractionFlags interaction;
};

// Latin, Thai, Korean and German text, rich text and selectable text: the label is a QLabel in
// all but name, to the pixel and in its height for every width.
TEST(WrappingLabel, LeavesOtherTextToQLabel) {
    const PlainCase cases[] = {
        {text("en", "privacy_summary"), Qt::PlainText, Qt::NoTextInteraction},
        {text("th", "privacy_summary"), Qt::PlainText, Qt::NoTextInteraction},
        {text("ko", "privacy_summary"), Qt::AutoText, Qt::NoTextInteraction},
        {text("de", "no_registration"), Qt::PlainText, Qt::NoTextInteraction},
        {u"<b>"_s + text("ja", "no_registration") + u"</b>"_s, Qt::AutoText, Qt::NoTextInteraction},
        {text("ja", "privacy_summary"), Qt::PlainText, Qt::TextSelectableByMouse},
    };
    for (const PlainCase& c : cases) {
        QLabel plain(c.text);
        WrappingLabel wrapping(c.text);
        for (QLabel* label : {&plain, static_cast<QLabel*>(&wrapping)}) {
            dress(*label);
            label->setWordWrap(true);
            label->setTextFormat(c.format);
            label->setTextInteractionFlags(c.interaction);
        }
        EXPECT_TRUE(wrapping.paintedLines().isEmpty()) << c.text.toStdString();
        EXPECT_EQ(wrapping.sizeHint(), plain.sizeHint()) << c.text.toStdString();
        for (const int width : {160, 300}) {
            EXPECT_EQ(wrapping.heightForWidth(width), plain.heightForWidth(width)) << c.text.toStdString();
            plain.resize(width, plain.heightForWidth(width));
            wrapping.resize(width, plain.heightForWidth(width));
            EXPECT_EQ(wrapping.grab().toImage(), plain.grab().toImage())
                << c.text.toStdString() << " at " << width;
        }
    }
}

}  // namespace
