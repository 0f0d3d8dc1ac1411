#pragma once

#include <QFont>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <optional>

namespace veltora {

struct VeltoraTheme;

// The code inside a ring whose filled part is the share of the step still left, with the
// seconds under the code ("123 456", "40s").
class TokenCodeRing final : public QWidget {
    Q_OBJECT
public:
    explicit TokenCodeRing(QWidget* parent = nullptr);

    void setCode(const QString& code, int secondsRemaining, int periodSeconds);

    // 0 to 1: secondsRemaining / periodSeconds.
    qreal filledFraction() const;
    // "123 456" for the code 123456: first three digits, a blank, the rest.
    QString codeText() const;
    // "1 2 3 4 5 6": what a screen reader reads, digit by digit.
    QString spokenCode() const;
    // "40s".
    QString secondsText() const;

    static QString groupedCode(const QString& code);

    QSize sizeHint() const override { return {240, 240}; }
    QSize minimumSizeHint() const override { return {200, 200}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // What the cached face was drawn for.
    struct Face {
        QString code;
        QSize size;
        qreal pixelRatio{1};
        QRgb card{0};
        QRgb track{0};
        QRgb text{0};
        QFont font;
        bool operator==(const Face&) const = default;
    };
    struct CachedFace {
        Face key;
        QPixmap pixmap;
    };

    QRectF ringRect() const;
    const QPixmap& face(const VeltoraTheme& theme);

    QString m_code;
    int m_secondsRemaining{0};
    int m_periodSeconds{60};
    std::optional<CachedFace> m_face;
};

}  // namespace veltora
