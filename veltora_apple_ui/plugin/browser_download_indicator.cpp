/*
 * Draws a download's state as a glyph label inside a painted progress ring. showDownload stores
 * the final values at once and then starts animations that only affect what is shown meanwhile, so
 * stopping one leaves a correct picture. Animations are kept by key, at most one running per key,
 * and all of them respect the reduce-motion setting. Painting asks displayedStrokeEnd for the
 * arc's length and uses m_rotation for the spin.
 */
#include "veltora_apple_ui/plugin/browser_download_indicator.h"

#include "toolkit/platform/platform_settings.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>

namespace veltora::host {

namespace {

// Keys of the running animations: the glyph's fade, the arc's growth and the endless spin.
constexpr char kStateKey[] = "state";
constexpr char kProgressKey[] = "progress";
constexpr char kIndeterminateKey[] = "indeterminate";

constexpr int kStateNone = 0;
constexpr int kStateRunning = 1;
constexpr int kStateFinished = 2;
constexpr int kStateFailed = 3;

QColor labelColor(bool dark) {
    return dark ? QColor(245, 245, 247) : QColor(29, 29, 31);
}

// The ease-out curve of the platform's animation timing: cubic Bézier (0, 0, 0.58, 1).
QEasingCurve easeOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The curve's start at (0, 0) is implied; the arguments are the two control points and the
    // end.
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

}  // namespace

BrowserDownloadIndicator::BrowserDownloadIndicator(toolkit::PlatformSettings* settings, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_glyph(new QLabel(this))
    , m_glyphOpacity(new QGraphicsOpacityEffect(this)) {
    setObjectName("downloadIndicator");
    // Clicks go to whatever lies beneath the indicator.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    m_glyph->setObjectName("downloadGlyph");
    m_glyph->setAlignment(Qt::AlignCenter);
    m_glyph->setTextInteractionFlags(Qt::NoTextInteraction);
    QFont font = m_glyph->font();
    font.setPixelSize(15);
    font.setWeight(QFont::DemiBold);
    m_glyph->setFont(font);
    m_glyphOpacity->setOpacity(1.0);
    // The effect sits on the label alone, so a fade leaves the ring at full strength.
    m_glyph->setGraphicsEffect(m_glyphOpacity);
    if (m_settings) {
        connect(m_settings, &toolkit::PlatformSettings::reduceMotionChanged, this,
                [this] { motionChanged(); });
    }
}

QColor BrowserDownloadIndicator::failureColor() {
    return QColor(197, 117, 78);
}

QColor BrowserDownloadIndicator::successColor(bool dark) {
    return dark ? QColor(48, 209, 88) : QColor(52, 199, 89);
}

QString BrowserDownloadIndicator::glyphText() const {
    return m_glyph->text();
}

bool BrowserDownloadIndicator::reduceMotion() const {
    // Without settings, motion is allowed.
    return m_settings && m_settings->reduceMotion();
}

void BrowserDownloadIndicator::setDark(bool dark) {
    if (dark == m_dark) {
        return;
    }
    m_dark = dark;
    // While the state is negative only the flag is stored; the next showDownload picks its colours
    // from it.
    if (m_state >= 0) {
        // Recolour without counting as a change of state.
        const QColor c = m_state == kStateFailed ? failureColor() : successColor(m_dark);
        m_ringColor = c;
        // The track is the ring's colour at 17 percent opacity: 255 * 0.17 is 43.35, rounded to an
        // alpha of 43.
        m_trackColor = QColor(c.red(), c.green(), c.blue(), qRound(255 * 0.17));
        m_glyphColor = m_state == kStateNone ? labelColor(m_dark) : c;
        QPalette p = m_glyph->palette();
        p.setColor(QPalette::WindowText, m_glyphColor);
        m_glyph->setPalette(p);
        update();
    }
}

// Gives the arc as it is on screen: the value in between while a progress animation runs,
// otherwise the stored end. Both painting and the start of the next animation use it.
double BrowserDownloadIndicator::displayedStrokeEnd() const {
    if (QVariantAnimation* running = animation(kProgressKey)) {
        return running->currentValue().toDouble();
    }
    return m_strokeEnd;
}

QVariantAnimation* BrowserDownloadIndicator::animation(const QString& key) const {
    QVariantAnimation* found = m_animations.value(key);
    // An animation that ended by itself leaves its key in the map, so being found is not enough;
    // it must also be running.
    return found && found->state() == QAbstractAnimation::Running ? found : nullptr;
}

void BrowserDownloadIndicator::startAnimation(const QString& key, QVariantAnimation* animation) {
    // The previous animation under this key is stopped first, or two would drive the same
    // property.
    removeAnimation(key);
    m_animations.insert(key, animation);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void BrowserDownloadIndicator::removeAnimation(const QString& key) {
    QPointer<QVariantAnimation> running = m_animations.take(key);
    if (running) {
        // Stopping frees it; what it animated returns to its model value.
        running->stop();
        // stop() does not emit finished, so a glyph caught halfway through its fade would stay
        // faint without this.
        if (key == kStateKey) {
            m_glyphOpacity->setOpacity(1.0);
        }
    }
}

void BrowserDownloadIndicator::showDownload(int state, int count, std::optional<double> progress) {
    const int oldState = m_state;
    // Read before the stored end is overwritten below, so that a new animation starts from what
    // the user sees.
    const double shownEnd = displayedStrokeEnd();
    m_state = state;
    m_progress = progress;
    m_count = count;

    const QColor c = state == kStateFailed ? failureColor() : successColor(m_dark);
    m_trackColor = QColor(c.red(), c.green(), c.blue(), qRound(255 * 0.17));
    m_ringColor = c;
    if (state == kStateRunning) {
        // Without a known progress the arc has a fixed length, and refreshMotion makes it turn.
        m_strokeEnd = progress.value_or(kIndeterminateArc);
    } else if (state == kStateFinished) {
        m_strokeEnd = 1.0;
    } else {
        m_strokeEnd = 0.0;
    }
    // Idle and failed states show the glyph alone; a finished download keeps a closed ring.
    m_ringVisible = state != kStateNone && state != kStateFailed;

    QString text;
    switch (state) {
        case kStateNone:
            text = QString(QChar(0x2630));
            m_glyphColor = labelColor(m_dark);
            break;
        case kStateRunning:
            // The number appears from two downloads on; a single one gets the arrow.
            text = count >= 2 ? QString::number(count) : QString(QChar(0x2193));
            m_glyphColor = c;
            break;
        case kStateFinished:
            text = QString(QChar(0x2713));
            m_glyphColor = c;
            break;
        case kStateFailed:
            text = QStringLiteral("!");
            m_glyphColor = c;
            break;
        // A state outside the four constants leaves the glyph empty.
        default:
            m_glyphColor = c;
            break;
    }
    m_glyph->setText(text);
    QPalette p = m_glyph->palette();
    p.setColor(QPalette::WindowText, m_glyphColor);
    m_glyph->setPalette(p);

    // Only a change of state fades the glyph in; a new count within the running state replaces the
    // text directly.
    if (state != oldState && !reduceMotion()) {
        auto* fade = new QVariantAnimation(this);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->setDuration(kFadeMs);
        connect(fade, &QVariantAnimation::valueChanged, m_glyphOpacity,
                [effect = m_glyphOpacity](const QVariant& v) { effect->setOpacity(v.toDouble()); });
        connect(fade, &QAbstractAnimation::finished, m_glyphOpacity,
                [effect = m_glyphOpacity] { effect->setOpacity(1.0); });
        startAnimation(kStateKey, fade);
    }
    // Grows the arc only between two running reports. If 0.3 is on screen on the way to 0.5 when
    // 0.6 arrives, the new animation runs from 0.3 to 0.6. m_strokeEnd already holds 0.6, so
    // nothing jumps when it ends.
    if (oldState == kStateRunning && state == kStateRunning && progress && !reduceMotion()) {
        auto* grow = new QVariantAnimation(this);
        grow->setStartValue(shownEnd);
        grow->setEndValue(*progress);
        grow->setDuration(kProgressMs);
        grow->setEasingCurve(easeOut());
        connect(grow, &QVariantAnimation::valueChanged, this, [this] { update(); });
        startAnimation(kProgressKey, grow);
    }
    // Comes after the state and progress are stored, since they decide whether the ring spins.
    refreshMotion();
    update();
}

void BrowserDownloadIndicator::motionChanged() {
    refreshMotion();
}

// Brings the animations in line with the state, the progress and the motion setting. It can be
// called repeatedly: a spin already running is left alone, so it does not jump back to its start.
void BrowserDownloadIndicator::refreshMotion() {
    const bool reduce = reduceMotion();
    if (m_state == kStateRunning && !m_progress && !reduce) {
        if (!animation(kIndeterminateKey)) {
            auto* spin = new QVariantAnimation(this);
            spin->setStartValue(0.0);
            spin->setEndValue(360.0);
            spin->setDuration(kSpinMs);
            // Loops without end, until removeAnimation stops it.
            spin->setLoopCount(-1);
            connect(spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
                m_rotation = v.toDouble();
                update();
            });
            startAnimation(kIndeterminateKey, spin);
        }
    } else if (m_animations.contains(kIndeterminateKey)) {
        removeAnimation(kIndeterminateKey);
        // Turned back to zero, so that an arc with known progress begins at the top again.
        m_rotation = 0;
        update();
    }
    if (reduce) {
        // Everything stops at once, the glyph's fade included.
        removeAnimation(kProgressKey);
        removeAnimation(kStateKey);
    }
}

void BrowserDownloadIndicator::resizeEvent(QResizeEvent*) {
    const int mid = height() / 2;
    // A band 20 pixels high around the middle: at height 44 it covers 12 to 32.
    m_glyph->setGeometry(0, mid - 10, width(), 20);
}

void BrowserDownloadIndicator::paintEvent(QPaintEvent*) {
    if (!m_ringVisible) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The origin moves to the centre first, so the rotation turns the ring in place.
    painter.translate(QRectF(rect()).center());
    painter.rotate(m_rotation);
    const QRectF circle(-kRingRadius, -kRingRadius, 2 * kRingRadius, 2 * kRingRadius);
    QPen pen(m_trackColor, kLineWidth, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.drawEllipse(circle);
    // Progress outside 0 to 1 is clamped for drawing. An end of 0.25 gives a span of -1440
    // sixteenths, a quarter turn from the top to the right; 0 leaves only the track.
    const double end = qBound(0.0, displayedStrokeEnd(), 1.0);
    if (end <= 0) {
        return;
    }
    pen.setColor(m_ringColor);
    painter.setPen(pen);
    // From the top, clockwise: Qt counts angles anticlockwise in sixteenths of a degree.
    painter.drawArc(circle, 90 * 16, -qRound(end * 360 * 16));
}

}  // namespace veltora::host
