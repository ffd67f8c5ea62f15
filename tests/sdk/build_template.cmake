# The module template as its author meets it, copied out of the SDK, built against it, and its test
# run with its own ctest. Natively: the SDK installed into a fresh prefix, configured with the prefix
# in CMAKE_PREFIX_PATH. Cross-built for Windows (CPACK given): the Windows archive packed and
# unpacked, the template taken from it and built with the guide's two commands (the toolchain file
# the archive ships, the archive in CMAKE_PREFIX_PATH; vek_cross_build), GoogleTest built from
# GTEST_SOURCE; the test then runs under Wine through the shipped toolchain's emulator, on the host.
# Arguments: BINARY_DIR, WORK_DIR, GENERATOR; natively CXX and FLAGS (compile and link flags the
# engine was built with that the template must share, such as the sanitizers'; may be empty);
# cross-built CPACK, OBJDUMP and GTEST_SOURCE.
cmake_minimum_required(VERSION 3.25)
set(build "${WORK_DIR}/counter/build")
if(CPACK)
  set(how "cross-built for Windows against the unpacked archive")
  include(${CMAKE_CURRENT_LIST_DIR}/windows_archive.cmake)
  set(sdk "${ARCHIVE_ROOT}")
else()
  set(how "built against the installed SDK")
  include(${CMAKE_CURRENT_LIST_DIR}/fresh_install.cmake)
  set(sdk "${PREFIX}")
endif()
set(template "${sdk}/share/vek1/template")
foreach(file CMakeLists.txt counter.cpp counter_test.cpp)
  if(NOT EXISTS "${template}/${file}")
    message(FATAL_ERROR "the SDK ships no template ${file}")
  endif()
endforeach()
file(COPY "${template}/" DESTINATION "${WORK_DIR}/counter")

if(CPACK)
  include(${CMAKE_CURRENT_LIST_DIR}/cross_build_module.cmake)
  vek_cross_build("${WORK_DIR}/counter" "${build}" "${sdk}" MODULES counter SETTINGS "-DVEK_GTEST_SOURCE=${GTEST_SOURCE}")
  set(files counter.dll counter_v2/counter.dll counter_test.exe)
else()
  execute_process(COMMAND ${CMAKE_COMMAND} -S "${WORK_DIR}/counter" -B "${build}" -G "${GENERATOR}"
                          "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_PREFIX_PATH=${sdk}" "-DCMAKE_CXX_FLAGS=${FLAGS}"
                          "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}" "-DCMAKE_MODULE_LINKER_FLAGS=${FLAGS}"
                  RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(failed)
    message(FATAL_ERROR "configuring the template (${how}) failed:\n${output}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build "${build}" RESULT_VARIABLE failed OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(failed)
    message(FATAL_ERROR "building the template (${how}) failed:\n${output}")
  endif()
  set(files counter.dll counter_v2/counter.dll counter_test)
endif()
foreach(file IN LISTS files)
  if(NOT EXISTS "${build}/${file}")
    message(FATAL_ERROR "the template's build (${how}) made no ${file}")
  endif()
endforeach()
# Under Wine in a prefix that does not exist yet, as an author's first run meets it: its set-up comes
# first, within the test listing's time limit.
set(fresh_prefix "")
if(CPACK)
  set(fresh_prefix "WINEPREFIX=${WORK_DIR}/new-wine-prefix")
  file(REMOVE_RECURSE "${WORK_DIR}/new-wine-prefix")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=WINEPATH ${fresh_prefix} ${CMAKE_CTEST_COMMAND} --test-dir "${build}" --output-on-failure
                RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(CPACK)
  # Its server, and the server's folder under /tmp, go with it.
  execute_process(COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/../../scripts/wine-forget-prefix.sh" "${WORK_DIR}/new-wine-prefix"
                  OUTPUT_QUIET ERROR_QUIET)
endif()
if(failed OR NOT output MATCHES "100% tests passed, 0 tests failed out of [1-9][0-9]*\n")
  message(FATAL_ERROR "the template's test (${how}) did not pass:\n${output}")
endif()
message(STATUS "the template, ${how}, passed its test")
