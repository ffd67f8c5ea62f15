# Included by the SDK tests of the Windows build.
#   vek_cross_build(SOURCE BUILD ARCHIVE MODULES name... [SETTINGS -Dname=value...])
# cross-builds the module project in SOURCE into BUILD against the unpacked Windows archive ARCHIVE
# with the two commands of the module guide, word for word: the toolchain file that the archive
# ships, the archive in CMAKE_PREFIX_PATH, no vek1_DIR; SETTINGS are the project's own cache
# settings, if it has any; the generator comes from the environment, as a user's would (GENERATOR).
# Each module NAME.dll of MODULES must result, import the engine's shared C++ run-time (checked
# with OBJDUMP) and export the SDK's stamp.
function(vek_cross_build source build archive)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "MODULES;SETTINGS")
  set(toolchain "${archive}/lib/cmake/vek1/mingw-i686.cmake")
  if(NOT EXISTS "${toolchain}")
    message(FATAL_ERROR "the archive does not ship its toolchain file as lib/cmake/vek1/mingw-i686.cmake")
  endif()
  set(ENV{CMAKE_GENERATOR} "${GENERATOR}")
  execute_process(COMMAND ${CMAKE_COMMAND} -S "${source}" -B "${build}" "-DCMAKE_TOOLCHAIN_FILE=${toolchain}"
                          "-DCMAKE_PREFIX_PATH=${archive}" -DCMAKE_BUILD_TYPE=Release ${arg_SETTINGS}
                  RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(failed)
    message(FATAL_ERROR "configuring ${source} against the unpacked Windows archive failed:\n${output}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build "${build}" RESULT_VARIABLE failed
                  OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(failed)
    message(FATAL_ERROR "cross-building ${source} failed:\n${output}")
  endif()
  foreach(module IN LISTS arg_MODULES)
    set(dll "${build}/${module}.dll")
    if(NOT EXISTS "${dll}")
      message(FATAL_ERROR "cross-building ${source} made no ${module}.dll")
    endif()
    execute_process(COMMAND ${OBJDUMP} -p "${dll}" OUTPUT_VARIABLE imports RESULT_VARIABLE failed)
    foreach(wanted "DLL Name: libstdc++-6.dll" "DLL Name: libgcc_s_dw2-1.dll" "vek_layout_stamp")
      string(FIND "${imports}" "${wanted}" at)
      if(failed OR at EQUAL -1)
        message(FATAL_ERROR "${module}.dll lacks \"${wanted}\": it must import the engine's shared C++ "
                            "run-time and export the SDK's stamp")
      endif()
    endforeach()
    message(STATUS "${module}.dll cross-built against the unpacked Windows archive")
  endforeach()
endfunction()
