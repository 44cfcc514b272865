# Runs first when installing (install(CODE) in the top CMakeLists.txt): notes
# in BUILD/install_folders.txt each folder the install is about to make, so
# that the uninstall target removes exactly those and none that was there
# before. The folders are the destinations of the install scripts CMake
# generated for this build, with any parents they lack.
file(GLOB_RECURSE install_scripts "${twin_build_dir}/*cmake_install.cmake")
set(record "${twin_build_dir}/install_folders.txt")
set(folders)
if(EXISTS "${record}")
  file(STRINGS "${record}" folders)
endif()
foreach(script IN LISTS install_scripts)
  file(STRINGS "${script}" lines REGEX "file\\(INSTALL DESTINATION \"")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "DESTINATION \"([^\"]+)\"")
      continue()
    endif()
    string(CONFIGURE "${CMAKE_MATCH_1}" folder)
    if(NOT IS_ABSOLUTE "${folder}")
      set(folder "${CMAKE_INSTALL_PREFIX}/${folder}")
    endif()
    # Noted as the manifest notes files: without DESTDIR.
    while(NOT EXISTS "$ENV{DESTDIR}${folder}" AND NOT IS_SYMLINK "$ENV{DESTDIR}${folder}")
      list(APPEND folders "${folder}")
      get_filename_component(folder "${folder}" DIRECTORY)
    endwhile()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES folders)
list(JOIN folders "\n" text)
file(WRITE "${record}" "${text}\n")
