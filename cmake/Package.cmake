# The installed package: find_package(Miniaturas) gives Miniaturas::miniaturas (the strip) and
# Miniaturas::platform (the class library under it); the helpers go to libexec.
include(CMakePackageConfigHelpers)

install(TARGETS platform miniaturas EXPORT MiniaturasTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS miniaturas-metafile RUNTIME DESTINATION ${MINIATURAS_HELPER_DIR})
if(TARGET miniaturas-rawpreview)
  install(TARGETS miniaturas-rawpreview RUNTIME DESTINATION ${MINIATURAS_HELPER_DIR})
endif()

set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Miniaturas)
install(EXPORT MiniaturasTargets NAMESPACE Miniaturas:: DESTINATION ${config_dir})
configure_package_config_file(cmake/MiniaturasConfig.cmake.in
  ${PROJECT_BINARY_DIR}/MiniaturasConfig.cmake INSTALL_DESTINATION ${config_dir})
# 0.x: a minor version may change the API.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/MiniaturasConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/MiniaturasConfig.cmake ${PROJECT_BINARY_DIR}/MiniaturasConfigVersion.cmake
  DESTINATION ${config_dir})

# The public headers alone, for code built here that links either form of the libraries.
add_library(miniaturas_api INTERFACE)
target_include_directories(miniaturas_api INTERFACE ${MINIATURAS_STAGED_INCLUDE_DIR}/Miniaturas
  ${MINIATURAS_STAGED_INCLUDE_DIR})

# The libraries' own headers and all their code, hidden parts too, as one static library made of
# the shared libraries' objects: for white-box tests and benchmarks only; never installed. A
# program links this or the shared libraries, never both.
add_library(miniaturas_internals STATIC)
target_link_libraries(miniaturas_internals PUBLIC platform_objects miniaturas_objects
  platform_codecs platform_thumbnails platform_reads platform_metafile Qt6::Widgets Qt6::Svg PkgConfig::JPEG)
add_library(miniaturas_private INTERFACE)
target_include_directories(miniaturas_private INTERFACE
  ${MINIATURAS_PLATFORM_DIRS} ${PROJECT_SOURCE_DIR}/src/miniaturas)
target_link_libraries(miniaturas_private INTERFACE miniaturas_api miniaturas_internals Qt6::Widgets)
