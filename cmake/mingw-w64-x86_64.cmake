# Cross-build for 64-bit Windows with Debian's mingw-w64 (posix threading
# variant, package g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build-mingw --toolchain cmake/mingw-w64-x86_64.cmake
# When wine64 is installed, tests run under it (add_test and
# gtest_discover_tests both go through CMAKE_CROSSCOMPILING_EMULATOR).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(kv_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${kv_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${kv_triplet}-g++-posix)
# Fortran only when the cross gfortran is installed, so that a plain
# check_language(Fortran) tells the truth.
find_program(kv_fortran NAMES ${kv_triplet}-gfortran-posix NO_CACHE)
if(kv_fortran)
  set(CMAKE_Fortran_COMPILER ${kv_fortran})
endif()
set(CMAKE_RC_COMPILER ${kv_triplet}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${kv_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs carry their runtimes too, so wine needs no DLL search path
# for libstdc++ or winpthreads; only kestrovane.dll is loaded dynamically.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(KESTROVANE_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CACHE)
  if(KESTROVANE_WINE64)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTROVANE_WINE64})
  endif()
endif()
