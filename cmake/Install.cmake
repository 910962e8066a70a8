# Where `cmake --install` puts zimvel.
#   system   (default): <prefix>/bin/zimvel, the desktop entry in share/applications, the icon in
#            share/icons/hicolor/scalable/apps with its small variants in 16x16/apps and
#            24x24/apps beside it, readme.txt in share/zimvel. The Debian package
#            (cpack -G DEB) is built from this layout. Installed there the program keeps its
#            pictures in the per-user data directory.
#   portable: a program folder, the executable with readme.txt beside it, which keeps its
#            pictures beside itself (scripts/run.sh installs this one into ~/zimvel).
set(ZIMVEL_INSTALL_LAYOUT "system" CACHE STRING "Install layout: system or portable")
set_property(CACHE ZIMVEL_INSTALL_LAYOUT PROPERTY STRINGS system portable)

if(ZIMVEL_INSTALL_LAYOUT STREQUAL "portable")
    install(TARGETS zimvel RUNTIME DESTINATION .)
    install(FILES ${PROJECT_SOURCE_DIR}/readme.txt ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
    return()
elseif(NOT ZIMVEL_INSTALL_LAYOUT STREQUAL "system")
    message(FATAL_ERROR "ZIMVEL_INSTALL_LAYOUT must be system or portable, not ${ZIMVEL_INSTALL_LAYOUT}")
endif()

include(GNUInstallDirs)
install(TARGETS zimvel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/readme.txt DESTINATION ${CMAKE_INSTALL_DATADIR}/zimvel)
install(FILES ${PROJECT_SOURCE_DIR}/data/zimvel.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/zimvel.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# At menu and panel sizes the sixteen cells run into one blob: a variant drawn on the pixel grid
# with fewer cells, under the icon's own name in the theme's fixed-size folders.
foreach(size 16 24)
    install(FILES ${PROJECT_SOURCE_DIR}/data/zimvel-${size}.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME zimvel.svg)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: cpack -G DEB in the build directory. Its dependencies are worked out from
# the libraries the program links (dpkg-shlibdeps, from dpkg-dev, and the file utility).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zimvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "zimvel")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "movie pictures for slow-scan television")
set(CPACK_PACKAGE_DESCRIPTION
    "zimvel runs beside an SSTV program. It splits a received movie picture (one 640 x 496 \
SSTV picture carrying sixteen frames in a 4 x 4 grid) into frames, plays them, keeps a small \
library of received movies and exports a movie as an animated GIF.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "zimvel developers <zimvel@invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
