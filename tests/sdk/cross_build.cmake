# A module cross-built for Windows against the unpacked Windows archive with the commands of the
# module guide, then run under Wine in the archive's game folder through the engine's console, twice:
# the second run loads what the first saved.
# Arguments: BINARY_DIR (the Windows build), WORK_DIR, CPACK, MODULE_SOURCE (tests/sdk/cross_module),
# GENERATOR, OBJDUMP, WINE_RUN (cmake/wine_run.sh), ENGINE (the engine's file name).
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/windows_archive.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/cross_build_module.cmake)
vek_cross_build("${MODULE_SOURCE}" "${WORK_DIR}/build" "${ARCHIVE_ROOT}" MODULES probe)

# The archive's game folder with the module beside the console, run with nothing on the search path.
set(game "${ARCHIVE_ROOT}/bin")
file(COPY "${WORK_DIR}/build/probe.dll" DESTINATION "${game}/bin")
function(run_console name script)
  file(WRITE "${WORK_DIR}/${name}.txt" "${script}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=WINEPATH --unset=VEK1_VIEWER --unset=VEK1_TRACE
                          ${WINE_RUN} - "${game}/${ENGINE}"
                  WORKING_DIRECTORY "${game}" INPUT_FILE "${WORK_DIR}/${name}.txt" RESULT_VARIABLE status
                  OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 120)
  string(REPLACE "\r" "" output "${output}")
  set(${name}_status "${status}" PARENT_SCOPE)
  set(${name}_output "${output}" PARENT_SCOPE)
endfunction()

# A refusal thrown in the module is caught in the engine: one C++ run-time on both sides.
run_console(first "create i_probe:a\nrun i_probe:a\nrun i_probe:a\ncreate i_probe:refused\nsave probe.prca i_probe:a\nquit\n")
set(expected "i_probe:a\ni_probe:a: run 1\nok\ni_probe:a: run 2\nok\nerror: res_failed: cannot create i_probe:refused\nok: 1 object\n")
if(NOT first_status STREQUAL "0" OR NOT first_output STREQUAL expected)
  message(FATAL_ERROR "the engine under Wine did not run the cross-built module as expected "
                      "(status ${first_status}):\n${first_output}\nexpected:\n${expected}")
endif()
run_console(second "load probe.prca start\nquit\n")
if(NOT second_status STREQUAL "0" OR NOT second_output STREQUAL "i_probe:a: run 3\nstart: i_probe:a\nok\n")
  message(FATAL_ERROR "the saved probe did not come back with its runs (status ${second_status}):\n${second_output}")
endif()
message(STATUS "the engine under Wine ran, saved and restored the cross-built module")
