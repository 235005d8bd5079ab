# Helpers shared by the host scripts run with cmake -P.

# kv_run([IN <dir>] <command>...): runs the command and fails the test when
# it fails, with its output; on success the output is left in kv_out.
function(kv_run)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}")
  if(ARGV0 STREQUAL "IN")
    set(dir "${ARGV1}")
    list(REMOVE_AT ARGN 0 1)
  endif()
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${dir}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}")
  endif()
  set(kv_out "${out}" PARENT_SCOPE)
endfunction()

# kv_make_temp(<var> <tag>): a new directory of this run's own under $TMPDIR
# (or /tmp), so that runs side by side never share one.
function(kv_make_temp var tag)
  set(root "$ENV{TMPDIR}")
  if(NOT root)
    set(root /tmp)
  endif()
  string(RANDOM LENGTH 10 suffix)
  set(dir "${root}/kestrovane-${tag}-${suffix}")
  file(MAKE_DIRECTORY "${dir}")
  message(STATUS "working in ${dir}")
  set(${var} "${dir}" PARENT_SCOPE)
endfunction()

# kv_install_build(<build-dir> <prefix> [<cmake --install args>...]): installs
# the build tree into <prefix> for a test, leaving the build tree's
# install_manifest.txt as it was. That file lists what the user's own last
# `cmake --install` wrote; the uninstall target reads it, and an install by a
# test would replace it with the test's temporary files.
function(kv_install_build build_dir prefix)
  set(manifest "${build_dir}/install_manifest.txt")
  set(saved "${prefix}.user-manifest")
  if(EXISTS "${manifest}")
    file(COPY_FILE "${manifest}" "${saved}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" --install "${build_dir}" --prefix "${prefix}" ${ARGN}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  # The test's own list, for a test that uninstalls what it installed.
  if(EXISTS "${manifest}")
    file(RENAME "${manifest}" "${prefix}.manifest")
  endif()
  if(EXISTS "${saved}")
    file(RENAME "${saved}" "${manifest}")
  endif()
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): cmake --install ${build_dir} --prefix ${prefix}\n${out}")
  endif()
endfunction()
