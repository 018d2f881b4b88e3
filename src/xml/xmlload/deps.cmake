# libxml2, libxslt and libexslt are not linked: the core's libraries link
# this layer, which defines the functions their objects call and loads each
# library on its first call (by its soname, read here), so that a process
# that reads and writes no XML (a CMS signature) loads none of them nor ICU.
# Their headers stay the declarations; xmlload.syms lists what the objects
# call (tools/xmlload/xmlload_symbols.py writes it from the objects) and the
# stubs are generated from it.
pkg_check_modules(XMLLOAD_XML2 REQUIRED libxml-2.0)
pkg_check_modules(XMLLOAD_XSLT REQUIRED libxslt libexslt)
suite_soname(_xmlload_xml2 xml2 ${XMLLOAD_XML2_LIBRARY_DIRS})
suite_soname(_xmlload_xslt xslt ${XMLLOAD_XSLT_LIBRARY_DIRS})
suite_soname(_xmlload_exslt exslt ${XMLLOAD_XSLT_LIBRARY_DIRS})
target_include_directories(${target} SYSTEM PUBLIC ${XMLLOAD_XML2_INCLUDE_DIRS} ${XMLLOAD_XSLT_INCLUDE_DIRS})
target_compile_definitions(${target} PRIVATE XMLLOAD_LIBXML2_SONAME="${_xmlload_xml2}"
  XMLLOAD_LIBXSLT_SONAME="${_xmlload_xslt}" XMLLOAD_LIBEXSLT_SONAME="${_xmlload_exslt}")
target_link_libraries(${target} PUBLIC ${CMAKE_DL_LIBS})
set(_xmlload_list ${CMAKE_SOURCE_DIR}/src/xml/xmlload/xmlload.syms)
set(_xmlload_script ${CMAKE_SOURCE_DIR}/tools/xmlload/xmlload_symbols.py)
set(_xmlload_stubs ${CMAKE_BINARY_DIR}/generated/xmlload_stubs.cpp)
add_custom_command(OUTPUT ${_xmlload_stubs}
  COMMAND /usr/bin/python3 ${_xmlload_script} stubs --list ${_xmlload_list} --out ${_xmlload_stubs}
  DEPENDS ${_xmlload_list} ${_xmlload_script}
  COMMENT "xmlload stubs from xmlload.syms")
target_sources(${target} PRIVATE ${_xmlload_stubs})
# The check that the list holds every symbol the libraries that call
# through the layer need (the libraries that link libxml2 themselves, the
# module's and the desktop programs', are not among them). Run once every
# library is declared.
foreach(_lib xml2 xslt exslt)
  find_library(_xmlload_path NAMES ${_lib} HINTS ${XMLLOAD_XML2_LIBRARY_DIRS} ${XMLLOAD_XSLT_LIBRARY_DIRS}
               NO_CACHE REQUIRED)
  set_property(GLOBAL APPEND PROPERTY XMLLOAD_CHECK_LIBRARIES "--library" "lib${_lib}=${_xmlload_path}")
  unset(_xmlload_path)
endforeach()
function(xmlload_check_test)
  set(archives)
  foreach(lib mrvsrc xmlsignature mrvapi mrvmime mrvpdf mrvdb misc)
    if(TARGET ${lib})
      list(APPEND archives $<TARGET_FILE:${lib}>)
    endif()
  endforeach()
  get_property(libraries GLOBAL PROPERTY XMLLOAD_CHECK_LIBRARIES)
  add_test(NAME xmlload_symbols COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tools/xmlload/xmlload_symbols.py check
    --list ${CMAKE_SOURCE_DIR}/src/xml/xmlload/xmlload.syms --nm ${CMAKE_NM} ${libraries} ${archives})
  set_tests_properties(xmlload_symbols PROPERTIES TIMEOUT 120)
endfunction()
if(SUITE_TESTS)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL xmlload_check_test)
endif()
# The layer's tests: an empty library named as libxml2, found first through
# LD_LIBRARY_PATH, stands for a libxml2 without the functions the core calls.
if(SUITE_TESTS)
  add_library(xmlload_empty_libxml2 SHARED ${CMAKE_SOURCE_DIR}/src/xml/xmlload/tests/empty/empty.c)
  set_target_properties(xmlload_empty_libxml2 PROPERTIES OUTPUT_NAME xml2 LIBRARY_OUTPUT_DIRECTORY
    ${CMAKE_BINARY_DIR}/xmlload-empty NO_SONAME ON SUFFIX .so.2)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL xmlload_test_setup)
endif()
function(xmlload_test_setup)
  if(TARGET xmlload_tests)
    add_dependencies(xmlload_tests xmlload_empty_libxml2)
    target_compile_definitions(xmlload_tests PRIVATE XMLLOAD_EMPTY_LIBRARY_DIR="${CMAKE_BINARY_DIR}/xmlload-empty")
  endif()
endfunction()
