# Cross build for 32-bit Windows with mingw-w64 (i686, dw2 unwinding, posix threads), run under Wine.
# Programs and libraries use the shared C++ run-time (libgcc_s_dw2-1.dll, libstdc++-6.dll,
# libwinpthread-1.dll): with a static one each DLL has its own unwinder and an exception thrown in
# a module could not be caught in the executable. In the build tree Wine finds those DLLs through
# WINEPATH, which the emulator wrapper sets; the installed engine has them beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(VEK_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${VEK_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VEK_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VEK_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VEK_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The SDK installs this file beside its package (lib/cmake/vek1 of the prefix). From there it puts
# that prefix under the find root too, so that a module's find_package(vek1) finds the SDK with
# CMAKE_PREFIX_PATH set to the prefix, wherever the archive was unpacked, while every other
# library, header and package still comes from the mingw-w64 root alone and never from the host.
if(EXISTS "${CMAKE_CURRENT_LIST_DIR}/vek1Config.cmake")
  get_filename_component(vek_sdk_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
  list(APPEND CMAKE_FIND_ROOT_PATH "${vek_sdk_prefix}")
endif()

# The folders of the run-time DLLs, as the compiler itself reports them.
include(${CMAKE_CURRENT_LIST_DIR}/vek_mingw_runtime.cmake)
set(vek_runtime_path "")
foreach(dll IN LISTS VEK_MINGW_RUNTIME_DLLS)
  vek_mingw_runtime_dll(dll_path ${CMAKE_CXX_COMPILER} ${dll})
  if(dll_path)
    get_filename_component(dll_folder "${dll_path}" DIRECTORY)
    string(FIND ":${vek_runtime_path}:" ":${dll_folder}:" seen)
    if(seen EQUAL -1)
      string(APPEND vek_runtime_path ":${dll_folder}")
    endif()
  endif()
endforeach()
string(REGEX REPLACE "^:" "" vek_runtime_path "${vek_runtime_path}")

# Set here, not in the project: CMake 3.25 reads the emulator only from the toolchain.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine_run.sh;${vek_runtime_path}")
