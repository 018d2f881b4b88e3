# The remote-seal service double: a server generated with soapcpp2 -S from the
# core's wire schema, on the runtime's OpenSSL layer, in its own process.
set(vsrvgen ${CMAKE_BINARY_DIR}/soapgen_vardo_server)
set(vsrvsrc ${vsrvgen}/soapC.cpp ${vsrvgen}/soapServer.cpp)
add_custom_command(
  OUTPUT ${vsrvsrc} ${vsrvgen}/soapH.h ${vsrvgen}/soapStub.h ${vsrvgen}/SignServiceSoapBinding.nsmap
  COMMAND ${CMAKE_COMMAND} -E make_directory ${vsrvgen}
  COMMAND ${SOAPCPP2} -1 -S -L -x -w -I/usr/share/gsoap/import:${CMAKE_SOURCE_DIR}/src/src/soap
          -d ${vsrvgen} ${CMAKE_SOURCE_DIR}/src/src/soap/vardo_service.h
  DEPENDS ${CMAKE_SOURCE_DIR}/src/src/soap/vardo_service.h ${CMAKE_SOURCE_DIR}/src/src/soap/vardo_fault.h
  COMMENT "soapcpp2 -S vardo_service.h")
set_source_files_properties(${vsrvsrc} PROPERTIES COMPILE_OPTIONS "-w")
add_executable(vardo_seal_server ${CMAKE_SOURCE_DIR}/src/src/tests/soap/vardo_seal_server.cpp ${vsrvsrc})
target_include_directories(vardo_seal_server PRIVATE ${vsrvgen})
target_link_libraries(vardo_seal_server PRIVATE PkgConfig::GSOAPSSLPP OpenSSL::SSL OpenSSL::Crypto)
add_dependencies(mrvsrc_tests vardo_seal_server)
target_compile_definitions(mrvsrc_tests PRIVATE VARDO_SEAL_SERVER="$<TARGET_FILE:vardo_seal_server>")
