# twin_add_program(NAME LOOP_SOURCES file...)
#
# Adds one of the programs from its folder: NAME_loop, the program's own code,
# which the tests link with the headless backend; the executable NAME, its
# main.cpp with the loop and the window backend; and what installing it
# brings: the program, NAME.desktop, its AppStream metainfo, NAME.1 as a
# gzipped manual page, and its icon in the hicolor theme: NAME.svg, and
# icons/NAME-SIZE.png as packaging/render-icons renders it, the window's
# sizes of which also go into the program (the sizes: packaging/icon-sizes).
include_guard(GLOBAL)
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/TwinToolStep.cmake)

# twin_icon_sizes(USE OUTPUT_VARIABLE): the icon sizes of USE ("installed" or
# "window") from packaging/icon-sizes, the one list of them.
function(twin_icon_sizes use output_variable)
  set(list_file ${PROJECT_SOURCE_DIR}/packaging/icon-sizes)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
  file(STRINGS ${list_file} lines REGEX "^${use} ")
  list(LENGTH lines count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${list_file}: ${count} lines of ${use} sizes, not one")
  endif()
  string(REGEX REPLACE "^${use} +" "" sizes "${lines}")
  string(REGEX REPLACE " +" ";" sizes "${sizes}")
  set(${output_variable} ${sizes} PARENT_SCOPE)
endfunction()

# twin_install_manual_page(NAME OUTPUT_VARIABLE): installs NAME.1, made from
# NAME.1.in of this folder with the release's version and date (and, in a
# program's, the window's options from services/sdl/window.man), gzipped as
# Debian keeps manual pages; -n leaves the time out, so that the same page
# gives the same package. Sets OUTPUT_VARIABLE to the compressed file, for a
# target to depend on.
function(twin_install_manual_page name output_variable)
  set(manual ${CMAKE_CURRENT_BINARY_DIR}/${name}.1)
  # A program's page takes the window's part, the same for every program,
  # where it says @twin_window_manual@.
  set(window_manual ${PROJECT_SOURCE_DIR}/services/sdl/window.man)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${window_manual})
  file(READ ${window_manual} twin_window_manual)
  # Without its own opening comment, and its last line break, which the
  # placeholder's line gives.
  string(REGEX REPLACE "^(\\.\\\\\"[^\n]*\n)+" "" twin_window_manual "${twin_window_manual}")
  string(REGEX REPLACE "\n$" "" twin_window_manual "${twin_window_manual}")
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/${name}.1.in ${manual} @ONLY)
  twin_tool_step(compress NAME gzip WRITES ${manual}.gz COMMAND gzip -9nkf ${manual})
  add_custom_command(
    OUTPUT ${manual}.gz
    ${compress}
    DEPENDS ${manual}
    COMMENT "Compressing the manual page of ${name}"
    VERBATIM)
  install(FILES ${manual}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  set(${output_variable} ${manual}.gz PARENT_SCOPE)
endfunction()

function(twin_add_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LOOP_SOURCES")
  if(NOT arg_LOOP_SOURCES)
    message(FATAL_ERROR "twin_add_program(${name}): LOOP_SOURCES is missing")
  endif()

  add_library(${name}_loop STATIC ${arg_LOOP_SOURCES})
  target_include_directories(${name}_loop PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name}_loop PUBLIC twin_api twin_program_facts)

  add_executable(${name} main.cpp)
  if(EMSCRIPTEN)
    # The page is the browser's install: no files of a desktop to add.
    target_link_libraries(${name} PRIVATE ${name}_loop twin_page_words twin_backend_web)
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

  # The sizes desktops look for, and the scalable one.
  set(icons ${CMAKE_CURRENT_SOURCE_DIR}/icons)
  twin_icon_sizes(installed installed_sizes)
  foreach(size IN LISTS installed_sizes)
    install(FILES ${icons}/${name}-${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${name}.png)
  endforeach()
  install(FILES ${name}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  add_custom_target(${name}_installed_files ALL DEPENDS ${manual})

  # The window's icon at the sizes window managers ask for, compiled into the
  # program: an object listed on the executable is always linked, so its
  # registration runs before main without main knowing of it.
  set(window_icon_files)
  twin_icon_sizes(window window_sizes)
  foreach(size IN LISTS window_sizes)
    if(NOT size IN_LIST installed_sizes)
      message(FATAL_ERROR "packaging/icon-sizes: the window's size ${size} is not an installed size")
    endif()
    list(APPEND window_icon_files ${icons}/${name}-${size}.png)
  endforeach()
  set(window_icon ${CMAKE_CURRENT_BINARY_DIR}/${name}_window_icon.cpp)
  twin_tool_step(write_icon NAME make_window_icon WRITES ${window_icon}
                 COMMAND $<TARGET_FILE:make_window_icon> ${window_icon} ${window_icon_files})
  add_custom_command(
    OUTPUT ${window_icon}
    ${write_icon}
    DEPENDS make_window_icon ${window_icon_files}
    COMMENT "Writing the window icon of ${name}"
    VERBATIM)
  target_sources(${name} PRIVATE ${window_icon})
  # For the window tests, which compare the window's icon with the files.
  set_target_properties(${name} PROPERTIES TWIN_ICON_FOLDER ${icons})
endfunction()
