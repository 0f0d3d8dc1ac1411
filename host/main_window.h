#pragma once

#include <QMainWindow>
#include <memory>

namespace veltora::toolkit {
class ViewController;
}

namespace veltora::host {

class TokenMacPlatformSecurity;

// The one window of the host: shows the toolkit's view controller (which runs the App library),
// registers the native plug-ins and owns the platform security service.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The set-up, in its fixed order. `appLibraryPath` empty: the library beside the program.
    void awakeFromNib(const QString& appLibraryPath = {});

    // Shows the window in front (restored if minimised) for a start handed over by another process
    // or by the launcher; `startupId` is the launch's X11 startup id, if any.
    void bringToFront(const QString& startupId);

    toolkit::ViewController* viewController() const { return m_viewController; }
    TokenMacPlatformSecurity* platformSecurity() const { return m_platformSecurity.get(); }

private:
    void registerPlugins();

    toolkit::ViewController* m_viewController{nullptr};
    std::unique_ptr<TokenMacPlatformSecurity> m_platformSecurity;
};

}  // namespace veltora::host
