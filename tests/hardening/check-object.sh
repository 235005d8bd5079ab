#!/usr/bin/env bash
# Checks the built ELF shared library for what its source promises: no
# writable data and no constructors of its own, nothing imported that would
# allocate, lock, register handlers or keep thread-local state, and an
# export table of exactly the listed names.
#
# Usage: check-object.sh LIBRARY.so EXPORTS.txt [system|portable] [release|debug]
#
# A portable build (the third argument) must import no sine, cosine or
# arccosine at all: it brings its own, and one import would tie its results
# to the platform again. Only a Debug build (the fourth argument) may import
# __assert_fail, for the math functions' debug-only checks; anywhere else it
# would mean those checks were compiled in.
#
# Telling ours from the toolchain's: a shared object linked by gcc or clang
# always carries the crt's start/end files (crtbeginS.o, crtendS.o, crti.o),
# which contribute a few fixed symbols: __dso_handle in .data, completed.N in
# .bss, __TMC_END__, the linker's _edata/_end/__bss_start markers, and one
# entry each in .init_array (frame_dummy) and .fini_array
# (__do_global_dtors_aux). Those names are allowed; any other symbol in a
# writable data section, any other constructor or destructor entry, any
# thread-local section and any compiler-generated static initialiser
# (_GLOBAL__sub_I_*, __cxx_global_var_init*) is ours and fails the check.
# .data.rel.ro, .got and .dynamic are written only by the loader and are
# read-only afterwards (RELRO), so they hold no state.
set -euo pipefail

lib=${1:?usage: check-object.sh LIBRARY.so EXPORTS.txt}
exports=${2:?usage: check-object.sh LIBRARY.so EXPORTS.txt}
math_mode=${3:-system}
build_kind=${4:-release}
fail=0
problem() {
  echo "FAIL: $*"
  fail=1
}

sections=$(readelf -SW "$lib")
if ! grep -q ' \.symtab ' <<<"$sections"; then
  echo "FAIL: $lib has no symbol table (stripped); the check needs an unstripped build"
  exit 1
fi
symbols=$(readelf -sW "$lib" | awk '$1 ~ /^[0-9]+:$/')

# Section index -> name and size, from lines like
#   [22] .data   PROGBITS  0000000000008028 007028 000008 00  WA  0 0 8
section_table=$(sed -n 's/^ *\[ *\([0-9]*\)\] \([^ ]*\) *[A-Z_0-9]* *\([0-9a-f]*\) [0-9a-f]* \([0-9a-f]*\) [0-9a-f]* *\([A-Za-z]*\) .*/\1 \2 \3 \4 \5/p' <<<"$sections")

crt_data='^(__dso_handle|__TMC_END__|completed\.[0-9]+|__bss_start|_edata|_end|__data_start|data_start|__init_array_(start|end)|__fini_array_(start|end)|__frame_dummy_init_array_entry|__do_global_dtors_aux_fini_array_entry)$'

