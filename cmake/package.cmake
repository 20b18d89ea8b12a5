# The Debian package of the programs (scripts/package runs cpack on a Release build): the files
# `cmake --install` puts under /usr, the AppStream metainfo, the package's copyright and
# changelog, and the runtime dependencies dpkg-shlibdeps finds from the libraries linked.
include(GNUInstallDirs)
set(COLUMN_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/column-controller)
install(FILES packaging/org.columncontroller.controller.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES packaging/copyright DESTINATION ${COLUMN_DOC_DIR})
# Debian wants the changelog compressed, without a time stamp in the gzip header; a package
# without a Debian revision is native, whose changelog is changelog.gz.
set(COLUMN_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${COLUMN_CHANGELOG_GZ}
                   COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > ${COLUMN_CHANGELOG_GZ}
                   DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog VERBATIM)
add_custom_target(package-changelog ALL DEPENDS ${COLUMN_CHANGELOG_GZ})
install(FILES ${COLUMN_CHANGELOG_GZ} DESTINATION ${COLUMN_DOC_DIR})

# A manual page of each program from its --help, where help2man is installed.
find_program(HELP2MAN help2man)
if(HELP2MAN AND TARGET column-controller AND TARGET column-trend AND TARGET column-setup)
  set(pages)
  set(name_column-controller "controller of a small distillation column")
  set(name_column-demo "the controller's window on a simulated column")
  set(name_column-logger "temperature log from DS18B20 and hardware-monitoring sensors")
  set(name_column-setup "setup assistant of the column controller")
  set(name_column-sim "the column controller in virtual time: scripts, dry runs, replays")
  set(name_column-trend "chart of a column run's journal")
  set(name_column-guard "the relays' guard beside the column controller")
  foreach(program column-controller column-demo column-guard column-logger column-setup
                  column-sim column-trend)
    set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
    add_custom_command(OUTPUT ${page}.gz
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
                       COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
                               ${HELP2MAN} --no-info --no-discard-stderr --section 1
                               --name ${name_${program}} --output ${page}
                               $<TARGET_FILE:${program}>
                       COMMAND gzip -9nf ${page}
                       DEPENDS ${program} VERBATIM)
    list(APPEND pages ${page}.gz)
  endforeach()
  add_custom_target(manual-pages ALL DEPENDS ${pages})
  install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME column-controller)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # column-controller_VERSION_ARCH.deb
set(CPACK_PACKAGE_CONTACT "The column-controller developers <column-controller@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "controller of a small distillation column")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A desktop controller for a small distillation (rectification) column:\n"
    "it reads the temperature logger's log every cycle, regulates the product\n"
    "take-off, drives the column's relays through a parallel port, GPIO lines\n"
    "or a USB relay board, and stops the column on protective conditions.\n"
    "With it come column-setup (the setup assistant), column-logger (the log\n"
    "from DS18B20 and hwmon sensors), column-sim (dry runs against a simulated\n"
    "column) and column-trend (a run's chart).")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Not linked but loaded: Qt's platform plugins (the window on X11 or Wayland) and the fonts
# the panels are measured in.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-liberation2")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
