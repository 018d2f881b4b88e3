# libxml2 carries the trees, the push parser, XPath/XPointer and canonicalisation;
# libxslt the stylesheet transforms. Their headers appear in the engine's own;
# the libraries come in at the first call, through the loading layer
# (src/xml/xmlload), so that a program that links the engine loads them only
# when it uses XML.
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
pkg_check_modules(LIBXSLT REQUIRED IMPORTED_TARGET libxslt)
target_include_directories(${target} SYSTEM PUBLIC ${LIBXML2_INCLUDE_DIRS} ${LIBXSLT_INCLUDE_DIRS})
target_link_libraries(${target} PUBLIC xmlload)
# The engine's tests and fuzz targets build and read trees with libxml2
# calls of their own: they link the libraries themselves.
function(xmlsignature_link_xml_libraries)
  get_property(targets DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(kind ${t} TYPE)
    if(t MATCHES "^xmlsignature_(tests|fuzz_)" AND kind STREQUAL "EXECUTABLE")
      target_link_libraries(${t} PRIVATE PkgConfig::LIBXML2 PkgConfig::LIBXSLT)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL xmlsignature_link_xml_libraries)
