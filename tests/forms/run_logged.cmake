# Runs a window test under Wine with its log in a file, then prints the log.
# Qt Test's own output does not reach a Unix pipe from a Wine program that has
# no console, so ctest would show nothing of a failure.
#   cmake -DEXE=<test.exe> -DLOG=<file> -DEMULATOR=<wine command list> -DTIMEOUT=<s> -P run_logged.cmake
file(REMOVE ${LOG})
execute_process(COMMAND ${EMULATOR} ${EXE} -o ${LOG},txt
                RESULT_VARIABLE result TIMEOUT ${TIMEOUT})
if(EXISTS ${LOG})
  file(READ ${LOG} text)
  message("${text}")
else()
  message("${EXE} wrote no log")
endif()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXE} ended with ${result}")
endif()
