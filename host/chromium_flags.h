#pragma once

namespace veltora::host {

// The variable QtWebEngine reads Chromium's command line from.
inline constexpr char kChromiumFlagsVariable[] = "QTWEBENGINE_CHROMIUM_FLAGS";

// Chromium refuses to start as root with its sandbox on. Only then (the CI machine runs as root;
// users never do, and keep the sandbox) this switches the sandbox and the GPU process off, and
// only when nobody set the flags from outside. Call it before the first web view is made.
void relaxChromiumForRoot();

}  // namespace veltora::host
