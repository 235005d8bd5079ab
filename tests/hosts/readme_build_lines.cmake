# Runs the README's build lines for its C, C++ and Fortran snippets as a
# newcomer does: from the top of a tree holding include/, fortran/ and the
# build folder build/, with the snippet saved under its name. Each block
# must build the host and run it with status 0 and the output the README
# shows for that snippet.
#   cmake -DREADME=<README.md> -DSOURCE=<tree> -DBUILD_DIR=<build>
#         [-DFORTRAN=ON] -P readme_build_lines.cmake
include("${CMAKE_CURRENT_LIST_DIR}/script_support.cmake")
file(READ "${README}" kv_readme)

# kv_block(<var> <marker> <rest-var>): the body of the first fenced block
# after <marker>, and in <rest-var> the text after that block.
function(kv_block var marker rest_var text)
  string(FIND "${text}" "${marker}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "README.md has no '${marker}'")
  endif()
  string(SUBSTRING "${text}" ${at} -1 text)
  string(FIND "${text}" "```" open)
  string(SUBSTRING "${text}" ${open} -1 text)
  string(FIND "${text}" "\n" eol)
  math(EXPR eol "${eol} + 1")
  string(SUBSTRING "${text}" ${eol} -1 text)
  string(FIND "${text}" "\n```" close)
  math(EXPR close "${close} + 1")
  string(SUBSTRING "${text}" 0 ${close} body)
  math(EXPR after "${close} + 3")
  string(SUBSTRING "${text}" ${after} -1 rest)
  set(${var} "${body}" PARENT_SCOPE)
  set(${rest_var} "${rest}" PARENT_SCOPE)
endfunction()

set(kv_names host.c host.cpp)
if(FORTRAN)
  list(APPEND kv_names host.f90)
endif()
kv_make_temp(kv_tmp readme)
foreach(kv_name IN LISTS kv_names)
  set(kv_top "${kv_tmp}/${kv_name}")
  file(MAKE_DIRECTORY "${kv_top}")
  file(CREATE_LINK "${SOURCE}/include" "${kv_top}/include" SYMBOLIC)
  file(CREATE_LINK "${SOURCE}/fortran" "${kv_top}/fortran" SYMBOLIC)
  file(CREATE_LINK "${BUILD_DIR}" "${kv_top}/build" SYMBOLIC)
  kv_block(kv_code "<!-- snippet: ${kv_name} -->" kv_rest "${kv_readme}")
  kv_block(kv_shown "```text" kv_ignored "${kv_rest}")
  kv_block(kv_lines "<!-- build: ${kv_name} -->" kv_ignored "${kv_readme}")
  file(WRITE "${kv_top}/${kv_name}" "${kv_code}")
  execute_process(COMMAND sh -e -c "${kv_lines}" WORKING_DIRECTORY "${kv_top}"
                  RESULT_VARIABLE kv_rc OUTPUT_VARIABLE kv_out ERROR_VARIABLE kv_err)
  if(NOT kv_rc EQUAL 0 OR NOT kv_out STREQUAL kv_shown)
    message(FATAL_ERROR "${kv_name}: the README's build lines (status ${kv_rc})\n${kv_lines}\n"
                        "printed:\n${kv_out}${kv_err}\nREADME shows:\n${kv_shown}")
  endif()
  message(STATUS "${kv_name}: built and ran as the README shows")
endforeach()
file(REMOVE_RECURSE "${kv_tmp}")
