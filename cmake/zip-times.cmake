# Run by cpack before it writes the Windows zip (CPACK_PROJECT_CONFIG_FILE): every entry gets the
# time of the last commit instead of the time its file was built, so two builds of one commit give
# the same zip, byte for byte. CPack takes the time from SOURCE_DATE_EPOCH; one already set (by a
# distribution's build, say) is kept, and outside a git checkout the files' own times stay.
# DIGITWORD_SOURCE_DIR is set by the file that includes this one.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  find_program(DIGITWORD_GIT git)
  if(DIGITWORD_GIT)
    execute_process(COMMAND ${DIGITWORD_GIT} -C ${DIGITWORD_SOURCE_DIR} log -1 --format=%ct
                    OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT failed AND commit_time MATCHES "^[0-9]+$")
      set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
    endif()
  endif()
endif()
