# SPDX-License-Identifier: MIT
# The main windows' parts found by object name (window_parts.h), for the tests and for the
# benchmarks, which are built without the tests too.
if(NOT TARGET quay_window_parts)
    add_library(quay_window_parts STATIC ${CMAKE_CURRENT_LIST_DIR}/window_parts.cpp)
    target_include_directories(quay_window_parts PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
    target_link_libraries(quay_window_parts PUBLIC quay_mainwindow PRIVATE quay_warnings)
endif()
