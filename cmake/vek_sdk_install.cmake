# Installs the module SDK: public headers, the object model library, the package config and
# vek_add_module(), so that an outside module does find_package(vek1) and builds the same way.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS vek_object EXPORT vek1Targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(vek_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/vek1)
install(EXPORT vek1Targets NAMESPACE vek:: DESTINATION ${vek_cmake_dir})
configure_package_config_file(cmake/vek1Config.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/vek1Config.cmake
  INSTALL_DESTINATION ${vek_cmake_dir})
# The project's version, whose major number changes with every break of a module's sources (2.0:
# the module-facing headers moved to object/).
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/vek1ConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vek1Config.cmake ${CMAKE_CURRENT_BINARY_DIR}/vek1ConfigVersion.cmake
    cmake/vek_module.cmake cmake/vek_stamp.cpp
  DESTINATION ${vek_cmake_dir})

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
