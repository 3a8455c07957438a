# Fails when a file of the program's layers includes a private header of the platform (one under
# a qt/ folder of src/platform). Those headers need not hold Qt types, so the compiler alone would
# not catch it.
#   cmake -DROOT=<source folder> -P check_private_includes.cmake
file(GLOB_RECURSE files ${ROOT}/src/player/* ${ROOT}/src/records/* ${ROOT}/src/settings/*)
list(APPEND files ${ROOT}/src/main.cpp)
set(found "")
foreach(f IN LISTS files)
  file(STRINGS ${f} lines REGEX "#include [\"<]platform/[a-z]+/qt/")
  if(lines)
    list(APPEND found "${f}: ${lines}")
  endif()
endforeach()
if(found)
  list(JOIN found "\n" text)
  message(FATAL_ERROR "private platform headers included by the program:\n${text}")
endif()
message(STATUS "no private platform header is included by the program")
