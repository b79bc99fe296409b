# The Debian package (scripts/package): made by CPack from the install rules
# (cmake/Install.cmake), installed under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talmik7)
set(CPACK_PACKAGE_VENDOR "Quendal Research Inc.")
set(CPACK_PACKAGE_CONTACT "Talmik7 maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Operator software of a chassis dynamometer")
set(CPACK_PACKAGE_DESCRIPTION
  "Records runs on a chassis dyno, computes power, torque and corrected figures, shows live gauges, drives the brake and load tests, overlays, prints and exports runs. A simulated dyno is built in.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# The libraries the program and its modules link come from dpkg-shlibdeps;
# its own libraries in lib/talmik7 are found through their run paths. The Qt
# platform plugins, Qt's own translations and the fonts the program maps the
# text's fonts to are loaded by name, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n, fonts-liberation2, fonts-dejavu-core, fonts-wqy-microhei")
set(CPACK_STRIP_FILES ON)
include(CPack)
