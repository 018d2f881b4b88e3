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
include(${CMAKE_SOURCE_DIR}/src/qtgui/tests/cards/pcscd/pcscd_program.cmake)
qtgui_pcscd_program(qtgui_diag_pcscd_tests ${CMAKE_SOURCE_DIR}/src/qtgui/tests/cards/diag_pcscd.cpp)
add_test(NAME qtgui_diag_pcscd COMMAND qtgui_diag_pcscd_tests --gtest_filter=DiagPcsc.*)
add_test(NAME card_diagnostics_e2e COMMAND qtgui_diag_pcscd_tests --gtest_filter=CardDiagnosticsE2E.*)
set_tests_properties(qtgui_diag_pcscd card_diagnostics_e2e PROPERTIES RESOURCE_LOCK "${SUITE_PCSCD_LOCK}"
  TIMEOUT 300 SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
if(TARGET qtgui_tests)
  add_dependencies(qtgui_tests qtgui_diag_pcscd_tests)
endif()
