# cmake -DSTAMP=file -DFILES="a;b;..." [-DREFUSED=folder/] -P check_includes.cmake
#
# Refuses a quoted #include that does not name its file from the top of the tree (runtime/...,
# app/...): a path relative to the including file ("../io/stream.h", "stream.h") would be found
# beside the source, outside the layer's view, and so get past the layer arrows. With REFUSED (a
# folder named from the top of the tree), also refuses every include of a file in that folder:
# the program is built with the whole tree on its include path, so no layer arrow keeps it from
# runtime/platform/, and this check does. Writes STAMP when every include passes.
set(bad "")
set(refused "")
foreach(source IN LISTS FILES)
  file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" path "${line}")
    if(NOT path MATCHES "^(runtime|formats|app|tools|windows|tests|bench)/" OR path MATCHES "(^|/)\\.\\.?/")
      string(APPEND bad "  ${source}: #include \"${path}\"\n")
    elseif(REFUSED AND path MATCHES "^${REFUSED}")
      string(APPEND refused "  ${source}: #include \"${path}\"\n")
    endif()
  endforeach()
endforeach()
if(bad)
  message(FATAL_ERROR "includes relative to the including file get past the layer check; "
                      "name the file from the top of the tree (runtime/...):\n${bad}")
endif()
if(refused)
  message(FATAL_ERROR "these sources may name nothing of ${REFUSED}; use the runtime's headers "
                      "above it:\n${refused}")
endif()
file(WRITE "${STAMP}" "")
