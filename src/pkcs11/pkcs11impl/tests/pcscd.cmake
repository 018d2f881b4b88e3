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

# Card contents through the real card layer and the simulated reader library,
# whose cards the tests swap for file-system images.
if(TARGET nolbex)
  set(_cc ${CMAKE_SOURCE_DIR}/src/pkcs11/pkcs11impl/tests/contents)
  add_executable(cardcontents_tests ${_cc}/cardcontents_test.cpp)
  add_dependencies(cardcontents_tests nolbex)
  target_link_libraries(cardcontents_tests PRIVATE pkcs11impl GTest::gtest GTest::gtest_main ${CMAKE_DL_LIBS})
  target_include_directories(cardcontents_tests PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/libsmartcard/tests/doubles
    ${CMAKE_SOURCE_DIR}/tools/testsupport)
  target_compile_definitions(cardcontents_tests PRIVATE NOLBEX_PATH="$<TARGET_FILE:nolbex>")
  gtest_discover_tests(cardcontents_tests DISCOVERY_MODE PRE_TEST WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES TIMEOUT 120)
  if(TARGET suite_tests)
    add_dependencies(suite_tests cardcontents_tests)
  endif()
  unset(_cc)
endif()

# The module's slots and tokens through pcscd, the virtual reader and cardsim,
# as pkcs11-tool and p11tool list them.
if(TARGET karvenp11 AND TARGET cardsim)
  set(_sl ${CMAKE_SOURCE_DIR}/src/pkcs11/pkcs11impl/tests/module)
  set(_sl_preload "")
  if(SUITE_SANITIZE)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so OUTPUT_VARIABLE _sl_asan OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libubsan.so OUTPUT_VARIABLE _sl_ubsan OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(_sl_preload "${_sl_asan}:${_sl_ubsan}")
  endif()
  add_executable(pcscd_vpcd_slots_tests ${_sl}/slots_pcscd_test.cpp)
  add_dependencies(pcscd_vpcd_slots_tests karvenp11 cardsim)
  target_link_libraries(pcscd_vpcd_slots_tests PRIVATE libsmartcard GTest::gtest GTest::gtest_main Threads::Threads
    ${CMAKE_DL_LIBS})
  target_include_directories(pcscd_vpcd_slots_tests PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/libsmartcard/tests/smoke
    ${_sl})
  target_compile_definitions(pcscd_vpcd_slots_tests PRIVATE KARVENP11_PATH="$<TARGET_FILE:karvenp11>"
    CARDSIM_PATH="$<TARGET_FILE:cardsim>" SMOKE_DIR="${CMAKE_SOURCE_DIR}/libsmartcard/tests/smoke"
    TOOL_PRELOAD="${_sl_preload}")
  add_test(NAME pcscd_vpcd_slots COMMAND pcscd_vpcd_slots_tests)
  set_tests_properties(pcscd_vpcd_slots PROPERTIES RESOURCE_LOCK pcscd TIMEOUT 240
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  if(TARGET suite_tests)
    add_dependencies(suite_tests pcscd_vpcd_slots_tests)
  endif()
  unset(_sl)
  unset(_sl_preload)
endif()
