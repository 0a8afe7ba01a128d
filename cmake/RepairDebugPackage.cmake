# SPDX-License-Identifier: MIT
# Run by CPack after it built the packages (CPACK_POST_BUILD_SCRIPTS). The debug-symbol package
# CPack 3.25 writes lists absolute paths of its build folder in DEBIAN/md5sums and has no
# /usr/share/doc entry, which lintian reports as errors. This rewrites the md5sums with the
# package's own paths and points usr/share/doc/quay-dbgsym at the main package's folder (the
# dbgsym package depends on exactly that version of it), as Debian's own dbgsym packages do.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(NOT package MATCHES "\\.ddeb$")
        continue()
    endif()
    get_filename_component(root "${package}" NAME_WLE)
    set(root "${CPACK_TOPLEVEL_DIRECTORY}/repair/${root}")
    file(REMOVE_RECURSE "${root}")
    file(MAKE_DIRECTORY "${root}")
    execute_process(COMMAND dpkg-deb --raw-extract "${package}" "${root}" COMMAND_ERROR_IS_FATAL ANY)

    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${root}" "${root}/usr/*")
    list(SORT files)
    set(sums "")
    foreach(file IN LISTS files)
        file(MD5 "${root}/${file}" sum)
        string(APPEND sums "${sum}  ${file}\n")
        file(CHMOD "${root}/${file}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endforeach()
    file(WRITE "${root}/DEBIAN/md5sums" "${sums}")

    file(MAKE_DIRECTORY "${root}/usr/share/doc")
    file(CREATE_LINK ${CPACK_PACKAGE_NAME} "${root}/usr/share/doc/${CPACK_PACKAGE_NAME}-dbgsym" SYMBOLIC)
    execute_process(COMMAND dpkg-deb --root-owner-group --build "${root}" "${package}"
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endforeach()
