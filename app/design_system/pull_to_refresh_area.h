#pragma once

#include <QElapsedTimer>
#include <QScrollArea>

class QTimer;

namespace veltora {

class PullIndicator;

// A vertical list that is always scrollable and refreshes when pulled past its top: the desktop
// form of the gesture is wheel or trackpad overscroll while the list is already at its top.
// The indicator above the content follows the pull and turns while a refresh runs.
class PullToRefreshArea final : public QScrollArea {
    Q_OBJECT
public:
    // Overscroll, in pixels, that starts a refresh.
    static constexpr int kTriggerDistance = 96;

    explicit PullToRefreshArea(QWidget* content, QWidget* parent = nullptr);

    void setRefreshing(bool refreshing);
    bool isRefreshing() const { return m_refreshing; }
    // 0 to 1: how far the current pull has gone towards a refresh.
    qreal pullProgress() const;
    PullIndicator* indicator() const { return m_indicator; }

signals:
    void refreshRequested();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void releasePull();
    void placeIndicator();

    PullIndicator* m_indicator{nullptr};
    QTimer* m_release{nullptr};
    int m_pulled{0};
    bool m_triggered{false};
    bool m_refreshing{false};
};

// The round arrow above a pulled list: an arc that grows with the pull, spinning while refreshing.
class PullIndicator final : public QWidget {
    Q_OBJECT
public:
    explicit PullIndicator(QWidget* parent = nullptr);
    void setProgress(qreal progress);
    void setSpinning(bool spinning);
    qreal progress() const { return m_progress; }
    bool isSpinning() const { return m_spinning; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* m_spin{nullptr};
    qreal m_progress{0};
    int m_angle{0};
    bool m_spinning{false};
};

}  // namespace veltora
