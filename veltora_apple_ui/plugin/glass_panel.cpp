#include "veltora_apple_ui/plugin/glass_panel.h"

#include "veltora_apple_ui/plugin/glass_button.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace veltora::host {

namespace {

// A panel's content that holds a set of tabs is their tab list, so that a reader says which tab
// of how many it is on. Decided when asked: the tabs come after the content's first query.
class GlassContentAccessible final : public QAccessibleWidget {
public:
    explicit GlassContentAccessible(QWidget* content) : QAccessibleWidget(content) {}

    QAccessible::Role role() const override {
        for (const GlassButton* button : widget()->findChildren<GlassButton*>(Qt::FindDirectChildrenOnly)) {
            if (button->isTabOfSet()) {
                return QAccessible::PageTabList;
            }
        }
        return QAccessibleWidget::role();
    }
};

QAccessibleInterface* glassContentAccessibleFactory(const QString&, QObject* object) {
    if (object->metaObject() == &QWidget::staticMetaObject && qobject_cast<GlassPanel*>(object->parent())) {
        return new GlassContentAccessible(static_cast<QWidget*>(object));
    }
    return nullptr;
}

QWidget* newContent(GlassPanel* panel) {
    static const bool installed = [] {
        QAccessible::installFactory(glassContentAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    return new QWidget(panel);
}

}  // namespace

GlassPanel::GlassPanel(qreal radius, QWidget* parent)
    : QWidget(parent), m_radius(radius), m_content(newContent(this)) {
    setObjectName("glass");
    m_content->setObjectName("glassContent");
    setAttribute(Qt::WA_TranslucentBackground);
}

void GlassPanel::setDark(bool dark) {
    if (dark == m_dark) {
        return;
    }
    m_dark = dark;
    update();
}

void GlassPanel::resizeEvent(QResizeEvent*) {
    m_content->setGeometry(rect());
}

void GlassPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal r = qMin(m_radius, qMin(outer.width(), outer.height()) / 2.0);
    QPainterPath path;
    path.addRoundedRect(outer, r, r);

    // A frosted fill, even, so no bands show on large panels.
    const QColor fill = m_dark ? QColor(44, 48, 58, 124) : QColor(255, 255, 255, 205);
    painter.fillPath(path, fill);

    // The rim: bright along the top edge, fading towards the bottom.
    QLinearGradient rim(outer.topLeft(), outer.bottomLeft());
    if (m_dark) {
        rim.setColorAt(0.0, QColor(255, 255, 255, 56));
        rim.setColorAt(1.0, QColor(255, 255, 255, 18));
    } else {
        rim.setColorAt(0.0, QColor(255, 255, 255, 235));
        rim.setColorAt(1.0, QColor(20, 30, 60, 52));
    }
    painter.setPen(QPen(QBrush(rim), 1.0));
    painter.drawPath(path);
}

}  // namespace veltora::host
