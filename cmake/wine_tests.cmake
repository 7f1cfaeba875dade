# Registers a GoogleTest program's tests with CTest when they run under wine.
#
# Each test needs a wine server already running, detached from CTest's
# pipes: a wine program that starts one itself leaves it holding the pipes,
# and CTest waits seconds for them to close. A setup test starts it first.
#
# The tests are listed from the sources rather than by running the program,
# which would need wine at build time.

# wine shows the host's root directory as drive Z:, so paths known at build
# time reach the tests as Z:/...
set(RESWELD_HOST_DRIVE "Z:")

get_filename_component(RESWELD_WINE_DIR "${RESWELD_WINE}" DIRECTORY)
find_program(RESWELD_WINESERVER NAMES wineserver wineserver64
             HINTS "${RESWELD_WINE_DIR}" /usr/lib/wine)

add_test(NAME wine_server
         COMMAND sh -c "exec </dev/null >/dev/null 2>&1; \"$0\" -p30; \"$1\" cmd /c exit 0"
                 "${RESWELD_WINESERVER}" "${RESWELD_WINE}")
set_tests_properties(wine_server PROPERTIES
  FIXTURES_SETUP wine
  ENVIRONMENT "${RESWELD_WINE_ENVIRONMENT}")

function(resweld_add_wine_tests target)
  gtest_add_tests(TARGET ${target} TEST_LIST tests)
  set(environment)
  # The host's ext4 holds no file times past 2446; tmpfs holds them all.
  if(IS_DIRECTORY /dev/shm)
    list(APPEND environment "RESWELD_TEST_WIDE_TIME_DIR=Z:/dev/shm")
  endif()
  set_tests_properties(${tests} PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${environment}")
endfunction()
