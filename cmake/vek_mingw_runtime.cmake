# The C++ run-time DLLs that mingw-w64 programs and modules of this project import (the shared
# run-time, so that exceptions cross module boundaries), and where the compiler keeps them.
set(VEK_MINGW_RUNTIME_DLLS libgcc_s_dw2-1.dll libstdc++-6.dll libwinpthread-1.dll)

# vek_mingw_runtime_dll(OUT COMPILER DLL): the real path of DLL as COMPILER reports it; empty when
# the compiler does not know it.
function(vek_mingw_runtime_dll out compiler dll)
  execute_process(COMMAND ${compiler} -print-file-name=${dll}
    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(IS_ABSOLUTE "${path}" AND EXISTS "${path}")
    get_filename_component(path "${path}" REALPATH)
  else()
    set(path "")
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()
