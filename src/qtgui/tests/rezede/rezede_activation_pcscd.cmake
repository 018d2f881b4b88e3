# The new card's activation and the card logins of a renewal over the suite's
# real module: pcscd, the virtual reader and the card simulator's IAS-ECC
# cards, a program of its own over the recertification program's classes
# (the pcscd tests' resource lock; the module loads once per process).
# Included once every target of the tree exists.
if(NOT TARGET rezede_app OR NOT TARGET karvenp11 OR NOT TARGET cardsim OR NOT TARGET sc_cardsim_core
   OR NOT TARGET libpkcs15 OR NOT SUITE_TESTS)
  return()
endif()
if(SUITE_TEST_SCOPE AND NOT qtgui IN_LIST SUITE_TEST_SCOPE)
  return()
endif()
find_package(Qt5 REQUIRED COMPONENTS Test)
find_package(OpenSSL REQUIRED)
set(_t qtgui_rezede_pcscd_tests)
add_executable(${_t} ${CMAKE_SOURCE_DIR}/src/qtgui/tests/rezede/rezede_activation_pcscd.cpp
               ${CMAKE_SOURCE_DIR}/src/qtgui/tests/gui_main.cpp)
add_dependencies(${_t} karvenp11 cardsim)
target_link_libraries(${_t} PRIVATE rezede_app libpkcs15 sc_cardsim_core OpenSSL::Crypto Qt5::Test GTest::gtest
  Threads::Threads ${CMAKE_DL_LIBS})
target_include_directories(${_t} PRIVATE ${CMAKE_SOURCE_DIR}/src/qtgui/tests ${CMAKE_SOURCE_DIR}/src/qtgui/tests/rezede
  ${CMAKE_SOURCE_DIR}/libsmartcard/tests/smoke ${CMAKE_SOURCE_DIR}/libsmartcard/tests/cardsim
  ${CMAKE_SOURCE_DIR}/src/pkcs11/pkcs11impl/tests/module ${CMAKE_SOURCE_DIR}/tools/testsupport)
set(_preload "")
if(SUITE_SANITIZE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so OUTPUT_VARIABLE _asan
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libubsan.so OUTPUT_VARIABLE _ubsan
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(_preload "${_asan}:${_ubsan}")
endif()
target_compile_definitions(${_t} PRIVATE KARVENP11_PATH="$<TARGET_FILE:karvenp11>"
  CARDSIM_PATH="$<TARGET_FILE:cardsim>" SMOKE_DIR="${CMAKE_SOURCE_DIR}/libsmartcard/tests/smoke"
  TOOL_PRELOAD="${_preload}" SUITE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
set_target_properties(${_t} PROPERTIES CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tools/testsupport/gui-test.sh)
if(TARGET suite_tests)
  add_dependencies(suite_tests ${_t})
endif()
add_test(NAME qtgui_rezede_pcscd COMMAND ${_t})
set_tests_properties(qtgui_rezede_pcscd PROPERTIES RESOURCE_LOCK "${SUITE_PCSCD_LOCK}" TIMEOUT 300
  SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
