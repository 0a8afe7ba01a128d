# Texts that a packager sets at build time. The defaults are placeholders under example.org.
# The project version (CMakeLists.txt) is the one place the release number is written.
set(QUAY_VERSION_TEXT "${PROJECT_VERSION}" CACHE STRING "Version text shown by /VER and the About box")
set(QUAY_SERVER_PRODUCT "Quaystand" CACHE STRING "Product name of the server program")
set(QUAY_CLIENT_PRODUCT "Quaydial" CACHE STRING "Product name of the client program")
set(QUAY_WEB_PAGE "https://www.example.org/quay/" CACHE STRING "Maker's web page address")
set(QUAY_DONATE_PAGE "https://www.example.org/quay/donate/" CACHE STRING "Donation page address")
set(QUAY_SUPPORT_EMAIL "support@example.org" CACHE STRING "Support e-mail address")
set(QUAY_LEGAL_NOTICE "Copyright (C) 2015 Example Org" CACHE STRING "Legal notice")

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
               ${CMAKE_BINARY_DIR}/generated/build_settings.h @ONLY)
