# Installs the SDK into a fresh prefix and builds the sample module against it, as an outside
# module author would. Arguments: BINARY_DIR, SOURCE_DIR, WORK_DIR, CXX, GENERATOR.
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
