# Compares the export table of the built library with the one list of names
# (src/boundary/exports.txt): every listed name exported, nothing else. On a
# DLL it also checks the imports: only system DLLs, so the module runs with
# no runtime installed beside it.
#   cmake -DLIB=<file> -DLIST=<exports.txt> -DFORMAT=elf|pe -DTOOL=<nm|objdump> [-DREADELF=<readelf>] -P check_exports.cmake
foreach(kv_var LIB LIST FORMAT TOOL)
  if(NOT DEFINED ${kv_var})
    message(FATAL_ERROR "check_exports: ${kv_var} not given")
  endif()
endforeach()

file(STRINGS "${LIST}" kv_expected)
list(SORT kv_expected)

if(FORMAT STREQUAL "elf")
  execute_process(COMMAND "${TOOL}" -D --defined-only --format=posix "${LIB}"
                  OUTPUT_VARIABLE kv_out RESULT_VARIABLE kv_rc)
  if(NOT kv_rc EQUAL 0)
    message(FATAL_ERROR "${TOOL} failed on ${LIB}")
  endif()
  # One line a symbol: "name type [value size]". Every defined dynamic
  # symbol counts, whatever its type.
  string(REGEX MATCHALL "[^\n]+" kv_lines "${kv_out}")
  set(kv_actual)
  foreach(kv_line IN LISTS kv_lines)
    string(REGEX MATCH "^[^ ]+" kv_name "${kv_line}")
    list(APPEND kv_actual "${kv_name}")
  endforeach()
  if(DEFINED READELF)
    execute_process(COMMAND "${READELF}" -d "${LIB}" OUTPUT_VARIABLE kv_dyn RESULT_VARIABLE kv_rc)
    if(NOT kv_dyn MATCHES "Library soname: \\[libkestrovane\\.so\\.1\\]")
      message(FATAL_ERROR "${LIB} does not carry the SONAME libkestrovane.so.1:\n${kv_dyn}")
    endif()
  endif()
elseif(FORMAT STREQUAL "pe")
  execute_process(COMMAND "${TOOL}" -p "${LIB}" OUTPUT_VARIABLE kv_out RESULT_VARIABLE kv_rc)
  if(NOT kv_rc EQUAL 0)
    message(FATAL_ERROR "${TOOL} -p failed on ${LIB}")
  endif()
  # The export directory's name table: "\t[   0] name" lines after its
  # heading, up to the first blank line.
  string(FIND "${kv_out}" "[Ordinal/Name Pointer] Table" kv_at)
  if(kv_at EQUAL -1)
    message(FATAL_ERROR "${LIB} has no export name table:\n${kv_out}")
  endif()
  string(SUBSTRING "${kv_out}" ${kv_at} -1 kv_table)
  string(FIND "${kv_table}" "\n\n" kv_end)
  string(SUBSTRING "${kv_table}" 0 ${kv_end} kv_table)
  string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" kv_rows "${kv_table}")
  set(kv_actual)
  foreach(kv_row IN LISTS kv_rows)
    string(REGEX REPLACE "^\\[ *[0-9]+\\] " "" kv_name "${kv_row}")
    string(STRIP "${kv_name}" kv_name)
    list(APPEND kv_actual "${kv_name}")
  endforeach()

  string(REGEX MATCHALL "DLL Name: [^\n]+" kv_imports "${kv_out}")
  foreach(kv_import IN LISTS kv_imports)
    string(REGEX REPLACE "^DLL Name: " "" kv_dll "${kv_import}")
    string(STRIP "${kv_dll}" kv_dll)
    string(TOLOWER "${kv_dll}" kv_dll_lc)
    if(NOT kv_dll_lc MATCHES "^(kernel32|msvcrt|ucrtbase|ntdll|api-ms-win-[a-z0-9-]+)\\.dll$")
      message(FATAL_ERROR "${LIB} imports ${kv_dll}, which is not a system DLL")
    endif()
  endforeach()
  message(STATUS "imports: ${kv_imports}")
else()
  message(FATAL_ERROR "check_exports: FORMAT must be elf or pe")
endif()

list(SORT kv_actual)
if(NOT kv_actual STREQUAL kv_expected)
  set(kv_missing ${kv_expected})
  list(REMOVE_ITEM kv_missing ${kv_actual})
  set(kv_extra ${kv_actual})
  list(REMOVE_ITEM kv_extra ${kv_expected})
  message(FATAL_ERROR "export table of ${LIB} differs from ${LIST}\n"
                      "  missing: ${kv_missing}\n  not listed: ${kv_extra}\n"
                      "  exported: ${kv_actual}")
endif()
list(LENGTH kv_actual kv_n)
message(STATUS "${LIB}: exactly the ${kv_n} listed names are exported")
