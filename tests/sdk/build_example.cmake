# Installs the SDK into a fresh prefix and builds the console and the demo modules against it, as
# an outside module author would, then runs the installed engine on those modules with a script.
# Arguments: BINARY_DIR, SOURCE_DIR, WORK_DIR, CXX, GENERATOR.
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BINARY_DIR}" --prefix "${WORK_DIR}/prefix"
                RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
  message(FATAL_ERROR "installing the SDK failed")
endif()
file(MAKE_DIRECTORY "${WORK_DIR}/run/bin" "${WORK_DIR}/runtime")
foreach(example console demo)
  execute_process(COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}/examples/${example}" -B "${WORK_DIR}/${example}"
                          -G "${GENERATOR}" "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix"
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "configuring examples/${example} against the installed SDK failed")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build "${WORK_DIR}/${example}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "building examples/${example} against the installed SDK failed")
  endif()
endforeach()
foreach(module console/console demo/demo_power demo/demo_crawler)
  if(NOT EXISTS "${WORK_DIR}/${module}.dll")
    message(FATAL_ERROR "the module ${module} was not named ${module}.dll")
  endif()
  file(COPY "${WORK_DIR}/${module}.dll" DESTINATION "${WORK_DIR}/run/bin")
endforeach()
message(STATUS "the console and the demo modules built from the installed SDK")

# The installed engine, started in a folder of its own with those modules in bin/, on a piped
# script. Its semaphore goes to a runtime folder of its own, so that no other engine on the
# machine is waited for.
set(engine "${WORK_DIR}/prefix/bin/vek1")
if(NOT EXISTS "${engine}")
  message(FATAL_ERROR "the engine was not installed as bin/vek1")
endif()
file(CHMOD "${WORK_DIR}/runtime" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
file(WRITE "${WORK_DIR}/run/script.txt" "offers\ncreate i_reactor:x\nrun i_reactor:x\nquit\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E env "XDG_RUNTIME_DIR=${WORK_DIR}/runtime" "${engine}"
                WORKING_DIRECTORY "${WORK_DIR}/run" INPUT_FILE "${WORK_DIR}/run/script.txt"
                RESULT_VARIABLE status OUTPUT_VARIABLE output TIMEOUT 60)
set(expected "i_editmode\ni_crawler\ni_turret\ni_reactor\ni_reactor:x\ni_reactor:x: output 2\nok\n")
if(NOT status EQUAL 0 OR NOT output STREQUAL expected)
  message(FATAL_ERROR "the installed engine did not run the console as expected (status ${status}):\n${output}")
endif()
message(STATUS "the installed engine ran the console on the demo modules")
