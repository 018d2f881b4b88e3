# Deferred to the end of the top-level list: the scripted PKCS#11 module and
# the card stack are declared after the GUI library.
if(TARGET qtgui_activator_tests AND TARGET fakep11)
  add_dependencies(qtgui_activator_tests fakep11)
  target_compile_definitions(qtgui_activator_tests PRIVATE FAKEP11_PATH="$<TARGET_FILE:fakep11>")
endif()
if(NOT TARGET activator_app OR NOT TARGET karvenp11 OR NOT TARGET cardsim OR NOT TARGET sc_cardsim_core
   OR NOT TARGET libpkcs15 OR NOT SUITE_TESTS)
  return()
endif()
if(SUITE_TEST_SCOPE AND NOT qtgui IN_LIST SUITE_TEST_SCOPE)
  return()
endif()
if(EXISTS ${CMAKE_SOURCE_DIR}/src/qtgui/tests/activator/activator_pcscd.cpp)
  include(${CMAKE_SOURCE_DIR}/src/qtgui/tests/cards/pcscd/pcscd_program.cmake)
  qtgui_pcscd_program(qtgui_activator_pcscd_tests ${CMAKE_SOURCE_DIR}/src/qtgui/tests/activator/activator_pcscd.cpp
    LIBRARY activator_app
    INCLUDES ${CMAKE_SOURCE_DIR}/src/qtgui/tests/activator ${CMAKE_SOURCE_DIR}/src/qtgui/tests/rezede)
  add_test(NAME activator_karven_e2e COMMAND qtgui_activator_pcscd_tests WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  # The program copies its profiles from the system store at start: without
  # one its error box would wait for an answer until the timeout.
  set_tests_properties(activator_karven_e2e PROPERTIES RESOURCE_LOCK "${SUITE_PCSCD_LOCK}" TIMEOUT 300
    FIXTURES_REQUIRED qtgui_system_profiles
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endif()
