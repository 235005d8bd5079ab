# Installation: the library, its headers, the Fortran interface source, a CMake
# package (find_package(Kestrovane 1 CONFIG) -> Kestrovane::kestrovane) and a
# pkg-config file. Every installed file finds the others by relative paths,
# so an installed tree can be moved or unpacked anywhere.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Empty means beside the library, in LIBDIR/cmake/Kestrovane, worked out at
# every configuration: LIBDIR follows the prefix (a multiarch folder under
# /usr on Debian), and a cached path would keep the first prefix's choice.
set(KESTROVANE_INSTALL_CMAKEDIR "" CACHE STRING
    "Where the CMake package files go, relative to the prefix (default: LIBDIR/cmake/Kestrovane)")
set(kv_install_cmakedir ${KESTROVANE_INSTALL_CMAKEDIR})
if(NOT kv_install_cmakedir)
  set(kv_install_cmakedir ${CMAKE_INSTALL_LIBDIR}/cmake/Kestrovane)
endif()

install(TARGETS kestrovane EXPORT KestrovaneTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime
          NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# A stripped install (`cmake --install --strip`, and every Debian package,
# CPACK_STRIP_FILES) also drops the compilers' .comment and .note sections,
# as Debian's own strip step does: they name the toolchain and nothing reads
# them. The build-id note stays.
if(CMAKE_OBJCOPY AND NOT WIN32 AND NOT APPLE)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(kv_installed_lib "\$ENV{DESTDIR}${CMAKE_INSTALL_LIBDIR}")
  else()
    set(kv_installed_lib "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}")
  endif()
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                          \"${kv_installed_lib}/$<TARGET_FILE_NAME:kestrovane>\"
                  COMMAND_ERROR_IS_FATAL ANY)
endif()" COMPONENT Runtime)
endif()

# Fortran module files are specific to one compiler and version, so the
# interface ships as source, beside the C header it mirrors.
install(FILES ${PROJECT_SOURCE_DIR}/include/kestrovane.h ${KESTROVANE_GENERATED_INCLUDE_DIR}/kestrovane_version.h
              ${PROJECT_SOURCE_DIR}/fortran/kestrovane.f90
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)

install(EXPORT KestrovaneTargets NAMESPACE Kestrovane::
  DESTINATION ${kv_install_cmakedir} COMPONENT Development)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/KestrovaneConfig.cmake.in
  ${PROJECT_BINARY_DIR}/KestrovaneConfig.cmake
  INSTALL_DESTINATION ${kv_install_cmakedir}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR)
# The ABI is the eleven entries of major version 1; a minor release only adds.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KestrovaneConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KestrovaneConfig.cmake
              ${PROJECT_BINARY_DIR}/KestrovaneConfigVersion.cmake
  DESTINATION ${kv_install_cmakedir} COMPONENT Development)

# pkg-config: the prefix is derived from the .pc file's own location, so the
# file stays right wherever the tree is installed or moved. Under /usr (the
# Debian packages) the tree is never moved, and the prefix is written as it
# is: pkg-config then recognises -I/usr/include and -L/usr/lib/<triplet> as
# the compiler's own folders and leaves them out, where a relative prefix
# would give -I/usr/lib/<triplet>/pkgconfig/../../../include. An absolute
# LIBDIR or INCLUDEDIR is written as given.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(kv_pc_prefix "/usr")
else()
  file(RELATIVE_PATH kv_pc_up "/kv/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/kv")
  string(REGEX REPLACE "/$" "" kv_pc_up "${kv_pc_up}")
  set(kv_pc_prefix "\${pcfiledir}/${kv_pc_up}")
endif()
foreach(kv_dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${kv_dir}}")
    set(kv_pc_${kv_dir} "${CMAKE_INSTALL_${kv_dir}}")
  else()
    set(kv_pc_${kv_dir} "\${prefix}/${CMAKE_INSTALL_${kv_dir}}")
  endif()
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/kestrovane.pc.in ${PROJECT_BINARY_DIR}/kestrovane.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kestrovane.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Development)
