# Installs the built tree into a fresh temporary prefix, moves the prefix
# (the package and the .pc file must not remember where they were
# installed), then builds and runs hosts that know only that prefix:
#   - consumer/: find_package(Kestrovane 1 CONFIG REQUIRED), a C++ host and,
#     when a Fortran compiler is given, the Fortran host compiled with the
#     installed interface source;
#   - a C host compiled by the shell with $(pkg-config --cflags --libs kestrovane),
#     and the Fortran host with the interface from pkg-config's includedir.
# Every host prints the transcript the test compares with EXPECTED.
foreach(kv_var BUILD_DIR CONSUMER_DIR EXPECTED GENERATOR CXX LIBDIR INCLUDEDIR VERSION)
  if(NOT DEFINED ${kv_var})
    message(FATAL_ERROR "install_consume: ${kv_var} not given")
  endif()
endforeach()

include("${CMAKE_CURRENT_LIST_DIR}/script_support.cmake")

kv_make_temp(kv_tmp install)
set(kv_stage "${kv_tmp}/stage")
set(kv_prefix "${kv_tmp}/moved")

set(kv_config_args)
if(CONFIG)
  set(kv_config_args --config "${CONFIG}")
endif()
kv_install_build("${BUILD_DIR}" "${kv_stage}" ${kv_config_args})

set(kv_files
  "${INCLUDEDIR}/kestrovane.h" "${INCLUDEDIR}/kestrovane_version.h" "${INCLUDEDIR}/kestrovane.f90"
  "${LIBDIR}/cmake/Kestrovane/KestrovaneConfig.cmake"
  "${LIBDIR}/cmake/Kestrovane/KestrovaneConfigVersion.cmake"
  "${LIBDIR}/cmake/Kestrovane/KestrovaneTargets.cmake"
  "${LIBDIR}/pkgconfig/kestrovane.pc")
foreach(kv_file IN LISTS kv_files)
  if(NOT EXISTS "${kv_stage}/${kv_file}")
    message(FATAL_ERROR "not installed: ${kv_file}")
  endif()
endforeach()

# The SONAME chain: the link name for -lkestrovane, the SONAME the loader
# asks for, and the real file.
if(NOT WIN32_TARGET)
  set(kv_lib "${kv_stage}/${LIBDIR}")
  foreach(kv_link_target "libkestrovane.so;libkestrovane.so.1" "libkestrovane.so.1;libkestrovane.so.${VERSION}")
    list(GET kv_link_target 0 kv_link)
    list(GET kv_link_target 1 kv_target)
    if(NOT IS_SYMLINK "${kv_lib}/${kv_link}")
      message(FATAL_ERROR "${kv_link} is not installed as a symbolic link")
    endif()
    file(READ_SYMLINK "${kv_lib}/${kv_link}" kv_points_to)
    if(NOT kv_points_to STREQUAL kv_target)
      message(FATAL_ERROR "${kv_link} points to ${kv_points_to}, not ${kv_target}")
    endif()
  endforeach()
  if(NOT EXISTS "${kv_lib}/libkestrovane.so.${VERSION}" OR IS_SYMLINK "${kv_lib}/libkestrovane.so.${VERSION}")
    message(FATAL_ERROR "libkestrovane.so.${VERSION} is not installed as a file")
  endif()
endif()

file(RENAME "${kv_stage}" "${kv_prefix}")

# find_package consumer.
set(kv_consumer_args -G "${GENERATOR}" "-DCMAKE_PREFIX_PATH=${kv_prefix}"
    "-DKV_EXPECT_PREFIX=${kv_prefix}" "-DCMAKE_CXX_COMPILER=${CXX}"
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF)
if(CONFIG)
  list(APPEND kv_consumer_args "-DCMAKE_BUILD_TYPE=${CONFIG}")
endif()
if(TOOLCHAIN)
  # A cross toolchain searches for packages only under its target root, so
  # the package is named by its directory, as a cross-building user does.
  list(APPEND kv_consumer_args --toolchain "${TOOLCHAIN}"
       "-DKestrovane_DIR=${kv_prefix}/${LIBDIR}/cmake/Kestrovane")
