#pragma once

#include "toolkit/encodable_value.h"
#include "toolkit/method_channel.h"

#include <QList>
#include <QWidget>

#include <cstdint>
#include <memory>

class QLineEdit;

namespace veltora::toolkit {
class BinaryMessenger;
class PlatformSettings;
}  // namespace veltora::toolkit

namespace veltora::host {

class BrowserDownloadIndicator;
class GlassButton;
class GlassPanel;

enum class GlassMode { Surface, Navigation, Browser };

// The native view behind one embedded glass view: a plain panel (surface), a set of navigation
// buttons, or the three-part browser bar. Its controls are fixed at creation; each "update"
// re-applies titles, symbols, states and layout. It speaks on its own per-view channel.
class GlassControls final : public QWidget {
    Q_OBJECT
public:
    GlassControls(int64_t viewId, const toolkit::EncodableValue& creationParameters,
                  toolkit::BinaryMessenger* messenger, toolkit::PlatformSettings* settings = nullptr,
                  QWidget* parent = nullptr);
    ~GlassControls() override;

    static QString channelName(int64_t viewId);

    GlassMode mode() const { return m_mode; }
    const toolkit::EncodableMap& parameters() const { return m_parameters; }
    const QList<GlassPanel*>& glasses() const { return m_glasses; }
    const QList<QWidget*>& contents() const { return m_contents; }
    const QList<GlassButton*>& navigation() const { return m_navigation; }
    GlassButton* back() const { return m_back; }
    GlassButton* menuButton() const { return m_menuButton; }
    GlassButton* reload() const { return m_reload; }
    GlassButton* tabs() const { return m_tabs; }
    GlassButton* host() const { return m_host; }
    QLineEdit* input() const { return m_input; }
    BrowserDownloadIndicator* downloadIndicator() const { return m_downloadIndicator; }
    bool isEditingAddress() const { return m_editingAddress; }
    bool textEditingStarted() const { return m_textEditingStarted; }

    // Browser mode: shows the address field in place of the host; focuses it on a later turn.
    void startAddressEditing();

    // The text the host button shows for a URL: its host without a leading "www.", or empty.
    static QString shownHost(const QString& url);

signals:
    // The address field's focus request ran: whether the window gave it the focus.
    void addressFocusReported(bool accepted);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void handleCall(const toolkit::MethodCall& call, const std::shared_ptr<toolkit::MethodResult>& result);
    GlassPanel* makeGlass(qreal radius);
    GlassButton* makeSymbolButton(QWidget* parent, const QString& symbol);
    // The one navigation tab that Tab stops at: the focused one, else the selected one.
    void updateNavigationStops();
    bool moveAlongNavigation(GlassButton* from, int key);
    void buildControls();
    void applyParameters();
    void layoutControls();
    void focusAddressField();
    void endAddressEditing();
    void submitAddress();
    void openMenu();
    void send(const QString& method, const toolkit::EncodableValue& arguments = {});
    bool isDark() const;
    QColor labelColor() const;
    QColor accentColor() const;
    QColor accentTextColor() const;

    std::unique_ptr<toolkit::MethodChannel> m_channel;
    toolkit::PlatformSettings* m_settings;
    toolkit::EncodableMap m_parameters;
    GlassMode m_mode{GlassMode::Surface};
    QList<GlassPanel*> m_glasses;
    QList<QWidget*> m_contents;
    GlassButton* m_back{nullptr};
    GlassButton* m_menuButton{nullptr};
    GlassButton* m_reload{nullptr};
    GlassButton* m_tabs{nullptr};
    GlassButton* m_host{nullptr};
    QLineEdit* m_input{nullptr};
    QList<GlassButton*> m_navigation;
    bool m_editingAddress{false};
    bool m_textEditingStarted{false};
    BrowserDownloadIndicator* m_downloadIndicator{nullptr};
};

}  // namespace veltora::host
