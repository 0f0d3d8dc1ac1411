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
# The web view's helper process, the X11 platform plug-in, the SVG icon engine, a session bus, a
# Secret Service for every stored value, and polkit for the presence check before a signature.
set(CPACK_DEBIAN_APP_PACKAGE_DEPENDS
  "libqt6webenginecore6-bin, qt6-qpa-plugins, libqt6svg6, default-dbus-session-bus | dbus-session-bus, gnome-keyring | keepassxc | libkf5wallet-bin, polkitd")
# Wayland sessions, fingerprint unlock, the TPM's device group, the CJK and Thai texts, emoji in posts.
set(CPACK_DEBIAN_APP_PACKAGE_RECOMMENDS "qt6-wayland, fprintd, tpm-udev, fonts-noto-cjk, fonts-thai-tlwg, fonts-noto-color-emoji")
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
