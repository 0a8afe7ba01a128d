# SPDX-License-Identifier: MIT
# The compiler warnings every target of the project is built with: link quay_warnings PRIVATE.
# With QUAY_WARNINGS_AS_ERRORS (CI turns it on) any warning fails the build, so none can creep in.
option(QUAY_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)

if(NOT TARGET quay_warnings)
    add_library(quay_warnings INTERFACE)
    target_compile_options(quay_warnings INTERFACE
        -Wall -Wextra
        $<$<BOOL:${QUAY_WARNINGS_AS_ERRORS}>:-Werror>
        # GCC 12 at -O3 reports overlapping copies and out-of-bounds reads inside inlined library
        # code that is sound (its bugs 105651, 105762): said, but not failing the build.
        $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-error=restrict>
        $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-error=array-bounds>)
endif()
