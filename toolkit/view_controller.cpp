/*
 * Owns an engine as its child and puts the root widgets it announces into a margin-free layout. If
 * the engine does not start, a label with its last error is added to that layout.
 */
#include "view_controller.h"

#include "engine.h"

#include <QLabel>
#include <QVBoxLayout>

namespace veltora::toolkit {

ViewController::ViewController(QWidget* parent, const QString& appLibraryPath)
    : QWidget(parent), m_engine(new Engine(this)) {
    setObjectName("viewController");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Connected before start(), so that a root announced while the engine starts is not missed.
    connect(m_engine, &Engine::rootWidgetChanged, this, &ViewController::showRoot);
    const QString path = appLibraryPath.isEmpty() ? Engine::defaultAppLibraryPath() : appLibraryPath;
    if (!m_engine->start(path)) {
        auto* error = new QLabel(tr("VELTORA Token could not start: %1").arg(m_engine->lastError()), this);
        error->setObjectName("engineError");
        error->setWordWrap(true);
        error->setAlignment(Qt::AlignCenter);
        layout->addWidget(error);
    }
}

void ViewController::showRoot(QWidget* root) {
    // A null root leaves the layout as it is.
    if (!root) {
        return;
    }
    root->setParent(this);
    layout()->addWidget(root);
    root->show();
}

}  // namespace veltora::toolkit
