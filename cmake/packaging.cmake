# The installed layout (GNUInstallDirs) and the Debian package made from it.
include(GNUInstallDirs)

install(TARGETS foldarium RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Where the program looks for its SMB worker (see smbclient_posix.cpp).
install(TARGETS foldarium-smb RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/foldarium)
# The extraction worker, which only the program starts (desktop/installlayout.h).
install(TARGETS foldarium-extract RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/foldarium)
install(FILES packaging/foldarium.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/org.foldarium.foldarium.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES src/resources/icons/foldarium.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES packaging/icons/foldarium-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME foldarium.png)
endforeach()
# The demo a first start copies into the user's data directory.
install(DIRECTORY demo/ DESTINATION ${CMAKE_INSTALL_DATADIR}/foldarium/demo
        PATTERN .gitkeep EXCLUDE)

# Debian wants the manual page and the changelog compressed, reproducibly.
set(FOLDARIUM_GZ ${CMAKE_BINARY_DIR}/gz)
add_custom_command(
  OUTPUT ${FOLDARIUM_GZ}/foldarium.1.gz ${FOLDARIUM_GZ}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${FOLDARIUM_GZ}
  COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/packaging/foldarium.1 > ${FOLDARIUM_GZ}/foldarium.1.gz
  COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/packaging/changelog > ${FOLDARIUM_GZ}/changelog.gz
  DEPENDS packaging/foldarium.1 packaging/changelog
  VERBATIM)
add_custom_target(compressed ALL DEPENDS ${FOLDARIUM_GZ}/foldarium.1.gz ${FOLDARIUM_GZ}/changelog.gz)
install(FILES ${FOLDARIUM_GZ}/foldarium.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/copyright ${FOLDARIUM_GZ}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/foldarium)
# The project has no mail address, and the package names none (see the file).
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME foldarium)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME foldarium)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Foldarium developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "document manager for office staff")
# The synopsis comes from the summary; this is the long description.
set(CPACK_PACKAGE_DESCRIPTION
    "Foldarium shows a catalog of cabinets, folders and documents as a tree of\n\
descriptions. Users open a document with its usual application, copy or move\n\
it to another folder, rename or delete it, make new documents from a\n\
cabinet's templates and new folders, without handling files themselves.\n\
.\n\
The catalog is a set of Windows-1251 INI files and directories that can be\n\
edited by hand and travel with the program. The user interface is in\n\
Ukrainian.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Foldarium developers")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # foldarium_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beside what the linked libraries need (shlibdeps names those, libqt6svg6 with
# the SVG plugins that draw every picture among them): the sound libraries,
# which the program loads when music first plays, so shlibdeps does not see
# them; xdg-open for documents, the General MIDI sound font for the music, and
# Qt's Ukrainian texts.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libsdl2-2.0-0, libsdl2-mixer-2.0-0, libfluidsynth3, xdg-utils, timgm6mb-soundfont, qt6-translations-l10n")
# catdoc reads Word and Excel 97 documents for the full-text search; without
# it they are found by their description alone.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation, catdoc")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
include(CPack)
