# Runs a window test under Wine with its log in a file, then prints the log.
# Qt Test's own output does not reach a Unix pipe from a Wine program that has
# no console, so ctest would show nothing of a failure.
#   cmake -DEXE=<test.exe> -DLOG=<file> -DEMULATOR=<wine command list> -DTIMEOUT=<s> -P run_logged.cmake
# The program's standard streams go to a file too, never to ctest's pipe: a
# helper of Wine's that the program starts (its services, explorer.exe for
# the first window) inherits them and lives on until the Wine server ends, and
# a pipe it holds would keep ctest waiting for its end after the test's own end.
file(REMOVE ${LOG} ${LOG}.out)
execute_process(COMMAND ${EMULATOR} ${EXE} -o ${LOG},txt
                INPUT_FILE /dev/null OUTPUT_FILE ${LOG}.out ERROR_FILE ${LOG}.out
                RESULT_VARIABLE result TIMEOUT ${TIMEOUT})
if(EXISTS ${LOG})
  file(READ ${LOG} text)
  message("${text}")
else()
  message("${EXE} wrote no log")
endif()
if(EXISTS ${LOG}.out)
  file(READ ${LOG}.out output)
  if(output)
    message("${EXE}'s own output:\n${output}")
  endif()
endif()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXE} ended with ${result}")
endif()
