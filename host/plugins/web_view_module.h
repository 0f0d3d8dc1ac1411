#pragma once

namespace veltora::toolkit {
class WebViewFactory;
}

namespace veltora::host {

// The web view's engine (QtWebEngine) lives in a module of its own that the host loads when the
// first web page opens: a start-up then maps none of Chromium, starts none of its threads and
// makes no GL context. The module's one entry gives its factory, made on the first call.
inline constexpr char kWebViewModuleFile[] = "libveltora_web_view.so";
inline constexpr char kWebViewFactoryEntry[] = "veltora_web_view_factory";
using WebViewFactoryEntry = toolkit::WebViewFactory* (*)();

}  // namespace veltora::host
