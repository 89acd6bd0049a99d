# What `cmake --install` puts where, and the Debian package `make package`
# makes of it with CPack. Each packager's choice is one cache variable.
include(GNUInstallDirs)

set(SKARVEL_MAINTAINER "The Skarvel developers <maintainers@users.noreply.c-seed-dfa7defb.example>"
    CACHE STRING "The package's Maintainer field: a name and a contact address")
# A fork that ships under its own name gives its own reverse-DNS id here.
set(SKARVEL_APP_ID io.github.skarvel.skarvel CACHE STRING "The AppStream component id")
# Debian's games go to /usr/games.
set(SKARVEL_INSTALL_GAMESDIR games CACHE STRING "Where the game is installed, under the prefix")

# Compressed as Debian wants them: no name or time in the gzip header.
set(doc_gz ${CMAKE_BINARY_DIR}/doc)
add_custom_command(OUTPUT ${doc_gz}/skarvel.6.gz ${doc_gz}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${doc_gz}
  COMMAND sh -c "gzip -9n <\"$1\" >\"$2\" && gzip -9n <\"$3\" >\"$4\"" sh
          ${PROJECT_SOURCE_DIR}/data/skarvel.6 ${doc_gz}/skarvel.6.gz
          ${PROJECT_SOURCE_DIR}/data/changelog ${doc_gz}/changelog.gz
  DEPENDS data/skarvel.6 data/changelog
  VERBATIM)
add_custom_target(docs ALL DEPENDS ${doc_gz}/skarvel.6.gz ${doc_gz}/changelog.gz)
configure_file(data/skarvel.metainfo.xml.in ${SKARVEL_APP_ID}.metainfo.xml @ONLY)

install(TARGETS skarvel RUNTIME DESTINATION ${SKARVEL_INSTALL_GAMESDIR})
install(FILES data/skarvel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/skarvel.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_BINARY_DIR}/${SKARVEL_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${doc_gz}/skarvel.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES data/copyright ${doc_gz}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The run-time dependencies (the SDL2 library, not its -dev package, and the
# C++ library unless linked in) are read off the binary by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME skarvel)
set(CPACK_PACKAGE_VENDOR "The Skarvel developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arcade game: keep a craft aloft while the rules keep changing")
# One string, its lines wrapped for Debian's 80 columns.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Keep the white craft inside the window by firing its four thrusters with\n"
       "D, F, J and K. Every five seconds one rule changes at random: the ring of\n"
       "thrusters turns, gravity changes, or two keys exchange their thrusters.\n"
       "The score is how long the flight lasts.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Folders as Debian makes them, whatever the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SKARVEL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# cpack reads this when it runs: the package's times are the source's.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/cpack_epoch.cmake)
file(WRITE ${CMAKE_BINARY_DIR}/cpack_epoch.cmake "set(ENV{SOURCE_DATE_EPOCH} ${SKARVEL_EPOCH})\n")
include(CPack)
