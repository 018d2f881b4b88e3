# libldap and liblber carry the LDAP client's protocol.
pkg_check_modules(LDAP REQUIRED IMPORTED_TARGET ldap lber)
target_link_libraries(${target} PUBLIC PkgConfig::LDAP)
# The SOAP transport works on the fields of gSOAP's runtime context (built
# with the runtime's own definitions, so that the layout matches) and on
# libxml2 trees. The remote-seal client and the process's SOAP fault
# serializers are generated beside it (soap/soapgen.cmake).
pkg_check_modules(GSOAPPP REQUIRED IMPORTED_TARGET gsoap++)
pkg_check_modules(LIBXML2PC REQUIRED IMPORTED_TARGET libxml-2.0)
target_compile_options(${target} PRIVATE ${GSOAPPP_CFLAGS})
target_link_libraries(${target} PRIVATE PkgConfig::LIBXML2PC)
include(${CMAKE_SOURCE_DIR}/src/src/soap/soapgen.cmake)
# The TLS transports clone and end core contexts, keep error texts and read
# warnings through the core's context interface; the two static libraries
# refer to each other, which the linker resolves by repeating them.
target_link_libraries(${target} PUBLIC mrvapi)
# Each pass over the pair can pull in members that need the other again.
set_property(TARGET ${target} PROPERTY LINK_INTERFACE_MULTIPLICITY 4)
# The SOAP tests' generated service joins the tests once they are declared.
if(SUITE_TESTS)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL include ${CMAKE_SOURCE_DIR}/src/src/tests/soap/soap.cmake)
endif()
# libcurl carries the e-seal REST and remote-signing JSON clients; their
# headers name libcurl's types, so the tests see them too.
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
target_link_libraries(${target} PUBLIC PkgConfig::CURL)
# The system-wide profile files are looked for under the install prefix
# first (profiles/mrvprofile_store.cpp).
set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/src/profiles/mrvprofile_store.cpp APPEND PROPERTY COMPILE_DEFINITIONS
             MORVELAN_INSTALL_PREFIX="${CMAKE_INSTALL_PREFIX}")
