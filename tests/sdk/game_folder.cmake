# The installed engine folder as a player gets it: installed into a fresh prefix, copied elsewhere
# and started there, in its own folder, with no search path set (under Wine for a Windows build).
# It runs the console on its default command line with a piped script, runs another folder's
# modules when started there, runs in a folder named in Cyrillic, and without its module folder it
# writes the report of code 10 byte for byte. Then `cpack` packs the same folder with the SDK, the
# README and the module guide.
# Arguments: BINARY_DIR, WORK_DIR, ENGINE (file name), REPORTS_DIR, CPACK, WINE_RUN (Windows only:
# cmake/wine_run.sh), BUILD_ENGINE (the engine in the build tree, which has no DLLs beside it).
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/fresh_install.cmake)

set(game "${WORK_DIR}/elsewhere/game")
file(MAKE_DIRECTORY "${game}" "${WORK_DIR}/runtime")
file(COPY "${WORK_DIR}/prefix/bin/" DESTINATION "${game}")
file(CHMOD "${WORK_DIR}/runtime" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
file(WRITE "${WORK_DIR}/script.txt" "offers\nquit\n")

# Runs PROGRAM in FOLDER with nothing on the library search path, the report on standard error
# (no viewer, no graphical session) and a single-instance semaphore of its own on POSIX.
# Sets <prefix>_status, <prefix>_output and <prefix>_errors.
function(run_engine prefix folder program)
  set(command ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH --unset=WINEPATH --unset=VEK1_VIEWER
              --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=VEK1_TRACE "XDG_RUNTIME_DIR=${WORK_DIR}/runtime")
  if(WINE_RUN)
    list(APPEND command ${WINE_RUN} -)
  endif()
  # Into files, not pipes: a viewer that the report starts must not hold the run open.
  execute_process(COMMAND ${command} "${program}" WORKING_DIRECTORY "${folder}" RESULT_VARIABLE status
                  INPUT_FILE "${WORK_DIR}/script.txt"
                  OUTPUT_FILE "${WORK_DIR}/${prefix}.out" ERROR_FILE "${WORK_DIR}/${prefix}.err" TIMEOUT 120)
  file(READ "${WORK_DIR}/${prefix}.out" output)
  file(READ "${WORK_DIR}/${prefix}.err" errors)
  set(${prefix}_status "${status}" PARENT_SCOPE)
  set(${prefix}_output "${output}" PARENT_SCOPE)
  set(${prefix}_errors "${errors}" PARENT_SCOPE)
endfunction()

# Under Wine, first make sure that this environment really offers no run-time DLLs: the engine of
# the build tree, alone in a folder, must not start.
if(WINE_RUN)
  file(MAKE_DIRECTORY "${WORK_DIR}/alone")
  file(COPY "${BUILD_ENGINE}" DESTINATION "${WORK_DIR}/alone")
  run_engine(alone "${WORK_DIR}/alone" "${WORK_DIR}/alone/${ENGINE}")
  if(alone_status EQUAL 0 OR alone_status EQUAL 1 OR EXISTS "${WORK_DIR}/alone/build.txt")
    message(FATAL_ERROR "an engine without its run-time DLLs started (status ${alone_status}): the test "
                        "environment offers them, so it cannot tell whether the installed folder has them")
  endif()
endif()

run_engine(normal "${game}" "${game}/${ENGINE}")
string(REPLACE "\r" "" normal_output "${normal_output}")  # Windows ends its lines with both
# The console answers with the offered names of its own module and the demo modules.
set(console_output "i_editmode\ni_crawler\ni_turret\ni_reactor\n")
if(NOT normal_status STREQUAL "0" OR NOT normal_output STREQUAL console_output)
  message(FATAL_ERROR "the installed folder did not run the console on its default command line "
                      "(status ${normal_status}):\n${normal_output}${normal_errors}")
endif()
message(STATUS "the copied game folder ran the console")

# Started from another folder, the engine runs that folder's modules, each loaded from the very
# file the scan listed: there demo_power.dll holds the crawler's code, and the engine's own folder
# has a demo_power.dll of that name that must not be the one loaded.
set(other "${WORK_DIR}/elsewhere/other")
file(MAKE_DIRECTORY "${other}/bin")
file(COPY "${game}/bin/console.dll" DESTINATION "${other}/bin")
file(COPY_FILE "${game}/bin/demo_crawler.dll" "${other}/bin/demo_power.dll")
run_engine(other "${other}" "${game}/${ENGINE}")
string(REPLACE "\r" "" other_output "${other_output}")
if(NOT other_status STREQUAL "0" OR NOT other_output STREQUAL "i_editmode\ni_crawler\ni_turret\n")
  message(FATAL_ERROR "started from another folder, the engine did not run that folder's modules "
                      "(status ${other_status}):\n${other_output}${other_errors}")
endif()
message(STATUS "started from another folder, the engine ran the files that folder holds")

# A game folder named outside the system's code page: it runs, saves, loads and reloads.
set(cyrillic "${WORK_DIR}/elsewhere/Игра")
file(COPY "${game}/" DESTINATION "${cyrillic}")
file(WRITE "${WORK_DIR}/script.txt"
     "create i_reactor:a\nrun i_reactor:a\nsave сохранение.prca\nload сохранение.prca\nreload demo_power\nquit\n")
run_engine(cyrillic "${cyrillic}" "${cyrillic}/${ENGINE}")
if(NOT cyrillic_status STREQUAL "0" OR cyrillic_output MATCHES "error:" OR NOT cyrillic_output MATCHES "reloaded demo_power"
   OR NOT EXISTS "${cyrillic}/сохранение.prca")
  message(FATAL_ERROR "in a folder named in Cyrillic the engine did not run, save, load and reload "
                      "(status ${cyrillic_status}):\n${cyrillic_output}${cyrillic_errors}")
endif()
message(STATUS "in a folder named in Cyrillic the engine ran, saved, loaded and reloaded")
file(WRITE "${WORK_DIR}/script.txt" "offers\nquit\n")

file(REMOVE_RECURSE "${game}/bin" "${game}/last_bug.txt")
run_engine(missing "${game}" "${game}/${ENGINE}")
file(READ "${REPORTS_DIR}/0010.txt" expected HEX)
set(report "")
if(EXISTS "${game}/last_bug.txt")
  file(READ "${game}/last_bug.txt" report HEX)
endif()
if(NOT missing_status STREQUAL "1" OR NOT report STREQUAL expected)
  message(FATAL_ERROR "without its module folder the engine did not end with the report of code 10 "
                      "(status ${missing_status}); last_bug.txt in hexadecimal:\n${report}\nexpected:\n${expected}")
endif()
message(STATUS "without its module folder the engine wrote the report of code 10")

# The archive: the same folder under bin/, the SDK beside it.
execute_process(COMMAND ${CPACK} -B "${WORK_DIR}/package" WORKING_DIRECTORY "${BINARY_DIR}"
                RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(GLOB archives "${WORK_DIR}/package/*.zip" "${WORK_DIR}/package/*.tar.gz")
list(LENGTH archives count)
if(failed OR NOT count EQUAL 1)
  message(FATAL_ERROR "cpack made no single archive:\n${output}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${archives} OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
string(REPLACE "\n" ";" lines "${listing}")
set(listing "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[^/]+/(.+)$")  # without the archive's top folder
    list(APPEND listing "${CMAKE_MATCH_1}")
  endif()
endforeach()
set(wanted bin/${ENGINE} bin/bin/console.dll bin/bin/demo_power.dll bin/bin/demo_crawler.dll include/object/process_handle.h include/object/h_object.h
           lib/cmake/vek1/vek1Config.cmake include/host/h_host.h share/vek1/template/counter_test.cpp
           share/doc/vek1/README.md share/doc/vek1/modules.md lib/cmake/vek1/vek_check_runtime.cmake)
if(WINE_RUN)
  list(APPEND wanted bin/libgcc_s_dw2-1.dll bin/libstdc++-6.dll bin/libwinpthread-1.dll
                     lib/cmake/vek1/mingw-i686.cmake lib/cmake/vek1/vek_mingw_runtime.cmake lib/cmake/vek1/wine_run.sh)
endif()
foreach(entry IN LISTS wanted)
  if(NOT entry IN_LIST listing)
    message(FATAL_ERROR "the archive ${archives} lacks ${entry}:\n${listing}")
  endif()
endforeach()
message(STATUS "cpack packed the game folder with the SDK: ${archives}")
