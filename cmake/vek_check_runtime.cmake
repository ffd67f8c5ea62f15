# Run after a module's link: the built file must import the shared C++ run-time (on Windows
# libstdc++-6.dll and libgcc_s_dw2-1.dll, elsewhere libstdc++.so.6), whichever way a static one came
# in (an option on the target, in a library it links, in the flags, in the compiler's own specs).
# A file that fails is removed, so that the next build links it again and fails again.
# Arguments: FILE (the built module), OBJDUMP (the toolchain's objdump), WINDOWS (true for a PE file).
execute_process(COMMAND "${OBJDUMP}" -p "${FILE}" RESULT_VARIABLE failed OUTPUT_VARIABLE headers ERROR_VARIABLE headers)
if(failed)
  message(FATAL_ERROR "vek_add_module: ${OBJDUMP} cannot read ${FILE}:\n${headers}")
endif()
if(WINDOWS)
  set(wanted libstdc++-6.dll libgcc_s_dw2-1.dll)
  set(pattern "DLL Name: ")
else()
  set(wanted libstdc++.so.6)
  set(pattern "NEEDED +")
endif()
set(missing "")
foreach(library IN LISTS wanted)
  string(REPLACE "+" "\\+" escaped "${library}")
  string(REPLACE "." "\\." escaped "${escaped}")
  if(NOT headers MATCHES "${pattern}${escaped}")
    list(APPEND missing ${library})
  endif()
endforeach()
if(missing)
  file(REMOVE "${FILE}")
  list(JOIN missing " and " missing)
  get_filename_component(name "${FILE}" NAME)
  message(FATAL_ERROR "vek_add_module: ${name} does not import ${missing}: it links the C++ run-time "
                      "statically, and the first exception that crosses into the engine would end it. "
                      "Remove -static, --static, -static-libstdc++ and -static-libgcc from the module's "
                      "link (its own options, the libraries it links, CMAKE_MODULE_LINKER_FLAGS), so "
                      "that it shares the engine's run-time.")
endif()
