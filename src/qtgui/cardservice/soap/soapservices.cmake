# The clients of the certification authority's card, recertification and
# certificate services: soapcpp2 generates one proxy per service from its wire
# schema (soap/*_service.h) into the C++ namespaces CardService, RezedeService
# and CertificateService. The fault and header serializers stay the core's one
# SOAP environment (soapgen_env), so no namespace table or environment of
# their own is generated; the transport is the core's SoapCryptCtx. Included
# from the GUI library's deps.cmake (sees ${target}), after the
# configuration program's build of the library.
find_program(GUISOAP_SOAPCPP2 soapcpp2 REQUIRED)
pkg_check_modules(GUISOAP_XML2 REQUIRED IMPORTED_TARGET libxml-2.0)
set(_guisoap_dir ${CMAKE_SOURCE_DIR}/src/qtgui/cardservice/soap)
set(_guisoap_gen ${CMAKE_BINARY_DIR}/soapgen_gui)
set(_guisoap_src)
foreach(_svc Card Rezede Certificate)
  string(TOLOWER ${_svc} _lower)
  set(_proxy ${_guisoap_gen}/${_svc}Service${_svc}EndpointSoapBindingProxy)
  add_custom_command(
    OUTPUT ${_guisoap_gen}/${_svc}ServiceC.cpp ${_proxy}.cpp ${_proxy}.h
           ${_guisoap_gen}/${_svc}ServiceH.h ${_guisoap_gen}/${_svc}ServiceStub.h
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_guisoap_gen}
    COMMAND ${GUISOAP_SOAPCPP2} -1 -j -C -L -x -w -q${_svc}Service -I/usr/share/gsoap/import -d ${_guisoap_gen}
            ${_guisoap_dir}/${_lower}_service.h
    DEPENDS ${_guisoap_dir}/${_lower}_service.h
    COMMENT "soapcpp2 ${_lower}_service.h")
  list(APPEND _guisoap_src ${_guisoap_gen}/${_svc}ServiceC.cpp ${_proxy}.cpp)
endforeach()
set_source_files_properties(${_guisoap_src} PROPERTIES COMPILE_OPTIONS "-w" SKIP_AUTOMOC ON)
# Both builds of the library (the GUI programs' and the configuration
# program's) compile the card service client.
foreach(_t ${target} qtgui_tolvoconf)
  target_sources(${_t} PRIVATE ${_guisoap_src})
  target_include_directories(${_t} PUBLIC ${_guisoap_gen} ${CMAKE_BINARY_DIR}/soapgen_env)
  target_link_libraries(${_t} PUBLIC PkgConfig::GUISOAP_XML2)
endforeach()
# The recertification service client (rezedeification/, which the signing
# program's build leaves out) is built into this library too, for the
# library's client tests and fuzz targets; the recertification program
# compiles it in its own build.
set(_guisoap_rezede ${CMAKE_SOURCE_DIR}/src/qtgui/rezedeification/RezedeificationServiceConnector.cpp)
target_sources(${target} PRIVATE ${_guisoap_rezede})
# The service doubles and the client tests over them.
if(SUITE_TESTS)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL include
                 ${CMAKE_SOURCE_DIR}/src/qtgui/tests/cardservice/doubles/doubles.cmake)
endif()
# The remote-signing account's activation and keys services: their proxies
# belong to the configuration program's build of the library only (its
# clients join that build in the program's tolvoconf.cmake).
set(_guisoap_tolvo)
foreach(_svc Activation Keys)
  string(TOLOWER ${_svc} _lower)
  set(_binding ${_svc}EndpointSoapBinding)
  if(_svc STREQUAL "Keys")
    set(_binding KeyEndpointSoapBinding)
  endif()
  set(_proxy ${_guisoap_gen}/${_svc}Service${_binding}Proxy)
  add_custom_command(
    OUTPUT ${_guisoap_gen}/${_svc}ServiceC.cpp ${_proxy}.cpp ${_proxy}.h
           ${_guisoap_gen}/${_svc}ServiceH.h ${_guisoap_gen}/${_svc}ServiceStub.h
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_guisoap_gen}
    COMMAND ${GUISOAP_SOAPCPP2} -1 -j -C -L -x -w -q${_svc}Service -I/usr/share/gsoap/import -d ${_guisoap_gen}
            ${_guisoap_dir}/${_lower}_service.h
    DEPENDS ${_guisoap_dir}/${_lower}_service.h
    COMMENT "soapcpp2 ${_lower}_service.h")
  list(APPEND _guisoap_tolvo ${_guisoap_gen}/${_svc}ServiceC.cpp ${_proxy}.cpp)
endforeach()
set_source_files_properties(${_guisoap_tolvo} PROPERTIES COMPILE_OPTIONS "-w" SKIP_AUTOMOC ON)
target_sources(qtgui_tolvoconf PRIVATE ${_guisoap_tolvo})
unset(_guisoap_src)
unset(_guisoap_tolvo)
unset(_guisoap_rezede)
