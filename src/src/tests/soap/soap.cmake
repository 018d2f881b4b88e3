# The SOAP transport's tests: a service generated from echo_service.h, with
# client and server compiled into the tests, and a separate server process on
# the runtime's own OpenSSL layer (a different build of the runtime, whose
# context layout differs, so it cannot share the test executable).
if(NOT TARGET mrvsrc_tests)
  return()
endif()
# The transport's helper tests use libxml2 directly.
target_link_libraries(mrvsrc_tests PRIVATE PkgConfig::LIBXML2PC)
find_program(SOAPCPP2 soapcpp2)
pkg_check_modules(GSOAPSSLPP IMPORTED_TARGET gsoapssl++)
if(NOT SOAPCPP2 OR NOT GSOAPSSLPP_FOUND)
  return()
endif()
set(soapgen ${CMAKE_BINARY_DIR}/soapgen)
# In the C++ namespace Echo: the process-wide fault serializers are the core's.
set(soapsrc ${soapgen}/EchoC.cpp ${soapgen}/EchoClient.cpp ${soapgen}/EchoServer.cpp)
add_custom_command(
  OUTPUT ${soapsrc} ${soapgen}/EchoH.h ${soapgen}/EchoStub.h ${soapgen}/echo.nsmap
  COMMAND ${CMAKE_COMMAND} -E make_directory ${soapgen}
  COMMAND ${SOAPCPP2} -L -x -qEcho -d ${soapgen} ${CMAKE_SOURCE_DIR}/src/src/tests/soap/echo_service.h
  DEPENDS ${CMAKE_SOURCE_DIR}/src/src/tests/soap/echo_service.h
  COMMENT "soapcpp2 echo_service.h")
set_source_files_properties(${soapsrc} PROPERTIES COMPILE_OPTIONS "-w")

target_sources(mrvsrc_tests PRIVATE ${soapsrc})
target_include_directories(mrvsrc_tests PRIVATE ${soapgen})
target_link_libraries(mrvsrc_tests PRIVATE PkgConfig::GSOAPPP)
target_compile_definitions(mrvsrc_tests PRIVATE SUITE_SOAP_SERVICE=1)

add_executable(soap_ssl_server ${CMAKE_SOURCE_DIR}/src/src/tests/soap/soap_ssl_server.cpp
  ${soapgen}/EchoC.cpp ${soapgen}/EchoServer.cpp ${CMAKE_BINARY_DIR}/soapgen_env/envC.cpp)
set_source_files_properties(${CMAKE_BINARY_DIR}/soapgen_env/envC.cpp PROPERTIES COMPILE_OPTIONS "-w" GENERATED TRUE)
target_include_directories(soap_ssl_server PRIVATE ${soapgen} ${CMAKE_BINARY_DIR}/soapgen_env)
target_link_libraries(soap_ssl_server PRIVATE PkgConfig::GSOAPSSLPP OpenSSL::SSL OpenSSL::Crypto)
add_dependencies(mrvsrc_tests soap_ssl_server)
target_compile_definitions(mrvsrc_tests PRIVATE SOAP_SSL_SERVER="$<TARGET_FILE:soap_ssl_server>")

# The remote-seal service double (its own process, see its source).
include(${CMAKE_SOURCE_DIR}/src/src/tests/soap/vardo_server.cmake)
