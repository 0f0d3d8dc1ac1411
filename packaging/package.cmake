# The Debian package veltora-token, built by CPack (cpack --preset package) from the installed
# component "app". Its run-time dependencies are the libraries the binaries link (dpkg-shlibdeps)
# plus the services and Qt plug-ins the app reaches at run time, which no link reveals.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veltora-token)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR VELTORA)
set(CPACK_PACKAGE_CONTACT "VELTORA Token team <token@veltora.net>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL app)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://veltora.net/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The program's own libraries: dpkg-shlibdeps finds them in the package, not in a system package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${VELTORA_INSTALLED_LIBDIR})

set(CPACK_DEBIAN_APP_PACKAGE_NAME veltora-token)
set(CPACK_DEBIAN_APP_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_APP_PACKAGE_SHLIBDEPS ON)
# What the app reaches at run time and no link reveals, one relation to a line, each with its
# reason. Left out because dpkg-shlibdeps names them already or a linked library depends on them:
# Qt's X11 platform plug-in (in libqt6gui6; qt6-qpa-plugins holds only the other platforms), the
# web view's helper process QtWebEngineProcess (libqt6webenginecore6-bin, which the web engine's
# library names), and tpm-udev (the tss group of /dev/tpmrm0, a dependency of libtss2-esys).
set(app_depends
  # The SVG icon engine and image plug-in: the app's icon and symbols are SVG, loaded as plug-ins.
  libqt6svg6
  # The session bus: the one-instance name, the desktop's launcher, the Secret Service.
  "default-dbus-session-bus | dbus-session-bus"
  # A Secret Service: every stored value is kept there, never in a file.
  "gnome-keyring | keepassxc | libkf5wallet-bin"
  # polkit asks for the user's presence before each signature with the device key.
  polkitd
)
set(app_recommends
  # Qt's Wayland platform plug-in: without it a Wayland session runs the app through XWayland.
  qt6-wayland
  # The fingerprint check of the biometric unlock; without it the app offers none.
  fprintd
  # The Chinese, Japanese and Korean texts.
  fonts-noto-cjk
  # The Thai texts.
  fonts-thai-tlwg
  # Emoji in posts, drawn in colour instead of as boxes.
  fonts-noto-color-emoji
)
list(JOIN app_depends ", " CPACK_DEBIAN_APP_PACKAGE_DEPENDS)
list(JOIN app_recommends ", " CPACK_DEBIAN_APP_PACKAGE_RECOMMENDS)
set(CPACK_DEBIAN_APP_DESCRIPTION "verification codes and account companion for VELTORA
VELTORA Token makes this computer the security device of a VELTORA game
account: once bound to the account, it shows a six-digit verification code
that changes every 60 seconds and works offline. It also offers sign-in,
registration, account management, the community board, the game's
encyclopaedia and the pages of the official website, in eight languages.

The device's signing key is held in the computer's TPM 2.0. The TPM's
resource manager /dev/tpmrm0 belongs to the group tss (set up by tpm-udev);
add each user of the app to it (sudo usermod -aG tss USER) and log in
again. Without a reachable TPM the app cannot set up this computer as a
security device. Secrets are kept in the desktop's Secret Service (such as
gnome-keyring); fingerprint unlock uses fprintd.")

# The reference backend, for developers, where it is built (not in the preset "package").
if(TARGET veltora-devserver)
  list(APPEND CPACK_COMPONENTS_ALL devserver)
  set(CPACK_DEBIAN_DEVSERVER_PACKAGE_NAME veltora-devserver)
  set(CPACK_DEBIAN_DEVSERVER_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_DEVSERVER_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_DEVSERVER_DESCRIPTION "reference backend of the VELTORA Token service, for development
veltora-devserver serves the account, security and community contract of
the VELTORA service with in-memory state and demo accounts, the website and
guide pages the app links to, and a stand-in for the human check, over TLS
on 127.0.0.1 with a development certificate authority of its own.

Only development builds of VELTORA Token talk to it: the app of the package
veltora-token never does.")
endif()

include(CPack)
