# Every public header of the C interface compiles on its own, as C++17 and as
# C11 (-Wall -Wextra -Werror -pedantic): two translation units per header that
# include nothing else, built as the object library api_header_check in the
# test tree. The C++ declarations that go with a header are in its "_int"
# header, which is no part of this set.
# The set is derived, so that a new public header cannot be left out: every
# header of the core's folders that declares entry points with C linkage
# (a MRV_EXTERN_C_BEGIN block; "_int" headers excluded), every header the
# caller's guide names, and the project headers these include, followed to
# the end. (The C interface test checks the other way round: every entry
# point the interface's libraries define with C linkage is declared by one
# of them.)
function(suite_api_public_headers out)
  file(GLOB_RECURSE candidates RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/src/api/*.h ${CMAKE_SOURCE_DIR}/src/src/*.h)
  set(queue "")
  foreach(h ${candidates})
    if(h MATCHES "_int\\.h$" OR h MATCHES "/tests/" OR h MATCHES "/fuzz/")
      continue()
    endif()
    file(STRINGS ${CMAKE_SOURCE_DIR}/${h} marks REGEX "^MRV_EXTERN_C_BEGIN")
    if(marks)
      list(APPEND queue ${h})
    endif()
  endforeach()
  file(STRINGS ${CMAKE_SOURCE_DIR}/docs/c-interface.md guide_lines REGEX "src/[A-Za-z0-9_/]+\\.h")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/c-interface.md)
  foreach(line ${guide_lines})
    string(REGEX MATCHALL "src/[A-Za-z0-9_/]+\\.h" named "${line}")
    list(APPEND queue ${named})
  endforeach()
  set(found "")
  while(queue)
    list(POP_FRONT queue h)
    if(h IN_LIST found OR NOT EXISTS ${CMAKE_SOURCE_DIR}/${h})
      continue()
    endif()
    list(APPEND found ${h})
    file(STRINGS ${CMAKE_SOURCE_DIR}/${h} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"src/")
    foreach(line ${includes})
      string(REGEX REPLACE ".*\"(src/[^\"]+)\".*" "\\1" inc "${line}")
      list(APPEND queue ${inc})
    endforeach()
  endwhile()
  list(SORT found)
  set(${out} ${found} PARENT_SCOPE)
endfunction()
suite_api_public_headers(SUITE_API_PUBLIC_HEADERS)

if(SUITE_TESTS AND SUITE_API_IN_SCOPE)
  set(_hc_srcs)
  set(_hc_c_srcs)
  foreach(h ${SUITE_API_PUBLIC_HEADERS})
    string(MAKE_C_IDENTIFIER "${h}" _hc_name)
    set(_hc_src ${CMAKE_BINARY_DIR}/header_check/${_hc_name}.cpp)
    file(CONFIGURE OUTPUT ${_hc_src} CONTENT "#include \"${h}\"\n")
    set(_hc_c_src ${CMAKE_BINARY_DIR}/header_check/${_hc_name}.c)
    # One declaration of its own: a header of macros alone (the entry
    # table) leaves an empty translation unit, which ISO C refuses.
    file(CONFIGURE OUTPUT ${_hc_c_src} CONTENT "#include \"${h}\"\ntypedef int suite_api_header_check_unit;\n")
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
