// Draws the token's brand logo: a shield with the code ring and a "V", and the word mark.
// Built on demand (target veltora_logo_generator); run it with the output path:
//   QT_QPA_PLATFORM=offscreen veltora_logo_generator official-logo-transparent.png
// The colours are mid tones so that the transparent image reads on the light and the dark theme.
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

constexpr int kWidth = 960;  // two device pixels per point: 480 × 150 at the tall header
constexpr int kHeight = 300;

QPainterPath shieldPath(const QRectF& box) {
    const qreal w = box.width();
    const qreal h = box.height();
    const qreal x = box.left();
    const qreal y = box.top();
    QPainterPath path;
    path.moveTo(x + w * 0.5, y);
    path.cubicTo(x + w * 0.70, y + h * 0.08, x + w * 0.86, y + h * 0.10, x + w, y + h * 0.11);
    path.cubicTo(x + w, y + h * 0.52, x + w * 0.86, y + h * 0.82, x + w * 0.5, y + h);
    path.cubicTo(x + w * 0.14, y + h * 0.82, x, y + h * 0.52, x, y + h * 0.11);
    path.cubicTo(x + w * 0.14, y + h * 0.10, x + w * 0.30, y + h * 0.08, x + w * 0.5, y);
    path.closeSubpath();
    return path;
}

void drawEmblem(QPainter& p) {
    const QRectF box(28, 22, 218, 256);
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0.0, QColor(0x35, 0x6B, 0xF0));
    fill.setColorAt(1.0, QColor(0x10, 0xA8, 0x9C));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(shieldPath(box));

    // The code ring: most of a circle, as the seconds of a step run out.
    const QPointF centre(box.center().x(), box.top() + 118);
    const qreal radius = 72;
    QPen ring(QColor(255, 255, 255, 235), 14, Qt::SolidLine, Qt::RoundCap);
    p.setPen(ring);
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), 90 * 16, 300 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawEllipse(QPointF(centre.x() + radius * 0.5, centre.y() - radius * 0.866), 9, 9);

    // The "V", drawn as one stroke.
    QPen v(Qt::white, 20, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(v);
    p.setBrush(Qt::NoBrush);
    QPainterPath mark;
    mark.moveTo(centre.x() - 34, centre.y() - 30);
    mark.lineTo(centre.x(), centre.y() + 34);
    mark.lineTo(centre.x() + 34, centre.y() - 30);
    p.drawPath(mark);
}

void drawWordMark(QPainter& p) {
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(118);
    title.setWeight(QFont::Black);
    title.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    QLinearGradient ink(QPointF(290, 40), QPointF(1200, 180));
    ink.setColorAt(0.0, QColor(0x2F, 0x64, 0xE6));
    ink.setColorAt(1.0, QColor(0x0E, 0x9E, 0x93));
    QPainterPath word;
    word.addText(QPointF(292, 158), title, QStringLiteral("VELTORA"));
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(word);

    QFont sub(QStringLiteral("DejaVu Sans"));
    sub.setPixelSize(58);
    sub.setWeight(QFont::DemiBold);
    sub.setLetterSpacing(QFont::AbsoluteSpacing, 30);
    QPainterPath token;
    token.addText(QPointF(298, 250), sub, QStringLiteral("TOKEN"));
    p.setBrush(QColor(0x6B, 0x7C, 0x96));
    p.drawPath(token);
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output.png>\n", argv[0]);
        return 2;
    }
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    drawEmblem(painter);
    drawWordMark(painter);
    painter.end();
    return image.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
