/*
 * Describes a set of destinations to an embedded glass view and turns its "selected" messages into
 * calls of the owner's callback. State flows one way: the owner's labels, symbols and index become
 * a parameter map, which AppleGlassView sends on. A click comes back only as an index.
 */
#include "veltora_apple_ui/app/apple_glass_navigation.h"

#include "veltora_apple_ui/app/apple_glass_view.h"
#include "veltora_apple_ui/glass_protocol.h"

#include <QVBoxLayout>

namespace veltora {

using toolkit::EncodableList;
using toolkit::EncodableMap;
using toolkit::EncodableValue;

namespace {

EncodableValue textList(const QStringList& texts) {
    EncodableList list;
    list.reserve(texts.size());
    for (const QString& text : texts) {
        list.emplace_back(text);
    }
    return EncodableValue(std::move(list));
}

}  // namespace

AppleGlassNavigation::AppleGlassNavigation(toolkit::PlatformViewRegistry* views,
                                           toolkit::BinaryMessenger* messenger, QStringList labels,
                                           QStringList symbols, int selectedIndex,
                                           std::function<void(int)> onSelected, GlassNavigationAxis axis,
                                           QWidget* parent)
    : QWidget(parent)
    , m_labels(std::move(labels))
    , m_symbols(std::move(symbols))
    , m_selectedIndex(selectedIndex)
    , m_onSelected(std::move(onSelected))
    , m_axis(axis) {
    setObjectName("appleGlassNavigation");
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Created after the members are set, because parameters() reads them for the view's first map.
    m_view = new AppleGlassView(
        views, messenger, parameters(),
        [this](const QString& method, const EncodableValue& arguments) { handleCall(method, arguments); },
        this);
    layout->addWidget(m_view);
}

EncodableMap AppleGlassNavigation::parameters() const {
    // The index is widened to int64_t, so the codec writes it as a 64-bit integer.
    return {
        {EncodableValue(glass::kMode), EncodableValue(glass::kModeNavigation)},
        {EncodableValue(glass::kLabels), textList(m_labels)},
        {EncodableValue(glass::kSymbols), textList(m_symbols)},
        {EncodableValue(glass::kSelectedIndex), EncodableValue(int64_t(m_selectedIndex))},
        {EncodableValue(glass::kVertical), EncodableValue(m_axis == GlassNavigationAxis::Vertical)},
    };
}

void AppleGlassNavigation::setDestinations(QStringList labels, QStringList symbols, int selectedIndex) {
    m_labels = std::move(labels);
    m_symbols = std::move(symbols);
    m_selectedIndex = selectedIndex;
    // The complete map is handed over each time; the view compares it with its current one and
    // sends nothing when they are equal.
    m_view->setParameters(parameters());
}

void AppleGlassNavigation::handleCall(const QString& method, const EncodableValue& arguments) {
    if (method != glass::kSelected) {
        return;
    }
    const auto index = arguments.toInteger();
    // A "selected" message without an integer, or one that arrives when no callback was given, is
    // dropped.
    if (!index || !m_onSelected) {
        return;
    }
    // m_selectedIndex stays as it was: it changes only when the owner calls setDestinations, which
    // also tells the native view.
    m_onSelected(int(*index));
}

}  // namespace veltora
