#pragma once

class QApplication;

namespace veltora::host {

// The application-wide answers of the host.
class AppDelegate final {
public:
    // The program's name and version (from the build settings); needs no application object.
    static void nameApplication();
    // Names the application for the desktop and quits when the last window closes.
    static void configure(QApplication& app);
    static bool applicationShouldTerminateAfterLastWindowClosed() { return true; }
};

}  // namespace veltora::host
