# Installs the SDK into a fresh prefix and builds modules against it, as an outside module author
# would: the console and the demo modules, and the launcher, which waits for a program through the
# launch handle. Then runs the installed engine on them.
# Arguments: BINARY_DIR, SOURCE_DIR, WORK_DIR, CXX, GENERATOR, HELPER (a program that takes
# "sleep-exit MS CODE").
include(${CMAKE_CURRENT_LIST_DIR}/fresh_install.cmake)
install_fresh_prefix()

# Configures and builds the module project in SOURCE against the installed SDK into build_NAME;
# each of MODULES.dll must result.
function(build_outside name source modules)
  execute_process(COMMAND ${CMAKE_COMMAND} -S "${source}" -B "${WORK_DIR}/build_${name}"
                          -G "${GENERATOR}" "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix"
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "configuring ${name} against the installed SDK failed")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build "${WORK_DIR}/build_${name}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "building ${name} against the installed SDK failed")
  endif()
  foreach(module IN LISTS modules)
    if(NOT EXISTS "${WORK_DIR}/build_${name}/${module}.dll")
      message(FATAL_ERROR "the module was not named ${module}.dll")
    endif()
  endforeach()
  message(STATUS "${modules} built from the installed SDK")
endfunction()

# The installed engine, started in a folder of its own with the modules of the builds FOLDERS in
# bin/ and SCRIPT as its standard input, with the command line and environment settings given. Its semaphore goes to a runtime folder of its own,
# so that no other engine on the machine is waited for. Sets <name>_status and <name>_output.
function(run_installed name folders script command_line)
  set(engine "${WORK_DIR}/prefix/bin/vek1")
  if(NOT EXISTS "${engine}")
    message(FATAL_ERROR "the engine was not installed as bin/vek1")
  endif()
  set(run "${WORK_DIR}/run_${name}")
  file(MAKE_DIRECTORY "${run}/bin" "${WORK_DIR}/runtime")
  file(CHMOD "${WORK_DIR}/runtime" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  foreach(folder IN LISTS folders)
    file(GLOB built "${WORK_DIR}/build_${folder}/*.dll")
    file(COPY ${built} DESTINATION "${run}/bin")
  endforeach()
  file(WRITE "${run}/script.txt" "${script}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "XDG_RUNTIME_DIR=${WORK_DIR}/runtime" ${ARGN} "${engine}"
                          ${command_line}
                  WORKING_DIRECTORY "${run}" INPUT_FILE "${run}/script.txt" RESULT_VARIABLE status
                  OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 60)
  set(${name}_status "${status}" PARENT_SCOPE)
  set(${name}_output "${output}" PARENT_SCOPE)
endfunction()

build_outside(console "${SOURCE_DIR}/examples/console" console)
build_outside(demo "${SOURCE_DIR}/examples/demo" "demo_power;demo_crawler")
run_installed(console "console;demo" "offers\ncreate i_reactor:x\nrun i_reactor:x\nquit\n" "")
set(expected "i_editmode\ni_crawler\ni_turret\ni_reactor\ni_reactor:x\ni_reactor:x: output 2\nok\n")
if(NOT console_status EQUAL 0 OR NOT console_output STREQUAL expected)
  message(FATAL_ERROR "the installed engine did not run the console as expected (status ${console_status}):\n"
                      "${console_output}")
endif()
message(STATUS "the installed engine ran the console on the demo modules")

# The helper ends with status 3 after a while; the module waits for it through the handle, closes
# the handle, and finds the process reaped.
build_outside(launcher "${SOURCE_DIR}/tests/sdk/launcher" launcher)
run_installed(launcher launcher "" "i_launcher:check" "VEK_LAUNCH_HELPER=${HELPER}" "VEK_LAUNCH_PARAMETERS=sleep-exit 200 3")
if(NOT launcher_status EQUAL 0 OR NOT launcher_output STREQUAL "launcher: wait 0, status 3, again 3, reaped\n")
  message(FATAL_ERROR "the launcher module did not wait for its program through the handle "
                      "(status ${launcher_status}):\n${launcher_output}")
endif()
message(STATUS "the launcher module waited for its program through the handle")
