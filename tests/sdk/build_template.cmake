# The module template as its author meets it: the SDK installed into a fresh prefix, the template
# copied out of it, configured against the prefix, built, and its test run with ctest.
# Arguments: BINARY_DIR, WORK_DIR, CXX, GENERATOR, FLAGS (compile and link flags the engine was
# built with that the template must share, such as the sanitizers'; may be empty).
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/fresh_install.cmake)
install_fresh_prefix()
set(template "${WORK_DIR}/prefix/share/vek1/template")
foreach(file CMakeLists.txt counter.cpp counter_test.cpp)
  if(NOT EXISTS "${template}/${file}")
    message(FATAL_ERROR "the SDK ships no template ${file}")
  endif()
endforeach()
file(COPY "${template}/" DESTINATION "${WORK_DIR}/counter")

set(build "${WORK_DIR}/counter/build")
execute_process(COMMAND ${CMAKE_COMMAND} -S "${WORK_DIR}/counter" -B "${build}" -G "${GENERATOR}"
                        "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix"
                        "-DCMAKE_CXX_FLAGS=${FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}"
                        "-DCMAKE_MODULE_LINKER_FLAGS=${FLAGS}"
                RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(failed)
  message(FATAL_ERROR "configuring the template against the installed SDK failed:\n${output}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build "${build}" RESULT_VARIABLE failed OUTPUT_VARIABLE output
                ERROR_VARIABLE output)
if(failed)
  message(FATAL_ERROR "building the template against the installed SDK failed:\n${output}")
endif()
if(NOT EXISTS "${build}/counter.dll")
  message(FATAL_ERROR "the template's module was not named counter.dll")
endif()
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir "${build}" --output-on-failure
                RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(failed OR NOT output MATCHES "100% tests passed, 0 tests failed out of 1\n")
  message(FATAL_ERROR "the template's test did not pass against the installed SDK:\n${output}")
endif()
message(STATUS "the template built and passed its test against the installed SDK")
