# Writes OUTPUT as a text file for Windows, with CR LF line ends: INPUT as
# it is, or, with GROFF set, INPUT (a man page) formatted as plain text.
# Usage: cmake -DINPUT=... -DOUTPUT=... [-DGROFF=...] -P windows_text.cmake
if(GROFF)
  execute_process(COMMAND "${GROFF}" -man -Tascii -P-cbou "${INPUT}"
                  OUTPUT_VARIABLE text RESULT_VARIABLE failed ERROR_VARIABLE errors)
  if(failed OR errors)
    message(FATAL_ERROR "groff could not format ${INPUT}: ${errors}")
  endif()
else()
  file(READ "${INPUT}" text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
