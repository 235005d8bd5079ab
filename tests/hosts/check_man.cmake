# Every entry of the one list has its section-3 page (and there is no page
# for a name the library does not export, apart from the kestrovane(3)
# overview), and every page renders with groff's man macros with all
# warnings on: any warning (an unknown macro or escape, a line groff cannot
# set) fails. Rendered as man shows them, each page must also
#   - have a title line with its name and section whole at both ends;
#   - break no word across lines (no hyphenation, no break at a minus), at
#     the usual width and at a narrow one;
#   - fit in 78 columns at the usual width;
#   - say what the header says: the comment above the entry's declaration
#     (for kestrovane(3), the header's preamble) appears in the page word
#     for word, so a page cannot lose or garble a sentence of the contract.
#   cmake -DGROFF=<groff> -DPAGES=<page;...> -DLIST=<exports.txt>
#         -DHEADER=<kestrovane.h> -P check_man.cmake
cmake_minimum_required(VERSION 3.25)
file(STRINGS ${LIST} kv_entries)
set(kv_names)
foreach(kv_page IN LISTS PAGES)
  get_filename_component(kv_name ${kv_page} NAME_WLE)
  list(APPEND kv_names ${kv_name})
endforeach()
set(kv_problems "")
foreach(kv_entry IN LISTS kv_entries)
  if(NOT kv_entry IN_LIST kv_names)
    string(APPEND kv_problems "\n  no page for ${kv_entry}")
  endif()
endforeach()
foreach(kv_name IN LISTS kv_names)
  if(NOT kv_name IN_LIST kv_entries AND NOT kv_name STREQUAL "kestrovane")
    string(APPEND kv_problems "\n  a page for ${kv_name}, which is not exported")
  endif()
endforeach()
if(kv_problems)
  message(FATAL_ERROR "The man pages do not match ${LIST}:${kv_problems}")
endif()

foreach(kv_page IN LISTS PAGES)
  execute_process(COMMAND ${GROFF} -man -ww -z -Tutf8 ${kv_page}
                  RESULT_VARIABLE kv_rc ERROR_VARIABLE kv_err OUTPUT_QUIET)
  if(NOT kv_rc EQUAL 0 OR NOT kv_err STREQUAL "")
    message(FATAL_ERROR "${kv_page}: groff -man -ww (status ${kv_rc}):\n${kv_err}")
  endif()
endforeach()

# kv_words(<var> <text>): the text as one line of words, for comparison.
function(kv_words var text)
  string(REPLACE "`" "" text "${text}")
  string(REGEX REPLACE "[ \t\r\n]+" " " text "${text}")
  string(STRIP "${text}" text)
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

# kv_render(<var> <page> <line-length>): the page as man shows it, plain.
function(kv_render var page ll)
  execute_process(COMMAND ${GROFF} -man -Tutf8 -P-cbou -rLL=${ll}n ${page}
                  OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${page}: groff failed (${rc})")
  endif()
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

# kv_comment(<var> <text>): the text of a /* ... */ block.
function(kv_comment var text)
  string(REGEX REPLACE "^/\\*" "" text "${text}")
  string(REGEX REPLACE "\\*/.*$" "" text "${text}")
  string(REGEX REPLACE "\n *\\* ?" "\n" text "${text}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

file(READ ${HEADER} kv_header)
foreach(kv_page IN LISTS PAGES)
  get_filename_component(kv_name ${kv_page} NAME_WLE)
  kv_render(kv_wide ${kv_page} 78)
  kv_render(kv_narrow ${kv_page} 50)

  string(REGEX MATCH "^[^\n]*" kv_title "${kv_wide}")
  string(REGEX REPLACE " +$" "" kv_title "${kv_title}")
  string(LENGTH "${kv_name}(3)" kv_nl)
  string(SUBSTRING "${kv_title}" 0 ${kv_nl} kv_left)
  string(LENGTH "${kv_title}" kv_tl)
  math(EXPR kv_from "${kv_tl} - ${kv_nl}")
  if(kv_from LESS 0)
    set(kv_from 0)
  endif()
  string(SUBSTRING "${kv_title}" ${kv_from} -1 kv_right)
  if(NOT kv_left STREQUAL "${kv_name}(3)" OR NOT kv_right STREQUAL "${kv_name}(3)")
    string(APPEND kv_problems "\n  ${kv_name}: title line '${kv_title}'")
  endif()

  foreach(kv_text IN ITEMS "${kv_wide}" "${kv_narrow}")
    string(REGEX MATCH "[A-Za-z0-9_*][-‐−]\n" kv_broken "${kv_text}")
    if(kv_broken)
      string(REGEX MATCH "[^\n]*[A-Za-z0-9_*][-‐−]\n[^\n]*" kv_at "${kv_text}")
      string(APPEND kv_problems "\n  ${kv_name}: a word broken across lines:\n${kv_at}")
      break()
    endif()
  endforeach()

  string(REPLACE ";" "," kv_lines_text "${kv_wide}")
  string(REPLACE "\n" ";" kv_lines_list "${kv_lines_text}")
  foreach(kv_line IN LISTS kv_lines_list)
    string(LENGTH "${kv_line}" kv_ll)
    if(kv_ll GREATER 78)
      string(APPEND kv_problems "\n  ${kv_name}: ${kv_ll} columns: ${kv_line}")
    endif()
  endforeach()

  # The header's text for this page.
  if(kv_name STREQUAL "kestrovane")
    string(FIND "${kv_header}" "*/" kv_end)
    string(SUBSTRING "${kv_header}" 0 ${kv_end} kv_doc)
    kv_comment(kv_doc "${kv_doc}")
    # Without its name line (the overview's NAME says it in other words).
    string(FIND "${kv_doc}" " -- " kv_name_at)
    string(SUBSTRING "${kv_doc}" ${kv_name_at} -1 kv_doc)
    string(FIND "${kv_doc}" "\n" kv_eol)
    string(SUBSTRING "${kv_doc}" ${kv_eol} -1 kv_doc)
  else()
    string(REGEX MATCH "KESTROVANE_API [a-z0-9_]+ ${kv_name}\\(" kv_decl "${kv_header}")
    string(FIND "${kv_header}" "${kv_decl}" kv_at)
    string(SUBSTRING "${kv_header}" 0 ${kv_at} kv_before)
    string(FIND "${kv_before}" "/*" kv_start REVERSE)
    string(SUBSTRING "${kv_before}" ${kv_start} -1 kv_doc)
    kv_comment(kv_doc "${kv_doc}")
  endif()
  kv_words(kv_doc "${kv_doc}")
  kv_render(kv_flat ${kv_page} 1000)
  kv_words(kv_flat "${kv_flat}")
  string(FIND "${kv_flat}" "${kv_doc}" kv_found)
  if(kv_doc STREQUAL "" OR kv_found EQUAL -1)
    string(APPEND kv_problems "\n  ${kv_name}: the page does not carry the header's text:\n"
                              "    header: ${kv_doc}\n    page:   ${kv_flat}")
  endif()
endforeach()
if(kv_problems)
  message(FATAL_ERROR "The man pages:${kv_problems}")
endif()

list(LENGTH PAGES kv_n)
message(STATUS "${kv_n} man pages, one per entry and the overview, render without warnings, "
               "with whole names and the header's own text")
