# Registers a GoogleTest program's tests with CTest when they run under wine,
# one CTest entry per test and per table row, as on Linux. The list comes
# from the program itself, run under wine after each build.

# wine shows the host's root directory as drive Z:, so paths known at build
# time reach the tests as Z:/...
set(RESWELD_HOST_DRIVE "Z:")

get_filename_component(RESWELD_WINE_DIR "${RESWELD_WINE}" DIRECTORY)
find_program(RESWELD_WINESERVER NAMES wineserver wineserver64
             HINTS "${RESWELD_WINE_DIR}" /usr/lib/wine)

# The prefix is made whole before any test program runs, its discovery
# after each build included. A first wine start on a new machine returns
# while wineboot is still setting the prefix up, and a program started then
# may fail to start ("cannot start ...\bin\res2coff.exe"); wineserver -w waits
# until that set-up, and every process of it, has ended.
set(RESWELD_WINE_PREFIX_STAMP "${RESWELD_WINE_PREFIX}.ready")
add_custom_command(
  OUTPUT "${RESWELD_WINE_PREFIX_STAMP}"
  COMMAND env ${RESWELD_WINE_ENVIRONMENT} "${RESWELD_WINE}" wineboot --init
  COMMAND env ${RESWELD_WINE_ENVIRONMENT} "${RESWELD_WINESERVER}" -w
  COMMAND "${CMAKE_COMMAND}" -E touch "${RESWELD_WINE_PREFIX_STAMP}"
  COMMENT "Making the wine prefix"
  VERBATIM)
add_custom_target(wine_prefix DEPENDS "${RESWELD_WINE_PREFIX_STAMP}")

# A wine server started first, detached, serves all the tests: a test that
# started one itself would leave it holding CTest's pipes.
add_test(NAME wine_server
         COMMAND sh -c "exec </dev/null >/dev/null 2>&1; \"$0\" -p30; \"$1\" cmd /c exit 0"
                 "${RESWELD_WINESERVER}" "${RESWELD_WINE}")
set_tests_properties(wine_server PROPERTIES
  FIXTURES_SETUP wine
  ENVIRONMENT "${RESWELD_WINE_ENVIRONMENT}")

# FIXTURE names a fixture to require instead of wine; its setup must
# require wine itself. SERIAL runs each test with no other beside it.
function(resweld_add_wine_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "SERIAL" "FIXTURE" "")
  if(NOT arg_FIXTURE)
    set(arg_FIXTURE wine)
  endif()
  set(environment)
  # The host's ext4 holds no file times past 2446; tmpfs holds them all.
  if(IS_DIRECTORY /dev/shm)
    list(APPEND environment "RESWELD_TEST_WIDE_TIME_DIR=Z:/dev/shm")
  endif()
  add_dependencies(${target} wine_prefix)
  gtest_discover_tests(${target}
    DISCOVERY_MODE POST_BUILD
    DISCOVERY_TIMEOUT 300
    PROPERTIES FIXTURES_REQUIRED ${arg_FIXTURE} ENVIRONMENT "${environment}"
               RUN_SERIAL ${arg_SERIAL})
endfunction()
