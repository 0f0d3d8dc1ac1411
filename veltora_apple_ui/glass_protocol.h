#pragma once

// The wire vocabulary between the app's glass views and the host's glass plug-in: view type,
// per-view channel, messages and parameter keys. Both sides include this one header.
namespace veltora::glass {

inline constexpr char kViewType[] = "net.veltora/apple-native-glass";
// Followed by the view id in decimal.
inline constexpr char kChannelPrefix[] = "net.veltora/apple-native-glass/";
inline constexpr char kPluginName[] = "VeltoraAppleUiPlugin";

// App → view.
inline constexpr char kUpdate[] = "update";
inline constexpr char kEditAddress[] = "editAddress";
inline constexpr char kRenderer[] = "renderer";
// No native glass material on this desktop: the panels are painted.
inline constexpr char kRendererFallback[] = "SYSTEM_MATERIAL_FALLBACK";

// View → app.
inline constexpr char kSelected[] = "selected";
inline constexpr char kBack[] = "back";
inline constexpr char kMenu[] = "menu";
inline constexpr char kDownloads[] = "downloads";
inline constexpr char kReload[] = "reload";
inline constexpr char kTabs[] = "tabs";
inline constexpr char kNavigate[] = "navigate";

// Parameter keys.
inline constexpr char kMode[] = "mode";
inline constexpr char kDark[] = "dark";
inline constexpr char kRtl[] = "rtl";
inline constexpr char kRadius[] = "radius";
inline constexpr char kLabels[] = "labels";
inline constexpr char kSymbols[] = "symbols";
inline constexpr char kSelectedIndex[] = "selectedIndex";
inline constexpr char kVertical[] = "vertical";
inline constexpr char kUrl[] = "url";
inline constexpr char kLoading[] = "loading";
inline constexpr char kTabCount[] = "tabCount";
inline constexpr char kDownloadState[] = "downloadState";
inline constexpr char kDownloadCount[] = "downloadCount";
inline constexpr char kDownloadProgress[] = "downloadProgress";
inline constexpr char kDownloadDescription[] = "downloadDescription";

// Values of "mode"; anything else is the surface.
inline constexpr char kModeNavigation[] = "navigation";
inline constexpr char kModeBrowser[] = "browser";
inline constexpr char kModeSurface[] = "surface";

// Keys of the browser's "labels" map.
inline constexpr char kLabelAddress[] = "address";
inline constexpr char kLabelBack[] = "back";
inline constexpr char kLabelMenu[] = "menu";
inline constexpr char kLabelReload[] = "reload";
inline constexpr char kLabelTabs[] = "tabs";

}  // namespace veltora::glass
