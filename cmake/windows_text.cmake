# Writes OUTPUT as a text file for Windows, with CR LF line ends: INPUT as
# it is, or, with GROFF set, INPUT (a man page) formatted as plain text.
# With PROLOGUE, the text starts with that file, and INPUT follows from its
# first line that is FROM.
# Usage: cmake -DINPUT=... -DOUTPUT=... [-DGROFF=...] [-DPROLOGUE=... -DFROM=...]
#        -P windows_text.cmake
if(GROFF)
  execute_process(COMMAND "${GROFF}" -man -Tascii -P-cbou "${INPUT}"
                  OUTPUT_VARIABLE text RESULT_VARIABLE failed ERROR_VARIABLE errors)
  if(failed OR errors)
    message(FATAL_ERROR "groff could not format ${INPUT}: ${errors}")
  endif()
else()
  file(READ "${INPUT}" text)
endif()
if(PROLOGUE)
  string(FIND "${text}" "\n${FROM}\n" at)
  if(at LESS 0)
    message(FATAL_ERROR "${INPUT} has no line \"${FROM}\"")
  endif()
  math(EXPR at "${at} + 1")
  string(SUBSTRING "${text}" ${at} -1 text)
  file(READ "${PROLOGUE}" prologue)
  set(text "${prologue}${text}")
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
