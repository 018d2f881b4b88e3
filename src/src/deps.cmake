# libldap and liblber carry the LDAP client's protocol; libcurl the e-seal
# REST and remote-signing JSON clients. Neither is linked: net/netlibs.cpp
# loads each on its first call (by its soname, read here), so that a process
# that never goes on the network does not load them and their dependencies.
# Their headers name the libraries' types, so the tests see them too.
pkg_check_modules(LDAP REQUIRED ldap lber)
pkg_check_modules(CURL REQUIRED libcurl)
suite_soname(_curl_soname curl ${CURL_LIBRARY_DIRS})
suite_soname(_ldap_soname ldap ${LDAP_LIBRARY_DIRS})
target_include_directories(${target} SYSTEM PUBLIC ${LDAP_INCLUDE_DIRS} ${CURL_INCLUDE_DIRS})
target_compile_definitions(${target} PRIVATE NET_CURL_SONAME="${_curl_soname}" NET_LDAP_SONAME="${_ldap_soname}")
target_link_libraries(${target} PUBLIC ${CMAKE_DL_LIBS})
# The SOAP transport works on the fields of gSOAP's runtime context (built
# with the runtime's own definitions, so that the layout matches) and on
# libxml2 trees, whose library comes in at the first call through the loading
# layer (src/xml/xmlload). The remote-seal client and the process's SOAP fault
# serializers are generated beside it (soap/soapgen.cmake).
pkg_check_modules(GSOAPPP REQUIRED IMPORTED_TARGET gsoap++)
pkg_check_modules(LIBXML2PC REQUIRED IMPORTED_TARGET libxml-2.0)
target_compile_options(${target} PRIVATE ${GSOAPPP_CFLAGS})
target_include_directories(${target} SYSTEM PRIVATE ${LIBXML2PC_INCLUDE_DIRS})
target_link_libraries(${target} PUBLIC xmlload)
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
# The system-wide profile files are looked for under the install prefix
# first (profiles/mrvprofile_store.cpp).
set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/src/profiles/mrvprofile_store.cpp APPEND PROPERTY COMPILE_DEFINITIONS
             MORVELAN_INSTALL_PREFIX="${CMAKE_INSTALL_PREFIX}")
# The constant-time check of the message lexer: its unit compiled once more
# without sanitizers (valgrind cannot run them), run under memcheck with the
# body of a message marked undefined (as libut's decoder check).
if(SUITE_TESTS)
  find_program(VALGRIND_PROGRAM valgrind)
  if(VALGRIND_PROGRAM AND EXISTS /usr/include/valgrind/memcheck.h)
    set(_ut ${CMAKE_SOURCE_DIR}/libut)
    add_executable(mrvsrc_pemlexer_ct ${CMAKE_SOURCE_DIR}/src/src/tests/ct/pemlexer_ct.cpp
      ${CMAKE_SOURCE_DIR}/src/src/pem/pemlexer.cpp ${_ut}/MemFile.cpp ${_ut}/GenericFile.cpp ${_ut}/StrUtils.cpp
      ${_ut}/ZirizException.cpp)
    target_include_directories(mrvsrc_pemlexer_ct PRIVATE ${CMAKE_SOURCE_DIR} ${_ut})
    set_property(TARGET mrvsrc_pemlexer_ct PROPERTY COMPILE_OPTIONS -Wall -Wextra -O1 -g -gdwarf-4)
    set_property(TARGET mrvsrc_pemlexer_ct PROPERTY LINK_OPTIONS "")
    set_property(GLOBAL APPEND PROPERTY SUITE_TEST_TARGETS mrvsrc_pemlexer_ct)
    add_test(NAME mrvsrc_pemlexer_ct_body
      COMMAND ${VALGRIND_PROGRAM} --error-exitcode=1 --exit-on-first-error=no --track-origins=yes -q
              $<TARGET_FILE:mrvsrc_pemlexer_ct> body)
    set_tests_properties(mrvsrc_pemlexer_ct_body PROPERTIES TIMEOUT 300)
    # A check of the check: the word tests the lexer used before are reported.
    add_test(NAME mrvsrc_pemlexer_ct_leak_is_seen
      COMMAND ${VALGRIND_PROGRAM} -q $<TARGET_FILE:mrvsrc_pemlexer_ct> leak)
    set_tests_properties(mrvsrc_pemlexer_ct_leak_is_seen PROPERTIES TIMEOUT 300
      PASS_REGULAR_EXPRESSION "Conditional jump or move depends on uninitialised value|Use of uninitialised value")
  else()
    add_test(NAME mrvsrc_pemlexer_ct_body COMMAND sh -c
      "echo 'SKIP: valgrind with valgrind/memcheck.h (Debian package valgrind)'; if [ \"$CI\" = true ] || [ \"$SUITE_STRICT\" = 1 ]; then exit 1; fi; exit 77")
    set_tests_properties(mrvsrc_pemlexer_ct_body PROPERTIES SKIP_RETURN_CODE 77)
  endif()
endif()
