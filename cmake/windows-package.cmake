# The Windows package: a zip of one folder with the README, the licence (once the tree has
# one), bin\digitword.exe, bin\digitword-dict.exe and bin\digitword-best.exe (and the manual
# pages). Included just before CPack; nothing changes for other targets.
if(WIN32)
  install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION .)
  if(EXISTS ${CMAKE_SOURCE_DIR}/LICENSE)
    install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION .)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "digitword-${PROJECT_VERSION}-windows-x64")
endif()
