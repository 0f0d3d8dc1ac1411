#include "app/veltora_token_bootstrap.h"
#include "toolkit/engine.h"

#include <QLabel>
#include <QtDebug>
#include <exception>

namespace {

// What the user sees when the root cannot be built (a packaging fault, not a user error).
QWidget* startupErrorView(const QString& message) {
    auto* label = new QLabel(QStringLiteral("VELTORA Token could not start.\n\n%1").arg(message));
    label->setTextFormat(Qt::PlainText);
    label->setObjectName("startupError");
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

// The App library's entry: the engine calls it once, on the GUI thread, after the host has
// registered its plug-ins.
extern "C" Q_DECL_EXPORT int veltora_app_main(veltora::toolkit::Engine* engine) {
    if (!engine) {
        return 1;
    }
    try {
        engine->setRootWidget(new veltora::VeltoraTokenBootstrap(*engine));
        return 0;
    } catch (const std::exception& error) {
        qCritical("VELTORA Token could not start: %s", error.what());
        engine->setRootWidget(startupErrorView(QString::fromUtf8(error.what())));
        return 2;
    }
}
