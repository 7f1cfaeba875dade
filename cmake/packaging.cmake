# `cpack` packs the installed tree (bin/, libexec/resweld/windres/,
# share/man/man1/, share/doc/resweld/): a ZIP for Windows, with its docs
# added at the top (below); for Linux a tarball and a Debian package. The
# version is the project's.
set(CPACK_PACKAGE_NAME resweld)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Runs in place of gnatlink and links a GNAT program's Windows resources")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
set(CPACK_PACKAGE_FILE_NAME "resweld-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  # The ZIP as a Windows user unpacks it: README.txt, LICENSE and the man
  # pages as plain text at the top, in CR LF text; the roff pages stay in
  # share/man for those who have man. README.txt opens with what a user of
  # the ZIP does, then goes on with the README from its description on.
  find_program(RESWELD_GROFF groff REQUIRED)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in
                 ${CMAKE_BINARY_DIR}/windows/README.prologue @ONLY)
  set(readme_from "## What it is, and why")
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/windows/README.txt
    COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/README.md
            -DOUTPUT=${CMAKE_BINARY_DIR}/windows/README.txt
            -DPROLOGUE=${CMAKE_BINARY_DIR}/windows/README.prologue "-DFROM=${readme_from}"
            -P ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/README.md ${CMAKE_BINARY_DIR}/windows/README.prologue
            ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake
    VERBATIM)
  set(windows_docs ${CMAKE_BINARY_DIR}/windows/README.txt)
  set(docs ${PROJECT_SOURCE_DIR}/LICENSE:LICENSE)
  foreach(page ${RESWELD_MAN_PAGES})
    get_filename_component(name ${page} NAME_WE)
    list(APPEND docs ${page}:${name}.txt)
  endforeach()
  foreach(doc ${docs})
    string(REPLACE ":" ";" doc "${doc}")
    list(GET doc 0 input)
    list(GET doc 1 output)
    set(groff)
    if(input MATCHES "\\.1$")
      set(groff -DGROFF=${RESWELD_GROFF})
    endif()
    add_custom_command(
      OUTPUT ${CMAKE_BINARY_DIR}/windows/${output}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${input}
              -DOUTPUT=${CMAKE_BINARY_DIR}/windows/${output} ${groff}
              -P ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake
      DEPENDS ${input} ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake
      VERBATIM)
    list(APPEND windows_docs ${CMAKE_BINARY_DIR}/windows/${output})
  endforeach()
  add_custom_target(resweld_windows_docs ALL DEPENDS ${windows_docs})
  # The pages' text is made from the pages that doc/manual makes.
  add_dependencies(resweld_windows_docs resweld_man)
  install(FILES ${windows_docs} DESTINATION .)

else()
  set(CPACK_GENERATOR TGZ DEB)
  # The tarball is resweld-<version>-Linux-x86_64.tar.gz with the tree at
  # its top; the .deb is named the Debian way, resweld_<version>_<arch>.deb,
  # and installs under /usr.
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  set(RESWELD_DEB_MAINTAINER "resweld developers <resweld@example.org>"
      CACHE STRING "The .deb's Maintainer: a name and an address")
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${RESWELD_DEB_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"resweld runs in place of gnatlink for a Windows program with a resource
script: it brings the unit's COFF resource object up to date with rc, rcl
or res2coff, points the binder file at it and runs gnatlink. Adapters carry
out the resource tools' command lines with GNU windres.")
  # Static programs depend on nothing; a dynamic build (RESWELD_STATIC off)
  # gets its library dependencies from dpkg-shlibdeps. windres is what the
  # adapters run, the mingw GNAT what a cross build links with.
  if(RESWELD_STATIC)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
  else()
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  endif()
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS binutils-mingw-w64)
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS gnat-mingw-w64)

  # What Debian wants of a package, in a component of its own that only the
  # .deb holds: a copyright file in Debian's format that points at the
  # system's copy of the licence (instead of LICENSE, which the tarball and
  # a plain install keep), a changelog, and, for the static programs, the
  # override of lintian's statically-linked-binary. A plain `cmake
  # --install` leaves the component out.
  set(debian_doc ${CMAKE_INSTALL_DATAROOTDIR}/doc/${PROJECT_NAME})
  configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in
                 ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
  execute_process(COMMAND ${RESWELD_GZIP} -9 -n -c ${CMAKE_BINARY_DIR}/debian/changelog
                  OUTPUT_FILE ${CMAKE_BINARY_DIR}/debian/changelog.gz RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot gzip the changelog")
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright
                ${CMAKE_BINARY_DIR}/debian/changelog.gz
          DESTINATION ${debian_doc} COMPONENT debian EXCLUDE_FROM_ALL)
  if(RESWELD_STATIC)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/lintian-overrides
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
            RENAME ${PROJECT_NAME} COMPONENT debian EXCLUDE_FROM_ALL)
  endif()
  # Which components each package holds.
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/cpack_generators.cmake)
endif()

# The packages' programs are stripped. `cpack` installs with
# CMAKE_INSTALL_DO_STRIP, which strips the targets only; the copies under
# other names (the prefixed resweld, the resource tools' names) are stripped
# here, as the last install step, once every file is in place.
set(CPACK_STRIP_FILES ON)
install(CODE "set(resweld_strip \"${CMAKE_STRIP}\")")
install(CODE [[
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
      if(file MATCHES "/(bin|libexec/resweld/windres)/[^/]+$")
        execute_process(COMMAND "${resweld_strip}" "$ENV{DESTDIR}${file}" RESULT_VARIABLE failed)
        if(failed)
          message(FATAL_ERROR "cannot strip ${file}")
        endif()
      endif()
    endforeach()
  endif()
]])

include(CPack)
