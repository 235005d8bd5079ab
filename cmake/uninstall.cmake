# Removes the files a `cmake --install` wrote, as listed in its manifest
# (install_manifest.txt in the build tree, with DESTDIR already applied).
# Folders are left in place: one the install made may also hold other files.
#   cmake -DMANIFEST=<build>/install_manifest.txt -P uninstall.cmake
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "${MANIFEST} does not exist: nothing has been installed from this "
                      "build tree (or its files were removed already)")
endif()
file(STRINGS "${MANIFEST}" kv_files)
set(kv_removed 0)
set(kv_failed "")
foreach(kv_file IN LISTS kv_files)
  # A symbolic link counts even when what it points at has gone already.
  if(EXISTS "${kv_file}" OR IS_SYMLINK "${kv_file}")
    file(REMOVE "${kv_file}")
    if(EXISTS "${kv_file}" OR IS_SYMLINK "${kv_file}")
      string(APPEND kv_failed "\n  ${kv_file}")
    else()
      message(STATUS "Removed: ${kv_file}")
      math(EXPR kv_removed "${kv_removed} + 1")
    endif()
  endif()
endforeach()
if(kv_failed)
  message(FATAL_ERROR "could not remove (permissions?):${kv_failed}")
endif()
list(LENGTH kv_files kv_listed)
message(STATUS "${kv_removed} of the ${kv_listed} installed files removed")
