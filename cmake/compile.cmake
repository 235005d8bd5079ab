# Compile settings for every target of this project.

# kestrovane_compile_mode(<target> [KERNELS])
#
# The language standards (C++17, C99, no GNU extensions) and the
# floating-point mode. The library's results rest on that mode, and so do
# the values the tests, tools and benchmarks compute to compare with them,
# so it is fixed privately, after whatever the host's flags say:
#   -ffp-contract=off  gcc contracts a*b + c into FMA by default when the
#                      target has it (-march=native), which changes bits;
#   -fno-fast-math     undoes a host -ffast-math: no reassociation, no
#                      finite-math assumptions about NaN, no flush-to-zero.
# KERNELS, for the targets that compile the library's own code, adds:
#   -fno-math-errno    sqrt becomes one instruction; errno is not part of
#                      the contract and no result bit depends on it;
#   -fno-exceptions -fno-rtti: every entry is noexcept and nothing needs them.
function(kestrovane_compile_mode target)
  cmake_parse_arguments(PARSE_ARGV 1 kv "KERNELS" "" "")
  set_target_properties(${target} PROPERTIES
    CXX_STANDARD 17 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF
    C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
  target_compile_options(${target} PRIVATE -ffp-contract=off -fno-fast-math)
  if(kv_KERNELS)
    target_compile_options(${target} PRIVATE -fno-math-errno -fno-exceptions -fno-rtti)
  endif()
endfunction()

# kestrovane_warnings(<target>): the warning set.
function(kestrovane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
                                           $<$<BOOL:${KESTROVANE_WERROR}>:-Werror>)
endfunction()
