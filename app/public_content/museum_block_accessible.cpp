/*
 * Presents the block list to assistive technology as a list with one object per row. The factory
 * function at the end makes a BlockListAccessible for the view; its child() makes BlockAccessible
 * objects on demand, which read text, role, state and place from the model and view at each call.
 * The children are registered with QAccessible and kept by id under their row number. Since a row
 * number says nothing about its content, a model reset drops them all, and they are made anew when
 * next asked for.
 */
#include "app/public_content/museum_block_accessible.h"

#include "app/public_content/museum_block_model.h"
#include "app/public_content/museum_block_view.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWindow>

namespace veltora {

namespace {

using RowKind = MuseumBlockModel::RowKind;

// Holds a row number, not an index, and looks the index up again for each answer. The guarded view
// pointer turns null with the widget, and isValid() then fails.
class BlockAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    BlockAccessible(MuseumBlockView* view, int row) : m_view(view), m_row(row) {}

    bool isValid() const override { return m_view && m_view->model() && m_row < m_view->model()->rowCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(m_view.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    void setText(QAccessible::Text, const QString&) override {}

    QString text(QAccessible::Text t) const override {
        if (!isValid()) {
            return {};
        }
        const QModelIndex row = index();
        switch (t) {
            case QAccessible::Name:
                return row.data(Qt::DisplayRole).toString();
            case QAccessible::Description:
                if (kind() == RowKind::Link) {
                    return row.data(MuseumBlockModel::LinkRole).toUrl().toDisplayString();
                }
                // The level text is a pattern whose place marker arg() fills with the level;
                // without one set, a heading has no description.
                if (kind() == RowKind::Heading && !m_view->headingLevelText().isEmpty()) {
                    return m_view->headingLevelText().arg(
                        row.data(MuseumBlockModel::HeadingLevelRole).toInt());
                }
                return {};
            case QAccessible::Value:
                return kind() == RowKind::Link ? row.data(MuseumBlockModel::LinkRole).toUrl().toString()
                                               : QString();
            default:
                return {};
        }
    }

    QRect rect() const override {
        if (!isValid()) {
            return {};
        }
        // visualRect() counts from the viewport's corner, while screen readers expect screen
        // coordinates.
        const QRect shown = m_view->visualRect(index());
        return QRect(m_view->viewport()->mapToGlobal(shown.topLeft()), shown.size());
    }

    QAccessible::Role role() const override {
        switch (kind()) {
            case RowKind::Heading:
                return QAccessible::Heading;
            case RowKind::Link:
                return QAccessible::Link;
            case RowKind::Image:
                return QAccessible::Graphic;
            default:
                return QAccessible::Paragraph;
        }
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        // A row without space is reported as invisible and nothing more, so it is not offered for
        // focus; a row merely scrolled out of the viewport is offscreen and stays focusable.
        if (!isValid() || !m_view->takesSpace(index())) {
            state.invisible = true;
            return state;
        }
        const QRect shown = m_view->visualRect(index());
        state.offscreen = !m_view->viewport()->rect().intersects(shown);
        state.invisible = !m_view->isVisible();
        state.focusable = true;
        state.focused = m_view->hasFocus() && m_view->currentIndex() == index();
        state.readOnly = true;
        state.selectableText = kind() != RowKind::Link && kind() != RowKind::Image;
        return state;
    }

    // The interface is offered for all kinds of row; for those that are not links actionNames() is
    // empty and doAction() does nothing.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override {
        return isValid() && kind() == RowKind::Link ? QStringList{pressAction()} : QStringList();
    }
    void doAction(const QString& name) override {
        if (name == pressAction() && isValid() && kind() == RowKind::Link) {
            // The row becomes current before the signal, so a slot that looks at the current index
            // finds the pressed link.
            m_view->setCurrentIndex(index());
            emit m_view->activated(index());
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Needs a live view with a model, which isValid() tells.
    QModelIndex index() const { return m_view->model()->index(m_row, 0); }
    RowKind kind() const { return index().data(MuseumBlockModel::KindRole).value<RowKind>(); }

    QPointer<MuseumBlockView> m_view;
    int m_row;
};

// The list; its children are made when first asked for and dropped when the rows change.
class BlockListAccessible final : public QAccessibleWidget {
public:
    explicit BlockListAccessible(MuseumBlockView* view)
        : QAccessibleWidget(view, QAccessible::List), m_view(view) {
        if (QAbstractItemModel* model = view->model()) {
            watch(model);
        }
    }
    ~BlockListAccessible() override { forget(); }

    int childCount() const override { return m_view && m_view->model() ? m_view->model()->rowCount() : 0; }

    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) {
            return nullptr;
        }
        // A view given another model is noticed here, at the next request for a child: watch()
        // moves the connection and drops the old children. The cast is needed because child() is
        // const in Qt's interface.
        if (m_view->model() != m_watched) {
            const_cast<BlockListAccessible*>(this)->watch(m_view->model());
        }
        const auto known = m_children.constFind(index);
        if (known != m_children.constEnd()) {
            return QAccessible::accessibleInterface(*known);
        }
        auto* made = new BlockAccessible(m_view, index);
        // Registering hands the object to QAccessible, which owns it from then on; the stored id
        // makes a second request for the row return the same object.
        m_children.insert(index, QAccessible::registerAccessibleInterface(made));
        return made;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        for (auto it = m_children.constBegin(); it != m_children.constEnd(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == child) {
                return it.key();
            }
        }
        return -1;
    }

    QAccessibleInterface* focusChild() const override {
        if (!m_view || !m_view->hasFocus() || !m_view->currentIndex().isValid()) {
            return nullptr;
        }
        // Goes through child(), so the focused row's object is made here if no one has asked for
        // it yet.
        return child(m_view->currentIndex().row());
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        if (!m_view) {
            return nullptr;
        }
        const QModelIndex at = m_view->indexAt(m_view->viewport()->mapFromGlobal(QPoint(x, y)));
        return at.isValid() ? child(at.row()) : nullptr;
    }

private:
    void watch(QAbstractItemModel* model) {
        // Without this a reset of the former model would drop the children of the new one.
        QObject::disconnect(m_reset);
        forget();
        m_watched = model;
        m_reset = QObject::connect(model, &QAbstractItemModel::modelReset, model, [this] { forget(); });
    }

    void forget() {
        for (const QAccessible::Id id : std::as_const(m_children)) {
            QAccessible::deleteAccessibleInterface(id);
        }
        m_children.clear();
    }

    QPointer<MuseumBlockView> m_view;
    QPointer<QAbstractItemModel> m_watched;
    QMetaObject::Connection m_reset;
    mutable QHash<int, QAccessible::Id> m_children;
};

}  // namespace

QAccessibleInterface* museumBlockViewAccessible(const QString& className, QObject* object) {
    // Qt asks with the names of the base classes too, so a subclass of the view is served as well.
    // Null leaves the object to other factories.
    if (className == QLatin1String("veltora::MuseumBlockView")) {
        if (auto* view = qobject_cast<MuseumBlockView*>(object)) {
            return new BlockListAccessible(view);
        }
    }
    return nullptr;
}

}  // namespace veltora
