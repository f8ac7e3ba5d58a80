# Installing and packaging. `cmake --install BUILD` puts orblis and kelvar
# side by side into bin/ (orblis runs the kelvar beside it) and a manual page
# for each into share/man/man1/; `cpack -G DEB` in a build tree makes a Debian
# package of the same, its dependencies found from the libraries the programs
# link (dpkg-shlibdeps, from dpkg-dev).
include(GNUInstallDirs)

install(TARGETS orblis kelvar RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual pages are installed compressed, as Debian keeps them; -n leaves
# the name and time out, so the same page gives the same bytes.
find_program(ORBLIS_GZIP gzip REQUIRED)
set(ORBLIS_MAN_PAGES)
foreach(page orblis.1 kelvar.1)
  set(compressed ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND sh -c "\"$0\" -9 -n -c \"$1\" > \"$2\"" ${ORBLIS_GZIP} ${PROJECT_SOURCE_DIR}/man/${page} ${compressed}
    DEPENDS ${PROJECT_SOURCE_DIR}/man/${page}
    COMMENT "Compressing the manual page ${page}"
    VERBATIM)
  list(APPEND ORBLIS_MAN_PAGES ${compressed})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${ORBLIS_MAN_PAGES})
install(FILES ${ORBLIS_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(ORBLIS_PACKAGE_MAINTAINER "ORBLIS maintainers <orblis@localhost>"
  CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orblis)
set(CPACK_PACKAGE_CONTACT ${ORBLIS_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keyboard-driven browser for ISO 9660 CD-ROMs and disc images")
set(CPACK_PACKAGE_DESCRIPTION
  "ORBLIS is a full-screen, keyboard-driven browser for the directory tree of an
ISO 9660 CD-ROM or disc image, with the look and keys of a PC-9800 MS-DOS
program: an 80x25 Shift-JIS text screen with a line-drawing frame. It tags
files, copies them off the disc, writes replayable file lists and drops to a
shell. Every disc access goes through the sector reader kelvar, which reads
.iso images, devices, and raw-sector images described by .cue, .ccd, .mds or
.nrg files.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
