# Installs the module SDK: public headers, the object model library, the package config and
# vek_add_module(), so that an outside module does find_package(vek1) and builds the same way.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(FILES
    object/except.h object/export.h object/h_msg.h object/h_object.h object/handler_map.h
    object/link.h object/messages.h object/result.h object/stream.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/object)
install(FILES objman/i_factory.h objman/i_objman.h objman/process_handle.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/objman)
install(TARGETS vek_object EXPORT vek1Targets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})

set(vek_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/vek1)
install(EXPORT vek1Targets NAMESPACE vek:: DESTINATION ${vek_cmake_dir})
configure_package_config_file(cmake/vek1Config.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/vek1Config.cmake
  INSTALL_DESTINATION ${vek_cmake_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/vek1ConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vek1Config.cmake ${CMAKE_CURRENT_BINARY_DIR}/vek1ConfigVersion.cmake
    cmake/vek_module.cmake
  DESTINATION ${vek_cmake_dir})
