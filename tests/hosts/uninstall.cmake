# The uninstall target after the tests: a user installs the build tree, the
# host tests install it again into prefixes of their own, and the uninstall
# target must still remove every file of the user's install (and none of
# the tests').
#   cmake -DBUILD_DIR=<build> [-DCONFIG=<config>] -P uninstall.cmake
include("${CMAKE_CURRENT_LIST_DIR}/script_support.cmake")

kv_make_temp(kv_tmp uninstall)
set(kv_manifest "${BUILD_DIR}/install_manifest.txt")
set(kv_config_args)
if(CONFIG)
  set(kv_config_args --config "${CONFIG}")
endif()
# The real user's manifest, if any, is put back at the end whatever happens.
set(kv_had_manifest FALSE)
if(EXISTS "${kv_manifest}")
  set(kv_had_manifest TRUE)
  file(COPY_FILE "${kv_manifest}" "${kv_tmp}/real-manifest")
endif()

set(kv_problems "")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${kv_tmp}/user"
                        ${kv_config_args}
                RESULT_VARIABLE kv_rc OUTPUT_VARIABLE kv_out ERROR_VARIABLE kv_out)
if(NOT kv_rc EQUAL 0)
  string(APPEND kv_problems "\nthe user's install failed:\n${kv_out}")
else()
  file(GLOB_RECURSE kv_user_files LIST_DIRECTORIES false "${kv_tmp}/user/*")
  # What hosts.install_consume does before it consumes the tree.
  kv_install_build("${BUILD_DIR}" "${kv_tmp}/test" ${kv_config_args})
  execute_process(COMMAND "${CMAKE_COMMAND}" -DMANIFEST=${kv_manifest}
                          -P "${CMAKE_CURRENT_LIST_DIR}/../../cmake/uninstall.cmake"
                  RESULT_VARIABLE kv_rc OUTPUT_VARIABLE kv_out ERROR_VARIABLE kv_out)
  file(GLOB_RECURSE kv_left LIST_DIRECTORIES false "${kv_tmp}/user/*")
  file(GLOB_RECURSE kv_test_files LIST_DIRECTORIES false "${kv_tmp}/test/*")
  list(LENGTH kv_user_files kv_n)
  if(NOT kv_rc EQUAL 0)
    string(APPEND kv_problems "\nuninstall failed:\n${kv_out}")
  elseif(kv_left)
    list(JOIN kv_left "\n  " kv_left)
    string(APPEND kv_problems "\nuninstall left files of the user's install:\n  ${kv_left}")
  elseif(NOT kv_test_files OR kv_n EQUAL 0)
    string(APPEND kv_problems "\nuninstall removed the test's files instead of the user's")
  endif()
endif()

if(kv_had_manifest)
  file(RENAME "${kv_tmp}/real-manifest" "${kv_manifest}")
else()
  file(REMOVE "${kv_manifest}")
endif()
file(REMOVE_RECURSE "${kv_tmp}")
if(kv_problems)
  message(FATAL_ERROR "${kv_problems}")
endif()
message(STATUS "uninstall removed all ${kv_n} files of the user's install")
