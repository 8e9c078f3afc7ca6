# The Windows package: a zip of one folder with README.txt (a Windows quick start,
# windows/quick-start.txt, before the README), LICENSE.txt, bin\digitword.exe,
# bin\digitword-dict.exe, bin\digitword-best.exe and bin\digitword-words.exe, and the manual
# pages as plain text in doc\ (NAME.txt: a Windows system has no reader for roff), rendered at
# configure time by groff (groff-base) with no terminal escapes. Every text has CR LF line ends.
# Included just before CPack; nothing changes for other targets.
if(WIN32)
  # A text as Windows shows it (type in a console, Notepad): CR LF line ends and plain ASCII
  # punctuation (the console's code page would show UTF-8 dashes, arrows and ellipses as
  # garbage). The letters stay as they are.
  function(digitword_windows_text text out)
    foreach(pair "…=..." "—=--" "–=-" "−=-" "‐=-" "→=->" "←=<-" "‘='" "’='" "“=\"" "”=\""
                 "•=*" "×=x" "©=(c)" "≤=<=" "≥=>=" " = ")
      string(FIND "${pair}" "=" at)
      string(SUBSTRING "${pair}" 0 ${at} from)
      math(EXPR at "${at} + 1")
      string(SUBSTRING "${pair}" ${at} -1 to)
      string(REPLACE "${from}" "${to}" text "${text}")
    endforeach()
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${out} "${text}")
  endfunction()

  file(READ ${CMAKE_SOURCE_DIR}/windows/quick-start.txt quick_start)
  file(READ ${CMAKE_SOURCE_DIR}/README.md readme)
  digitword_windows_text("${quick_start}${readme}" ${CMAKE_BINARY_DIR}/packaging/README.txt)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/README.txt DESTINATION .)
  if(EXISTS ${CMAKE_SOURCE_DIR}/LICENSE)
    file(READ ${CMAKE_SOURCE_DIR}/LICENSE licence)
    digitword_windows_text("${licence}" ${CMAKE_BINARY_DIR}/packaging/LICENSE.txt)
    install(FILES ${CMAKE_BINARY_DIR}/packaging/LICENSE.txt DESTINATION .)
  endif()
  find_program(DIGITWORD_GROFF groff REQUIRED)
  foreach(page ${DIGITWORD_MANUAL_PAGES})
    string(REGEX REPLACE "\\.1$" ".txt" text ${page})
    set(rendered ${CMAKE_BINARY_DIR}/packaging/doc/${text})
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging/doc)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env GROFF_NO_SGR=1
                    ${DIGITWORD_GROFF} -man -Tutf8 -P -cbou ${CMAKE_BINARY_DIR}/docs/${page}
                    OUTPUT_VARIABLE page_text RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "groff ${page} failed")
    endif()
    digitword_windows_text("${page_text}" ${rendered})
    install(FILES ${rendered} DESTINATION doc)
  endforeach()
  # The entries' times are the last commit's (cmake/zip-times.cmake), so the zip is reproducible.
  file(WRITE ${CMAKE_BINARY_DIR}/packaging/zip-times.cmake
       "set(DIGITWORD_SOURCE_DIR \"${CMAKE_SOURCE_DIR}\")\n"
       "include(\"${CMAKE_SOURCE_DIR}/cmake/zip-times.cmake\")\n")
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/packaging/zip-times.cmake)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "digitword-${PROJECT_VERSION}-windows-x64")
endif()
