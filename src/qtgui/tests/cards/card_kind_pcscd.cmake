# The IDPrime card kind recognition over pcscd, the virtual reader and
# cardsim's IDPrime card: a program of its own (tests/cards/card_kind_pcscd.cpp),
# run under the pcscd lock like the card tests of the library. Included once
# every target exists; declares cardsim when the library's tests do not.
if(TARGET qtgui)
  include(${CMAKE_SOURCE_DIR}/libsmartcard/tests/cardsim/cardsim.cmake)
  set(_ck ${CMAKE_SOURCE_DIR}/src/qtgui/tests/cards)
  add_executable(qtgui_card_kind_tests ${_ck}/card_kind_pcscd.cpp)
  add_dependencies(qtgui_card_kind_tests cardsim)
  target_link_libraries(qtgui_card_kind_tests PRIVATE qtgui GTest::gtest GTest::gtest_main Threads::Threads)
  target_include_directories(qtgui_card_kind_tests PRIVATE ${CMAKE_SOURCE_DIR}/libsmartcard/tests/smoke
    ${CMAKE_SOURCE_DIR}/tools/testsupport)
  target_compile_definitions(qtgui_card_kind_tests PRIVATE CARDSIM_PATH="$<TARGET_FILE:cardsim>"
    SMOKE_DIR="${CMAKE_SOURCE_DIR}/libsmartcard/tests/smoke")
  set_property(GLOBAL APPEND PROPERTY SUITE_TEST_TARGETS qtgui_card_kind_tests)
  add_test(NAME qtgui_card_kind_pcscd COMMAND qtgui_card_kind_tests)
  set_tests_properties(qtgui_card_kind_pcscd PROPERTIES RESOURCE_LOCK "${SUITE_PCSCD_LOCK}" TIMEOUT 300
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  if(TARGET qtgui_tests)
    add_dependencies(qtgui_tests qtgui_card_kind_tests)
  endif()
  if(TARGET suite_tests)
    add_dependencies(suite_tests qtgui_card_kind_tests)
  endif()
  unset(_ck)
endif()
