# Installs the module SDK: public headers, the object model library, the test host (vek::host)
# with the manager and platform libraries it stands on, the package config, vek_add_module() and
# the module template, so that an outside module does find_package(vek1), builds the same way and
# tests itself against a real manager.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The manager and the platform layer have no installed headers: only the host reaches them.
set_target_properties(vek_objman PROPERTIES EXPORT_NAME objman)
set_target_properties(vek_platform PROPERTIES EXPORT_NAME platform)
install(TARGETS vek_object vek_host vek_objman vek_platform EXPORT vek1Targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/template/ DESTINATION ${CMAKE_INSTALL_DATADIR}/vek1/template)

set(vek_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/vek1)
install(EXPORT vek1Targets NAMESPACE vek:: DESTINATION ${vek_cmake_dir})
configure_package_config_file(cmake/vek1Config.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/vek1Config.cmake
  INSTALL_DESTINATION ${vek_cmake_dir})
# The project's version: its major number changes with every break of a module's sources (2.0: the
# module-facing headers moved to object/), its minor number with additions that leave them as they
# are (2.1: the saved block, the stamp, the test host; 2.2: the reload and module listing
# records). So any 2.x at or above the one asked for
# serves.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/vek1ConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vek1Config.cmake ${CMAKE_CURRENT_BINARY_DIR}/vek1ConfigVersion.cmake
    cmake/vek_module.cmake cmake/vek_check_runtime.cmake cmake/vek_stamp.cpp
  DESTINATION ${vek_cmake_dir})
# The project's README and the module guide, for players and module authors alike.
install(FILES README.md docs/modules.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# A cross build ships the toolchain file it was built with, and what that file reads, so that a
# module is cross-built against the unpacked archive with the compiler the archive's run-time DLLs
# come from (the module guide gives the commands).
if(CMAKE_CROSSCOMPILING AND CMAKE_TOOLCHAIN_FILE)
  install(FILES ${CMAKE_TOOLCHAIN_FILE} DESTINATION ${vek_cmake_dir})
  get_filename_component(vek_toolchain_dir "${CMAKE_TOOLCHAIN_FILE}" DIRECTORY)
  if(EXISTS "${vek_toolchain_dir}/vek_mingw_runtime.cmake")
    install(FILES "${vek_toolchain_dir}/vek_mingw_runtime.cmake" DESTINATION ${vek_cmake_dir})
  endif()
  if(EXISTS "${vek_toolchain_dir}/wine_run.sh")
    install(PROGRAMS "${vek_toolchain_dir}/wine_run.sh" DESTINATION ${vek_cmake_dir})
  endif()
endif()
