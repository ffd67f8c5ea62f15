# The module template as its author meets it: the SDK installed into a fresh prefix, the template
# copied out of it, configured against the prefix, built, and its test run with its own ctest.
# Natively, or cross-built for Windows when TOOLCHAIN is given: then the package is found through
# vek1_DIR (the toolchain's find-root mode for packages is ONLY), GoogleTest is built from
# GTEST_SOURCE, and the test runs under Wine through the toolchain's emulator.
# Arguments: BINARY_DIR, WORK_DIR, GENERATOR; natively CXX and FLAGS (compile and link flags the
# engine was built with that the template must share, such as the sanitizers'; may be empty);
# cross-built TOOLCHAIN and GTEST_SOURCE.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/fresh_install.cmake)
set(template "${WORK_DIR}/prefix/share/vek1/template")
foreach(file CMakeLists.txt counter.cpp counter_test.cpp)
  if(NOT EXISTS "${template}/${file}")
    message(FATAL_ERROR "the SDK ships no template ${file}")
  endif()
endforeach()
file(COPY "${template}/" DESTINATION "${WORK_DIR}/counter")

if(TOOLCHAIN)
  set(how "cross-built for Windows")
  set(settings "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}" "-Dvek1_DIR=${WORK_DIR}/prefix/lib/cmake/vek1"
               "-DVEK_GTEST_SOURCE=${GTEST_SOURCE}" -DCMAKE_BUILD_TYPE=Release)
  set(files counter.dll counter_test.exe)
else()
  set(how "built")
  set(settings "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix" "-DCMAKE_CXX_FLAGS=${FLAGS}"
               "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}" "-DCMAKE_MODULE_LINKER_FLAGS=${FLAGS}")
  set(files counter.dll)
endif()
set(build "${WORK_DIR}/counter/build")
execute_process(COMMAND ${CMAKE_COMMAND} -S "${WORK_DIR}/counter" -B "${build}" -G "${GENERATOR}" ${settings}
                RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(failed)
  message(FATAL_ERROR "configuring the template (${how}) against the installed SDK failed:\n${output}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build "${build}" RESULT_VARIABLE failed OUTPUT_VARIABLE output
                ERROR_VARIABLE output)
if(failed)
  message(FATAL_ERROR "building the template (${how}) against the installed SDK failed:\n${output}")
endif()
foreach(file IN LISTS files)
  if(NOT EXISTS "${build}/${file}")
    message(FATAL_ERROR "the template's build (${how}) made no ${file}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir "${build}" --output-on-failure
                RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(failed OR NOT output MATCHES "100% tests passed, 0 tests failed out of 1\n")
  message(FATAL_ERROR "the template's test (${how}) did not pass against the installed SDK:\n${output}")
endif()
message(STATUS "the template, ${how} against the installed SDK, passed its test")
