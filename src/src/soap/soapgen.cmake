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
target_link_libraries(${target} PUBLIC PkgConfig::GSOAPPP)
# The runtime calls the environment's serializers by name from a shared
# library: every program that links the core takes them in (the C++ name
# of soap_getfault(soap*), which pulls in the whole generated unit).
target_link_options(${target} INTERFACE "LINKER:--undefined=_Z13soap_getfaultP4soap")
