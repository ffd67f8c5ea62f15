# Empties WORK_DIR and installs the build in BINARY_DIR into WORK_DIR/prefix, as a user installs it.
function(install_fresh_prefix)
  file(REMOVE_RECURSE "${WORK_DIR}")
  execute_process(COMMAND ${CMAKE_COMMAND} --install "${BINARY_DIR}" --prefix "${WORK_DIR}/prefix"
                  RESULT_VARIABLE failed OUTPUT_QUIET)
  if(failed)
    message(FATAL_ERROR "installing the build into ${WORK_DIR}/prefix failed")
  endif()
endfunction()
