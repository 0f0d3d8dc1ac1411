#include "toolkit/scroll_area_accessible.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QScrollBar>

namespace veltora::toolkit {

namespace {

// The same children, role and answers as Qt's own scroll-area interface, with every index checked.
class ScrollAreaAccessible final : public QAccessibleWidget {
public:
    explicit ScrollAreaAccessible(QAbstractScrollArea* area) : QAccessibleWidget(area, QAccessible::Client) {}

    bool isValid() const override { return QAccessibleWidget::isValid() && area()->viewport(); }

    int childCount() const override { return static_cast<int>(children().size()); }

    QAccessibleInterface* child(int index) const override {
        const QWidgetList list = children();
        if (index < 0 || index >= list.size()) {
            return nullptr;
        }
        return QAccessible::queryAccessibleInterface(list.at(index));
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child || !child->object() || !child->object()->isWidgetType()) {
            return -1;
        }
        return static_cast<int>(children().indexOf(static_cast<QWidget*>(child->object())));
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        if (!area()->isVisible()) {
            return nullptr;
        }
        for (QWidget* part : children()) {
            if (QRect(part->mapToGlobal(QPoint(0, 0)), part->size()).contains(x, y)) {
                return QAccessible::queryAccessibleInterface(part);
            }
        }
        return nullptr;
    }

private:
    QAbstractScrollArea* area() const { return static_cast<QAbstractScrollArea*>(widget()); }

    // The viewport, then the containers of the shown scroll bars, then a shown corner widget.
    QWidgetList children() const {
        QWidgetList list;
        if (QWidget* viewport = area()->viewport()) {
            list.append(viewport);
        }
        for (const QScrollBar* bar : {area()->horizontalScrollBar(), area()->verticalScrollBar()}) {
            if (bar && bar->isVisible() && bar->parentWidget()) {
                list.append(bar->parentWidget());
            }
        }
        if (QWidget* corner = area()->cornerWidget(); corner && corner->isVisible()) {
            list.append(corner);
        }
        return list;
    }
};

// Offered each class name from the most derived up, before Qt's factory at the same name: taking
// only the two names Qt's factory maps to its scroll-area interface leaves the text edits, item
// views and MDI areas, which Qt matches lower down, to Qt.
QAccessibleInterface* scrollAreaAccessibleFactory(const QString& className, QObject* object) {
    if (className != QLatin1String("QScrollArea") && className != QLatin1String("QAbstractScrollArea")) {
        return nullptr;
    }
    auto* area = qobject_cast<QAbstractScrollArea*>(object);
    return area ? new ScrollAreaAccessible(area) : nullptr;
}

}  // namespace

void installScrollAreaAccessible() {
    static const bool installed = [] {
        QAccessible::installFactory(scrollAreaAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

}  // namespace veltora::toolkit
