#pragma once

#include <QMainWindow>
#include <QRect>
#include <QSize>
#include <QVariantMap>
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
    // or by the launcher, with the launch's X11 startup id and Wayland activation token from its
    // platform data (SingleInstance's keys), where it has them.
    void bringToFront(const QVariantMap& platformData);

    // The size the window first opens at on a screen with this available area: the preferred size
    // where it fits, else what fits, but never less than the least size unless the screen is smaller.
    static QSize initialSize(const QRect& availableGeometry);
    static constexpr QSize kPreferredSize{1100, 760};
    static constexpr QSize kMinimumContentSize{720, 600};

    toolkit::ViewController* viewController() const { return m_viewController; }
    TokenMacPlatformSecurity* platformSecurity() const { return m_platformSecurity.get(); }

private:
    void registerPlugins();

    toolkit::ViewController* m_viewController{nullptr};
    std::unique_ptr<TokenMacPlatformSecurity> m_platformSecurity;
};

}  // namespace veltora::host
