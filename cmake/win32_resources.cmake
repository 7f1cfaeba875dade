# Gives a Windows program of the tool its resources: the manifest (UTF-8
# code page, long paths, the supported versions of Windows) and a version
# resource made from the project's version. They live inside the .exe, so
# every copy of it under another name carries them too.
set(RESWELD_RC_COPYRIGHT "Copyright 2026 the resweld authors. Apache License 2.0")

function(resweld_win32_resources target description)
  set(RESWELD_RC_NAME ${target})
  set(RESWELD_RC_DESCRIPTION "${description}")
  set(RESWELD_RC_MANIFEST "${PROJECT_SOURCE_DIR}/src/win32/resweld.manifest")
  set(parts ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH} ${PROJECT_VERSION_TWEAK})
  set(numbers)
  foreach(part IN LISTS parts)
    if(part STREQUAL "")
      set(part 0)
    endif()
    list(APPEND numbers ${part})
  endforeach()
  list(LENGTH numbers count)
  while(count LESS 4)
    list(APPEND numbers 0)
    math(EXPR count "${count} + 1")
  endwhile()
  string(REPLACE ";" "," RESWELD_RC_VERSION_COMMAS "${numbers}")

  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/src/win32/resources.rc.in ${script} @ONLY)
  set_source_files_properties(${script} PROPERTIES OBJECT_DEPENDS ${RESWELD_RC_MANIFEST})
  target_sources(${target} PRIVATE ${script})
endfunction()
