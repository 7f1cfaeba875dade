# `cpack` makes a ZIP of the installed tree (bin/, libexec/resweld/windres/,
# share/man/man1/); the Windows build adds its docs at the top (below).
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME resweld)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Runs in place of gnatlink and links a GNAT program's Windows resources")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
set(CPACK_PACKAGE_FILE_NAME "resweld-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")

if(WIN32)
  # The ZIP as a Windows user unpacks it: README.txt, LICENSE and the man
  # page as plain text at the top, in CR LF text; the roff page stays in
  # share/man for those who have man. The programs in it are stripped.
  find_program(RESWELD_GROFF groff REQUIRED)
  set(windows_docs)
  foreach(doc README.md:README.txt LICENSE:LICENSE man/resweld.1:resweld.txt)
    string(REPLACE ":" ";" doc "${doc}")
    list(GET doc 0 input)
    list(GET doc 1 output)
    set(groff)
    if(input MATCHES "\\.1$")
      set(groff -DGROFF=${RESWELD_GROFF})
    endif()
    add_custom_command(
      OUTPUT ${CMAKE_BINARY_DIR}/windows/${output}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/${input}
              -DOUTPUT=${CMAKE_BINARY_DIR}/windows/${output} ${groff}
              -P ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake
      DEPENDS ${PROJECT_SOURCE_DIR}/${input} ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake
      VERBATIM)
    list(APPEND windows_docs ${CMAKE_BINARY_DIR}/windows/${output})
  endforeach()
  add_custom_target(resweld_windows_docs ALL DEPENDS ${windows_docs})
  install(FILES ${windows_docs} DESTINATION .)

  # `cpack` installs with CMAKE_INSTALL_DO_STRIP, which strips the targets
  # only; the adapter's copies under the resource tools' names are stripped
  # here, as the last install step, once every file is in place.
  set(CPACK_STRIP_FILES ON)
  install(CODE "set(resweld_strip \"${CMAKE_STRIP}\")")
  install(CODE [[
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
        if(file MATCHES "\\.exe$")
          execute_process(COMMAND "${resweld_strip}" "${file}" RESULT_VARIABLE failed)
          if(failed)
            message(FATAL_ERROR "cannot strip ${file}")
          endif()
        endif()
      endforeach()
    endif()
  ]])
endif()

include(CPack)
