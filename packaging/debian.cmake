# Run by CPack once the package's files are staged and before the .deb is built: the
# parts of a Debian package that an installation from source does without. The program
# loses the notes that stripping leaves, the manual page and the changelog are compressed
# as Debian keeps them, the licence goes into the copyright file, and the changelog must
# have an entry for the version being packaged.
set(source "${CPACK_ROZODIRU_SOURCE_DIR}")
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")

# Compresses file in place as gzip -9n does: best compression, and no name or time stamp, so
# that the same sources give the same package.
function(compress file)
    execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "gzip failed on ${file}")
    endif()
endfunction()

# The compiler's identification and the generic note section help nobody at run time.
if(CPACK_ROZODIRU_STRIP)
    execute_process(COMMAND "${CPACK_ROZODIRU_STRIP}" --remove-section=.comment
                            --remove-section=.note "${root}/bin/rozodiru" RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "stripping ${root}/bin/rozodiru failed")
    endif()
endif()

compress("${root}/share/man/man1/rozodiru.1")

file(STRINGS "${source}/packaging/changelog" entry LIMIT_COUNT 1)
if(NOT entry MATCHES "^${CPACK_PACKAGE_NAME} \\(${CPACK_PACKAGE_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog starts with \"${entry}\": "
                        "give version ${CPACK_PACKAGE_VERSION} an entry first")
endif()
file(COPY "${source}/packaging/changelog" DESTINATION "${doc}")
compress("${doc}/changelog")

# The machine-readable copyright file: the licence text as one field, every line indented by
# a space and an empty line written as " .".
file(READ "${source}/LICENSE" licence)
string(REGEX REPLACE "\n+$" "" licence "${licence}")
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" holder "${licence}")
set(holder "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^MIT License\n\n" "" licence "${licence}")
string(REPLACE "\n" "\n " licence " ${licence}")
string(REPLACE "\n \n" "\n .\n" licence "${licence}")
file(WRITE "${doc}/copyright"
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: ${CPACK_PACKAGE_NAME}\n"
     "\n"
     "Files: *\n"
     "Copyright: ${holder}\n"
     "License: Expat\n"
     "${licence}\n")
