# Every public header of the C interface's logged entry points compiles on its
# own: one translation unit per header that includes nothing else, built as
# the object library api_header_check in the test tree. The headers are C++
# headers (their entry points have C linkage), so each unit is compiled as C++.
set(SUITE_API_PUBLIC_HEADERS
  src/api/core/ctxapi.h
  src/api/core/profileapi.h
  src/api/core/pinapi.h
  src/api/core/optapi.h
  src/api/core/installapi.h
  src/api/core/crtapi.h
  src/api/core/crlapi.h
  src/api/core/calist.h
  src/api/core/mrvlog.h
  src/api/core/mrvobject.h
  src/api/core/mrventry.h
  src/api/core/errtextapi.h
  src/api/messages/addrlist.h
  src/api/messages/detachedapi.h
  src/api/messages/msgctxapi.h
  src/api/messages/cmssigapi.h
  src/api/messages/resultapi.h
  src/api/protect/protectapi.h
  src/src/profiles/mrvprofile.h)

if(SUITE_TESTS AND SUITE_API_IN_SCOPE)
  set(_hc_srcs)
  foreach(h ${SUITE_API_PUBLIC_HEADERS})
    string(MAKE_C_IDENTIFIER "${h}" _hc_name)
    set(_hc_src ${CMAKE_BINARY_DIR}/header_check/${_hc_name}.cpp)
    file(CONFIGURE OUTPUT ${_hc_src} CONTENT "#include \"${h}\"\n")
    list(APPEND _hc_srcs ${_hc_src})
  endforeach()
  add_library(api_header_check OBJECT ${_hc_srcs})
  # The interface's include paths and definitions; an object library links nothing.
  target_link_libraries(api_header_check PRIVATE mrvapi)
  set_property(GLOBAL APPEND PROPERTY SUITE_TEST_TARGETS api_header_check)
endif()
