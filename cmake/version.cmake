# The version macros of kestrovane_version.h come from project(VERSION), the
# one place the version is written. The header is generated into the build
# tree's include directory, installed beside kestrovane.h and put on the
# library target's interface (top-level CMakeLists.txt), so every target that
# links the library sees it. This directory's include path carries it too,
# for the targets here that compile the library's sources without linking it
# (the fuzz and benchmark copies).
set(KESTROVANE_GENERATED_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)
configure_file(${PROJECT_SOURCE_DIR}/include/kestrovane_version.h.in
               ${KESTROVANE_GENERATED_INCLUDE_DIR}/kestrovane_version.h @ONLY)
include_directories(${KESTROVANE_GENERATED_INCLUDE_DIR})
