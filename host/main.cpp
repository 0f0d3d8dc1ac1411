#include "host/app_delegate.h"
#include "host/command_line.h"
#include "host/main_window.h"

#include <QApplication>
#include <unistd.h>

int main(int argc, char* argv[]) {
    veltora::host::AppDelegate::nameApplication();
    if (const auto exitCode = veltora::host::CommandLine::answerInformation(argc, argv)) {
        return *exitCode;
    }
    // Chromium refuses to run as root with its sandbox; users are never root and keep it.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS")) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    }
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    veltora::host::AppDelegate::configure(app);
    if (const auto exitCode = veltora::host::CommandLine::refuseUnknown(QApplication::arguments())) {
        return *exitCode;
    }

    veltora::host::MainWindow window;
    window.awakeFromNib();
    window.show();
    return app.exec();
}
