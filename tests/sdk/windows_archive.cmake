# Included by the SDK tests of the Windows build: packs the build in BINARY_DIR with cpack, as the
# archive is handed out, and unpacks the ZIP into WORK_DIR/unpacked. Sets ARCHIVE_ROOT to the
# unpacked folder that holds bin/, include/ and lib/.
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND ${CPACK} -B "${WORK_DIR}/package" WORKING_DIRECTORY "${BINARY_DIR}"
                RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(GLOB archives "${WORK_DIR}/package/*.zip")
list(LENGTH archives count)
if(failed OR NOT count EQUAL 1)
  message(FATAL_ERROR "cpack made no single ZIP:\n${output}")
endif()
file(MAKE_DIRECTORY "${WORK_DIR}/unpacked")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${archives} WORKING_DIRECTORY "${WORK_DIR}/unpacked"
                RESULT_VARIABLE failed)
file(GLOB ARCHIVE_ROOT LIST_DIRECTORIES true "${WORK_DIR}/unpacked/*")
list(LENGTH ARCHIVE_ROOT count)
if(failed OR NOT count EQUAL 1)
  message(FATAL_ERROR "${archives} did not unpack into one folder")
endif()
