/*
 * Starts the host in a fixed order: memory protection, command-line answers, the Qt application,
 * the single-instance claim, then the window and the event loop. Several early steps can end the
 * process with an exit code, so the window is built only in the process whose claim came first.
 */
#include "host/app_delegate.h"
#include "host/command_line.h"
#include "host/main_window.h"
#include "host/process_protection.h"
#include "host/single_instance.h"

#include <QApplication>
#include <QDBusConnection>
#include <cstdio>

int main(int argc, char* argv[]) {
    using namespace veltora::host;
    if (!protectProcessMemory()) {
        std::fprintf(stderr, "veltora-token: the process could not be kept out of core dumps\n");
        return 1;
    }
    AppDelegate::nameApplication();
    // Works on the raw arguments before QApplication exists, so an answer given here needs no
    // display.
    if (const auto exitCode = CommandLine::answerInformation(argc, argv)) {
        return *exitCode;
    }
    QApplication app(argc, argv);
    AppDelegate::configure(app);
    if (const auto exitCode = CommandLine::refuseUnknown(QApplication::arguments())) {
        return *exitCode;
    }

    SingleInstance instance(QDBusConnection::sessionBus());
    switch (instance.claim()) {
        case SingleInstance::Claim::HandedOver:
            return 0;
        case SingleInstance::Claim::Failed:
            std::fprintf(stderr, "%s\n", qPrintable(instance.lastError()));
            return 1;
        case SingleInstance::Claim::First:
            break;
    }

    // Declared after `app` and `instance`, so it is destroyed before both.
    MainWindow window;
    window.awakeFromNib();
    QObject::connect(&instance, &SingleInstance::activated, &window, &MainWindow::bringToFront);
    window.show();
    return app.exec();
}
