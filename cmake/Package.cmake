# What the whole project installs beside the programs, and the Debian package
# that CPack builds from the same install: `cpack -G DEB` in a build folder
# gives twin-paradox_<version>_<arch>.deb.
include_guard(GLOBAL)
include(GNUInstallDirs)

# Debian reads a package's licences from one copyright file: the project's
# own and, for the glyphs, the font's, each kept once in the source.
set(copyright_sources ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/services/font/LICENSE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${copyright_sources})
file(READ ${PROJECT_SOURCE_DIR}/LICENSE project_licence)
file(READ ${PROJECT_SOURCE_DIR}/services/font/LICENSE font_licence)
file(WRITE ${CMAKE_BINARY_DIR}/copyright
  "twin-paradox: orvante, pelumis and twin-export\n\n"
  "Everything but the font:\n\n${project_licence}\n"
  "The 8 x 16 font:\n\n${font_licence}")
install(FILES ${CMAKE_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/twin-paradox)

set(CPACK_PACKAGE_NAME twin-paradox)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The twin paradox developers")
set(CPACK_PACKAGE_CONTACT "The twin paradox developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "programs that teach the twin paradox of special relativity")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"orvante draws a spacetime diagram of the travelling twin's turnaround, and
pelumis animates both twins' ages year by year, out and back; + and - change
the speed. twin-export writes what either program shows as PNG pictures and
GIF animations for lessons.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries' package names (libsdl2-2.0-0, libpng16-16, libgif7, ...) come
# from dpkg-shlibdeps, as the binaries link them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_GENERATOR DEB)
include(CPack)
