#pragma once

namespace veltora::toolkit {

class BiometricPrompt;
class FileSelector;
class HttpTransportFactory;
class PreferenceStore;
class SecureStorage;
class UrlLauncher;
class WebViewFactory;

// The platform services the host's plug-ins provide. Plug-ins own their services; a pointer is
// null while no plug-in provides the service (its registration failed or it is not built).
struct PlatformServices {
    FileSelector* fileSelector{nullptr};
    SecureStorage* secureStorage{nullptr};
    BiometricPrompt* biometricPrompt{nullptr};
    PreferenceStore* preferenceStore{nullptr};
    UrlLauncher* urlLauncher{nullptr};
    WebViewFactory* webViewFactory{nullptr};
    HttpTransportFactory* httpTransport{nullptr};
};

}  // namespace veltora::toolkit
