# vek_add_module(NAME [VERSION_OF MODULE] source...): builds an engine module, the library NAME.dll
# that the module scan loads. Everything but GetFactory and the SDK's stamp stays hidden; the object
# model is linked in statically, the C++ run-time shared.
# With VERSION_OF, NAME is another build of the module target MODULE, for a reload: the file takes
# MODULE's file name, in a folder of its own, NAME/ under the current binary folder.
function(vek_add_module name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "VERSION_OF" "")
  add_library(${name} MODULE ${arg_UNPARSED_ARGUMENTS})
  set(output_name "${name}")
  if(arg_VERSION_OF)
    get_target_property(output_name ${arg_VERSION_OF} OUTPUT_NAME)
    if(NOT output_name)
      set(output_name "${arg_VERSION_OF}")
    endif()
    set_target_properties(${name} PROPERTIES
      LIBRARY_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/${name}"
      RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/${name}")
  endif()
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    OUTPUT_NAME "${output_name}"
    SUFFIX ".dll"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  # The layout version this module is built against, which the engine checks before it calls in.
  target_sources(${name} PRIVATE "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/vek_stamp.cpp")
  target_link_libraries(${name} PRIVATE vek::object)
  # The engine and every module must share one C++ run-time: with a static one a module has its own
  # unwinder and type information, and the first exception that crosses into the engine (a refusal
  # by t_result included) ends the process. g++ links libstdc++ shared by default, and libgcc shared
  # only when g++ drives the link: on mingw-w64 it is named, whatever language links the module.
  if(MINGW)
    target_link_options(${name} PRIVATE -shared-libgcc)
  endif()
  # Options are checked once the folder is read, so that those given after this call count too.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _vek_refuse_static_runtime [[${name}]])")
  # And the linked file itself, which a static run-time reaches by ways no option shows.
  if(CMAKE_OBJDUMP)
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -DFILE=$<TARGET_FILE:${name}> -DOBJDUMP=${CMAKE_OBJDUMP} -DWINDOWS=$<BOOL:${WIN32}>
              -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/vek_check_runtime.cmake"
      VERBATIM)
  endif()
  # The Windows crash report follows frame pointers through the module's code too.
  if(MINGW)
    target_compile_options(${name} PRIVATE -fno-omit-frame-pointer -mno-omit-leaf-frame-pointer)
  endif()
endfunction()

# Stops the configuration when the module, its folder or the build's flags would link the C++
# run-time statically.
function(_vek_refuse_static_runtime name)
  set(sources "")
  foreach(property LINK_OPTIONS LINK_FLAGS LINK_LIBRARIES INTERFACE_LINK_LIBRARIES STATIC_LIBRARY_OPTIONS)
    get_target_property(value ${name} ${property})
    if(value)
      string(REPLACE ";" " " value "${value}")
      list(APPEND sources "target ${property}" "${value}")
    endif()
  endforeach()
  get_directory_property(value LINK_OPTIONS)
  string(REPLACE ";" " " value "${value}")
  list(APPEND sources "folder LINK_OPTIONS" "${value}")
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  foreach(variable CMAKE_MODULE_LINKER_FLAGS CMAKE_MODULE_LINKER_FLAGS_${config} CMAKE_CXX_FLAGS
                   CMAKE_CXX_FLAGS_${config} CMAKE_CXX_STANDARD_LIBRARIES)
    string(REPLACE ";" " " value "${${variable}}")
    list(APPEND sources "${variable}" "${value}")
  endforeach()
  list(LENGTH sources count)
  math(EXPR last "${count} - 1")
  foreach(at RANGE 0 ${last} 2)
    math(EXPR value_at "${at} + 1")
    list(GET sources ${at} where)
    list(GET sources ${value_at} value)
    if(value MATCHES "(^|[ ;,:>])(-static|-static-libstdc\\+\\+|-static-libgcc)($|[ ;,>])")
      message(FATAL_ERROR "vek_add_module(${name}): ${where} holds ${CMAKE_MATCH_2}, which would link the "
                          "C++ run-time statically. A module shares the engine's shared run-time (on Windows "
                          "libstdc++-6.dll and libgcc_s_dw2-1.dll), or exceptions that cross into the "
                          "engine end it; remove the option.")
    endif()
  endforeach()
endfunction()
