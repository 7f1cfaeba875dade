# `cpack` makes a ZIP of the installed tree (bin/, libexec/resweld/windres/,
# share/man/man1/), the same layout for the Linux and the Windows build.
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME resweld)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Runs in place of gnatlink and links a GNAT program's Windows resources")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
set(CPACK_PACKAGE_FILE_NAME "resweld-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")
include(CPack)
