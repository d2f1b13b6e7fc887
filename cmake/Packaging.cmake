# cpack -G DEB: one package with the window program, klimoctl and klimobox-sim. Its library
# dependencies are computed from the binaries by dpkg-shlibdeps; the desktop, icon and MIME caches
# are refreshed by Debian's own triggers, so the package needs no maintainer scripts.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME klimo-zazaver)
set(CPACK_PACKAGE_VENDOR "Klimo Zazaver")
set(CPACK_PACKAGE_CONTACT "Klimo Zazaver <team@klimo-zazaver.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "monitor for the Klimobox measuring box")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Klimo Zazaver polls a Klimobox (temperature, light, noise, voltage,\n\
resistance and a switch contact) over a serial port, keeps the last 3600\n\
measurements, charts one quantity, evaluates monitoring rules and lives in\n\
the notification area. The user interface is German.\n\
.\n\
The package also contains klimoctl, the device and rule engine without a\n\
window, and klimobox-sim, a simulated box on a pseudo-terminal.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://www.klimo-zazaver.example/")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beyond the libraries: Qt's German texts (without them its buttons and file dialogs are English)
# and the desktop's handler programs that the about box and the start question use (xdg-open,
# xdg-mime). Qt's Wayland platform lets the window run as a native Wayland client.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
