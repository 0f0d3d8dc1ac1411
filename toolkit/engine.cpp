/*
 * Hosts one App library: start() loads it and resolves its entry, and startWithEntry() queues that
 * entry on the event loop. The entry receives the engine and hands its root widget back through
 * setRootWidget(), which announces it by signal. The static path functions find the library file
 * beforehand.
 */
#include "engine.h"

#include "build_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QtDebug>

namespace veltora::toolkit {

// Members are initialised in the header's order, so m_plugins must stay declared after the hub,
// views and settings, whose pointers build its registrar here.
Engine::Engine(QObject* parent)
    : QObject(parent)
    , m_hub(new MessengerHub(this))
    , m_views(new PlatformViewRegistry(this))
    , m_settings(new PlatformSettings(this))
    , m_plugins(PluginRegistrar(m_hub->hostSide(), m_views, &m_services, m_settings)) {}

Engine::~Engine() {
    // The root belongs to the App library's code: free it before the library may go away.
    delete m_root.data();
}

// True means that the entry was found and queued, not that it succeeded: its return code comes
// later and is only logged.
bool Engine::start(const QString& libraryPath) {
    m_library = std::make_unique<QLibrary>(libraryPath);
    if (!m_library->load()) {
        m_lastError = m_library->errorString();
        qCritical("Cannot load the App library %s: %s", qPrintable(libraryPath), qPrintable(m_lastError));
        return false;
    }
    auto entry = reinterpret_cast<AppEntryFunction>(m_library->resolve(kAppEntrySymbol));
    if (!entry) {
        m_lastError = m_library->errorString();
        qCritical("The App library has no entry %s: %s", kAppEntrySymbol, qPrintable(m_lastError));
        return false;
    }
    startWithEntry(entry);
    return true;
}

void Engine::startWithEntry(AppEntryFunction entry) {
    QPointer<Engine> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, entry] {
            if (!self) {
                return;
            }
            const int rc = entry(self.data());
            if (rc != 0) {
                qCritical("The App library's entry failed with %d", rc);
            }
            self->m_entryRan = true;
            emit self->started();
        },
        Qt::QueuedConnection);
}

// m_root clears itself when its widget is destroyed, so passing nullptr after that changes nothing
// and emits nothing. A replaced root is not deleted here.
void Engine::setRootWidget(QWidget* root) {
    if (m_root == root) {
        return;
    }
    m_root = root;
    emit rootWidgetChanged(root);
}

QString Engine::defaultAppLibraryPath() {
    return privateLibraryPath(QStringLiteral("libveltora_app.so"));
}

QString Engine::privateLibraryPath(const QString& fileName) {
    const QDir dir(QCoreApplication::applicationDirPath());
    // Installed, in the program's private library folder; in the build tree, in lib/ or beside it.
    const QString installed =
        QStringLiteral("%1/%2").arg(QLatin1String(build::kProgramToPrivateLibraries), fileName);
    for (const QString& candidate :
         {dir.filePath(installed), dir.filePath(QStringLiteral("../lib/") + fileName),
          dir.filePath(fileName)}) {
        if (QFileInfo::exists(candidate)) {
            return QFileInfo(candidate).canonicalFilePath();
        }
    }
    // Given a bare name, QLibrary searches the system's library paths itself.
    return fileName;
}

}  // namespace veltora::toolkit
