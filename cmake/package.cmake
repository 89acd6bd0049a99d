# What `cmake --install` puts where, and the Debian package `make package`
# makes of it with CPack. Each packager's choice is one cache variable.
include(GNUInstallDirs)

# Compressed as Debian wants them: no name or time in the gzip header. The
# README is the players' guide that the manual page points at, in the
# players' version that tools/players_readme.sed makes: without the links to
# the pictures and pages the package does not ship.
set(doc_gz ${CMAKE_BINARY_DIR}/doc)
set(docs_gz)
foreach(file data/skarvel.6 data/changelog)
  get_filename_component(name ${file} NAME)
  add_custom_command(OUTPUT ${doc_gz}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${doc_gz}
    COMMAND sh -c "gzip -9n <\"$1\" >\"$2\"" sh ${PROJECT_SOURCE_DIR}/${file} ${doc_gz}/${name}.gz
    DEPENDS ${file}
    VERBATIM)
  list(APPEND docs_gz ${doc_gz}/${name}.gz)
endforeach()
add_custom_command(OUTPUT ${doc_gz}/README.md.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${doc_gz}
  COMMAND sh -c "sed -f \"$1\" \"$2\" | gzip -9n >\"$3\"" sh
          ${PROJECT_SOURCE_DIR}/tools/players_readme.sed ${PROJECT_SOURCE_DIR}/README.md
          ${doc_gz}/README.md.gz
  DEPENDS README.md tools/players_readme.sed
  VERBATIM)
list(APPEND docs_gz ${doc_gz}/README.md.gz)
add_custom_target(docs ALL DEPENDS ${docs_gz})

# The homepage, when the project has one, in both places that show it.
if(SKARVEL_HOMEPAGE)
  set(SKARVEL_HOMEPAGE_URL "\n  <url type=\"homepage\">${SKARVEL_HOMEPAGE}</url>")
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${SKARVEL_HOMEPAGE})
endif()
configure_file(data/skarvel.metainfo.xml.in ${SKARVEL_APP_ID}.metainfo.xml @ONLY)

install(TARGETS skarvel RUNTIME DESTINATION ${SKARVEL_INSTALL_GAMESDIR})
install(FILES data/skarvel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/skarvel.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_BINARY_DIR}/${SKARVEL_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${doc_gz}/skarvel.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES data/copyright ${doc_gz}/changelog.gz ${doc_gz}/README.md.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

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
