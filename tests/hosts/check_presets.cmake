# Presets that share a build folder must agree on its settings, or running
# one rewrites the cache another relies on (a package build would leave
# build/ installing into /usr). Warnings as errors is the one setting a
# preset may add to the folder it shares. Every folder is a build*/ one,
# which git ignores.
#   cmake -DPRESETS=<CMakePresets.json> -P check_presets.cmake
cmake_minimum_required(VERSION 3.25)
file(READ "${PRESETS}" kv_json)
string(JSON kv_n LENGTH "${kv_json}" configurePresets)
math(EXPR kv_last "${kv_n} - 1")

# Name -> index, for inheritance.
foreach(kv_i RANGE ${kv_last})
  string(JSON kv_name GET "${kv_json}" configurePresets ${kv_i} name)
  set(kv_index_${kv_name} ${kv_i})
  list(APPEND kv_names ${kv_name})
endforeach()

# kv_resolve(<name>): kv_dir_<name> and kv_vars_<name> ("VAR=value" list),
# a preset's own values over those it inherits (a single parent here).
function(kv_resolve name)
  set(i ${kv_index_${name}})
  set(dir "")
  set(vars "")
  string(JSON parent ERROR_VARIABLE no_parent GET "${kv_json}" configurePresets ${i} inherits)
  if(NOT no_parent)
    kv_resolve(${parent})
    set(dir "${kv_dir_${parent}}")
    set(vars "${kv_vars_${parent}}")
  endif()
  string(JSON own_dir ERROR_VARIABLE no_dir GET "${kv_json}" configurePresets ${i} binaryDir)
  if(NOT no_dir)
    set(dir "${own_dir}")
  endif()
  string(JSON nvars ERROR_VARIABLE no_vars LENGTH "${kv_json}" configurePresets ${i} cacheVariables)
  if(NOT no_vars AND nvars GREATER 0)
    math(EXPR last "${nvars} - 1")
    foreach(k RANGE ${last})
      string(JSON var MEMBER "${kv_json}" configurePresets ${i} cacheVariables ${k})
      string(JSON value GET "${kv_json}" configurePresets ${i} cacheVariables ${var})
      list(FILTER vars EXCLUDE REGEX "^${var}=")
      list(APPEND vars "${var}=${value}")
    endforeach()
  endif()
  list(SORT vars)
  set(kv_dir_${name} "${dir}" PARENT_SCOPE)
  set(kv_vars_${name} "${vars}" PARENT_SCOPE)
endfunction()

set(kv_problems "")
foreach(kv_name IN LISTS kv_names)
  kv_resolve(${kv_name})
  if(NOT kv_dir_${kv_name} MATCHES "^\\\${sourceDir}/build[^/]*$")
    string(APPEND kv_problems "\n  ${kv_name} builds in '${kv_dir_${kv_name}}', not a build*/ folder")
  endif()
  set(kv_shared_${kv_name} ${kv_vars_${kv_name}})
  list(FILTER kv_shared_${kv_name} EXCLUDE REGEX "^KESTROVANE_WERROR=")
endforeach()
foreach(kv_a IN LISTS kv_names)
  foreach(kv_b IN LISTS kv_names)
    if(kv_a STRLESS kv_b AND kv_dir_${kv_a} STREQUAL kv_dir_${kv_b}
       AND NOT kv_shared_${kv_a} STREQUAL kv_shared_${kv_b})
      string(APPEND kv_problems "\n  ${kv_a} and ${kv_b} share ${kv_dir_${kv_a}} with different "
                                "settings: [${kv_shared_${kv_a}}] and [${kv_shared_${kv_b}}]")
    endif()
  endforeach()
endforeach()
if(kv_problems)
  message(FATAL_ERROR "CMakePresets.json:${kv_problems}")
endif()
list(LENGTH kv_names kv_count)
message(STATUS "${kv_count} configure presets; those that share a folder agree on its settings")
