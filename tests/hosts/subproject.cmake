# Builds tests/hosts/subproject, a host project that builds Kestrovane from
# its sources with add_subdirectory or FetchContent, in a temporary
# directory, and runs its C and C++ hosts against the transcript.
#   cmake -DSOURCE=<kestrovane sources> -DHOW=add_subdirectory|FetchContent
#         -DEXPECTED=<transcript> -DGENERATOR=<gen> -DCC=<cc> -DCXX=<c++>
#         [-DTOOLCHAIN=<file>] [-DEMULATOR=<runner>] [-DCONFIG=<config>]
#         -P subproject.cmake
foreach(kv_var SOURCE HOW EXPECTED GENERATOR CC CXX)
  if(NOT DEFINED ${kv_var})
    message(FATAL_ERROR "subproject: ${kv_var} not given")
  endif()
endforeach()
include("${CMAKE_CURRENT_LIST_DIR}/script_support.cmake")

kv_make_temp(kv_tmp sub)
set(kv_args -G "${GENERATOR}" "-DKV_SOURCE=${SOURCE}" "-DKV_HOW=${HOW}"
    "-DCMAKE_C_COMPILER=${CC}" "-DCMAKE_CXX_COMPILER=${CXX}")
set(kv_config_args)
if(CONFIG)
  list(APPEND kv_args "-DCMAKE_BUILD_TYPE=${CONFIG}")
  set(kv_config_args --config "${CONFIG}")
endif()
if(TOOLCHAIN)
  list(APPEND kv_args --toolchain "${TOOLCHAIN}")
endif()
kv_run("${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}/subproject" -B "${kv_tmp}/b" ${kv_args})
kv_run("${CMAKE_COMMAND}" --build "${kv_tmp}/b" ${kv_config_args} -j 2)

set(kv_exe_suffix "")
if(TOOLCHAIN MATCHES "mingw")
  set(kv_exe_suffix ".exe")
endif()
foreach(kv_host cxx_consumer c_consumer)
  kv_run("${CMAKE_COMMAND}" "-DPROG=${kv_tmp}/b/bin/${kv_host}${kv_exe_suffix}"
         "-DEXPECTED=${EXPECTED}" "-DEMULATOR=${EMULATOR}"
         -P "${CMAKE_CURRENT_LIST_DIR}/run_and_compare.cmake")
endforeach()
file(REMOVE_RECURSE "${kv_tmp}")
message(STATUS "${HOW}: the C and C++ hosts build and run")
