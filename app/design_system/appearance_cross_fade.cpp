/*
 * Covers the target with a snapshot of itself and fades that out over whatever the target paints
 * next. The caller starts it first and changes the appearance afterwards, since the snapshot is
 * taken inside the start call. The overlay is a child of the target and lets mouse events through,
 * so the widgets beneath stay usable during the fade.
 */
#include "app/design_system/appearance_cross_fade.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPropertyAnimation>

namespace veltora {

AppearanceCrossFade* AppearanceCrossFade::start(QWidget* target, Motion motion,
                                                std::chrono::milliseconds duration) {
    if (!target || motion == Motion::Reduced || target->size().isEmpty()) {
        return nullptr;
    }
    // A fade already running: start from what is on screen now, without stacking pictures.
    for (auto* running : target->findChildren<AppearanceCrossFade*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Hiding works at once, so the grab below leaves the old overlay out; deleteLater alone
        // would keep it visible until the event loop runs.
        running->hide();
        running->deleteLater();
    }
    const QPixmap picture = target->grab();
    return new AppearanceCrossFade(target, picture, duration);
}

AppearanceCrossFade::AppearanceCrossFade(QWidget* target, const QPixmap& picture,
                                         std::chrono::milliseconds duration)
    : QWidget(target), m_picture(picture) {
    setObjectName("appearanceCrossFade");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(target->rect());
    auto* opacity = new QGraphicsOpacityEffect(this);
    opacity->setOpacity(1.0);
    setGraphicsEffect(opacity);
    m_animation = new QPropertyAnimation(opacity, "opacity", this);
    m_animation->setStartValue(1.0);
    m_animation->setEndValue(0.0);
    m_animation->setDuration(int(duration.count()));
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    // The effect and the animation are freed with the overlay, so a pointer from start() dangles
    // once the fade has ended.
    connect(m_animation, &QPropertyAnimation::finished, this, &QObject::deleteLater);
    raise();
    show();
    m_animation->start();
}

void AppearanceCrossFade::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
}

}  // namespace veltora
