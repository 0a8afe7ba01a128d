# SPDX-License-Identifier: MIT
# Texts that a packager sets at build time. The defaults are placeholders under example.org.
# The project version (CMakeLists.txt) is the one place the release number is written.
set(QUAY_VERSION_TEXT "${PROJECT_VERSION}" CACHE STRING "Version text shown by /VER and the About box")
set(QUAY_SERVER_PRODUCT "Quaystand" CACHE STRING "Product name of the server program")
set(QUAY_CLIENT_PRODUCT "Quaydial" CACHE STRING "Product name of the client program")
set(QUAY_WEB_PAGE "https://www.example.org/quay/" CACHE STRING "Maker's web page address")
set(QUAY_DONATE_PAGE "https://www.example.org/quay/donate/" CACHE STRING "Donation page address")
set(QUAY_SUPPORT_EMAIL "support@example.org" CACHE STRING "Support e-mail address")
set(QUAY_LEGAL_NOTICE "Copyright (C) 2026 The Quaystand and Quaydial authors" CACHE STRING "Legal notice")
# The desktop and AppStream ids are <prefix>.quaystand and <prefix>.quaydial: a reverse domain
# name of the maker's, which must then stay the same from release to release.
set(QUAY_APP_ID_PREFIX "org.example.quay" CACHE STRING
    "Reverse domain name that the desktop and AppStream ids of the programs start with")
set(QUAY_SERVER_APP_ID "${QUAY_APP_ID_PREFIX}.quaystand")
set(QUAY_CLIENT_APP_ID "${QUAY_APP_ID_PREFIX}.quaydial")
# The programs are under the MIT licence (LICENSE at the root): the AppStream metadata and the
# package's copyright file say so with this SPDX identifier.
set(QUAY_LICENSE "MIT")
# Software centres show the pictures taken at twice the size: the others are narrower than the
# 624 pixels their catalogue generators take.
set(QUAY_SCREENSHOTS_URL "" CACHE STRING
    "Web folder that serves the pictures of docs/ (empty: the web page's screenshots/)")
if(QUAY_SCREENSHOTS_URL STREQUAL "")
    set(QUAY_SCREENSHOTS_URL "${QUAY_WEB_PAGE}screenshots/")
endif()
# The release date of the package's changelog, the manual pages and the AppStream release: the
# configure date, which SOURCE_DATE_EPOCH (scripts/build sets it to the last commit's date) fixes
# for a reproducible build.
string(TIMESTAMP QUAY_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP QUAY_RELEASE_TIME "%a, %d %b %Y %H:%M:%S +0000" UTC)

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
               ${CMAKE_BINARY_DIR}/generated/build_settings.h @ONLY)
