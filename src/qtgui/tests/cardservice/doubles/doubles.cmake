# The doubles of the card, recertification and certificate services: one
# server per service, generated with soapcpp2 -S from the service's wire
# schema (the client's own header), on the runtime's OpenSSL layer, each a
# process of its own; also the doubles of the remote-signing account's
# activation and keys services. The client tests find them by
# CARD_SERVICE_DOUBLE, REZEDE_SERVICE_DOUBLE, CERTIFICATE_SERVICE_DOUBLE,
# ACTIVATION_SERVICE_DOUBLE and KEYS_SERVICE_DOUBLE, the schemas that check
# the logged requests by SERVICE_SCHEMA_DIR.
if(NOT TARGET qtgui_tests)
  return()
endif()
find_package(OpenSSL REQUIRED)
pkg_check_modules(GUIDBL_GSOAPSSL REQUIRED IMPORTED_TARGET gsoapssl++)
set(_guidbl_dir ${CMAKE_SOURCE_DIR}/src/qtgui/tests/cardservice/doubles)
set(_guidbl_defs)
foreach(_svc card rezede certificate activation keys)
  string(TOUPPER ${_svc} _upper)
  set(_gen ${CMAKE_BINARY_DIR}/soapgen_${_svc}_double)
  set(_src ${_gen}/soapC.cpp ${_gen}/soapServer.cpp)
  add_custom_command(
    OUTPUT ${_src} ${_gen}/soapH.h ${_gen}/soapStub.h
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_gen}
    COMMAND ${GUISOAP_SOAPCPP2} -1 -S -L -x -w -I/usr/share/gsoap/import -d ${_gen}
            ${CMAKE_SOURCE_DIR}/src/qtgui/cardservice/soap/${_svc}_service.h
    DEPENDS ${CMAKE_SOURCE_DIR}/src/qtgui/cardservice/soap/${_svc}_service.h
    COMMENT "soapcpp2 -S ${_svc}_service.h")
  set_source_files_properties(${_src} PROPERTIES COMPILE_OPTIONS "-w")
  add_executable(${_svc}_service_double ${_guidbl_dir}/service_double.cpp ${_src})
  set_target_properties(${_svc}_service_double PROPERTIES AUTOMOC OFF CROSSCOMPILING_EMULATOR "")
  target_compile_definitions(${_svc}_service_double PRIVATE SERVICE_${_upper})
  target_include_directories(${_svc}_service_double PRIVATE ${_gen})
  target_link_libraries(${_svc}_service_double PRIVATE PkgConfig::GUIDBL_GSOAPSSL OpenSSL::SSL OpenSSL::Crypto)
  add_dependencies(qtgui_tests ${_svc}_service_double)
  if(TARGET qtgui_tolvoconf_tests)
    add_dependencies(qtgui_tolvoconf_tests ${_svc}_service_double)
  endif()
  list(APPEND _guidbl_defs ${_upper}_SERVICE_DOUBLE="$<TARGET_FILE:${_svc}_service_double>")
endforeach()
# Only the clients' tests know the doubles, so that the other test sources
# keep their flags.
file(GLOB _guidbl_tests ${CMAKE_SOURCE_DIR}/src/qtgui/tests/cardservice/*_test.cpp
     ${CMAKE_SOURCE_DIR}/src/qtgui/tests/tolvoconf/tolvosvc_*_test.cpp)
set_property(SOURCE ${_guidbl_tests} APPEND PROPERTY COMPILE_DEFINITIONS ${_guidbl_defs}
             SERVICE_SCHEMA_DIR="${CMAKE_SOURCE_DIR}/src/qtgui/tests/cardservice/schema")
unset(_gen)
unset(_src)
