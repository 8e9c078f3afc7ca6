# The package's fields read from debian/, so that the CPack package and the one dpkg-buildpackage
# makes say the same: DIGITWORD_DEB_MAINTAINER, DIGITWORD_DEB_HOMEPAGE (empty without a Homepage
# field), DIGITWORD_DEB_SECTION, DIGITWORD_DEB_PRIORITY, DIGITWORD_DEB_SUMMARY and
# DIGITWORD_DEB_DESCRIPTION (the long text, its lines joined by newlines) from debian/control;
# DIGITWORD_DEB_REVISION from the newest entry of debian/changelog, whose upstream part must be
# PROJECT_VERSION (a version raised in one place only stops the configure).
#
# The upstream tarball (scripts/dist) leaves debian/ to the packaging: without it
# DIGITWORD_HAVE_DEBIAN is FALSE and nothing is read.

set(DIGITWORD_HAVE_DEBIAN FALSE)
if(NOT EXISTS ${CMAKE_SOURCE_DIR}/debian/control OR NOT EXISTS ${CMAKE_SOURCE_DIR}/debian/changelog)
  message(STATUS "No debian/ folder: no Debian package from CPack")
  return()
endif()
set(DIGITWORD_HAVE_DEBIAN TRUE)

set(_control ${CMAKE_SOURCE_DIR}/debian/control)
set(_changelog ${CMAKE_SOURCE_DIR}/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_control} ${_changelog})

# digitword_control_field(FIELD VAR [OPTIONAL]): the first value of FIELD in debian/control
# (empty for an OPTIONAL field that is not there).
function(digitword_control_field field var)
  file(STRINGS ${_control} lines REGEX "^${field}:")
  if(NOT lines AND "${ARGN}" STREQUAL "OPTIONAL")
    set(${var} "" PARENT_SCOPE)
    return()
  elseif(NOT lines)
    message(FATAL_ERROR "debian/control has no ${field} field")
  endif()
  list(GET lines 0 line)
  string(REGEX REPLACE "^${field}:[ \t]*" "" value "${line}")
  set(${var} "${value}" PARENT_SCOPE)
endfunction()

digitword_control_field(Maintainer DIGITWORD_DEB_MAINTAINER)
digitword_control_field(Homepage DIGITWORD_DEB_HOMEPAGE OPTIONAL)
digitword_control_field(Section DIGITWORD_DEB_SECTION)
digitword_control_field(Priority DIGITWORD_DEB_PRIORITY)
digitword_control_field(Description DIGITWORD_DEB_SUMMARY)

# The long description: the lines after Description: that begin with a space, up to the next
# field or the end; a lone "." is an empty line.
file(STRINGS ${_control} _lines)
set(DIGITWORD_DEB_DESCRIPTION "")
set(_in FALSE)
foreach(_line IN LISTS _lines)
  if(_line MATCHES "^Description:")
    set(_in TRUE)
  elseif(_in AND _line MATCHES "^ ")
    string(REGEX REPLACE "^ " "" _text "${_line}")
    if(_text STREQUAL ".")
      set(_text "")
    endif()
    if(DIGITWORD_DEB_DESCRIPTION STREQUAL "")
      set(DIGITWORD_DEB_DESCRIPTION "${_text}")
    else()
      string(APPEND DIGITWORD_DEB_DESCRIPTION "\n${_text}")
    endif()
  else()
    set(_in FALSE)
  endif()
endforeach()

# digitword (1.2.0-1) unstable; urgency=medium
file(STRINGS ${_changelog} _head LIMIT_COUNT 1)
if(NOT _head MATCHES "^digitword \\(([^-)]+)-([^)]+)\\) ")
  message(FATAL_ERROR "debian/changelog does not begin with a digitword (VERSION-REVISION) entry")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "debian/changelog's newest entry is version ${CMAKE_MATCH_1}, the project's "
                      "is ${PROJECT_VERSION}: add an entry for ${PROJECT_VERSION}")
endif()
set(DIGITWORD_DEB_REVISION ${CMAKE_MATCH_2})
