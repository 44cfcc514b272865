# twin_add_program(NAME LOOP_SOURCES file... ICON_SQUARE left top side)
#
# Adds one of the programs from its folder: NAME_loop, the program's own code,
# which the tests link with the headless backend; the executable NAME, its
# main.cpp with the loop and the window backend; and what installing it
# brings: the program, NAME.desktop, its AppStream metainfo, NAME.1 as a
# gzipped manual page, and icons in the hicolor theme cut out of the
# program's own picture at ICON_SQUARE (screen pixels) as the exporter writes it at velocity 0.6; the
# same icon goes into the program for its window.
include_guard(GLOBAL)
include(GNUInstallDirs)

# twin_install_manual_page(NAME OUTPUT_VARIABLE): installs NAME.1, made from
# NAME.1.in of this folder with the release's version and date, gzipped as
# Debian keeps manual pages; -n leaves the time out, so that the same page
# gives the same package. Sets OUTPUT_VARIABLE to the compressed file, for a
# target to depend on.
function(twin_install_manual_page name output_variable)
  set(manual ${CMAKE_CURRENT_BINARY_DIR}/${name}.1)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/${name}.1.in ${manual} @ONLY)
  add_custom_command(
    OUTPUT ${manual}.gz
    COMMAND gzip -9nkf ${manual}
    DEPENDS ${manual}
    COMMENT "Compressing the manual page of ${name}"
    VERBATIM)
  install(FILES ${manual}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  set(${output_variable} ${manual}.gz PARENT_SCOPE)
endfunction()

function(twin_add_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LOOP_SOURCES;ICON_SQUARE")
  if(NOT arg_LOOP_SOURCES)
    message(FATAL_ERROR "twin_add_program(${name}): LOOP_SOURCES is missing")
  endif()
  list(LENGTH arg_ICON_SQUARE square_length)
  if(NOT square_length EQUAL 3)
    message(FATAL_ERROR "twin_add_program(${name}): ICON_SQUARE needs left, top and side")
  endif()

  add_library(${name}_loop STATIC ${arg_LOOP_SOURCES})
  target_include_directories(${name}_loop PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name}_loop PUBLIC twin_api)

  add_executable(${name} main.cpp)
  if(EMSCRIPTEN)
    # The page is the browser's install: no files of a desktop to add.
    target_link_libraries(${name} PRIVATE ${name}_loop twin_backend_web)
    return()
  endif()
  target_link_libraries(${name} PRIVATE ${name}_loop twin_backend_sdl)

  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${name}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

  twin_install_manual_page(${name} manual)

  # What software centres list: NAME.metainfo.xml.in with the release and the
  # program's component id.
  set(twin_component_id ${twin_component_prefix}.${name})
  configure_file(${name}.metainfo.xml.in ${CMAKE_CURRENT_BINARY_DIR}/${twin_component_id}.metainfo.xml @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${twin_component_id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  set(icons ${CMAKE_CURRENT_BINARY_DIR}/icons)
  set(icon_files)
  # The sizes desktops look for.
  foreach(size IN ITEMS 16 22 24 32 48 64 128 256)
    set(icon ${icons}/${size}x${size}/${name}.png)
    add_custom_command(
      OUTPUT ${icon}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${icons}/${size}x${size}
      COMMAND make_icon ${name} ${arg_ICON_SQUARE} ${size} ${icon}
      DEPENDS make_icon
      VERBATIM)
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    list(APPEND icon_files ${icon})
  endforeach()
  add_custom_target(${name}_installed_files ALL DEPENDS ${manual} ${icon_files})

  # The window's icon, the desktop's at 64 x 64, compiled into the program:
  # an object listed on the executable is always linked, so its registration
  # runs before main without main knowing of it.
  set(window_icon ${icons}/${name}_window_icon.cpp)
  add_custom_command(
    OUTPUT ${window_icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${icons}
    COMMAND make_icon --source ${name} ${arg_ICON_SQUARE} 64 ${window_icon}
    DEPENDS make_icon
    COMMENT "Writing the window icon of ${name}"
    VERBATIM)
  target_sources(${name} PRIVATE ${window_icon})
  # For the window tests, which compare the window's icon with the desktop's.
  set_target_properties(${name} PROPERTIES TWIN_DESKTOP_ICON_64 ${icons}/64x64/${name}.png)
endfunction()
