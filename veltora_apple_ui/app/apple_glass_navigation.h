#pragma once

#include "toolkit/encodable_value.h"

#include <QStringList>
#include <QWidget>

#include <functional>

namespace veltora::toolkit {
class BinaryMessenger;
class PlatformViewRegistry;
}  // namespace veltora::toolkit

namespace veltora {

class AppleGlassView;

enum class GlassNavigationAxis { Horizontal, Vertical };

// Destinations drawn as native glass buttons, one per label; reports the chosen index.
class AppleGlassNavigation final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 184;

    AppleGlassNavigation(toolkit::PlatformViewRegistry* views, toolkit::BinaryMessenger* messenger,
                         QStringList labels, QStringList symbols, int selectedIndex,
                         std::function<void(int)> onSelected, GlassNavigationAxis axis,
                         QWidget* parent = nullptr);

    // A rebuild: labels, symbols and selection go out in a fresh "update" when they changed.
    void setDestinations(QStringList labels, QStringList symbols, int selectedIndex);
    const QStringList& labels() const { return m_labels; }
    const QStringList& symbols() const { return m_symbols; }
    int selectedIndex() const { return m_selectedIndex; }
    AppleGlassView* glassView() const { return m_view; }

private:
    void handleCall(const QString& method, const toolkit::EncodableValue& arguments);
    toolkit::EncodableMap parameters() const;

    QStringList m_labels;
    QStringList m_symbols;
    int m_selectedIndex;
    std::function<void(int)> m_onSelected;
    GlassNavigationAxis m_axis;
    AppleGlassView* m_view;
};

}  // namespace veltora
