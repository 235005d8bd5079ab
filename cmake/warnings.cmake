# Warning set for every target of this project: kestrovane_warnings(<target>).
function(kestrovane_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${KESTROVANE_WERROR}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
                                             $<$<BOOL:${KESTROVANE_WERROR}>:-Werror>)
  endif()
endfunction()
