#pragma once

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class QGraphicsOpacityEffect;
class QLabel;

namespace veltora::toolkit {
class PlatformSettings;
}

namespace veltora::host {

// The ring and glyph inside the browser bar's menu button while downloads run or have just ended.
// It takes no mouse events: clicks reach the menu button beneath.
class BrowserDownloadIndicator final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 180;
    static constexpr int kProgressMs = 180;
    static constexpr int kSpinMs = 1100;
    // The arc shown while the progress is not known (and the ring spins).
    static constexpr double kIndeterminateArc = 0.27;
    static constexpr qreal kRingRadius = 13;
    static constexpr qreal kLineWidth = 2.5;

    // `settings` tells whether the desktop asks for reduced motion; without it motion is allowed.
    explicit BrowserDownloadIndicator(toolkit::PlatformSettings* settings, QWidget* parent = nullptr);

    // state: 0 none, 1 running, 2 finished, 3 failed.
    void showDownload(int state, int count, std::optional<double> progress);
    void setDark(bool dark);

    int state() const { return m_state; }
    std::optional<double> progress() const { return m_progress; }
    QString glyphText() const;
    QColor glyphColor() const { return m_glyphColor; }
    QColor ringColor() const { return m_ringColor; }
    QColor trackColor() const { return m_trackColor; }
    bool ringVisible() const { return m_ringVisible; }
    // The ring's end as a fraction of a turn: the model value, and what is on screen now.
    double strokeEnd() const { return m_strokeEnd; }
    double displayedStrokeEnd() const;
    double rotationDegrees() const { return m_rotation; }
    // The running animation under "state", "progress" or "indeterminate", or none.
    QVariantAnimation* animation(const QString& key) const;

    static QColor failureColor();
    static QColor successColor(bool dark);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool reduceMotion() const;
    void motionChanged();
    void refreshMotion();
    void startAnimation(const QString& key, QVariantAnimation* animation);
    void removeAnimation(const QString& key);

    QPointer<toolkit::PlatformSettings> m_settings;
    QLabel* m_glyph;
    QGraphicsOpacityEffect* m_glyphOpacity;
    int m_state{-1};
    std::optional<double> m_progress;
    int m_count{0};
    bool m_dark{false};
    bool m_ringVisible{false};
    double m_strokeEnd{0};
    double m_rotation{0};
    QColor m_ringColor;
    QColor m_trackColor;
    QColor m_glyphColor;
    QHash<QString, QPointer<QVariantAnimation>> m_animations;
};

}  // namespace veltora::host
