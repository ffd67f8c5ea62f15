# Cross-builds an outside module for Windows against the installed Windows SDK with the two commands
# of the module guide (the toolchain file that the SDK ships, the prefix in CMAKE_PREFIX_PATH, no
# vek1_DIR), checks that it imports the shared C++ run-time, and runs it under Wine in the installed
# game folder through the engine's console, twice: the second run loads what the first saved.
# Arguments: BINARY_DIR (the Windows build), WORK_DIR, MODULE_SOURCE (the module's project folder),
# MODULE (its library's name), GENERATOR, OBJDUMP, WINE_RUN (cmake/wine_run.sh), ENGINE (file name).
cmake_minimum_required(VERSION 3.25)
set(PREFIX "${WORK_DIR}/unpacked/vek1")
include(${CMAKE_CURRENT_LIST_DIR}/fresh_install.cmake)
set(prefix "${PREFIX}")
set(toolchain "${prefix}/lib/cmake/vek1/mingw-i686.cmake")
if(NOT EXISTS "${toolchain}")
  message(FATAL_ERROR "the SDK does not ship its toolchain file as lib/cmake/vek1/mingw-i686.cmake")
endif()

# The guide's commands, word for word; the generator comes from the environment as a user's would.
set(ENV{CMAKE_GENERATOR} "${GENERATOR}")
set(build "${WORK_DIR}/build")
execute_process(COMMAND ${CMAKE_COMMAND} -S "${MODULE_SOURCE}" -B "${build}"
                        "-DCMAKE_TOOLCHAIN_FILE=${toolchain}" "-DCMAKE_PREFIX_PATH=${prefix}"
                        -DCMAKE_BUILD_TYPE=Release
                RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(failed)
  message(FATAL_ERROR "configuring the module against the unpacked Windows SDK failed:\n${output}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build "${build}" RESULT_VARIABLE failed
                OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(failed OR NOT EXISTS "${build}/${MODULE}.dll")
  message(FATAL_ERROR "cross-building the module failed:\n${output}")
endif()
message(STATUS "${MODULE}.dll cross-built against the unpacked Windows SDK")

execute_process(COMMAND ${OBJDUMP} -p "${build}/${MODULE}.dll" OUTPUT_VARIABLE imports RESULT_VARIABLE failed)
foreach(dll libstdc++-6.dll libgcc_s_dw2-1.dll)
  string(FIND "${imports}" "DLL Name: ${dll}" at)
  if(failed OR at EQUAL -1)
    message(FATAL_ERROR "${MODULE}.dll does not import ${dll}, the engine's shared C++ run-time")
  endif()
endforeach()
if(NOT imports MATCHES "vek_layout_stamp")
  message(FATAL_ERROR "${MODULE}.dll carries no SDK stamp among its exports")
endif()

# The installed game folder with the module beside the console, run with nothing on the search path.
set(game "${WORK_DIR}/game")
file(COPY "${prefix}/bin/" DESTINATION "${game}")
file(COPY "${build}/${MODULE}.dll" DESTINATION "${game}/bin")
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
