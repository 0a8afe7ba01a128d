# The Debian package of both programs, with their menu entries and icons: scripts/package (or
# `cpack -G DEB` in a configured build folder) builds it from the install rules.
set(QUAY_PACKAGE_MAINTAINER "Quay maintainers <${QUAY_SUPPORT_EMAIL}>" CACHE STRING
    "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quay)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${QUAY_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Quaystand plays the server: it listens on one TCP port, accepts one client at a time, shows "
    "exactly what the client sends, control bytes and telnet commands included, and sends what "
    "the user types. Quaydial plays the client against any host and port. The send line turns "
    "tags such as <IAC><DO><CHR(1)> into raw bytes.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUAY_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QUAY_WEB_PAGE}")
# dpkg-shlibdeps (from dpkg-dev) reads the programs' libraries, the Qt ones among them, and
# writes the Depends field with the versions this build needs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
