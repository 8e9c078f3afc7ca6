# Facts that more than one file states, compared: run as
#   cmake -DSOURCE=<top of the tree> -DVERSION=<project version> -DCHECK=<name> -P check_docs.cmake
# CHECK names one group below; each fails (FATAL_ERROR, a non-zero status) with the file and the
# value that differ.
#
#   versions   the newest version of CHANGELOG.md and of debian/changelog is the project's
#   limits     the dictionary's and the phone line's limits: the program's constants, the README,
#              the manual pages
#   min-length digitword-dict's default minimum word length: its constant, the README, the manual
#              page
#   statuses   digitword's exit statuses as a shell sees them: the README's table, the manual page

cmake_minimum_required(VERSION 3.25)

# fact(FILE REGEX VAR): the first group of REGEX's first match in FILE, or a failure naming both.
function(fact file regex var)
  file(READ ${SOURCE}/${file} text)
  if(NOT text MATCHES "${regex}")
    message(FATAL_ERROR "${file}: nothing matches ${regex}")
  endif()
  set(value "${CMAKE_MATCH_1}")
  string(REPLACE "," "" value "${value}")
  set(${var} "${value}" PARENT_SCOPE)
endfunction()

# constant(NAME FOLDER VAR): the number a C++ constant NAME is defined as, in whichever source
# of FOLDER defines it (code moves between files; the value is what is compared).
function(constant name folder var)
  file(GLOB_RECURSE sources ${SOURCE}/${folder}/*.h ${SOURCE}/${folder}/*.cpp)
  foreach(source IN LISTS sources)
    file(READ ${source} text)
    if(text MATCHES "constexpr [a-z:_0-9 ]+ ${name} = ([0-9]+);")
      set(${var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "${folder}: no constant ${name} defined as a number")
endfunction()

# same(NAME WANT FILE REGEX [FILE REGEX]...): every FILE states WANT where its REGEX matches
# (no semicolon in a REGEX: the arguments are a CMake list).
function(same name want)
  set(args ${ARGN})
  list(LENGTH args n)
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET args ${i} file)
    list(GET args ${j} regex)
    fact(${file} "${regex}" got)
    if(NOT got STREQUAL want)
      message(FATAL_ERROR "${name}: ${file} says ${got}, expected ${want}")
    endif()
  endforeach()
  message(STATUS "${name}: ${want}")
endfunction()

if(CHECK STREQUAL "versions")
  same("version" "${VERSION}"
       CHANGELOG.md "\n## ([0-9]+\\.[0-9]+\\.[0-9]+)"
       debian/changelog "^digitword \\(([0-9.]+)-")
elseif(CHECK STREQUAL "limits")
  constant(kMaxWords formats words)
  same("dictionary lines" "${words}"
       README.md "one word per line, at most ([0-9,]+) lines"
       docs/digitword.1 "One word per line, at most ([0-9]+) lines"
       docs/digitword-dict.1 "at most ([0-9]+) words")
  constant(kPhoneLimit app phone)
  same("phone line" "${phone}"
       README.md "one number per line, at most ([0-9]+) characters"
       docs/digitword.1 "One number per line, at most ([0-9]+) characters")
elseif(CHECK STREQUAL "min-length")
  constant(kDefaultMinLength tools/dict min)
  same("digitword-dict minimum length" "${min}"
       README.md "drops words of fewer than N letters \\(default ([0-9]+)"
       docs/digitword-dict.1 "are not letters, [^)]*\\). The default, ([0-9]+), ")
elseif(CHECK STREQUAL "statuses")
  # The README's table: | how the run ends | status | shell sees |, up to the first line that is
  # not a row; the manual page: the .B values of EXIT STATUS.
  # (Lines split by hand: a row's semicolons would split it as a CMake list.)
  file(READ ${SOURCE}/README.md text)
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(readme "")
  set(in FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^\\| how the run ends \\| status \\| shell sees \\|")
      set(in TRUE)
    elseif(in AND line MATCHES "^\\|")
      if(line MATCHES "\\| ([0-9]+) \\|$")
        list(APPEND readme ${CMAKE_MATCH_1})
      endif()
    elseif(in)
      break()
    endif()
  endforeach()
  file(READ ${SOURCE}/docs/digitword.1 page)
  if(NOT page MATCHES "\n\\.SH EXIT STATUS\n(.*)\n\\.SH ")
    message(FATAL_ERROR "docs/digitword.1 has no EXIT STATUS section")
  endif()
  string(REGEX MATCHALL "\\.TP\n\\.B [0-9]+\n" items "${CMAKE_MATCH_1}")
  set(man "")
  foreach(item IN LISTS items)
    string(REGEX REPLACE "\\.TP\n\\.B ([0-9]+)\n" "\\1" value "${item}")
    list(APPEND man ${value})
  endforeach()
  foreach(side readme man)
    list(REMOVE_DUPLICATES ${side})
    list(SORT ${side} COMPARE NATURAL)
  endforeach()
  if(NOT readme STREQUAL man OR readme STREQUAL "")
    message(FATAL_ERROR "exit statuses: README.md has [${readme}], docs/digitword.1 [${man}]")
  endif()
  message(STATUS "exit statuses: ${readme}")
else()
  message(FATAL_ERROR "no check named '${CHECK}'")
endif()
