# Tests of the built module libkarvenp11.so: its exports, its start as a
# program, a conformance table through dlopen (SoftHSM runs the rows that
# PKCS#11 itself fixes), locking with threads, fork, configuration and
# environment in its log, and the PKCS#11 consumers pkcs11-tool, p11tool and
# p11-kit. Readers come from the simulated reader library.

# The cloud slots end to end: pkcs11-tool loads the module, which signs at the
# cloud services' double (the cloud tests of pkcs11impl_tests).
if(TARGET pkcs11impl_tests AND TARGET karvenp11)
  set(_p11c_preload "${SUITE_SANITIZER_PRELOAD}")
  add_dependencies(pkcs11impl_tests karvenp11)
  target_compile_definitions(pkcs11impl_tests PRIVATE CLOUD_KARVENP11_PATH="$<TARGET_FILE:karvenp11>"
    CLOUD_TOOL_PRELOAD="${_p11c_preload}")
endif()
if(NOT TARGET karvenp11 OR NOT TARGET nolbex)
  return()
endif()
set(_m ${CMAKE_SOURCE_DIR}/src/pkcs11/pkcs11impl/tests/module)
find_file(_p11m_softhsm libsofthsm2.so PATHS /usr/lib/softhsm /usr/lib/x86_64-linux-gnu/softhsm NO_DEFAULT_PATH)
if(NOT _p11m_softhsm)
  set(_p11m_softhsm "")
endif()
set(_p11m_preload "${SUITE_SANITIZER_PRELOAD}")
# A program of the module's tests from the given sources: it loads the module
# and the simulated reader library as a PKCS#11 consumer does.
function(_p11m_module_program target)
  add_executable(${target} ${ARGN})
  add_dependencies(${target} karvenp11 nolbex)
  target_link_libraries(${target} PRIVATE GTest::gtest GTest::gtest_main Threads::Threads ${CMAKE_DL_LIBS})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/libsmartcard/tests/doubles
    ${CMAKE_SOURCE_DIR}/src/pkcs11/pkcs11impl/tests/module)
  target_compile_definitions(${target} PRIVATE KARVENP11_PATH="$<TARGET_FILE:karvenp11>"
    NOLBEX_PATH="$<TARGET_FILE:nolbex>" SOFTHSM_PATH="${_p11m_softhsm}" TOOL_PRELOAD="${_p11m_preload}"
    SUITE_MODULE_TEST_DATA="${_m}/data" KARVENP11_MAP="${CMAKE_SOURCE_DIR}/src/pkcs11/pkcs11impl/front/karvenp11.map"
    SUITE_FORTIFY_BUILD=$<IF:$<BOOL:${SUITE_FORTIFY}>,1,0>)
endfunction()
_p11m_module_program(karvenp11_module_tests ${_m}/module_test.cpp ${_m}/tools_test.cpp ${_m}/calls_log_test.cpp
  ${_m}/consumers_test.cpp)
suite_discover_tests(karvenp11_module_tests PROPERTIES TIMEOUT 120)
# The ThreadSanitizer tree's program of the module's locking tests: the
# module's test source alone, its tests named "tsan." and the test's own name
# (the front's threaded tests are pkcs11impl_thread_tests, threads.cmake).
if(SUITE_TSAN)
  _p11m_module_program(karvenp11_thread_tests ${_m}/module_test.cpp)
  set_property(GLOBAL APPEND PROPERTY SUITE_TEST_TARGETS karvenp11_thread_tests)
  suite_discover_tests(karvenp11_thread_tests TEST_PREFIX "tsan." PROPERTIES TIMEOUT 120)
endif()
if(TARGET suite_tests)
  add_dependencies(suite_tests karvenp11_module_tests)
endif()

# Once through pcscd, the virtual reader and the relay to cardsim.
if(TARGET cardsim)
  add_executable(karvenp11_pcscd_tests ${_m}/pcscd_test.cpp)
  add_dependencies(karvenp11_pcscd_tests karvenp11 cardsim)
  target_link_libraries(karvenp11_pcscd_tests PRIVATE libsmartcard GTest::gtest GTest::gtest_main Threads::Threads
    ${CMAKE_DL_LIBS})
  target_include_directories(karvenp11_pcscd_tests PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/libsmartcard/tests/smoke)
  target_compile_definitions(karvenp11_pcscd_tests PRIVATE KARVENP11_PATH="$<TARGET_FILE:karvenp11>"
    CARDSIM_PATH="$<TARGET_FILE:cardsim>" SMOKE_DIR="${CMAKE_SOURCE_DIR}/libsmartcard/tests/smoke")
  add_test(NAME karvenp11_pcscd COMMAND karvenp11_pcscd_tests)
  set_tests_properties(karvenp11_pcscd PROPERTIES RESOURCE_LOCK "${SUITE_PCSCD_LOCK}" TIMEOUT 180
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  if(TARGET suite_tests)
    add_dependencies(suite_tests karvenp11_pcscd_tests)
  endif()
endif()

# The test-support helpers for the programs declared here.
suite_test_support(karvenp11_module_tests karvenp11_thread_tests karvenp11_pcscd_tests cardmgr_pcscd_tests
  cardcontents_tests)
