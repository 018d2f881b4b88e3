# The cloud services' double: a server generated with soapcpp2 -S from the
# module's wire schema, on the runtime's OpenSSL layer, in its own process
# (never in the client's). The client tests find it by CLOUD_SERVICE_DOUBLE.
if(NOT TARGET pkcs11impl_tests)
  return()
endif()
find_package(OpenSSL REQUIRED)
pkg_check_modules(P11DBL_GSOAPSSL REQUIRED IMPORTED_TARGET gsoapssl++)
set(_p11dbl_gen ${CMAKE_BINARY_DIR}/soapgen_cloud_double)
set(_p11dbl_src ${_p11dbl_gen}/soapC.cpp ${_p11dbl_gen}/soapServer.cpp)
add_custom_command(
  OUTPUT ${_p11dbl_src} ${_p11dbl_gen}/soapH.h ${_p11dbl_gen}/soapStub.h
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_p11dbl_gen}
  COMMAND ${P11IMPL_SOAPCPP2} -1 -S -L -x -w -I/usr/share/gsoap/import -d ${_p11dbl_gen}
          ${CMAKE_SOURCE_DIR}/src/pkcs11/pkcs11impl/soap/cloud_services.h
  DEPENDS ${CMAKE_SOURCE_DIR}/src/pkcs11/pkcs11impl/soap/cloud_services.h
  COMMENT "soapcpp2 -S cloud_services.h")
set_source_files_properties(${_p11dbl_src} PROPERTIES COMPILE_OPTIONS "-w")
add_executable(cloud_service_double ${CMAKE_SOURCE_DIR}/src/pkcs11/pkcs11impl/tests/cloud/soapdoubles/cloud_double.cpp
  ${_p11dbl_src})
target_include_directories(cloud_service_double PRIVATE ${_p11dbl_gen})
target_link_libraries(cloud_service_double PRIVATE PkgConfig::P11DBL_GSOAPSSL OpenSSL::SSL OpenSSL::Crypto)
add_dependencies(pkcs11impl_tests cloud_service_double)
target_compile_definitions(pkcs11impl_tests PRIVATE CLOUD_SERVICE_DOUBLE="$<TARGET_FILE:cloud_service_double>")
# The session PKI, TLS peers and child processes of the TLS tests.
target_include_directories(pkcs11impl_tests PRIVATE ${CMAKE_SOURCE_DIR}/src/src/tests)
target_link_libraries(pkcs11impl_tests PRIVATE PkgConfig::P11IMPL_XML2)
unset(_p11dbl_src)
unset(_p11dbl_gen)
# The seal login's test of the token in shared memory shares the store's one
# system-wide name with the store's own tests: the same lock, set on the
# discovered test once CTest has read the test list.
set(_p11dbl_lock ${CMAKE_BINARY_DIR}/cloud_seal_shm_lock.cmake)
file(WRITE ${_p11dbl_lock} "set_tests_properties(CloudSealSharedMemory.LoginReadsTheTokenFromSharedMemory \
PROPERTIES RESOURCE_LOCK NovariCloudShered)\n")
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES ${_p11dbl_lock})
unset(_p11dbl_lock)
