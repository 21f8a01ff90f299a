# The Debian package: `cpack -G DEB` in a build folder makes
# trovast_<version>_amd64.deb from the install rules, installing under /usr.
# Library dependencies come from dpkg-shlibdeps over what is actually linked;
# what no library names (the X11 platform plugin, the tools the program
# starts) is listed by hand.
set(CPACK_GENERATOR DEB)
include(GNUInstallDirs)
set(CPACK_PACKAGE_NAME trovast)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Trovast")
# The maintainer address goes into the package and its changelog; a real one
# is given when the package is built for publishing.
set(TROVAST_PACKAGE_MAINTAINER "Trovast developers <trovast@localhost>" CACHE STRING
    "Maintainer of the Debian package (name <address>)")
set(CPACK_PACKAGE_CONTACT "${TROVAST_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "audio CD ripper to WAV, MP3 and Ogg Vorbis")
set(CPACK_PACKAGE_DESCRIPTION "Trovast reads audio CDs through the drive's own commands and extracts
the chosen tracks into WAV files, with silence trimming and fades, or
streams them into MP3 and Ogg Vorbis encoders with tags. Files are named
from the CD information (a local store, a CDDB server or the disc's
CD-Text) through a template. trovast-rip does the same job on the
command line.")
# Debug information stays in the build; the package carries stripped files.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The private libraries in /usr/lib/trovast, for dpkg-shlibdeps to resolve.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ${CMAKE_BINARY_DIR}/_CPack_Packages/Linux/DEB/${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-Linux/usr/lib/trovast)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio | pipewire-pulse")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cdparanoia")
# What every Debian package carries in its documentation folder, and the
# manual pages compressed as Debian expects them.
find_program(TROVAST_GZIP gzip REQUIRED)
set(_doc ${CMAKE_BINARY_DIR}/packaging)
add_custom_command(OUTPUT ${_doc}/changelog.gz ${_doc}/Trovast.1.gz ${_doc}/trovast-rip.1.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_doc}
  COMMAND ${TROVAST_GZIP} -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > ${_doc}/changelog.gz
  COMMAND ${TROVAST_GZIP} -9nc ${PROJECT_SOURCE_DIR}/docs/man/Trovast.1 > ${_doc}/Trovast.1.gz
  COMMAND ${TROVAST_GZIP} -9nc ${PROJECT_SOURCE_DIR}/docs/man/trovast-rip.1 > ${_doc}/trovast-rip.1.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog ${PROJECT_SOURCE_DIR}/docs/man/Trovast.1
          ${PROJECT_SOURCE_DIR}/docs/man/trovast-rip.1
  COMMENT "Compressing the changelog and the manual pages")
add_custom_target(trovast-packaging-docs ALL DEPENDS ${_doc}/changelog.gz ${_doc}/Trovast.1.gz ${_doc}/trovast-rip.1.gz)
install(FILES ${_doc}/Trovast.1.gz ${_doc}/trovast-rip.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${_doc}/changelog.gz ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/trovast)

include(CPack)
