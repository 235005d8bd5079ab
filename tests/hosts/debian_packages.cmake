# Builds the Debian packages of this build tree into a temporary directory,
# checks their names, contents and control data, runs lintian on them when
# it is installed (no error allowed), unpacks both into a temporary root
# with dpkg-deb -x, and builds and runs consumers against that root only:
# the C host through the packaged pkg-config file, the C++ host through the
# packaged CMake package.
#   cmake -DBUILD_DIR=<build> -DCPACK=<cpack> -DDPKG_DEB=<dpkg-deb> -DDPKG=<dpkg>
#         -DVERSION=<x.y.z> -DCONSUMER_DIR=<dir> -DEXPECTED=<transcript>
#         -DCC=<cc> -DCXX=<c++> -DPKG_CONFIG=<pkg-config> -DGENERATOR=<gen>
#         [-DLINTIAN=<lintian>] [-DREADELF=<readelf>] [-DINSTALL_PREFIX=<prefix>] -P debian_packages.cmake
include("${CMAKE_CURRENT_LIST_DIR}/script_support.cmake")

kv_make_temp(kv_tmp deb)
set(kv_root "${kv_tmp}/root")
file(MAKE_DIRECTORY "${kv_root}")

kv_run("${CPACK}" -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${kv_tmp}/packages")
kv_run("${DPKG}" --print-architecture)
string(STRIP "${kv_out}" kv_arch)
set(kv_runtime "${kv_tmp}/packages/libkestrovane1_${VERSION}-1_${kv_arch}.deb")
set(kv_dev "${kv_tmp}/packages/libkestrovane-dev_${VERSION}-1_${kv_arch}.deb")
foreach(kv_deb "${kv_runtime}" "${kv_dev}")
  if(NOT EXISTS "${kv_deb}")
    file(GLOB kv_made "${kv_tmp}/packages/*.deb")
    message(FATAL_ERROR "not built: ${kv_deb}\nbuilt: ${kv_made}")
  endif()
endforeach()

# Control data: computed dependencies, the shlibs file and the loader trigger.
kv_run("${DPKG_DEB}" -f "${kv_runtime}" Depends)
if(NOT kv_out MATCHES "libc6")
  message(FATAL_ERROR "libkestrovane1 does not depend on libc6 (no shlibdeps?): ${kv_out}")
endif()
kv_run("${DPKG_DEB}" -f "${kv_dev}" Depends)
if(NOT kv_out MATCHES "^libkestrovane1 \\(= ${VERSION}-1\\)")
  message(FATAL_ERROR "libkestrovane-dev does not depend on its exact run-time package: ${kv_out}")
endif()
# Each package's synopsis is its own, and the first line of its description.
foreach(kv_pair "${kv_runtime}|shared library" "${kv_dev}|development files")
  string(REPLACE "|" ";" kv_pair "${kv_pair}")
  list(GET kv_pair 0 kv_deb)
  list(GET kv_pair 1 kv_what)
  kv_run("${DPKG_DEB}" -f "${kv_deb}" Description)
  if(NOT kv_out MATCHES "^frame geometry for a cable model - ${kv_what}\n [^\n]")
    message(FATAL_ERROR "${kv_deb}: description\n${kv_out}")
  endif()
endforeach()
kv_run("${DPKG_DEB}" -e "${kv_runtime}" "${kv_tmp}/control")
file(READ "${kv_tmp}/control/shlibs" kv_shlibs)
file(READ "${kv_tmp}/control/triggers" kv_triggers)
if(NOT kv_shlibs MATCHES "^libkestrovane 1 libkestrovane1 " OR NOT kv_triggers MATCHES "ldconfig")
  message(FATAL_ERROR "runtime control data: shlibs '${kv_shlibs}', triggers '${kv_triggers}'")
endif()
# The trigger alone refreshes the loader's cache: no maintainer script.
foreach(kv_script preinst postinst prerm postrm)
  if(EXISTS "${kv_tmp}/control/${kv_script}")
    file(READ "${kv_tmp}/control/${kv_script}" kv_text)
    message(FATAL_ERROR "libkestrovane1 carries a ${kv_script} beside its trigger:\n${kv_text}")
  endif()
endforeach()

if(LINTIAN)
  # Informational tags too (-I): an unneeded section is one of them.
  execute_process(COMMAND "${LINTIAN}" -I "${kv_runtime}" "${kv_dev}"
                  OUTPUT_VARIABLE kv_lint ERROR_VARIABLE kv_lint_err)
  message(STATUS "lintian:\n${kv_lint}")
  if(kv_lint MATCHES "(^|\n)E: ")
    message(FATAL_ERROR "lintian reports errors:\n${kv_lint}")
  endif()
  # What the packages must not show again; the remaining warnings belong to
  # a package that is not uploaded to Debian (initial-upload-closes-no-bugs).
  foreach(kv_tag maintscript-calls-ldconfig hardening-no-bindnow hardening-no-relro
                 binary-has-unneeded-section)
    if(kv_lint MATCHES "${kv_tag}")
      message(FATAL_ERROR "lintian reports ${kv_tag}:\n${kv_lint}")
    endif()
  endforeach()
endif()

foreach(kv_deb "${kv_runtime}" "${kv_dev}")
  kv_run("${DPKG_DEB}" -x "${kv_deb}" "${kv_root}")
endforeach()

# Contents: each package's copyright and Debian changelog, the soname chain
# split between the packages, compressed man pages.
foreach(kv_pkg libkestrovane1 libkestrovane-dev)
  foreach(kv_doc copyright changelog.Debian.gz)
    if(NOT EXISTS "${kv_root}/usr/share/doc/${kv_pkg}/${kv_doc}")
      message(FATAL_ERROR "${kv_pkg} carries no /usr/share/doc/${kv_pkg}/${kv_doc}")
    endif()
  endforeach()
endforeach()
file(READ "${kv_root}/usr/share/doc/libkestrovane1/copyright" kv_copyright)
if(NOT kv_copyright MATCHES "License: Expat")
  message(FATAL_ERROR "the copyright file names no licence")
endif()
file(GLOB kv_man "${kv_root}/usr/share/man/man3/*.3.gz")
list(LENGTH kv_man kv_nman)
if(NOT kv_nman EQUAL 12)
  message(FATAL_ERROR "${kv_nman} compressed man pages packaged, not 12: ${kv_man}")
endif()
file(GLOB_RECURSE kv_pc "${kv_root}/usr/lib/*/kestrovane.pc")
if(NOT kv_pc)
  file(GLOB kv_pc "${kv_root}/usr/lib/pkgconfig/kestrovane.pc")
endif()
if(NOT kv_pc)
  message(FATAL_ERROR "no kestrovane.pc packaged")
endif()
get_filename_component(kv_pc_dir "${kv_pc}" DIRECTORY)
get_filename_component(kv_libdir "${kv_pc_dir}" DIRECTORY)
if(NOT IS_SYMLINK "${kv_libdir}/libkestrovane.so.1" OR NOT IS_SYMLINK "${kv_libdir}/libkestrovane.so")
  message(FATAL_ERROR "the soname and link-name symbolic links are not in ${kv_libdir}")
endif()
if(NOT EXISTS "${kv_libdir}/cmake/Kestrovane/KestrovaneConfig.cmake")
  message(FATAL_ERROR "the CMake package is not beside the library, in ${kv_libdir}/cmake")
endif()

# The packaged library: relocations resolved at load and read-only after
# (BIND_NOW, RELRO), no toolchain comment left by the strip.
if(READELF)
  file(GLOB kv_real_lib "${kv_libdir}/libkestrovane.so.*.*.*")
  kv_run("${READELF}" -d -l -S -W "${kv_real_lib}")
  if(NOT kv_out MATCHES "BIND_NOW" OR NOT kv_out MATCHES "GNU_RELRO")
    message(FATAL_ERROR "${kv_real_lib} is not linked with -z now and -z relro")
  endif()
  if(kv_out MATCHES "\\.comment")
    message(FATAL_ERROR "${kv_real_lib} keeps its .comment section after stripping")
  endif()
endif()

# The packaged .pc file, as a user of the installed packages sees it: the
# system's include and library folders, which pkg-config leaves out. (A
# tree configured for another prefix, such as build/'s /usr/local, keeps its
# relocatable file; the package preset configures for /usr.)
set(kv_pc_env "PKG_CONFIG_LIBDIR=${kv_pc_dir}")
kv_run("${CMAKE_COMMAND}" -E env "${kv_pc_env}" "${PKG_CONFIG}" --cflags kestrovane)
string(STRIP "${kv_out}" kv_cflags)
if(INSTALL_PREFIX STREQUAL "/usr" AND NOT kv_cflags STREQUAL ""
   AND NOT kv_cflags STREQUAL "-I/usr/include")
  message(FATAL_ERROR "the packaged kestrovane.pc gives --cflags '${kv_cflags}', not "
                      "-I/usr/include or nothing")
endif()

# The C host, built from the packaged .pc file alone (PKG_CONFIG_LIBDIR
# replaces the default search path, so the system's files cannot answer),
# with the unpacked root as pkg-config's sysroot, as for any staged tree.
set(kv_pc_env "PKG_CONFIG_LIBDIR=${kv_pc_dir}" "PKG_CONFIG_SYSROOT_DIR=${kv_root}")
kv_run("${CMAKE_COMMAND}" -E env ${kv_pc_env} sh -c
       "\"${CC}\" -std=c99 -Wall -Wextra -Wpedantic -Werror -o \"${kv_tmp}/c_consumer\" \"${CONSUMER_DIR}/c_consumer.c\" $(\"${PKG_CONFIG}\" --cflags --libs kestrovane)")
kv_run("${CMAKE_COMMAND}" "-DPROG=${kv_tmp}/c_consumer" "-DEXPECTED=${EXPECTED}"
       "-DPATH_PREPEND=${kv_libdir}" -P "${CMAKE_CURRENT_LIST_DIR}/run_and_compare.cmake")

# The C++ host, through the packaged CMake package.
kv_run("${CMAKE_COMMAND}" -S "${CONSUMER_DIR}" -B "${kv_tmp}/consumer" -G "${GENERATOR}"
       "-DCMAKE_PREFIX_PATH=${kv_root}/usr" "-DKV_EXPECT_PREFIX=${kv_root}/usr"
       "-DCMAKE_CXX_COMPILER=${CXX}" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
       -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF)
kv_run("${CMAKE_COMMAND}" --build "${kv_tmp}/consumer")
kv_run("${CMAKE_COMMAND}" "-DPROG=${kv_tmp}/consumer/cxx_consumer" "-DEXPECTED=${EXPECTED}"
       -P "${CMAKE_CURRENT_LIST_DIR}/run_and_compare.cmake")

file(REMOVE_RECURSE "${kv_tmp}")
message(STATUS "libkestrovane1 and libkestrovane-dev unpacked and consumed")
