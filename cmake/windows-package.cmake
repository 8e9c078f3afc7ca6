# The Windows package: a zip of one folder with the README, the licence (once the tree has
# one), bin\digitword.exe, bin\digitword-dict.exe, bin\digitword-best.exe and
# bin\digitword-words.exe, and the manual
# pages as plain text in doc\ (NAME.txt: a Windows system has no reader for roff), rendered at
# configure time by groff (groff-base) with no terminal escapes. Included just before CPack;
# nothing changes for other targets.
if(WIN32)
  install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION .)
  if(EXISTS ${CMAKE_SOURCE_DIR}/LICENSE)
    install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION .)
  endif()
  find_program(DIGITWORD_GROFF groff REQUIRED)
  foreach(page ${DIGITWORD_MANUAL_PAGES})
    string(REGEX REPLACE "\\.1$" ".txt" text ${page})
    set(rendered ${CMAKE_BINARY_DIR}/packaging/doc/${text})
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging/doc)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env GROFF_NO_SGR=1
                    ${DIGITWORD_GROFF} -man -Tutf8 -P -cbou ${CMAKE_BINARY_DIR}/docs/${page}
                    OUTPUT_FILE ${rendered} RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "groff ${page} failed")
    endif()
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
