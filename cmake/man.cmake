# Section-3 man pages: one page per entry and the kestrovane(3) overview,
# made at build time from the header's own documentation by
# cmake/man-pages.cmake, so they cannot drift from the contract (the test
# hosts.man_pages holds every page against the header). The date is the
# release's, from the Debian changelog; the version is project(VERSION).
# They are installed compressed (gzip -9n: no name or time stamp, so the
# same sources give the same bytes), as man-db reads them and as Debian's
# packages must carry them.
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in kv_signoff REGEX "^ -- ")
string(REGEX MATCH "([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9])" kv_m "${kv_signoff}")
set(kv_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND kv_months "${CMAKE_MATCH_2}" kv_month)
math(EXPR kv_month "${kv_month} + 1")
math(EXPR kv_day "${CMAKE_MATCH_1}")
foreach(kv_part month day)
  if(kv_${kv_part} LESS 10)
    set(kv_${kv_part} "0${kv_${kv_part}}")
  endif()
endforeach()
set(KESTROVANE_RELEASE_DATE "${CMAKE_MATCH_3}-${kv_month}-${kv_day}")

set(kv_man_dir ${PROJECT_BINARY_DIR}/man)
set(KESTROVANE_MAN_PAGES ${kv_man_dir}/kestrovane.3)
foreach(kv_entry IN LISTS KESTROVANE_EXPORTS)
  list(APPEND KESTROVANE_MAN_PAGES ${kv_man_dir}/${kv_entry}.3)
endforeach()
add_custom_command(OUTPUT ${KESTROVANE_MAN_PAGES}
  COMMAND ${CMAKE_COMMAND} -DHEADER=${PROJECT_SOURCE_DIR}/include/kestrovane.h
          -DVERSION_HEADER=${PROJECT_SOURCE_DIR}/include/kestrovane_version.h.in
          -DOUT_DIR=${kv_man_dir} -DVERSION=${PROJECT_VERSION} -DDATE=${KESTROVANE_RELEASE_DATE}
          "-DENTRIES=${KESTROVANE_EXPORTS}" -P ${CMAKE_CURRENT_LIST_DIR}/man-pages.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/include/kestrovane.h
          ${PROJECT_SOURCE_DIR}/include/kestrovane_version.h.in
          ${CMAKE_CURRENT_LIST_DIR}/man-pages.cmake ${PROJECT_SOURCE_DIR}/src/boundary/exports.txt
  COMMENT "Man pages from include/kestrovane.h" VERBATIM)

set(kv_man_installed)
find_program(KESTROVANE_GZIP gzip)
foreach(kv_page_file IN LISTS KESTROVANE_MAN_PAGES)
  if(KESTROVANE_GZIP)
    add_custom_command(OUTPUT ${kv_page_file}.gz
      COMMAND ${KESTROVANE_GZIP} -9n -c ${kv_page_file} > ${kv_page_file}.gz
      DEPENDS ${kv_page_file} VERBATIM)
    list(APPEND kv_man_installed ${kv_page_file}.gz)
  else()
    list(APPEND kv_man_installed ${kv_page_file})
  endif()
endforeach()
add_custom_target(kestrovane_man ALL DEPENDS ${kv_man_installed})
install(FILES ${kv_man_installed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT Development)
