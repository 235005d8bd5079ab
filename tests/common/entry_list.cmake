# src/boundary/exports.txt as a header for the programs that hold themselves
# against it (the C header test and tests/common/calls.hpp, which the
# harnesses call the entries through):
#   KV_ENTRY_COUNT          the number of entries
#   KV_FOR_EACH_ENTRY(X)    X(name) for every entry, in the list's order
# Target kestrovane_entry_list puts it on the include path.
if(TARGET kestrovane_entry_list)
  return()
endif()
set(kv_list_file ${PROJECT_SOURCE_DIR}/src/boundary/exports.txt)
file(STRINGS ${kv_list_file} kv_entries)
list(LENGTH kv_entries kv_entry_count)
set(kv_entry_lines "")
foreach(kv_entry IN LISTS kv_entries)
  if(NOT kv_entry MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "${kv_list_file}: '${kv_entry}' is not a C identifier")
  endif()
  string(APPEND kv_entry_lines " \\\n  X(${kv_entry})")
endforeach()
set(kv_generated ${PROJECT_BINARY_DIR}/generated/kv_entry_list.h)
file(CONFIGURE OUTPUT ${kv_generated} CONTENT
"/* Generated from src/boundary/exports.txt by tests/common/entry_list.cmake. */
#ifndef KV_ENTRY_LIST_H
#define KV_ENTRY_LIST_H
#define KV_ENTRY_COUNT ${kv_entry_count}
#define KV_FOR_EACH_ENTRY(X)${kv_entry_lines}
#endif
" @ONLY)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${kv_list_file})
add_library(kestrovane_entry_list INTERFACE)
target_include_directories(kestrovane_entry_list INTERFACE ${PROJECT_BINARY_DIR}/generated)
