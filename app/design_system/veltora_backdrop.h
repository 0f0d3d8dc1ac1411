#pragma once

#include "app/design_system/veltora_theme.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <optional>

class QPainter;

namespace veltora {

// What lies behind the shell: the theme's plain surface on Apple, the night sky elsewhere.
class VeltoraBackdrop final : public QWidget {
    Q_OBJECT
public:
    struct Star {
        double x;  // fraction of the width
        double y;  // fraction of the height
        double radius;
    };
    static const std::array<Star, 12> kStars;
    static constexpr unsigned kStarColor = 0x55D9ECFF;

    // Without a family the backdrop follows the theme in force.
    explicit VeltoraBackdrop(QWidget* child = nullptr, std::optional<PlatformFamily> family = std::nullopt,
                             QWidget* parent = nullptr);

    void setChild(QWidget* child);
    QWidget* child() const { return m_child; }
    PlatformFamily family() const;

    static void paintNightSky(QPainter& painter, const QRectF& area);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<PlatformFamily> m_family;
    QPointer<QWidget> m_child;
};

}  // namespace veltora
