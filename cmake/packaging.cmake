# What `cmake --install` puts where, and the packages CPack makes of it: a Debian package and a
# tarball (from the release preset: cpack -G DEB, cpack -G TGZ, or cpack --preset release).
#
# Besides the programs (installed by their own folders): the manual pages gzipped, shell
# completion for bash and zsh, the bundled example under share/doc/digitword/examples, and under
# share/doc/digitword the Debian copyright file, the Debian changelog and the project's
# CHANGELOG, gzipped (DIGITWORD_DEBIAN_FILES: a build under debian/rules leaves those to
# debhelper). lintian's overrides go only into the CPack package (its component debian-package,
# which a plain `cmake --install` leaves out). The package's fields and its Debian revision come
# from debian/control and debian/changelog (cmake/debian-fields.cmake); lintian passes it without
# errors or warnings. Without debian/ (the upstream tarball) CPack makes the tarball alone, and
# share/doc/digitword gets the licence and the changelog as they stand.

set(DIGITWORD_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME})
include(cmake/debian-fields.cmake)
option(DIGITWORD_DEBIAN_FILES
       "Install the Debian copyright, changelogs and lintian overrides (off under debian/rules)" ON)
if(NOT DIGITWORD_HAVE_DEBIAN)
  set(DIGITWORD_DEBIAN_FILES OFF)
endif()
find_program(DIGITWORD_GZIP gzip)

# digitword_install_gzipped(SOURCE NAME DESTINATION): installs SOURCE as NAME.gz, compressed
# at configure time (-n: no name or time inside, so the same text gives the same bytes); as
# NAME, uncompressed, where there is no gzip.
function(digitword_install_gzipped source name destination)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  if(DIGITWORD_GZIP)
    set(packed ${CMAKE_BINARY_DIR}/packaging/${name}.gz)
    get_filename_component(dir ${packed} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    execute_process(COMMAND ${DIGITWORD_GZIP} -9n -c ${source} OUTPUT_FILE ${packed}
                    RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "gzip ${source} failed")
    endif()
    install(FILES ${packed} DESTINATION ${destination} PERMISSIONS OWNER_READ OWNER_WRITE
            GROUP_READ WORLD_READ)
  else()
    install(FILES ${source} DESTINATION ${destination} RENAME ${name}
            PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
endfunction()

# The manual pages as they stand in docs/ (their version is the project's: the Docs.versions test
# compares them). The Windows zip has them as text instead: cmake/windows-package.cmake.
set(DIGITWORD_MANUAL_PAGES digitword.1 digitword-dict.1 digitword-best.1 digitword-words.1)
foreach(page ${DIGITWORD_MANUAL_PAGES})
  configure_file(${CMAKE_SOURCE_DIR}/docs/${page} ${CMAKE_BINARY_DIR}/docs/${page} COPYONLY)
  if(NOT WIN32)
    digitword_install_gzipped(${CMAKE_BINARY_DIR}/docs/${page} man1/${page}
                              ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()

# Shell completion, the Debian copyright file and the changelogs: not in the Windows zip, which
# has no shells or Debian files of that kind (cmake/windows-package.cmake says what it holds).
if(NOT WIN32)
  # Shell completion, where bash-completion and zsh look for it.
  install(FILES completions/digitword.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME digitword)
  install(FILES completions/digitword-dict.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME digitword-dict)
  install(FILES completions/digitword-best.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME digitword-best)
  install(FILES completions/digitword-words.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME digitword-words)
  install(FILES completions/_digitword completions/_digitword-dict completions/_digitword-best
                completions/_digitword-words
          DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
  # The bundled example (a German dictionary and phone numbers that show it off) with the note
  # of where its words come from and under which licence.
  install(FILES examples/words.txt examples/phones.txt examples/README.md
          DESTINATION ${DIGITWORD_DOC_DIR}/examples)
endif()
if(NOT WIN32 AND NOT DIGITWORD_HAVE_DEBIAN)
  # The upstream tarball, which has no debian/: the licence and the changelog as they are.
  install(FILES LICENSE DESTINATION ${DIGITWORD_DOC_DIR})
  digitword_install_gzipped(${CMAKE_SOURCE_DIR}/CHANGELOG.md doc/changelog ${DIGITWORD_DOC_DIR})
endif()
if(NOT WIN32 AND DIGITWORD_DEBIAN_FILES)
  # The licence and the changelogs; lintian's overrides, with the reason for each, only in the
  # package (CPACK_INSTALL_CMAKE_PROJECTS below names their component).
  install(FILES debian/copyright DESTINATION ${DIGITWORD_DOC_DIR})
  digitword_install_gzipped(${CMAKE_SOURCE_DIR}/debian/changelog doc/changelog.Debian
                            ${DIGITWORD_DOC_DIR})
  digitword_install_gzipped(${CMAKE_SOURCE_DIR}/CHANGELOG.md doc/changelog ${DIGITWORD_DOC_DIR})
  install(FILES debian/digitword.lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME digitword PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
          COMPONENT debian-package EXCLUDE_FROM_ALL)
  set(CPACK_INSTALL_CMAKE_PROJECTS
      "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/;${CMAKE_BINARY_DIR};${PROJECT_NAME};debian-package;/")
endif()

set(CPACK_PACKAGE_NAME digitword)
set(CPACK_PACKAGE_VENDOR "The digitword developers")
set(CPACK_PACKAGE_CONTACT "${DIGITWORD_DEB_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${DIGITWORD_DEB_SUMMARY}")
set(CPACK_PACKAGE_DESCRIPTION "${DIGITWORD_DEB_DESCRIPTION}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${DIGITWORD_DEB_HOMEPAGE}")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
if(DIGITWORD_HAVE_DEBIAN)
  set(CPACK_GENERATOR "DEB;TGZ")
else()
  set(CPACK_GENERATOR "TGZ")
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_FILE_NAME "digitword-${PROJECT_VERSION}-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${DIGITWORD_DEB_REVISION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION ${DIGITWORD_DEB_SECTION})
set(CPACK_DEBIAN_PACKAGE_PRIORITY ${DIGITWORD_DEB_PRIORITY})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The cross build for 64-bit ARM (cpack --preset linux-arm64): Debian's name of the architecture,
# and the dependencies computed at packaging time from the programs' own symbol versions and
# libraries (cmake/deb-depends.cmake), since dpkg-shlibdeps on this host cannot read arm64
# libraries.
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/packaging/deb-depends.cmake
       CONTENT "set(DIGITWORD_DEB_PROGRAMS \"$<TARGET_FILE:digitword>;$<TARGET_FILE:digitword-dict>;$<TARGET_FILE:digitword-best>;$<TARGET_FILE:digitword-words>\")
set(DIGITWORD_OBJDUMP \"${CMAKE_OBJDUMP}\")
include(\"${CMAKE_SOURCE_DIR}/cmake/deb-depends.cmake\")
")
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/packaging/deb-depends.cmake)
endif()
# The Windows build's zip (`cpack -G ZIP` in the windows-x64 build).
include(cmake/windows-package.cmake)
include(CPack)
