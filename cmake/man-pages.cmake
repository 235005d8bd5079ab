# Writes the section-3 man pages from the header's own documentation, so the
# pages say exactly what the contract says:
#   kestrovane(3)  the header's preamble (its headings become sections), the
#                  entries with their one-line summaries, the version macros
#                  from kestrovane_version.h.in's comment, the installed files;
#   one page per entry: its declaration and the comment above it, whole.
# Run by the build whenever the header changes:
#   cmake -DHEADER=<kestrovane.h> -DVERSION_HEADER=<kestrovane_version.h.in>
#         -DOUT_DIR=<dir> -DVERSION=<x.y.z> -DDATE=<yyyy-mm-dd>
#         -DENTRIES=<name;...> -P man-pages.cmake
#
# Layout rules, read off the comments: lines at a block's own indentation
# are prose and are filled; a run of deeper lines is a table when it has
# aligned columns (two blanks inside a line) and is kept as written, else a
# list of hanging items ("- " items get a dash). Hyphenation is off, and
# every minus, quote, caret and tilde is written as its roff character, so
# no identifier is broken or changed.
cmake_minimum_required(VERSION 3.25)
foreach(kv_var HEADER VERSION_HEADER OUT_DIR VERSION DATE ENTRIES)
  if(NOT DEFINED ${kv_var})
    message(FATAL_ERROR "man-pages: ${kv_var} not given")
  endif()
endforeach()

# List-safe stand-ins for the characters CMake lists treat specially.
string(ASCII 1 kv_semi)
string(ASCII 2 kv_lb)
string(ASCII 3 kv_rb)

