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
  # page as plain text at the top, in CR LF text; the roff page stays in
  # share/man for those who have man.
  find_program(RESWELD_GROFF groff REQUIRED)
  set(windows_docs)
  foreach(doc ${PROJECT_SOURCE_DIR}/README.md:README.txt
              ${PROJECT_SOURCE_DIR}/LICENSE:LICENSE
              ${RESWELD_MAN_PAGE}:resweld.txt)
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
  install(FILES ${windows_docs} DESTINATION .)

else()
  set(CPACK_GENERATOR TGZ DEB)
  # The tarball is resweld-<version>-Linux-x86_64.tar.gz with the tree at
  # its top; the .deb is named the Debian way, resweld_<version>_<arch>.deb,
  # and installs under /usr.
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "resweld developers")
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
