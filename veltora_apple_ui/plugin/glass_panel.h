#pragma once

#include <QWidget>

namespace veltora::host {

// One glass container: a translucent rounded panel with a soft one-unit rim, painted over
// whatever lies below (this desktop has no blur-behind material), holding one content view.
class GlassPanel final : public QWidget {
    Q_OBJECT
public:
    explicit GlassPanel(qreal radius, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    qreal radius() const { return m_radius; }
    void setDark(bool dark);
    bool isDark() const { return m_dark; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    qreal m_radius;
    bool m_dark{false};
    QWidget* m_content;
};

}  // namespace veltora::host
