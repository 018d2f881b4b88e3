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
include(${CMAKE_SOURCE_DIR}/src/qtgui/tests/cards/pcscd/pcscd_program.cmake)
qtgui_pcscd_program(qtgui_cards_pcscd_tests ${CMAKE_SOURCE_DIR}/src/qtgui/tests/cards/pcscd/real_module_test.cpp)
if(TARGET cloud_service_double)
  add_dependencies(qtgui_cards_pcscd_tests cloud_service_double)
  target_compile_definitions(qtgui_cards_pcscd_tests PRIVATE CLOUD_SERVICE_DOUBLE="$<TARGET_FILE:cloud_service_double>")
  target_include_directories(qtgui_cards_pcscd_tests PRIVATE ${CMAKE_SOURCE_DIR}/src/src/tests)
endif()
add_test(NAME qtgui_cards_pcscd COMMAND qtgui_cards_pcscd_tests)
set_tests_properties(qtgui_cards_pcscd PROPERTIES RESOURCE_LOCK "${SUITE_PCSCD_LOCK}" TIMEOUT 300
  SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
