# SPDX-License-Identifier: MIT
# The Debian package of both programs, with everything the install rules put in place, and its
# debug-symbol package: scripts/package (or `cpack -G DEB` in a configured build folder).
set(QUAY_PACKAGE_MAINTAINER "Quay maintainers <${QUAY_SUPPORT_EMAIL}>" CACHE STRING
    "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quay)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${QUAY_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Debian wants the long description in lines of less than 80 columns.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Quaystand plays the server: it listens on one TCP port, accepts one client\n"
    "at a time, shows exactly what the client sends, control bytes and telnet\n"
    "commands included, and sends what the user types. Quaydial plays the client\n"
    "against any host and port. The send line turns tags such as\n"
    "<IAC><DO><CHR(1)> into raw bytes.")
# The programs go in stripped, their debugging symbols into quay-dbgsym (a .ddeb beside the
# package, found by build id). CPack strips them itself once it has copied the symbols out, so
# CPACK_STRIP_FILES stays off: it would strip them before.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/RepairDebugPackage.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUAY_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QUAY_WEB_PAGE}")
# dpkg-shlibdeps (from dpkg-dev) reads the programs' libraries, the Qt ones among them, and
# writes the Depends field with the versions this build needs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# What Debian puts beside every package's files: the copyright file and, for a package that is
# its own upstream, changelog.gz.
set(debian_doc ${CMAKE_BINARY_DIR}/debian)
configure_file(${PROJECT_SOURCE_DIR}/data/debian/copyright.in ${debian_doc}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/data/debian/changelog.in ${debian_doc}/changelog @ONLY)
add_custom_command(
    OUTPUT ${debian_doc}/changelog.gz
    COMMAND gzip -9nf -k ${debian_doc}/changelog
    DEPENDS ${debian_doc}/changelog
    COMMENT "Compressing the package changelog"
    VERBATIM)
add_custom_target(quay_package_changelog ALL DEPENDS ${debian_doc}/changelog.gz)
install(FILES ${debian_doc}/copyright ${debian_doc}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})

include(CPack)
