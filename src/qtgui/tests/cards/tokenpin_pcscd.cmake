# The change-PIN dialog over the suite's real module with the module logging
# the PIN windows switch on: pcscd, the virtual reader and the card
# simulator, a program of its own under the pcscd lock (the module reads its
# logging settings once per process). Included once every target exists.
if(NOT TARGET qtgui OR NOT TARGET karvenp11 OR NOT TARGET cardsim OR NOT TARGET sc_cardsim_core OR NOT TARGET libpkcs15
   OR NOT SUITE_TESTS)
  return()
endif()
if(SUITE_TEST_SCOPE AND NOT qtgui IN_LIST SUITE_TEST_SCOPE)
  return()
endif()
find_package(Qt5 REQUIRED COMPONENTS Test)
find_package(OpenSSL REQUIRED)
add_executable(qtgui_tokenpin_pcscd_tests ${CMAKE_SOURCE_DIR}/src/qtgui/tests/cards/tokenpin_pcscd.cpp
  ${CMAKE_SOURCE_DIR}/src/qtgui/tests/gui_main.cpp)
add_dependencies(qtgui_tokenpin_pcscd_tests karvenp11 cardsim)
target_link_libraries(qtgui_tokenpin_pcscd_tests PRIVATE qtgui libpkcs15 sc_cardsim_core OpenSSL::Crypto Qt5::Test
  GTest::gtest Threads::Threads ${CMAKE_DL_LIBS})
target_include_directories(qtgui_tokenpin_pcscd_tests PRIVATE ${CMAKE_SOURCE_DIR}/src/qtgui/tests
  ${CMAKE_SOURCE_DIR}/libsmartcard/tests/smoke ${CMAKE_SOURCE_DIR}/libsmartcard/tests/cardsim
  ${CMAKE_SOURCE_DIR}/src/pkcs11/pkcs11impl/tests/module ${CMAKE_SOURCE_DIR}/tools/testsupport)
set(_tp_preload "")
if(SUITE_SANITIZE)
  # pkcs11-tool is not sanitised: it loads the sanitised module after the runtimes.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so OUTPUT_VARIABLE _tp_asan
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libubsan.so OUTPUT_VARIABLE _tp_ubsan
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(_tp_preload "${_tp_asan}:${_tp_ubsan}")
endif()
target_compile_definitions(qtgui_tokenpin_pcscd_tests PRIVATE KARVENP11_PATH="$<TARGET_FILE:karvenp11>"
  CARDSIM_PATH="$<TARGET_FILE:cardsim>" SMOKE_DIR="${CMAKE_SOURCE_DIR}/libsmartcard/tests/smoke"
  TOOL_PRELOAD="${_tp_preload}" SUITE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
set_target_properties(qtgui_tokenpin_pcscd_tests PROPERTIES
  CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tools/testsupport/gui-test.sh)
add_test(NAME qtgui_tokenpin_pcscd COMMAND qtgui_tokenpin_pcscd_tests)
set_tests_properties(qtgui_tokenpin_pcscd PROPERTIES RESOURCE_LOCK "${SUITE_PCSCD_LOCK}" TIMEOUT 300
  SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
if(TARGET suite_tests)
  add_dependencies(suite_tests qtgui_tokenpin_pcscd_tests)
endif()
unset(_tp_preload)
