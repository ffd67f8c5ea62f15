# The module template cross-built for Windows against the installed Windows SDK, and its test run
# under Wine through the toolchain's emulator: the SDK installed into a fresh prefix, the template
# copied out of it, configured with the toolchain file (the package found through vek1_DIR, since
# the toolchain's find-root mode for packages is ONLY), built, and tested with its own ctest.
# Arguments: BINARY_DIR, WORK_DIR, GENERATOR, TOOLCHAIN (the toolchain file), GTEST_SOURCE.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/fresh_install.cmake)
install_fresh_prefix()
file(COPY "${WORK_DIR}/prefix/share/vek1/template/" DESTINATION "${WORK_DIR}/counter")

set(build "${WORK_DIR}/counter/build")
execute_process(COMMAND ${CMAKE_COMMAND} -S "${WORK_DIR}/counter" -B "${build}" -G "${GENERATOR}"
                        "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}" "-Dvek1_DIR=${WORK_DIR}/prefix/lib/cmake/vek1"
                        "-DVEK_GTEST_SOURCE=${GTEST_SOURCE}" -DCMAKE_BUILD_TYPE=Release
                RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(failed)
  message(FATAL_ERROR "configuring the template for Windows against the installed SDK failed:\n${output}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build "${build}" RESULT_VARIABLE failed OUTPUT_VARIABLE output
                ERROR_VARIABLE output)
if(failed)
  message(FATAL_ERROR "cross-building the template against the installed SDK failed:\n${output}")
endif()
if(NOT EXISTS "${build}/counter.dll" OR NOT EXISTS "${build}/counter_test.exe")
  message(FATAL_ERROR "the cross build made no counter.dll and counter_test.exe")
endif()
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir "${build}" --output-on-failure
                RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(failed OR NOT output MATCHES "100% tests passed, 0 tests failed out of 1\n")
  message(FATAL_ERROR "the cross-built template's test did not pass under Wine:\n${output}")
endif()
message(STATUS "the template, cross-built against the installed Windows SDK, passed its test under Wine")
