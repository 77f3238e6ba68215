# What `cmake --install` puts on the system, and the Debian package of it
# (`cpack -G DEB` in the build folder):
#   bin/resonote, bin/resonotew
#   share/applications/resonotew.desktop
#   share/icons/hicolor/NxN/apps/resonotew.png (drawn by the program's own code)
#   share/man/man1/resonote.1, resonotew.1
#   share/doc/resonote/README.md
include(GNUInstallDirs)

install(TARGETS resonote RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(RESONOTE_MAN_DIR ${PROJECT_BINARY_DIR}/man)
foreach(page resonote.1 resonotew.1)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/${page} ${RESONOTE_MAN_DIR}/${page} @ONLY)
endforeach()
install(FILES ${RESONOTE_MAN_DIR}/resonote.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(TARGET resonotew)
    install(TARGETS resonotew RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${RESONOTE_MAN_DIR}/resonotew.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/resonotew.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    # One folder per size, as the hicolor theme lays them out.
    install(DIRECTORY ${RESONOTE_ICON_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor
            FILES_MATCHING PATTERN "resonotew.png")
endif()

set(CPACK_PACKAGE_NAME resonote)
set(CPACK_PACKAGE_VENDOR "Resonote")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Commodore 64 SID tunes to MIDI files and SID register dumps")
set(CPACK_PACKAGE_DESCRIPTION
    "Resonote runs a SID tune's own 6510 code in an emulated C64, follows the notes of the three voices and \
writes a Standard MIDI File or a plain-text dump of the SID registers. It has a command-line program, \
resonote, and a desktop program, resonotew.")
set(CPACK_PACKAGE_CONTACT "Resonote developers <resonote@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The library dependencies (Qt 6, libX11, the C++ runtime) come from
# dpkg-shlibdeps, which reads them off the installed programs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The desktop program draws through a Qt platform plugin; on Wayland sessions
# Qt's own plugin avoids the detour through XWayland.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qt6-wayland")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
