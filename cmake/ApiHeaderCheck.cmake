# Every public header of the C interface compiles on its own, as C++17 and as
# C11 (-Wall -Wextra -Werror -pedantic): two translation units per header that
# include nothing else, built as the object library api_header_check in the
# test tree. The C++ declarations that go with a header are in its "_int"
# header, which is no part of this set.
set(SUITE_API_PUBLIC_HEADERS
  src/api/core/mrvcapi.h
  src/api/core/mrvenums.h
  src/api/core/mrvhashalgo.h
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
  src/api/core/mrvnet.h
  src/api/core/reporttext.h
  src/api/messages/addrlist.h
  src/api/messages/detachedapi.h
  src/api/messages/msgctxapi.h
  src/api/messages/cmssigapi.h
  src/api/messages/resultapi.h
  src/api/protect/protectapi.h
  src/api/protect/protdetect.h
  src/api/protect/pwdcrypt.h
  src/api/seals/sealapi.h
  src/api/xml/mvxmlapi.h
  src/api/xml/mvxmlconst.h
  src/src/keys/msgflags.h
  src/src/profiles/mrvprofile.h)

if(SUITE_TESTS AND SUITE_API_IN_SCOPE)
  set(_hc_srcs)
  set(_hc_c_srcs)
  foreach(h ${SUITE_API_PUBLIC_HEADERS})
    string(MAKE_C_IDENTIFIER "${h}" _hc_name)
    set(_hc_src ${CMAKE_BINARY_DIR}/header_check/${_hc_name}.cpp)
    file(CONFIGURE OUTPUT ${_hc_src} CONTENT "#include \"${h}\"\n")
    set(_hc_c_src ${CMAKE_BINARY_DIR}/header_check/${_hc_name}.c)
    file(CONFIGURE OUTPUT ${_hc_c_src} CONTENT "#include \"${h}\"\n")
    list(APPEND _hc_srcs ${_hc_src})
    list(APPEND _hc_c_srcs ${_hc_c_src})
  endforeach()
  add_library(api_header_check OBJECT ${_hc_srcs} ${_hc_c_srcs})
  set_target_properties(api_header_check PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
  set_source_files_properties(${_hc_c_srcs} PROPERTIES COMPILE_OPTIONS "-Wall;-Wextra;-Werror;-pedantic")
  # The interface's include paths and definitions; an object library links nothing.
  target_link_libraries(api_header_check PRIVATE mrvapi)
  set_property(GLOBAL APPEND PROPERTY SUITE_TEST_TARGETS api_header_check)
  # The C test of the examples runs gcc on the same headers.
  if(TARGET example_sign_verify_tests)
    string(REPLACE ";" ":" _hc_list "${SUITE_API_PUBLIC_HEADERS}")
    target_compile_definitions(example_sign_verify_tests PRIVATE SUITE_API_PUBLIC_HEADERS="${_hc_list}")
  endif()
endif()
