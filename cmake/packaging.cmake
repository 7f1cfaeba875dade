# `cpack` packs the installed tree (bin/, libexec/resweld/windres/,
# share/man/man1/, share/doc/resweld/): a ZIP for Windows; for Linux a
# tarball and a Debian package. The version is the project's.
set(CPACK_PACKAGE_NAME resweld)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Runs in place of gnatlink and links a GNAT program's Windows resources")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
set(CPACK_PACKAGE_FILE_NAME "resweld-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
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

include(CPack)
