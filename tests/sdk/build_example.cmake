# Installs the SDK into a fresh prefix and builds the sample module against it, as an outside
# module author would, then runs the installed engine on that module.
# Arguments: BINARY_DIR, SOURCE_DIR, WORK_DIR, CXX, GENERATOR.
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BINARY_DIR}" --prefix "${WORK_DIR}/prefix"
                RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
  message(FATAL_ERROR "installing the SDK failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}/examples/sample" -B "${WORK_DIR}/build"
                        -G "${GENERATOR}" "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix"
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "configuring the sample against the installed SDK failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build "${WORK_DIR}/build" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "building the sample against the installed SDK failed")
endif()
if(NOT EXISTS "${WORK_DIR}/build/sample.dll")
  message(FATAL_ERROR "the sample module was not named sample.dll")
endif()
message(STATUS "sample.dll built from the installed SDK")

# The installed engine, started in a folder of its own with that module in bin/. Its semaphore
# goes to a runtime folder of its own, so that no other engine on the machine is waited for.
set(engine "${WORK_DIR}/prefix/bin/vek1")
if(NOT EXISTS "${engine}")
  message(FATAL_ERROR "the engine was not installed as bin/vek1")
endif()
file(MAKE_DIRECTORY "${WORK_DIR}/run/bin" "${WORK_DIR}/runtime")
file(CHMOD "${WORK_DIR}/runtime" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
file(COPY "${WORK_DIR}/build/sample.dll" DESTINATION "${WORK_DIR}/run/bin")
execute_process(COMMAND ${CMAKE_COMMAND} -E env "XDG_RUNTIME_DIR=${WORK_DIR}/runtime" "${engine}"
                WORKING_DIRECTORY "${WORK_DIR}/run" RESULT_VARIABLE status OUTPUT_VARIABLE output
                TIMEOUT 60)
if(NOT status EQUAL 0 OR NOT output MATCHES "i_editmode:editmode: done")
  message(FATAL_ERROR "the installed engine did not run the sample (status ${status}):\n${output}")
endif()
message(STATUS "the installed engine ran the sample")
