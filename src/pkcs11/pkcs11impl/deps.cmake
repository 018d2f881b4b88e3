# Hashes: the crypto library for SHA-1, SHA-2, RIPEMD and MD5, LibTomCrypt for
# MD2 and MD4, which the crypto library does not offer.
pkg_check_modules(P11IMPL_TOMCRYPT REQUIRED libtomcrypt)
target_include_directories(pkcs11impl PRIVATE ${P11IMPL_TOMCRYPT_INCLUDE_DIRS})
target_link_libraries(pkcs11impl PUBLIC lvsym lvhash lvbasic ${P11IMPL_TOMCRYPT_LINK_LIBRARIES})
# The envelope helpers read into and write ASN.1 objects.
target_link_libraries(pkcs11impl PUBLIC libasn)
# Subject names of certificates for generated labels.
target_link_libraries(pkcs11impl PUBLIC libx509)
# Readers, card log and the card layer.
target_link_libraries(pkcs11impl PUBLIC libsmartcard)

# The shared library PKCS#11 programs load: the entry points and the
# load-time initialisation live only there, over the static library.
set(_p11m_dir ${CMAKE_SOURCE_DIR}/src/pkcs11/pkcs11impl)
set(_p11m_sources ${_p11m_dir}/front/main.cpp ${_p11m_dir}/front/pkcs11api.cpp ${_p11m_dir}/front/nonstdapi.cpp
  ${_p11m_dir}/front/soapruntime.cpp)
get_target_property(_p11m_lib pkcs11impl SOURCES)
list(REMOVE_ITEM _p11m_lib ${_p11m_sources})
set_property(TARGET pkcs11impl PROPERTY SOURCES ${_p11m_lib})
add_library(karvenp11 SHARED ${_p11m_sources})
set_target_properties(karvenp11 PROPERTIES OUTPUT_NAME karvenp11 CXX_VISIBILITY_PRESET hidden
  LINK_DEPENDS ${_p11m_dir}/front/karvenp11.map SUITE_GSOAP_STATIC ON)
target_link_libraries(karvenp11 PRIVATE pkcs11impl)
# Exactly the module's functions are exported; started as a program the
# library prints its version (dll_main is its entry point). The SOAP runtime
# is linked in from its archive (SUITE_GSOAP_STATIC) and, like every archive,
# keeps its symbols inside: a program with a gSOAP of its own keeps its own
# serializers, and the module's runtime calls the module's.
target_link_options(karvenp11 PRIVATE -Wl,--version-script=${_p11m_dir}/front/karvenp11.map -Wl,-e,dll_main
  -Wl,--exclude-libs,ALL)
add_dependencies(karvenp11 suite_gsoap_library_archive)
# clang leaves the sanitizer and coverage runtimes to the program that loads
# the module, so only other builds can demand that every symbol resolves.
if(NOT (CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND (SUITE_SANITIZE OR SUITE_TSAN OR SUITE_LIBFUZZER)))
  target_link_options(karvenp11 PRIVATE -Wl,--no-undefined)
endif()
# The module's own tests run in the module tree (tools/build.sh module), where
# the module is built as it ships; the test tree runs the unit tests only.
if(SUITE_TESTS AND SUITE_MODULE_BUILD)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL include ${CMAKE_SOURCE_DIR}/src/pkcs11/pkcs11impl/tests/module.cmake)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL include ${CMAKE_SOURCE_DIR}/src/pkcs11/pkcs11impl/tests/pcscd.cmake)
endif()
# The seal-token store's tests share one system-wide shared-memory name:
# their own program, run under a lock on that name.
if(SUITE_TESTS)
  add_executable(pkcs11impl_sealtoken_tests ${_p11m_dir}/tests/cloud/sealtoken/sealauthenticationtoken_test.cpp)
  set_property(GLOBAL APPEND PROPERTY SUITE_TEST_TARGETS pkcs11impl_sealtoken_tests)
  target_link_libraries(pkcs11impl_sealtoken_tests PRIVATE pkcs11impl GTest::gtest GTest::gtest_main)
  suite_test_support(pkcs11impl_sealtoken_tests)
  suite_discover_tests(pkcs11impl_sealtoken_tests PROPERTIES TIMEOUT 120 RESOURCE_LOCK NovariCloudShered)
endif()
unset(_p11m_lib)
unset(_p11m_sources)
# The PKCS#15 view of cards and its result names (card manager and records).
target_link_libraries(pkcs11impl PUBLIC libpkcs15)
# The cloud-token manager builds the in-memory core contexts that carry the
# TLS of the cloud services.
target_link_libraries(pkcs11impl PUBLIC mrvapi)
# The cloud-service clients: soapcpp2 generates the remote-signing and
# remote-seal proxies from one wire schema (soap/cloud_services.h) into the
# C++ namespace connector; the fault serializers are the core's SOAP
# environment (soapgen_env), and the transport is the core's SoapCryptCtx.
find_program(P11IMPL_SOAPCPP2 soapcpp2 REQUIRED)
pkg_check_modules(P11IMPL_GSOAP REQUIRED IMPORTED_TARGET gsoap++)
pkg_check_modules(P11IMPL_XML2 REQUIRED IMPORTED_TARGET libxml-2.0)
set(_p11soap_dir ${CMAKE_SOURCE_DIR}/src/pkcs11/pkcs11impl/soap)
set(_p11soap_gen ${CMAKE_BINARY_DIR}/soapgen_cloud)
set(_p11soap_src ${_p11soap_gen}/connectorC.cpp ${_p11soap_gen}/connectorSignEndpointSoapBindingProxy.cpp
  ${_p11soap_gen}/connectorSignServiceSoapBindingProxy.cpp)
