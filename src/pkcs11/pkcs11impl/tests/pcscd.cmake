# The card manager once through pcscd, the virtual reader and the relay to
# cardsim (module tree only, like the module's own pcscd test).
if(TARGET cardsim)
  set(_cm ${CMAKE_SOURCE_DIR}/src/pkcs11/pkcs11impl/tests/pcscd)
  add_executable(cardmgr_pcscd_tests ${_cm}/cardmgr_pcscd_test.cpp)
  add_dependencies(cardmgr_pcscd_tests cardsim)
  target_link_libraries(cardmgr_pcscd_tests PRIVATE pkcs11impl GTest::gtest GTest::gtest_main Threads::Threads)
  target_include_directories(cardmgr_pcscd_tests PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/libsmartcard/tests/smoke)
  target_compile_definitions(cardmgr_pcscd_tests PRIVATE CARDSIM_PATH="$<TARGET_FILE:cardsim>"
    SMOKE_DIR="${CMAKE_SOURCE_DIR}/libsmartcard/tests/smoke")
  add_test(NAME cardmgr_pcscd COMMAND cardmgr_pcscd_tests)
  set_tests_properties(cardmgr_pcscd PROPERTIES RESOURCE_LOCK pcscd TIMEOUT 180
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  if(TARGET suite_tests)
    add_dependencies(suite_tests cardmgr_pcscd_tests)
  endif()
  unset(_cm)
endif()
