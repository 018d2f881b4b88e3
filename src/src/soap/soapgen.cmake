# The SOAP clients of the core: soapcpp2 generates the process's fault and
# header serializers (soap_env.h) and the remote-seal client in the C++
# namespace SealService (vardo_service.h). No WSDL exists; the headers are
# the wire schema.
find_program(SOAPCPP2 soapcpp2 REQUIRED)
set(soapdir ${CMAKE_SOURCE_DIR}/src/src/soap)
set(soapimport /usr/share/gsoap/import:${soapdir})
set(envgen ${CMAKE_BINARY_DIR}/soapgen_env)
set(sealgen ${CMAKE_BINARY_DIR}/soapgen_seal)
add_custom_command(
  OUTPUT ${envgen}/envC.cpp ${envgen}/envH.h ${envgen}/envStub.h
  COMMAND ${CMAKE_COMMAND} -E make_directory ${envgen}
  COMMAND ${SOAPCPP2} -1 -C -L -x -w -penv -I${soapimport} -d ${envgen} ${soapdir}/soap_env.h
  DEPENDS ${soapdir}/soap_env.h ${soapdir}/vardo_fault.h
  COMMENT "soapcpp2 soap_env.h")
set(sealsrc ${sealgen}/SealServiceC.cpp ${sealgen}/SealServiceSignServiceSoapBindingProxy.cpp)
add_custom_command(
  OUTPUT ${sealsrc} ${sealgen}/SealServiceH.h ${sealgen}/SealServiceStub.h
         ${sealgen}/SealServiceSignServiceSoapBindingProxy.h
  COMMAND ${CMAKE_COMMAND} -E make_directory ${sealgen}
  COMMAND ${SOAPCPP2} -1 -j -C -L -x -w -qSealService -I${soapimport} -d ${sealgen} ${soapdir}/vardo_service.h
  DEPENDS ${soapdir}/vardo_service.h ${soapdir}/vardo_fault.h
  COMMENT "soapcpp2 vardo_service.h")
set_source_files_properties(${sealsrc} ${soapdir}/soapenv.cpp PROPERTIES COMPILE_OPTIONS "-w")
target_sources(${target} PRIVATE ${sealsrc} ${envgen}/envH.h ${sealgen}/SealServiceH.h)
target_include_directories(${target} PRIVATE ${envgen} ${sealgen})
# The runtime: its static archive, so that no program loads the runtime's
# shared library at start (a CMS signature never speaks SOAP, and the archive's
# code costs nothing until called). A target that sets the property
# SUITE_GSOAP_STATIC (the PKCS#11 module) takes the archive built for a
# shared library, so that the runtime inside it calls its own serializers and
# none of it shows to the program that loads it, which may bring a gSOAP of
# its own; another shared library takes the runtime's shared library.
if(NOT TARGET suite_gsoap)
  find_library(SUITE_GSOAP_ARCHIVE NAMES libgsoap++.a HINTS ${GSOAPPP_LIBRARY_DIRS} REQUIRED)
  # The distribution builds the archive for programs: its one reference to
  # data of the C++ library (std::nothrow) is PC-relative, which a shared
  # library cannot resolve outside itself. The copy a shared library links
  # names that object karven_soap_nothrow, which the library defines.
  set(SUITE_GSOAP_LIBRARY_ARCHIVE ${CMAKE_BINARY_DIR}/gsoap/libgsoap++-shared.a)
  add_custom_command(OUTPUT ${SUITE_GSOAP_LIBRARY_ARCHIVE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/gsoap
    COMMAND ${CMAKE_OBJCOPY} --redefine-sym _ZSt7nothrow=karven_soap_nothrow ${SUITE_GSOAP_ARCHIVE}
            ${SUITE_GSOAP_LIBRARY_ARCHIVE}
    DEPENDS ${SUITE_GSOAP_ARCHIVE}
    COMMENT "gSOAP runtime archive for a shared library")
  add_custom_target(suite_gsoap_library_archive DEPENDS ${SUITE_GSOAP_LIBRARY_ARCHIVE})
  add_library(suite_gsoap INTERFACE)
  target_link_libraries(suite_gsoap INTERFACE
    "$<IF:$<BOOL:$<TARGET_PROPERTY:SUITE_GSOAP_STATIC>>,${SUITE_GSOAP_LIBRARY_ARCHIVE},$<IF:$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>,${SUITE_GSOAP_ARCHIVE},PkgConfig::GSOAPPP>>")
endif()
target_link_libraries(${target} PUBLIC suite_gsoap)
# The runtime calls the environment's serializers by name from a shared
# library: every program that links the core takes them in (the C++ name
# of soap_getfault(soap*), which pulls in the whole generated unit).
target_link_options(${target} INTERFACE "LINKER:--undefined=_Z13soap_getfaultP4soap")