endif()
if(FORTRAN)
  list(APPEND kv_consumer_args -DKV_WITH_FORTRAN=ON "-DCMAKE_Fortran_COMPILER=${FORTRAN}")
endif()
kv_run("${CMAKE_COMMAND}" -S "${CONSUMER_DIR}" -B "${kv_tmp}/consumer" ${kv_consumer_args})
kv_run("${CMAKE_COMMAND}" --build "${kv_tmp}/consumer" ${kv_config_args})

set(kv_exe_suffix "")
set(kv_path_prepend "")
if(WIN32_TARGET)
  set(kv_exe_suffix ".exe")
  # The DLL lives in the prefix's bin; Windows finds it beside the program.
  file(COPY "${kv_prefix}/bin/kestrovane.dll" DESTINATION "${kv_tmp}/consumer")
endif()
set(kv_hosts cxx_consumer)
if(FORTRAN)
  list(APPEND kv_hosts fortran_consumer)
endif()
foreach(kv_host IN LISTS kv_hosts)
  kv_run("${CMAKE_COMMAND}" "-DPROG=${kv_tmp}/consumer/${kv_host}${kv_exe_suffix}"
         "-DEXPECTED=${EXPECTED}" "-DEMULATOR=${EMULATOR}"
         -P "${CMAKE_CURRENT_LIST_DIR}/run_and_compare.cmake")
endforeach()

# pkg-config consumer, built the way the documentation shows. PKG_CONFIG_LIBDIR
# replaces the default search path, so no other copy can be picked up.
if(PKG_CONFIG AND CC)
  set(kv_pc_env "PKG_CONFIG_LIBDIR=${kv_prefix}/${LIBDIR}/pkgconfig")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "${kv_pc_env}" "${PKG_CONFIG}" --modversion kestrovane
                  OUTPUT_VARIABLE kv_pc_version OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE kv_rc)
  if(NOT kv_rc EQUAL 0 OR NOT kv_pc_version STREQUAL VERSION)
    message(FATAL_ERROR "pkg-config --modversion kestrovane gave '${kv_pc_version}', not ${VERSION}")
  endif()
  kv_run("${CMAKE_COMMAND}" -E env "${kv_pc_env}" sh -c
         "\"${CC}\" -std=c99 -Wall -Wextra -Wpedantic -Werror -o \"${kv_tmp}/c_consumer\" \"${CONSUMER_DIR}/c_consumer.c\" $(\"${PKG_CONFIG}\" --cflags --libs kestrovane)")
  kv_run("${CMAKE_COMMAND}" "-DPROG=${kv_tmp}/c_consumer" "-DEXPECTED=${EXPECTED}"
         "-DPATH_PREPEND=${kv_prefix}/${LIBDIR}" -P "${CMAKE_CURRENT_LIST_DIR}/run_and_compare.cmake")
  list(APPEND kv_hosts c_consumer)
  if(FORTRAN)
    # The Fortran interface source sits in includedir, beside the header.
    file(MAKE_DIRECTORY "${kv_tmp}/f")
    kv_run(IN "${kv_tmp}/f" "${CMAKE_COMMAND}" -E env "${kv_pc_env}" sh -c
           "\"${FORTRAN}\" -o \"${kv_tmp}/f/fortran_pc\" \"$(\"${PKG_CONFIG}\" --variable=includedir kestrovane)/kestrovane.f90\" \"${CONSUMER_DIR}/../fortran_host.f90\" $(\"${PKG_CONFIG}\" --libs kestrovane)")
    kv_run("${CMAKE_COMMAND}" "-DPROG=${kv_tmp}/f/fortran_pc" "-DEXPECTED=${EXPECTED}"
           "-DPATH_PREPEND=${kv_prefix}/${LIBDIR}" -P "${CMAKE_CURRENT_LIST_DIR}/run_and_compare.cmake")
    list(APPEND kv_hosts fortran_pc)
  endif()
endif()

file(REMOVE_RECURSE "${kv_tmp}")
message(STATUS "installed tree consumed by: ${kv_hosts}")
