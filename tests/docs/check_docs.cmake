# Facts that more than one file states, compared: run as
#   cmake -DSOURCE=<top of the tree> -DVERSION=<project version> -DCHECK=<name>
#         [-DPROGRAMS=<program>|<program>...] -P check_docs.cmake
# CHECK names one group below; each fails (FATAL_ERROR, a non-zero status) with the file and the
# value that differ.
#
#   versions   the project's version (VERSION, from CMakeLists.txt) is that of CHANGELOG.md's
#              newest dated section, of debian/changelog's newest entry (where there is a
#              debian/: the upstream tarball has none), of every manual page (its header, whose
#              date is that section's, and its VERSION section), of the package names in the
#              README, and the first line of each of PROGRAMS' --version
#   limits     the dictionary's and the phone line's limits: the program's constants, the README,
#              the manual pages
#   min-length digitword-dict's default minimum word length: its constant, the README, the manual
#              page
#   words      digitword-words' default count of lines, the most digits it words, the dictionary
#              limit: its constants, its manual page, docs/ARCHITECTURE.md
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
  # "## 1.2.0 — 2027-01-04": a section above it without a date ("## Unreleased") is work not
  # yet released.
  set(dated "\n## ([0-9]+\\.[0-9]+\\.[0-9]+) — ([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\n")
  same("version" "${VERSION}" CHANGELOG.md "${dated}")
  file(READ ${SOURCE}/CHANGELOG.md text)
  string(REGEX MATCH "${dated}" ignored "${text}")
  set(date "${CMAKE_MATCH_2}")
  if(EXISTS ${SOURCE}/debian/changelog)
    same("version" "${VERSION}" debian/changelog "^digitword \\(([0-9.]+)-")
  endif()
  file(GLOB pages RELATIVE ${SOURCE} ${SOURCE}/docs/*.1)
  foreach(page IN LISTS pages)
    same("version" "${VERSION}"
         ${page} "^\\.TH [^\n]* \"digitword ([^\"]*)\""
         ${page} "\n\\.SH VERSION\n[^\n]* digitword ([0-9][^ \n]*[0-9])\\.\n")
    same("date" "${date}" ${page} "^\\.TH [A-Z-]+ 1 \"([^\"]*)\"")
  endforeach()
  # Every file name of a package the README shows (digitword_1.2.0-1_amd64.deb,
  # digitword-1.2.0-windows-x64.zip, digitword_1.2.0.orig.tar.xz) and the version it quotes.
  file(READ ${SOURCE}/README.md text)
  string(REGEX MATCHALL "digitword[-_][0-9]+\\.[0-9]+\\.[0-9]+[-.]|version \\(`[0-9.]+`\\)"
         names "${text}")
  if(NOT names)
    message(FATAL_ERROR "README.md names no package file and no version")
  endif()
  foreach(name IN LISTS names)
    string(REGEX REPLACE "^[^0-9]*([0-9]+\\.[0-9]+\\.[0-9]+).*" "\\1" got "${name}")
    if(NOT got STREQUAL VERSION)
      message(FATAL_ERROR "version: README.md has ${name}, expected ${VERSION}")
    endif()
  endforeach()
  string(REPLACE "|" ";" programs "${PROGRAMS}")
  foreach(program IN LISTS programs)
    execute_process(COMMAND ${program} --version OUTPUT_VARIABLE out RESULT_VARIABLE status)
    get_filename_component(name ${program} NAME_WE)
    if(NOT status EQUAL 0 OR NOT out MATCHES "^${name} \\(digitword\\) ([^\n]*)\n")
      message(FATAL_ERROR "version: ${name} --version ended with ${status} and printed ${out}")
    endif()
    if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
      message(FATAL_ERROR "version: ${name} --version says ${CMAKE_MATCH_1}, expected ${VERSION}")
    endif()
  endforeach()
  message(STATUS "version ${VERSION} of ${date}: the changelogs, ${pages}, README.md, ${programs}")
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
elseif(CHECK STREQUAL "words")
  constant(kDefaultLines tools/words lines)
  same("digitword-words default lines" "${lines}"
       docs/digitword-words.1 "best lines of each number, 0 to [0-9]+ \\(default ([0-9]+)\\)")
  constant(kMaxWorded tools/words worded)
  same("digitword-words worded digits" "${worded}"
       docs/digitword-words.1 "unless the number has fewer, and at most ([0-9]+):"
       docs/ARCHITECTURE.md "A candidate words at most ([0-9]+) digits")
  constant(kMaxWords formats words)
  same("digitword-words dictionary lines" "${words}"
       docs/digitword-words.1 "at most ([0-9,]+) lines\\)")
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
