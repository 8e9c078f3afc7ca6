# cmake -DSTAMP=file -DFILES="a;b;..." -P check_includes.cmake
#
# Refuses a quoted #include that does not name its file from the top of the tree (runtime/...,
# app/...): a path relative to the including file ("../io/stream.h", "stream.h") would be found
# beside the source, outside the layer's view, and so get past the layer arrows. Writes STAMP
# when every include is named from the top.
set(bad "")
foreach(source IN LISTS FILES)
  file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" path "${line}")
    if(NOT path MATCHES "^(runtime|app|tools|tests|bench)/" OR path MATCHES "(^|/)\\.\\.?/")
      string(APPEND bad "  ${source}: #include \"${path}\"\n")
    endif()
  endforeach()
endforeach()
if(bad)
  message(FATAL_ERROR "includes relative to the including file get past the layer check; "
                      "name the file from the top of the tree (runtime/...):\n${bad}")
endif()
file(WRITE "${STAMP}" "")
