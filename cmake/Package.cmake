# What the whole project installs beside the programs, and its source package.
# The Debian package is built from debian/ (scripts/build-deb); CPack makes
# the source tarball: `cmake --build BUILD --target package_source` gives
# twin-paradox-<version>.tar.gz, the tree as git would hold it.
include_guard(GLOBAL)
include(GNUInstallDirs)

# The licences, in Debian's machine-readable form: the project's own and the
# font's, each with its own stanza.
install(FILES ${PROJECT_SOURCE_DIR}/debian/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/twin-paradox)

set(CPACK_PACKAGE_NAME twin-paradox)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The twin paradox developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "programs that teach the twin paradox of special relativity")
set(CPACK_GENERATOR TGZ)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME twin-paradox-${PROJECT_VERSION})
# What .gitignore keeps out of the repository, and what builds leave in the
# tree (debian/'s and dpkg-buildpackage's), stays out of the source package.
set(CPACK_SOURCE_IGNORE_FILES
  "/\\.git$" "/\\.git/" "/build[^/]*/" "/bench-results/" "/node_modules/"
  "/obj-[^/]*/" "/debian/twin-paradox/" "/debian/\\.debhelper/" "/debian/files$"
  "/debian/[^/]*\\.substvars$" "/debian/[^/]*debhelper[^/]*$")
include(CPack)
