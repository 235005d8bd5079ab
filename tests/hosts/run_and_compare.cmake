# Runs one host program and compares its standard output, line for line,
# with the expected transcript; the program's exit status must be 0.
#   cmake -DPROG=<exe> -DEXPECTED=<file> [-DEMULATOR=<runner>] [-DPATH_PREPEND=<dir>] -P run_and_compare.cmake
# Windows text-mode output ends lines with CR LF; the comparison is of lines.
set(kv_cmd "${PROG}")
if(EMULATOR)
  set(kv_cmd "${EMULATOR}" "${PROG}")
endif()
if(PATH_PREPEND)
  set(kv_cmd "${CMAKE_COMMAND}" -E env "LD_LIBRARY_PATH=${PATH_PREPEND}" ${kv_cmd})
endif()
execute_process(COMMAND ${kv_cmd} OUTPUT_VARIABLE kv_out ERROR_VARIABLE kv_err RESULT_VARIABLE kv_rc)
string(REPLACE "\r\n" "\n" kv_out "${kv_out}")
file(READ "${EXPECTED}" kv_expected)
if(NOT kv_rc EQUAL 0)
  message(FATAL_ERROR "${PROG} exited with ${kv_rc}\nstdout:\n${kv_out}\nstderr:\n${kv_err}")
endif()
if(NOT kv_out STREQUAL kv_expected)
  message(FATAL_ERROR "${PROG}: transcript differs\nexpected:\n${kv_expected}\ngot:\n${kv_out}\nstderr:\n${kv_err}")
endif()
message(STATUS "${PROG}: transcript as expected")
