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
include(${CMAKE_SOURCE_DIR}/src/qtgui/tests/cards/pcscd/pcscd_program.cmake)
qtgui_pcscd_program(qtgui_tokenpin_pcscd_tests ${CMAKE_SOURCE_DIR}/src/qtgui/tests/cards/tokenpin_pcscd.cpp)
add_test(NAME qtgui_tokenpin_pcscd COMMAND qtgui_tokenpin_pcscd_tests)
set_tests_properties(qtgui_tokenpin_pcscd PROPERTIES RESOURCE_LOCK "${SUITE_PCSCD_LOCK}" TIMEOUT 300
  SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
