# The moment the program was built, as settings::kBuildTime.
#
# Included from a CMakeLists.txt, vidarno_build_time(<target>) makes an object library <target>
# whose one source defines settings::kBuildTime. A custom target runs this file in script mode on
# every build; it rewrites the source only when the time it writes has changed, so the object
# is compiled again and whatever links it relinked: an incremental rebuild carries its own
# moment, not the one of the last configure.
#
# In script mode (cmake -DOUTPUT=<file> -P BuildTime.cmake) it writes that source. The time is
# the current one in seconds since 1970-01-01 UTC, or SOURCE_DATE_EPOCH when that is set, for
# reproducible builds (string(TIMESTAMP) honours it).

if(CMAKE_SCRIPT_MODE_FILE)
  if(NOT OUTPUT)
    message(FATAL_ERROR "BuildTime.cmake: OUTPUT is not set")
  endif()
  string(TIMESTAMP build_time "%s" UTC)
  set(content "// Written on every build (cmake/BuildTime.cmake).\n#include \"settings/settings.h\"\n\nnamespace settings {\n\nconst long long kBuildTime = ${build_time}LL;\n\n}  // namespace settings\n")
  set(old "")
  if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
  endif()
  if(NOT old STREQUAL content)
    file(WRITE "${OUTPUT}" "${content}")
  endif()
  return()
endif()

set(VIDARNO_BUILD_TIME_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")
get_filename_component(VIDARNO_BUILD_TIME_SOURCES "${CMAKE_CURRENT_LIST_DIR}/../src" ABSOLUTE)

function(vidarno_build_time target)
  set(source "${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp")
  # Runs on every build: a custom target is never up to date. The source is its byproduct, so
  # that Ninja knows who makes it and compiles it again only when it was rewritten.
  add_custom_target(${target}_stamp
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${source} -P ${VIDARNO_BUILD_TIME_SCRIPT}
    BYPRODUCTS ${source}
    COMMENT "Stamping the build time"
    VERBATIM)
  add_library(${target} OBJECT ${source})
  add_dependencies(${target} ${target}_stamp)
  target_include_directories(${target} PRIVATE ${VIDARNO_BUILD_TIME_SOURCES})
  if(TARGET vidarno_warnings)
    target_link_libraries(${target} PRIVATE vidarno_warnings)
  endif()
endfunction()
