# Run by CPack after it has built the .deb files (CPACK_POST_BUILD_SCRIPTS).
# CPack's DEB generator gives every package that holds a library in the
# loader's path a postinst and a postrm that call ldconfig. The run-time
# package refreshes the loader's cache through its ldconfig trigger instead,
# as Debian requires (the scripts would run ldconfig a second time, and
# lintian flags them: maintscript-calls-ldconfig). Each such package is
# unpacked, loses the two scripts, and is built again with the same contents
# and control data otherwise.
foreach(kv_deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT kv_deb MATCHES "\\.deb$")
    continue()
  endif()
  if(NOT CPACK_DEBIAN_DPKG_DEB)
    message(FATAL_ERROR "dpkg-deb not found (package dpkg): it removes CPack's ldconfig scripts")
  endif()
  set(kv_dir "${kv_deb}.contents")
  file(REMOVE_RECURSE "${kv_dir}")
  execute_process(COMMAND "${CPACK_DEBIAN_DPKG_DEB}" --raw-extract "${kv_deb}" "${kv_dir}"
                  COMMAND_ERROR_IS_FATAL ANY)
  set(kv_changed FALSE)
  foreach(kv_script postinst postrm)
    set(kv_file "${kv_dir}/DEBIAN/${kv_script}")
    if(EXISTS "${kv_file}")
      file(READ "${kv_file}" kv_text)
      # Only CPack's own ldconfig script: nothing else of ours is expected here.
      string(REGEX REPLACE "#[^\n]*\n|set -e|if \\[ \"\\$1\" = \"(configure|remove)\" \\]; then|ldconfig|fi|[ \t\n]"
             "" kv_rest "${kv_text}")
      if(NOT kv_rest STREQUAL "")
        message(FATAL_ERROR "${kv_deb}: ${kv_script} does more than call ldconfig:\n${kv_text}")
      endif()
      file(REMOVE "${kv_file}")
      set(kv_changed TRUE)
    endif()
  endforeach()
  if(kv_changed)
    execute_process(COMMAND "${CPACK_DEBIAN_DPKG_DEB}" --root-owner-group -Zgzip --build
                            "${kv_dir}" "${kv_deb}"
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(REMOVE_RECURSE "${kv_dir}")
endforeach()
