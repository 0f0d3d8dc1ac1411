#include "host/app_delegate.h"
#include "host/main_window.h"

#include <QApplication>
#include <unistd.h>

int main(int argc, char* argv[]) {
    // Chromium refuses to run as root with its sandbox; users are never root and keep it.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS")) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    }
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    veltora::host::AppDelegate::configure(app);

    veltora::host::MainWindow window;
    window.awakeFromNib();
    window.show();
    return app.exec();
}
