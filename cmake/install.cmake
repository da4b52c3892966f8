# `make install`: both programs, the desktop entry and its icon, the file type of .QEL
# files, and the man page of `qel`, under CMAKE_INSTALL_PREFIX (and DESTDIR).
include(GNUInstallDirs)

install(TARGETS qel-desktop qel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES desktop/qel-desktop.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES desktop/qel-desktop.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES desktop/qel-desktop.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
install(FILES desktop/qel-desktop.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES doc/qel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The desktop reads file types and handlers from caches; a package build (DESTDIR set)
# leaves that to the package's own triggers.
install(CODE [[
if(NOT DEFINED ENV{DESTDIR} OR "$ENV{DESTDIR}" STREQUAL "")
    find_program(QEL_UPDATE_MIME update-mime-database)
    find_program(QEL_UPDATE_DESKTOP update-desktop-database)
    if(QEL_UPDATE_MIME)
        execute_process(COMMAND ${QEL_UPDATE_MIME} "${CMAKE_INSTALL_PREFIX}/share/mime")
    endif()
    if(QEL_UPDATE_DESKTOP)
        execute_process(COMMAND ${QEL_UPDATE_DESKTOP} -q "${CMAKE_INSTALL_PREFIX}/share/applications")
    endif()
endif()
]])
