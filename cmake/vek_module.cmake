# vek_add_module(NAME source...): builds an engine module, the library NAME.dll that the module
# scan loads. Everything but GetFactory stays hidden; the object model is linked in statically.
function(vek_add_module name)
  add_library(${name} MODULE ${ARGN})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    OUTPUT_NAME "${name}"
    SUFFIX ".dll"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${name} PRIVATE vek::object)
endfunction()