# kv_lines(<var> <text>): the text as a list of lines.
function(kv_lines var text)
  string(REPLACE ";" "${kv_semi}" text "${text}")
  string(REPLACE "[" "${kv_lb}" text "${text}")
  string(REPLACE "]" "${kv_rb}" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

# kv_roff(<var> <text>): one line of text as roff input.
function(kv_roff var text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REPLACE "'" "\\(aq" text "${text}")
  string(REPLACE "^" "\\(ha" text "${text}")
  string(REPLACE "~" "\\(ti" text "${text}")
  string(REGEX REPLACE "`([^`]*)`" "\\\\fI\\1\\\\fP" text "${text}")
  if(text MATCHES "^[.]")
    set(text "\\&${text}")
  endif()
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

# kv_indent(<var> <line>): the number of leading blanks.
function(kv_indent var line)
  string(REGEX MATCH "^ +" lead "${line}")
  string(LENGTH "${lead}" n)
  set(${var} ${n} PARENT_SCOPE)
endfunction()

# kv_format(<var> <list-var>): roff for a block of comment lines (the text
# after " * "), by the layout rules above. Lists are passed by name: an
# expanded list would lose its blank lines.
#   table  starts at a line with aligned columns (two blanks inside it) and
#          takes the deeper lines after it, further lines with columns, and
#          a line at the block's indentation that a deeper one follows (a
#          term, such as "Rotation vector"); kept as written;
#   list   a run of deeper lines without columns: hanging items, each
#          starting at the run's first indentation;
#   prose  everything else, filled; a blank line ends a paragraph.
function(kv_format var list_var)
  set(lines "${${list_var}}")
  # The block's own indentation: the least of its non-blank lines.
  set(base 1000)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^ *$")
      kv_indent(n "${line}")
      if(n LESS base)
        set(base ${n})
      endif()
    endif()
  endforeach()
  # Depth (-1 for a blank line) and text of every line, and an end marker.
  set(depths "")
  set(texts "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^ *$")
      list(APPEND depths -1)
      list(APPEND texts "")
    else()
      kv_indent(n "${line}")
      math(EXPR n "${n} - ${base}")
      string(SUBSTRING "${line}" ${base} -1 line)
      list(APPEND depths ${n})
      list(APPEND texts "${line}")
    endif()
  endforeach()
  list(APPEND depths -1 -1)
  list(APPEND texts "" "")
  list(LENGTH depths count)
  math(EXPR last "${count} - 2")

  set(out "")
  set(kind "")        # of the run being collected: table or list
  set(run "")
  set(paragraph_open FALSE)
  foreach(i RANGE 0 ${last})
    list(GET depths ${i} d)
    list(GET texts ${i} t)
    math(EXPR j "${i} + 1")
    list(GET depths ${j} next_d)
    set(columns FALSE)
    if(t MATCHES "[^ ]  +[^ ]")
      set(columns TRUE)
    endif()
    # Does this line continue the run, or start one?
    set(joins FALSE)
    if(kind STREQUAL "table" AND (d GREATER 0 OR (d EQUAL 0 AND (columns OR next_d GREATER 0))))
      set(joins TRUE)
    elseif(kind STREQUAL "list" AND d GREATER 0 AND NOT columns)
      set(joins TRUE)
    endif()
    if(joins)
      list(APPEND run "${t}")
      continue()
    endif()
    if(kind)
      kv_flush_run(out)
      set(kind "")
      set(run "")
      set(paragraph_open FALSE)
    endif()
    if(d EQUAL -1)
      set(paragraph_open FALSE)
    elseif(columns)
      set(kind table)
      set(run "${t}")
    elseif(d GREATER 0)
      set(kind list)
      set(run "${t}")
    else()
      if(NOT paragraph_open)
        string(APPEND out ".PP\n")
        set(paragraph_open TRUE)
      endif()
      kv_roff(t "${t}")
      string(APPEND out "${t}\n")
    endif()
  endforeach()
  set(${var} "${out}" PARENT_SCOPE)
endfunction()

# kv_flush_run(<out-var>): appends the run collected by kv_format (kind,
# run) to <out-var>. A table wider than a man page's 71 columns of text is
# moved left by the difference, so that it stays within 78.
macro(kv_flush_run out_var)
  if(kind STREQUAL "table")
    set(width 0)
    foreach(r IN LISTS run)
      string(LENGTH "${r}" rl)
      if(rl GREATER width)
        set(width ${rl})
      endif()
    endforeach()
    string(APPEND ${out_var} ".PP\n.nf\n")
    set(outdent 0)
    if(width GREATER 71)
      math(EXPR outdent "${width} - 71")
      if(outdent GREATER 7)
        set(outdent 7)
      endif()
      string(APPEND ${out_var} ".in -${outdent}n\n")
    endif()
    foreach(r IN LISTS run)
      kv_roff(r "${r}")
      string(APPEND ${out_var} "${r}\n")
    endforeach()
    if(outdent GREATER 0)
      string(APPEND ${out_var} ".in +${outdent}n\n")
    endif()
    string(APPEND ${out_var} ".fi\n")
  else()
    set(first_indent "")
    foreach(r IN LISTS run)
      kv_indent(ri "${r}")
      if(first_indent STREQUAL "")
        set(first_indent ${ri})
      endif()
      string(STRIP "${r}" rs)
      if(ri EQUAL first_indent)
        if(rs MATCHES "^- ")
          string(SUBSTRING "${rs}" 2 -1 rs)
          string(APPEND ${out_var} ".IP \\- ${ri}\n")
        else()
          string(APPEND ${out_var} ".IP \"\" ${ri}\n")
        endif()
      endif()
      kv_roff(rs "${rs}")
      string(APPEND ${out_var} "${rs}\n")
    endforeach()
  endif()
endmacro()

# kv_comment_lines(<var> <list-var>): the text of a /* ... */ block's lines,
# without the blank lines it opens with.
function(kv_comment_lines var list_var)
  set(out "")
  set(started FALSE)
  foreach(line IN LISTS ${list_var})
    string(REGEX REPLACE "^ */\\*+ ?" "" line "${line}")
    string(REGEX REPLACE " *\\*/ *$" "" line "${line}")
    string(REGEX REPLACE "^ \\*( |$)" "" line "${line}")
    string(REGEX REPLACE " +$" "" line "${line}")
    if(started OR NOT line STREQUAL "")
      set(started TRUE)
      list(APPEND out "${line}")
    endif()
  endforeach()
  set(${var} "${out}" PARENT_SCOPE)
endfunction()

# --- Read the header: the preamble, then each declaration with its comment --
file(READ "${HEADER}" kv_text)
kv_lines(kv_all "${kv_text}")
set(kv_preamble "")
set(kv_comment "")
set(kv_in_comment FALSE)
set(kv_decl "")
set(kv_in_decl FALSE)
set(kv_names "")
foreach(kv_line IN LISTS kv_all)
  if(kv_in_decl)
    string(APPEND kv_decl " ${kv_line}")
  elseif(kv_in_comment)
    list(APPEND kv_comment "${kv_line}")
  elseif(kv_line MATCHES "^ */\\*")
    set(kv_comment "${kv_line}")
    set(kv_in_comment TRUE)
  elseif(kv_line MATCHES "^KESTROVANE_API ")
    set(kv_decl "${kv_line}")
    set(kv_in_decl TRUE)
  elseif(NOT kv_line MATCHES "^ *$")
    set(kv_comment "")  # a comment belongs only to what follows it at once
  endif()
  if(kv_in_comment AND kv_line MATCHES "\\*/")
    set(kv_in_comment FALSE)
    kv_comment_lines(kv_comment kv_comment)
    if(NOT kv_preamble)
      set(kv_preamble "${kv_comment}")
      set(kv_comment "")
    endif()
  endif()
  if(kv_in_decl AND kv_decl MATCHES "${kv_semi}")
    set(kv_in_decl FALSE)
    string(REGEX MATCH "([A-Za-z_][A-Za-z_0-9]*)\\(" kv_m "${kv_decl}")
    set(kv_name "${CMAKE_MATCH_1}")
    if(NOT kv_comment)
      message(FATAL_ERROR "${HEADER}: ${kv_name} has no comment above it")
    endif()
    list(APPEND kv_names ${kv_name})
    string(REGEX REPLACE "^KESTROVANE_API +| *KESTROVANE_NOEXCEPT" "" kv_decl "${kv_decl}")
    string(REGEX REPLACE "  +" " " kv_decl "${kv_decl}")
    string(REPLACE "( " "(" kv_decl "${kv_decl}")
    set(kv_decl_${kv_name} "${kv_decl}")
    set(kv_doc_${kv_name} "${kv_comment}")
    set(kv_comment "")
  endif()
endforeach()

set(kv_want ${ENTRIES})
set(kv_have ${kv_names})
list(SORT kv_want)
list(SORT kv_have)
if(NOT kv_want STREQUAL kv_have)
  message(FATAL_ERROR "${HEADER} declares [${kv_have}], the export list names [${kv_want}]")
endif()

# --- Shared page parts -------------------------------------------------------
string(REGEX MATCH "^([0-9]+)" kv_major "${VERSION}")
set(kv_library ".SH LIBRARY\nKestrovane frame geometry\n.RI ( libkestrovane \", \" \\-lkestrovane )\n")

# kv_th(<var> <name>): the title line. man sets the name and section at
# both ends of the header line and the manual's title between them; where
# the three do not fit in 78 columns, the middle is left out so that the
# name stays whole.
function(kv_th var name)
  string(LENGTH "${name}(3)" n)
  set(manual "Kestrovane Library Functions")
  string(LENGTH "${manual}" m)
  math(EXPR width "2 * ${n} + ${m} + 4")
  if(width GREATER 78)
    set(manual "")
  endif()
  set(${var} ".TH ${name} 3 ${DATE} \"Kestrovane ${VERSION}\" \"${manual}\"\n.nh\n.ad l\n"
      PARENT_SCOPE)
endfunction()

# kv_summary(<var> <name>): the first phrase of an entry's comment, for its
# NAME line and the overview's list.
function(kv_summary var name)
  set(text "")
  foreach(line IN LISTS kv_doc_${name})
    if(line MATCHES "^ " OR line STREQUAL "")
      break()
    endif()
    string(APPEND text " ${line}")
  endforeach()
  string(STRIP "${text}" text)
  string(REGEX REPLACE "^${name}: " "" text "${text}")
  string(REGEX REPLACE "( \\(|[.] |[.]$|: ).*" "" text "${text}")
  string(SUBSTRING "${text}" 0 1 head)
  string(SUBSTRING "${text}" 1 -1 tail)
  string(TOLOWER "${head}" head)
  set(text "${head}${tail}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

# kv_synopsis(<var> <declaration>): the prototype, one parameter a line
# once it is longer than a line.
function(kv_synopsis var decl)
  string(LENGTH "${decl}" n)
  if(n GREATER 66)
    string(REGEX MATCH "^[^(]*\\(" head "${decl}")
    string(LENGTH "${head}" hn)
    string(REPEAT " " ${hn} pad)
    string(REPLACE ", " ",\n${pad}" decl "${decl}")
  endif()
  kv_roff(decl "${decl}")
  set(${var} ".SH SYNOPSIS\n.nf\n.B #include <kestrovane.h>\n.PP\n${decl}\n.fi\n" PARENT_SCOPE)
endfunction()

# kv_write(<name> <content>)
function(kv_write name content)
  string(REPLACE "${kv_semi}" ";" content "${content}")
  string(REPLACE "${kv_lb}" "[" content "${content}")
  string(REPLACE "${kv_rb}" "]" content "${content}")
  file(WRITE "${OUT_DIR}/${name}.3" "${content}")
endfunction()

file(MAKE_DIRECTORY "${OUT_DIR}")
set(kv_sorted ${kv_names})
list(SORT kv_sorted)

# --- One page per entry --------------------------------------------------------
foreach(kv_name IN LISTS kv_names)
  kv_th(kv_page ${kv_name})
  kv_summary(kv_sum ${kv_name})
  kv_roff(kv_sum "${kv_sum}")
  string(APPEND kv_page ".SH NAME\n${kv_name} \\- ${kv_sum}\n${kv_library}")
  kv_synopsis(kv_syn "${kv_decl_${kv_name}}")
  kv_format(kv_desc kv_doc_${kv_name})
  string(APPEND kv_page "${kv_syn}.SH DESCRIPTION\n${kv_desc}")
  # The overview, then every other entry the text names.
  set(kv_see kestrovane)
  foreach(kv_other IN LISTS kv_sorted)
    if(NOT kv_other STREQUAL kv_name AND "${kv_doc_${kv_name}}" MATCHES "(^|[^A-Za-z0-9_])${kv_other}([^A-Za-z0-9_]|$)")
      list(APPEND kv_see ${kv_other})
    endif()
  endforeach()
  list(TRANSFORM kv_see APPEND " (3)")
  list(TRANSFORM kv_see PREPEND ".BR ")
  list(JOIN kv_see ",\n" kv_see)
  string(APPEND kv_page ".SH SEE ALSO\n${kv_see}\n")
  kv_write(${kv_name} "${kv_page}")
endforeach()

# --- The overview: the preamble ---------------------------------------------------
# Its first line names the header and what the library is; each line in
# capitals at the left margin starts a section.
list(POP_FRONT kv_preamble kv_first)
string(REGEX REPLACE "^[^ ]+ -- " "" kv_what "${kv_first}")
string(REGEX REPLACE "[.]$" "" kv_what "${kv_what}")
kv_th(kv_page kestrovane)
kv_roff(kv_what "${kv_what}")
string(APPEND kv_page ".SH NAME\nkestrovane \\- ${kv_what}\n${kv_library}")
string(APPEND kv_page ".SH SYNOPSIS\n.nf\n.B #include <kestrovane.h>\n.PP\n"
       ".B cc host.c $(pkg\\-config \\-\\-cflags \\-\\-libs kestrovane)\n.fi\n")
set(kv_heading DESCRIPTION)
set(kv_block "")
list(APPEND kv_preamble "END OF PREAMBLE")
foreach(kv_line IN LISTS kv_preamble)
  if(kv_line MATCHES "^[A-Z][-A-Z ]*[A-Z]$")
    kv_format(kv_body kv_block)
    kv_roff(kv_heading "${kv_heading}")
    string(APPEND kv_page ".SH ${kv_heading}\n${kv_body}")
    set(kv_heading "${kv_line}")
    set(kv_block "")
  else()
    list(APPEND kv_block "${kv_line}")
  endif()
endforeach()

string(APPEND kv_page ".SH ENTRIES\n")
foreach(kv_name IN LISTS kv_names)
  kv_summary(kv_sum ${kv_name})
  kv_roff(kv_sum "${kv_sum}")
  string(APPEND kv_page ".TP\n.BR ${kv_name} (3)\n${kv_sum}\n")
endforeach()

# The version macros, described by their own header's comment.
file(READ "${VERSION_HEADER}" kv_vtext)
string(FIND "${kv_vtext}" "*/" kv_vend)
math(EXPR kv_vend "${kv_vend} + 2")
string(SUBSTRING "${kv_vtext}" 0 ${kv_vend} kv_vcomment)
kv_lines(kv_vlines "${kv_vcomment}")
kv_comment_lines(kv_vlines kv_vlines)
kv_format(kv_vbody kv_vlines)
string(REGEX MATCHALL "#define (KESTROVANE_[A-Z_]+) [^\n]" kv_macros "${kv_vtext}")
list(TRANSFORM kv_macros REPLACE " .$" "")
list(TRANSFORM kv_macros REPLACE "#define " "")
list(JOIN kv_macros ", " kv_macros)
string(APPEND kv_page ".SH VERSIONS\n${kv_vbody}.PP\nMacros: ${kv_macros}; this is release ${VERSION}.\n"
       "The soname is libkestrovane.so.${kv_major}.\n")

string(APPEND kv_page ".SH FILES
.TP
.I include/kestrovane.h
the contract: every entry with what it computes, writes on failure and may
share storage
.TP
.I include/kestrovane.f90
the Fortran interface, as source: compile it with your compiler
.TP
.I lib/pkgconfig/kestrovane.pc
the pkg\\-config file
.TP
.I lib/cmake/Kestrovane/
the CMake package:
.B find_package(Kestrovane ${kv_major} CONFIG)
gives
.B Kestrovane::kestrovane
.SH LICENSE
MIT.
.SH SEE ALSO
")
set(kv_see ${kv_sorted})
list(TRANSFORM kv_see APPEND " (3)")
list(TRANSFORM kv_see PREPEND ".BR ")
list(JOIN kv_see ",\n" kv_see)
string(APPEND kv_page "${kv_see}\n")
kv_write(kestrovane "${kv_page}")
