# Included by the SDK tests: empties WORK_DIR and installs the build in BINARY_DIR into PREFIX (the
# caller's, or WORK_DIR/prefix), as a user gets it from cmake --install or the archive.
file(REMOVE_RECURSE "${WORK_DIR}")
if(NOT PREFIX)
  set(PREFIX "${WORK_DIR}/prefix")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BINARY_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
  message(FATAL_ERROR "cmake --install of ${BINARY_DIR} failed")
endif()
