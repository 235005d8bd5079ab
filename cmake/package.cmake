# Debian packages, built by CPack (cpack -G DEB, or the "package" preset):
#   libkestrovane1     the run-time library: libkestrovane.so.1 and its file
#   libkestrovane-dev  headers, the .so link, the CMake package, the .pc
#                      file, the man pages and the Fortran interface source
# Both carry the copyright file and the Debian changelog, as Debian requires
# of every package. Dependencies come from dpkg-shlibdeps; the shlibs file
# lets packages built against the library depend on it in turn.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrovane)
set(CPACK_PACKAGE_VENDOR "The Kestrovane developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Runtime Development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Kestrovane developers <kestrovane@example.org>")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# A minor release only adds entries, so a package built against 1.x needs
# 1.x or later of the same soname.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(kv_deb_version ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
# Each package's description below starts with its own synopsis line, as
# Debian wants. CPack puts any package summary but its own default in front
# of a component's description, which would give both packages the project's
# one-line description as their synopsis and repeat it inside; so the
# summary stays at that default, which CPack does not prepend.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libkestrovane${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
"frame geometry for a cable model - shared library
Kestrovane gives the rotations between the orientation frames of a
cable's points, interpolates between frames, builds a frame from a
tangent, expresses cable points in a local frame and moves point states
in and out of a three-slot store. It is a plain C ABI whose results are
reproducible to the last bit on every build.
.
This package contains the shared library.")
# The library is in the loader's default path: the trigger refreshes the
# loader's cache on install and removal. CPack adds postinst and postrm
# scripts that call ldconfig besides, which Debian forbids next to the
# trigger; the step after packaging takes them out again.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
find_program(KESTROVANE_DPKG_DEB_TOOL dpkg-deb)
set(CPACK_DEBIAN_DPKG_DEB ${KESTROVANE_DPKG_DEB_TOOL})
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/trigger-only.cmake)

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libkestrovane-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME} (= ${kv_deb_version})")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
"frame geometry for a cable model - development files
Kestrovane gives the rotations between the orientation frames of a
cable's points, interpolates between frames, builds a frame from a
tangent, expresses cable points in a local frame and moves point states
in and out of a three-slot store.
.
This package contains the C header, the Fortran interface source, the
CMake package, the pkg-config file and the section-3 man pages.")

# The copyright file (the licence, in Debian's machine-readable form) and the
# Debian changelog, compressed as Debian's tools expect. They go only into
# the packages: EXCLUDE_FROM_ALL keeps them out of a plain cmake --install,
# while CPack installs each component by name and so includes them.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE kv_license)
string(REGEX REPLACE "^MIT License\n\n[^\n]*\n\n" "" kv_license "${kv_license}")
string(REGEX REPLACE "\n$" "" kv_license "${kv_license}")
string(REGEX REPLACE "\n\n" "\n.\n" kv_license "${kv_license}")
string(REPLACE "\n" "\n " KV_LICENSE_TEXT " ${kv_license}")
set(kv_deb_dir ${PROJECT_BINARY_DIR}/debian)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${kv_deb_dir}/copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${kv_deb_dir}/changelog @ONLY)
if(KESTROVANE_GZIP)
  add_custom_command(OUTPUT ${kv_deb_dir}/changelog.Debian.gz
    COMMAND ${KESTROVANE_GZIP} -9n -c ${kv_deb_dir}/changelog > ${kv_deb_dir}/changelog.Debian.gz
    DEPENDS ${kv_deb_dir}/changelog VERBATIM)
  add_custom_target(kestrovane_debian_changelog ALL DEPENDS ${kv_deb_dir}/changelog.Debian.gz)
  foreach(kv_component Runtime Development)
    string(TOUPPER ${kv_component} kv_upper)
    install(FILES ${kv_deb_dir}/copyright ${kv_deb_dir}/changelog.Debian.gz
      DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_${kv_upper}_PACKAGE_NAME}
      COMPONENT ${kv_component} EXCLUDE_FROM_ALL)
  endforeach()
endif()

include(CPack)
