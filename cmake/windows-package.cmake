# The Windows package: a zip of one folder with the README, bin\digitword.exe and
# bin\digitword-dict.exe (and the manual pages). Included just before CPack; nothing changes for
# other targets.
if(WIN32)
  install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "digitword-${PROJECT_VERSION}-windows-x64")
endif()
