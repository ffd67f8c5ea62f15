# vek_add_module refuses a module that would link the C++ run-time statically, whether the option
# is on the target (given after the call), in the build's flags or in a library it links, at the
# configuration or, from the linked file's imports, at the build; and builds the same module
# without it. Arguments: BINARY_DIR, SOURCE_DIR (tests/sdk), WORK_DIR, GENERATOR, and for a cross
# build TOOLCHAIN (the toolchain file as the SDK installs it, relative to the prefix).
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/fresh_install.cmake)
set(toolchain "")
if(TOOLCHAIN)
  set(toolchain "-DCMAKE_TOOLCHAIN_FILE=${WORK_DIR}/prefix/${TOOLCHAIN}")
endif()

foreach(static_at target expression flags driver interface none)
  # The driver's --static makes no shared library on Linux at all: only mingw links it.
  if(static_at STREQUAL "driver" AND NOT TOOLCHAIN)
    continue()
  endif()
  set(build "${WORK_DIR}/build_${static_at}")
  execute_process(COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}/static_runtime" -B "${build}"
                          -G "${GENERATOR}" ${toolchain} "-DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix"
                          "-DSTATIC_AT=${static_at}" -DCMAKE_BUILD_TYPE=Release
                  RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT failed)
    execute_process(COMMAND ${CMAKE_COMMAND} --build "${build}"
                    RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
  endif()
  if(static_at STREQUAL "none")
    if(failed)
      message(FATAL_ERROR "the module without a static run-time was refused:\n${output}")
    endif()
  elseif(NOT failed OR NOT output MATCHES "(would link|links)[ \n]+the[ \n]+C\\+\\+[ \n]+run-time[ \n]+statically")
    message(FATAL_ERROR "a static C++ run-time asked for in the ${static_at} was not refused (${failed}):\n${output}")
  endif()
endforeach()
message(STATUS "vek_add_module refused the static C++ run-time by every way it came in")