# 1. Writable data: .data, .bss, any other writable PROGBITS/NOBITS section
#    that is not loader-managed, and no thread-local storage at all.
while read -r idx name addr size flags; do
  case "$name" in
    .tdata|.tbss) problem "thread-local section $name (size 0x$size)"; continue ;;
    .init_array|.fini_array|.preinit_array|.ctors|.dtors) continue ;;
    .data.rel.ro|.got|.got.plt|.dynamic) continue ;;
  esac
  [[ "$flags" == *W* && "$flags" == *A* ]] || continue
  ours=$(awk -v i="$idx" -v re="$crt_data" '$7 == i && $8 !~ re && $8 != "" {print $8 " (" $3 " bytes)"}' <<<"$symbols")
  if [ -n "$ours" ]; then
    problem "writable section $name holds symbols of the library's own: $(tr '\n' ' ' <<<"$ours")"
  fi
  # Backstop for data without a symbol: the crt files put 8 bytes in each.
  if (( 16#$size > 16 )); then
    problem "writable section $name is 0x$size bytes, more than the crt's own"
  fi
done <<<"$section_table"
if readelf -lW "$lib" | grep -q '^ *TLS '; then
  problem "a TLS segment is present"
fi

# 2. Constructors and destructors: only the crt's one entry each, and no
#    static-initialiser functions anywhere.
while read -r idx name addr size flags; do
  case "$name" in
    .preinit_array|.ctors|.dtors)
      problem "section $name present (size 0x$size)"
      ;;
    .init_array|.fini_array)
      want=frame_dummy
      [ "$name" = .fini_array ] && want=__do_global_dtors_aux
      # Each entry is a relative relocation whose addend is the function.
      lo=$((16#$addr))
      hi=$((lo + 16#$size))
      count=0
      while read -r off _ type addend _; do
        [[ "$type" == *RELATIVE* ]] || continue
        (( 16#$off >= lo && 16#$off < hi )) || continue
        count=$((count + 1))
        value=$(printf '%016x' $((16#$addend)))
        fn=$(awk -v a="$value" '$4 == "FUNC" && $2 == a {print $8; exit}' <<<"$symbols")
        [ "$fn" = "$want" ] || problem "$name entry calls ${fn:-address 0x$addend}, not the crt's $want"
      done < <(readelf -rW "$lib" | awk '$1 ~ /^[0-9a-f]+$/')
      (( count <= 1 )) || problem "$name has $count entries"
      ;;
  esac
done <<<"$section_table"
inits=$(awk '$8 ~ /^(_GLOBAL__sub_[ID]_|_GLOBAL__[ID]_|__cxx_global_var_init|_GLOBAL__D_)/ {print $8}' <<<"$symbols" | sort -u)
[ -z "$inits" ] || problem "static initialisers: $(tr '\n' ' ' <<<"$inits")"

# 3. Imports: the math functions, the one stdio write and flush, the memory
#    copies the compiler may emit, and the crt's weak hooks. Nothing that
#    allocates (malloc, operator new), registers exit handlers or guards
#    static locals (__cxa_atexit, __cxa_guard_*), locks (pthread_*), or
#    touches signals or the environment.
allowed_imports='^(acos|asin|atan2|sin|cos|sincos|sqrt|fabs|fwrite|fflush|stdout|memcpy|memmove|memset|__memcpy_chk|__memmove_chk|__memset_chk|__stack_chk_fail|__cxa_finalize|__gmon_start__|_ITM_deregisterTMCloneTable|_ITM_registerTMCloneTable)$'
if [ "$build_kind" = debug ]; then
  allowed_imports="${allowed_imports%)\$}|__assert_fail)\$"
fi
imports=$(nm -D --undefined-only "$lib" | awk '{print $NF}' | sed 's/@.*//' | sort -u)
bad_imports=$(grep -Ev "$allowed_imports" <<<"$imports" || true)
[ -z "$bad_imports" ] || problem "unexpected imports: $(tr '\n' ' ' <<<"$bad_imports")"
if [ "$math_mode" = portable ]; then
  trig=$(grep -E '^(acos|asin|atan2|sin|cos|sincos|tan)f?l?$' <<<"$imports" || true)
  [ -z "$trig" ] || problem "portable build imports math functions it brings itself: $(tr '\n' ' ' <<<"$trig")"
fi

# 4. Exports: exactly the listed names, all functions.
want=$(tr -d '\r' <"$exports" | sed '/^[[:space:]]*$/d' | sort)
have=$(nm -D --defined-only "$lib" | awk '{print $3}' | sed 's/@.*//' | sort)
if [ "$want" != "$have" ]; then
  problem "export table differs from $exports:
$(diff <(echo "$want") <(echo "$have") | sed -n 's/^[<>]/  &/p')"
fi
non_func=$(nm -D --defined-only "$lib" | awk '$2 != "T" {print $3}')
[ -z "$non_func" ] || problem "exported non-functions: $(tr '\n' ' ' <<<"$non_func")"

if (( fail )); then
  exit 1
fi
echo "ok: $lib: no writable data or constructors of its own, $(wc -l <<<"$have") exports as listed, imports: $(tr '\n' ' ' <<<"$imports")"
