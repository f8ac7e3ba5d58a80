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

# The Maintainer of the package: -DORBLIS_PACKAGE_MAINTAINER="Name <address>",
# else the builder's name and address as Debian's tools take them
# (DEBFULLNAME and DEBEMAIL, or EMAIL, at configure time), else a placeholder
# on the reserved domain example.org, which names nobody.
if(DEFINED ENV{DEBEMAIL} AND NOT "$ENV{DEBEMAIL}" STREQUAL "")
  set(ORBLIS_DEFAULT_ADDRESS "$ENV{DEBEMAIL}")
elseif(DEFINED ENV{EMAIL} AND NOT "$ENV{EMAIL}" STREQUAL "")
  set(ORBLIS_DEFAULT_ADDRESS "$ENV{EMAIL}")
endif()
if(ORBLIS_DEFAULT_ADDRESS)
  if(DEFINED ENV{DEBFULLNAME} AND NOT "$ENV{DEBFULLNAME}" STREQUAL "")
    set(ORBLIS_DEFAULT_MAINTAINER "$ENV{DEBFULLNAME} <${ORBLIS_DEFAULT_ADDRESS}>")
  else()
    set(ORBLIS_DEFAULT_MAINTAINER "ORBLIS maintainers <${ORBLIS_DEFAULT_ADDRESS}>")
  endif()
else()
  set(ORBLIS_DEFAULT_MAINTAINER "ORBLIS maintainers <orblis@example.org>")
endif()
set(ORBLIS_PACKAGE_MAINTAINER "${ORBLIS_DEFAULT_MAINTAINER}"
  CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orblis)
set(CPACK_PACKAGE_CONTACT ${ORBLIS_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keyboard-driven browser for ISO 9660 CD-ROMs and disc images")
# No line may begin with "." (dpkg would take it for a control line).
set(CPACK_PACKAGE_DESCRIPTION
  "ORBLIS is a full-screen, keyboard-driven browser for the directory tree of an
ISO 9660 CD-ROM or disc image, with the look and keys of a PC-9800 MS-DOS
program: an 80x25 Shift-JIS text screen with a line-drawing frame. It tags
files, copies them off the disc, writes replayable file lists and drops to a
shell. Every disc access goes through the sector reader kelvar, which reads
devices, plain .iso images, and raw-sector images with a cue sheet or a
CloneCD, Alcohol or Nero descriptor (.cue, .ccd, .mds, .nrg).")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# What a Debian package holds beyond the installed files: its changelog, and
# programs stripped as dh_strip strips them (the compiler's .comment and .note
# sections too). A script that CPack runs over the staged files.
if(CMAKE_STRIP)
  set(ORBLIS_STRIP ${CMAKE_STRIP})
else()
  find_program(ORBLIS_STRIP strip REQUIRED)
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/changelog.in ${CMAKE_BINARY_DIR}/package/changelog @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/PackageFiles.cmake.in
  ${CMAKE_BINARY_DIR}/package/PackageFiles.cmake @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_BINARY_DIR}/package/PackageFiles.cmake)
include(CPack)
