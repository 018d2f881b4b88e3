# The utility service over the suite's real module, pcscd, the virtual reader
# and the card simulator: a program of its own, because every run holds the
# one pcscd of the machine (the pcscd tests' resource lock) and the module
# loads once per process. Included once every target of the tree exists.
if(NOT TARGET qtgui OR NOT TARGET karvenp11 OR NOT TARGET cardsim OR NOT TARGET sc_cardsim_core OR NOT TARGET libpkcs15
   OR NOT SUITE_TESTS)
  return()
endif()
if(SUITE_TEST_SCOPE AND NOT qtgui IN_LIST SUITE_TEST_SCOPE)
  return()
endif()
set(_cp ${CMAKE_SOURCE_DIR}/src/qtgui/tests/cards/pcscd)
find_package(Qt5 REQUIRED COMPONENTS Test)
add_executable(qtgui_cards_pcscd_tests ${_cp}/real_module_test.cpp ${CMAKE_SOURCE_DIR}/src/qtgui/tests/gui_main.cpp)
add_dependencies(qtgui_cards_pcscd_tests karvenp11 cardsim)
# The personalisation of the IAS-ECC card (the module tests' helper) drives the
# card layer and the simulator's constants.
find_package(OpenSSL REQUIRED)
target_link_libraries(qtgui_cards_pcscd_tests PRIVATE qtgui libpkcs15 sc_cardsim_core OpenSSL::Crypto Qt5::Test
  GTest::gtest Threads::Threads ${CMAKE_DL_LIBS})
target_include_directories(qtgui_cards_pcscd_tests PRIVATE ${CMAKE_SOURCE_DIR}/src/qtgui/tests
  ${CMAKE_SOURCE_DIR}/libsmartcard/tests/smoke ${CMAKE_SOURCE_DIR}/libsmartcard/tests/cardsim
  ${CMAKE_SOURCE_DIR}/src/pkcs11/pkcs11impl/tests/module ${CMAKE_SOURCE_DIR}/tools/testsupport)
set(_cp_preload "")
if(SUITE_SANITIZE)
  # pkcs11-tool is not sanitised: it loads the sanitised module after the runtimes.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so OUTPUT_VARIABLE _cp_asan
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libubsan.so OUTPUT_VARIABLE _cp_ubsan
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(_cp_preload "${_cp_asan}:${_cp_ubsan}")
endif()
target_compile_definitions(qtgui_cards_pcscd_tests PRIVATE KARVENP11_PATH="$<TARGET_FILE:karvenp11>"
  CARDSIM_PATH="$<TARGET_FILE:cardsim>" SMOKE_DIR="${CMAKE_SOURCE_DIR}/libsmartcard/tests/smoke"
  TOOL_PRELOAD="${_cp_preload}" SUITE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
if(TARGET cloud_service_double)
  add_dependencies(qtgui_cards_pcscd_tests cloud_service_double)
  target_compile_definitions(qtgui_cards_pcscd_tests PRIVATE CLOUD_SERVICE_DOUBLE="$<TARGET_FILE:cloud_service_double>")
  target_include_directories(qtgui_cards_pcscd_tests PRIVATE ${CMAKE_SOURCE_DIR}/src/src/tests)
endif()
# Every run on an X server of its own, as the library's other GUI tests.
set_target_properties(qtgui_cards_pcscd_tests PROPERTIES
  CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tools/testsupport/gui-test.sh)
add_test(NAME qtgui_cards_pcscd COMMAND qtgui_cards_pcscd_tests)
set_tests_properties(qtgui_cards_pcscd PROPERTIES RESOURCE_LOCK "${SUITE_PCSCD_LOCK}" TIMEOUT 300
  SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
if(TARGET suite_tests)
  add_dependencies(suite_tests qtgui_cards_pcscd_tests)
endif()
unset(_cp)
unset(_cp_preload)
