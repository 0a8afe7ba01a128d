# SPDX-License-Identifier: MIT
# The compiler warnings every target of the project is built with: link quay_warnings PRIVATE.
# With QUAY_WARNINGS_AS_ERRORS (CI turns it on) any warning fails the build, so none can creep in.
option(QUAY_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)

if(NOT TARGET quay_warnings)
    add_library(quay_warnings INTERFACE)
    target_compile_options(quay_warnings INTERFACE
        -Wall -Wextra
        $<$<BOOL:${QUAY_WARNINGS_AS_ERRORS}>:-Werror>)
endif()
