# Runs check_includes.cmake on a tree that breaks the layer directions and fails unless the
# check fails there naming the file and line of the offending include.
#
# Run as: cmake -DSOURCE_ROOT=<bad tree> -DRULES=<ARCHITECTURE.md> -DEXPECTED=<regex> -P check_includes_fails.cmake
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_ROOT=${SOURCE_ROOT} -DRULES=${RULES}
                        -P ${CMAKE_CURRENT_LIST_DIR}/check_includes.cmake
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(result EQUAL 0)
  message(FATAL_ERROR "the include check passed a tree with an upward include:\n${out}${err}")
endif()
if(NOT "${out}${err}" MATCHES "${EXPECTED}")
  message(FATAL_ERROR "the include check failed without naming \"${EXPECTED}\":\n${out}${err}")
endif()
message(STATUS "the include check refuses the upward include:\n${err}")