add_custom_command(
  OUTPUT ${_p11soap_src} ${_p11soap_gen}/connectorH.h ${_p11soap_gen}/connectorStub.h
         ${_p11soap_gen}/connectorSignEndpointSoapBindingProxy.h ${_p11soap_gen}/connectorSignServiceSoapBindingProxy.h
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_p11soap_gen}
  COMMAND ${P11IMPL_SOAPCPP2} -1 -j -C -L -x -w -qconnector -I/usr/share/gsoap/import -d ${_p11soap_gen}
          ${_p11soap_dir}/cloud_services.h
  DEPENDS ${_p11soap_dir}/cloud_services.h
  COMMENT "soapcpp2 cloud_services.h")
set_source_files_properties(${_p11soap_src} PROPERTIES COMPILE_OPTIONS "-w")
target_sources(pkcs11impl PRIVATE ${_p11soap_src})
target_include_directories(pkcs11impl PRIVATE ${_p11soap_gen} ${CMAKE_BINARY_DIR}/soapgen_env)
target_compile_options(pkcs11impl PRIVATE ${P11IMPL_GSOAP_CFLAGS})
target_link_libraries(pkcs11impl PUBLIC mrvapi mrvsrc suite_gsoap)
target_link_libraries(pkcs11impl PRIVATE PkgConfig::P11IMPL_XML2)
add_dependencies(pkcs11impl mrvsrc)
# The service doubles and the client tests over them.
if(SUITE_TESTS)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL include ${CMAKE_SOURCE_DIR}/src/pkcs11/pkcs11impl/tests/cloud/soapdoubles/soapdoubles.cmake)
endif()
unset(_p11soap_src)
# The constant-time check of the card agent's key decoder: its unit compiled
# once more without sanitizers (valgrind cannot run them), run under memcheck
# with the key's text marked undefined (as libut's decoder check).
if(SUITE_TESTS)
  find_program(VALGRIND_PROGRAM valgrind)
  if(VALGRIND_PROGRAM AND EXISTS /usr/include/valgrind/memcheck.h)
    set(_ut ${CMAKE_SOURCE_DIR}/libut)
    add_executable(pkcs11impl_agentkey_ct ${_p11m_dir}/tests/ct/agentkey_ct.cpp
      ${_p11m_dir}/card/pkcs15token_agentkey.cpp ${_ut}/Base64.cpp ${_ut}/MemFile.cpp ${_ut}/GenericFile.cpp
      ${_ut}/StrUtils.cpp ${_ut}/ZirizException.cpp)
    target_include_directories(pkcs11impl_agentkey_ct PRIVATE ${CMAKE_SOURCE_DIR} ${_ut} ${_p11m_dir}
      ${CMAKE_SOURCE_DIR}/libpkcs11obj)
    set_property(TARGET pkcs11impl_agentkey_ct PROPERTY COMPILE_OPTIONS -Wall -Wextra -O1 -g -gdwarf-4)
    set_property(TARGET pkcs11impl_agentkey_ct PROPERTY LINK_OPTIONS "")
    set_property(GLOBAL APPEND PROPERTY SUITE_TEST_TARGETS pkcs11impl_agentkey_ct)
    add_test(NAME pkcs11impl_agentkey_ct_key
      COMMAND ${VALGRIND_PROGRAM} --error-exitcode=1 --exit-on-first-error=no --track-origins=yes -q
              $<TARGET_FILE:pkcs11impl_agentkey_ct> key)
    set_tests_properties(pkcs11impl_agentkey_ct_key PROPERTIES TIMEOUT 300)
    # A check of the check: the decoder's loop as it was is reported.
    add_test(NAME pkcs11impl_agentkey_ct_leak_is_seen
      COMMAND ${VALGRIND_PROGRAM} -q $<TARGET_FILE:pkcs11impl_agentkey_ct> leak)
    set_tests_properties(pkcs11impl_agentkey_ct_leak_is_seen PROPERTIES TIMEOUT 300
      PASS_REGULAR_EXPRESSION "Conditional jump or move depends on uninitialised value|Use of uninitialised value")
  else()
    add_test(NAME pkcs11impl_agentkey_ct_key COMMAND sh -c
      "echo 'SKIP: valgrind with valgrind/memcheck.h (Debian package valgrind)'; if [ \"$CI\" = true ] || [ \"$SUITE_STRICT\" = 1 ]; then exit 1; fi; exit 77")
    set_tests_properties(pkcs11impl_agentkey_ct_key PROPERTIES SKIP_RETURN_CODE 77)
  endif()
endif()
