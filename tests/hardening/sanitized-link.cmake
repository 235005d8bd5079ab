# Included after project() (CMAKE_PROJECT_INCLUDE) by the sanitizer builds of
# scripts/check-hardening.sh. The library links with --no-undefined, so it
# cannot on its own leave the sanitizer runtime's symbols for the executable
# to supply. Two ways out, chosen by KESTROVANE_SANITIZER_LINK:
#   shared  (ASan/UBSan) every C and C++ link uses clang's shared runtime,
#           found through an rpath since it lives in clang's own directory;
#   static  (TSan, whose shared runtime crashes on start with clang 14) the
#           executables carry the runtime as usual, and "-z undefs", placed
#           at the end of every C++ link line so it overrides the earlier
#           --no-undefined, lets the library resolve it from them at load.
# Fortran links are left alone (gfortran knows no -shared-libsan).
if(KESTROVANE_SANITIZER_LINK STREQUAL "static")
  set(CMAKE_CXX_STANDARD_LIBRARIES "${CMAKE_CXX_STANDARD_LIBRARIES} -Wl,-z,undefs")
else()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-x86_64.so
                  OUTPUT_VARIABLE kv_rt OUTPUT_STRIP_TRAILING_WHITESPACE)
  get_filename_component(kv_rt_dir "${kv_rt}" DIRECTORY)
  add_link_options("$<$<LINK_LANGUAGE:C,CXX>:-shared-libsan;-Wl,-rpath,${kv_rt_dir}>")
endif()
