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
include(${CMAKE_SOURCE_DIR}/src/qtgui/tests/cards/pcscd/pcscd_program.cmake)
set(_t qtgui_rezede_pcscd_tests)
qtgui_pcscd_program(${_t} ${CMAKE_SOURCE_DIR}/src/qtgui/tests/rezede/rezede_activation_pcscd.cpp
  LIBRARY rezede_app INCLUDES ${CMAKE_SOURCE_DIR}/src/qtgui/tests/rezede)
# The renewals on the card, run against the services' doubles (declared with
# the GUI library's tests, resolved when the build is generated).
if(TARGET qtgui_tests AND TARGET fakep11)
  target_sources(${_t} PRIVATE ${CMAKE_SOURCE_DIR}/src/qtgui/tests/rezede/rezede_flow_pcscd.cpp)
  add_dependencies(${_t} rezede_service_double certificate_service_double fakep11)
  target_compile_definitions(${_t} PRIVATE REZEDE_SERVICE_DOUBLE="$<TARGET_FILE:rezede_service_double>"
    CERTIFICATE_SERVICE_DOUBLE="$<TARGET_FILE:certificate_service_double>" FAKEP11_PATH="$<TARGET_FILE:fakep11>"
    SERVICE_SCHEMA_DIR="${CMAKE_SOURCE_DIR}/src/qtgui/tests/cardservice/schema")
endif()
add_test(NAME qtgui_rezede_pcscd COMMAND ${_t} --gtest_filter=RezedeCard.*)
set_tests_properties(qtgui_rezede_pcscd PROPERTIES RESOURCE_LOCK "${SUITE_PCSCD_LOCK}" TIMEOUT 300
  SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
if(TARGET qtgui_tests AND TARGET fakep11)
  # Its renewals side by side, each with a pcscd of its own.
  suite_sharded_test(NAME qtgui_rezede_flow_pcscd SHARDS 3 COMMAND ${_t} --gtest_filter=RezedeFlowCard.*
    PROPERTIES RESOURCE_LOCK "${SUITE_PCSCD_LOCK}" TIMEOUT 600 COST 1000
               SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]" FIXTURES_REQUIRED qtgui_system_profiles)
endif()
