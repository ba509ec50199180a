# A library's consumers see its public headers only. In the build tree they reach them through
# one-line forwarding headers in include/Miniaturas/ (the real file is included by its full path,
# so a header reached both ways is still read once); installed, the headers themselves.
include(GNUInstallDirs)
set(MINIATURAS_STAGED_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)

function(miniaturas_public_headers target)
  foreach(header IN LISTS ARGN)
    get_filename_component(path ${header} ABSOLUTE)
    get_filename_component(name ${header} NAME)
    set(forward ${MINIATURAS_STAGED_INCLUDE_DIR}/Miniaturas/${name})
    set(content "#include \"${path}\"\n")
    set(old "")
    if(path STREQUAL forward)
      # Generated in place (an export header).
      set(old "${content}")
    elseif(EXISTS ${forward})
      file(READ ${forward} old)
    endif()
    if(NOT old STREQUAL content)
      file(WRITE ${forward} "${content}")
    endif()
    install(FILES ${path} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/Miniaturas)
    set_property(GLOBAL APPEND PROPERTY MINIATURAS_PUBLIC_HEADERS ${path})
  endforeach()
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${MINIATURAS_STAGED_INCLUDE_DIR}/Miniaturas>
    $<BUILD_INTERFACE:${MINIATURAS_STAGED_INCLUDE_DIR}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/Miniaturas>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
endfunction()

# The export macros of a library's objects (BASE_EXPORT, BASE_NO_EXPORT), in a public header beside
# the others. Only what the public headers mark is exported: everything else is hidden.
include(GenerateExportHeader)
function(miniaturas_export_header objects file base)
  set_target_properties(${objects} PROPERTIES DEFINE_SYMBOL ${base}_BUILDING)
  target_compile_definitions(${objects} PRIVATE ${base}_BUILDING)
  generate_export_header(${objects} BASE_NAME ${base}
    EXPORT_FILE_NAME ${MINIATURAS_STAGED_INCLUDE_DIR}/Miniaturas/${file})
endfunction()
