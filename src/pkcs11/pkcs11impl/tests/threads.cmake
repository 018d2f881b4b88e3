# The ThreadSanitizer tree's program of this library's threaded tests: the
# front's card operations from eight sessions at once and the remote-signing
# login's wait beside other calls (the module's own locking tests are
# karvenp11_thread_tests, module.cmake). One program of a few sources, so that
# the tree builds it instead of the whole test program; its tests are named
# "tsan." and the test program's own name.
function(suite_thread_tests_cloud_double)
  # The cloud services' double, a target declared once every test program
  # exists (cloud/soapdoubles/soapdoubles.cmake).
  if(TARGET cloud_service_double)
    add_dependencies(pkcs11impl_thread_tests cloud_service_double)
    target_compile_definitions(pkcs11impl_thread_tests PRIVATE CLOUD_SERVICE_DOUBLE="$<TARGET_FILE:cloud_service_double>")
  endif()
endfunction()
if(SUITE_TSAN AND TARGET pkcs11impl_tests)
  set(_tsan_srcs front/app_card_ops_test.cpp front/cloud_login_wait_test.cpp)
  list(TRANSFORM _tsan_srcs PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
  add_executable(pkcs11impl_thread_tests ${_tsan_srcs})
  set_property(GLOBAL APPEND PROPERTY SUITE_TEST_TARGETS pkcs11impl_thread_tests)
  target_link_libraries(pkcs11impl_thread_tests PRIVATE pkcs11impl
    GTest::gtest GTest::gmock GTest::gtest_main OpenSSL::Crypto Threads::Threads)
  # The double's launcher starts it as the TLS tests start their peers
  # (src/src/tests/tls).
  target_include_directories(pkcs11impl_thread_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}
    ${CMAKE_SOURCE_DIR}/tools/testsupport ${CMAKE_SOURCE_DIR}/src/src/tests)
  target_compile_definitions(pkcs11impl_thread_tests PRIVATE
    SUITE_SOURCE_DIR="${CMAKE_SOURCE_DIR}" SUITE_TESTDATA_DIR="${CMAKE_CURRENT_LIST_DIR}/data")
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL suite_thread_tests_cloud_double)
  suite_discover_tests(pkcs11impl_thread_tests TEST_PREFIX "tsan." PROPERTIES TIMEOUT 600)
  unset(_tsan_srcs)
endif()
