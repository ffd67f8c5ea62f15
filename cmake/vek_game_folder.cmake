# Installs the game folder: the engine in bin/ of the prefix, its module folder bin/bin/ with the
# console and the demo modules, and on Windows the C++ run-time DLLs that both import, so that the folder runs
# wherever it is copied, with no search path set. `cpack` in the build folder packs it, with the
# SDK beside it, as one archive.
include(GNUInstallDirs)

install(TARGETS vek1 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The engine's default module folder, "bin", is taken from the folder that it starts in.
install(TARGETS console demo_power demo_crawler LIBRARY DESTINATION ${CMAKE_INSTALL_BINDIR}/bin)

# What a run of the engine needs and nothing more: the first `scripts/run.sh` builds only this, the
# test command builds the rest.
add_custom_target(game)
add_dependencies(game vek1 vek1-cache)  # the engine target places its modules in bin/

if(MINGW)
  include(vek_mingw_runtime)
  foreach(dll IN LISTS VEK_MINGW_RUNTIME_DLLS)
    vek_mingw_runtime_dll(dll_path ${CMAKE_CXX_COMPILER} ${dll})
    if(NOT dll_path)
      message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know ${dll}, which the engine imports")
    endif()
    install(FILES ${dll_path} DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME ${dll})
  endforeach()
endif()

set(CPACK_PACKAGE_NAME vek1)
set(CPACK_PACKAGE_VENDOR vek1)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "The vek1 engine core as a game folder, with the module SDK")
# The archive that is handed out is a release build (scripts/package-windows.sh); any other build
# type says so in the archive's name.
if(NOT CMAKE_BUILD_TYPE STREQUAL "Release")
  set(CPACK_PACKAGE_FILE_NAME "vek1-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_BUILD_TYPE}")
endif()
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ)
endif()
include(CPack)
