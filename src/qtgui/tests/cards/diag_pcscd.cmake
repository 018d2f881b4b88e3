# The card diagnostics over pcscd, the virtual reader and the card simulator:
# the PC/SC tree against the PC/SC tools, and the diagnostics window over the
# suite's real module and a personalised IAS-ECC card (card_diagnostics_e2e,
# its screenshots kept under gui-artifacts). A program of its own, as the
# other pcscd card tests: every run holds the machine's pcscd (the pcscd
# tests' resource lock). Included once every target of the tree exists.
if(NOT TARGET qtgui OR NOT TARGET karvenp11 OR NOT TARGET cardsim OR NOT TARGET sc_cardsim_core OR NOT TARGET libpkcs15
   OR NOT SUITE_TESTS)
  return()
endif()
if(SUITE_TEST_SCOPE AND NOT qtgui IN_LIST SUITE_TEST_SCOPE)
  return()
endif()
set(_dp ${CMAKE_SOURCE_DIR}/src/qtgui/tests/cards)
find_package(Qt5 REQUIRED COMPONENTS Test)
find_package(OpenSSL REQUIRED)
add_executable(qtgui_diag_pcscd_tests ${_dp}/diag_pcscd.cpp ${CMAKE_SOURCE_DIR}/src/qtgui/tests/gui_main.cpp)
add_dependencies(qtgui_diag_pcscd_tests karvenp11 cardsim)
target_link_libraries(qtgui_diag_pcscd_tests PRIVATE qtgui libpkcs15 sc_cardsim_core OpenSSL::Crypto Qt5::Test
  GTest::gtest Threads::Threads ${CMAKE_DL_LIBS})
target_include_directories(qtgui_diag_pcscd_tests PRIVATE ${CMAKE_SOURCE_DIR}/src/qtgui/tests ${_dp}
  ${CMAKE_SOURCE_DIR}/libsmartcard/tests/smoke ${CMAKE_SOURCE_DIR}/libsmartcard/tests/cardsim
  ${CMAKE_SOURCE_DIR}/src/pkcs11/pkcs11impl/tests/module ${CMAKE_SOURCE_DIR}/tools/testsupport)
set(_dp_preload "")
if(SUITE_SANITIZE)
  # pkcs11-tool is not sanitised: it loads the sanitised module after the runtimes.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so OUTPUT_VARIABLE _dp_asan
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libubsan.so OUTPUT_VARIABLE _dp_ubsan
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(_dp_preload "${_dp_asan}:${_dp_ubsan}")
endif()
target_compile_definitions(qtgui_diag_pcscd_tests PRIVATE KARVENP11_PATH="$<TARGET_FILE:karvenp11>"
  CARDSIM_PATH="$<TARGET_FILE:cardsim>" SMOKE_DIR="${CMAKE_SOURCE_DIR}/libsmartcard/tests/smoke"
  TOOL_PRELOAD="${_dp_preload}" SUITE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
# Every run on an X server of its own, as the library's other GUI tests.
set_target_properties(qtgui_diag_pcscd_tests PROPERTIES
  CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tools/testsupport/gui-test.sh)
add_test(NAME qtgui_diag_pcscd COMMAND qtgui_diag_pcscd_tests --gtest_filter=DiagPcsc.*)
add_test(NAME card_diagnostics_e2e COMMAND qtgui_diag_pcscd_tests --gtest_filter=CardDiagnosticsE2E.*)
set_tests_properties(qtgui_diag_pcscd card_diagnostics_e2e PROPERTIES RESOURCE_LOCK "${SUITE_PCSCD_LOCK}"
  TIMEOUT 300 SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
if(TARGET qtgui_tests)
  add_dependencies(qtgui_tests qtgui_diag_pcscd_tests)
endif()
if(TARGET suite_tests)
  add_dependencies(suite_tests qtgui_diag_pcscd_tests)
endif()
unset(_dp)
unset(_dp_preload)
