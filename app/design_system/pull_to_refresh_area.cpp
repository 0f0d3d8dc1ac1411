/*
 * Turns wheel events at the top of a scroll area into a pull distance, which drives the
 * indicator's arc and position and, at the trigger distance, emits refreshRequested once per pull.
 * The pull ends on a closing scroll phase or when the release timer runs out. Whether a refresh is
 * running is told from outside through setRefreshing, which keeps the indicator shown and spinning
 * after the pull has ended.
 */
#include "app/design_system/pull_to_refresh_area.h"

#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

namespace veltora {

namespace {

constexpr int kIndicatorSize = 32;
// A wheel has no end-of-gesture event: a pause this long ends the pull.
constexpr int kReleaseAfterMs = 220;

}  // namespace

PullToRefreshArea::PullToRefreshArea(QWidget* content, QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("pullToRefresh"));
    setWidget(content);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);

    // A child of the viewport, not of the content, so it stays put while the list scrolls.
    m_indicator = new PullIndicator(viewport());
    m_indicator->hide();
    m_release = new QTimer(this);
    m_release->setSingleShot(true);
    m_release->setInterval(kReleaseAfterMs);
    connect(m_release, &QTimer::timeout, this, &PullToRefreshArea::releasePull);
}

qreal PullToRefreshArea::pullProgress() const {
    return std::clamp(static_cast<qreal>(m_pulled) / kTriggerDistance, 0.0, 1.0);
}

void PullToRefreshArea::setRefreshing(bool refreshing) {
    if (m_refreshing == refreshing) {
        return;
    }
    // Set before placeIndicator, which reads it.
    m_refreshing = refreshing;
    m_indicator->setSpinning(refreshing);
    if (refreshing) {
        m_indicator->setProgress(1.0);
        placeIndicator();
        m_indicator->show();
        m_indicator->raise();
    } else if (m_pulled == 0) {
        // A pull still under way keeps the indicator; releasePull hides it later.
        m_indicator->hide();
    }
}

void PullToRefreshArea::wheelEvent(QWheelEvent* event) {
    const QScrollBar* bar = verticalScrollBar();
    const bool atTop = bar->value() <= bar->minimum();
    // Trackpads report pixels; a wheel reports eighths of a degree, 120 to a notch.
    const int towardsTop =
        !event->pixelDelta().isNull() ? event->pixelDelta().y() : event->angleDelta().y() / 3;
    // Once a pull has begun, scrolling the other way first shrinks it back to 0 before the list
    // moves.
    const bool pulling = atTop && (towardsTop > 0 || m_pulled > 0);
    if (!pulling) {
        QScrollArea::wheelEvent(event);
        return;
    }
    event->accept();
    m_pulled = std::max(0, m_pulled + towardsTop);
    if (!m_refreshing) {
        m_indicator->setProgress(pullProgress());
    }
    placeIndicator();
    m_indicator->setVisible(m_pulled > 0 || m_refreshing);
    m_indicator->raise();
    // A wheel notch counts 120 / 3 = 40, so the pull runs 40, 80, 120 and the third notch passes
    // 96. m_triggered holds back further requests until releasePull.
    if (m_pulled >= kTriggerDistance && !m_triggered) {
        m_triggered = true;
        emit refreshRequested();
    }
    if (event->phase() == Qt::ScrollEnd || event->phase() == Qt::ScrollMomentum) {
        releasePull();
        return;
    }
    // Each event restarts the countdown, so only a pause ends the pull here.
    m_release->start();
}

void PullToRefreshArea::releasePull() {
    m_release->stop();
    m_pulled = 0;
    m_triggered = false;
    if (!m_refreshing) {
        m_indicator->setProgress(0);
        m_indicator->hide();
    }
}

void PullToRefreshArea::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    placeIndicator();
}

void PullToRefreshArea::placeIndicator() {
    // Half a pull gives 0.5 * 32 = 16, the same travel as while refreshing, which puts the top
    // edge at 4 + 16 = 20.
    const int travel = m_refreshing ? kIndicatorSize / 2 : static_cast<int>(pullProgress() * kIndicatorSize);
    m_indicator->setGeometry((viewport()->width() - kIndicatorSize) / 2, 4 + travel, kIndicatorSize,
                             kIndicatorSize);
}

PullIndicator::PullIndicator(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pullIndicator"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spin = new QTimer(this);
    m_spin->setInterval(16);
    connect(m_spin, &QTimer::timeout, this, [this] {
        // 8 degrees every 16 ms make a full turn in about 720 ms.
        m_angle = (m_angle + 8) % 360;
        update();
    });
}

void PullIndicator::setProgress(qreal progress) {
    m_progress = std::clamp(progress, 0.0, 1.0);
    update();
}

void PullIndicator::setSpinning(bool spinning) {
    m_spinning = spinning;
    if (spinning) {
        m_spin->start();
    } else {
        m_spin->stop();
        m_angle = 0;
    }
    update();
}

void PullIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawEllipse(disc);
    QPen pen(palette().color(QPalette::Highlight), 3, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    const QRectF arc = disc.adjusted(7, 7, -7, -7);
    // drawArc counts sixteenths of a degree, anticlockwise from three o'clock: starting at 90 and
    // negating the span runs clockwise from the top. Half a pull draws 0.5 * 300 = 150 degrees.
    const int span = m_spinning ? 270 * 16 : static_cast<int>(m_progress * 300 * 16);
    painter.drawArc(arc, (90 - m_angle) * 16, -span);
}

}  // namespace veltora
