#pragma once

#include <QPointer>
#include <QWidget>

#include <chrono>

class QPropertyAnimation;

namespace veltora {

enum class Motion { Allowed, Reduced };

// Fades from a picture of `target` as it looks now to whatever it shows next: an overlay holding
// the picture sits on top and fades out, then frees itself. With reduced motion nothing is laid
// over and the change shows at once.
class AppearanceCrossFade final : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDuration{200};

    // Call before the change; returns the overlay, or none with reduced motion or an unshown target.
    static AppearanceCrossFade* start(QWidget* target, Motion motion,
                                      std::chrono::milliseconds duration = kDuration);

    QPropertyAnimation* animation() const { return m_animation; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppearanceCrossFade(QWidget* target, const QPixmap& picture, std::chrono::milliseconds duration);
    QPixmap m_picture;
    QPropertyAnimation* m_animation;
};

}  // namespace veltora
