# The ThreadSanitizer tree's program of this library's threaded tests: the
# network manager's worker threads and the cache they share. One program of a
# few sources, so that the tree builds it instead of the whole test program;
# its tests are named "tsan." and the test program's own name.
if(SUITE_TSAN AND TARGET mrvsrc_tests)
  set(_tsan_srcs net/netthreads_test.cpp net/netthreads_entry_test.cpp net/netcache_test.cpp)
  list(TRANSFORM _tsan_srcs PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
  add_executable(mrvsrc_thread_tests ${_tsan_srcs})
  set_property(GLOBAL APPEND PROPERTY SUITE_TEST_TARGETS mrvsrc_thread_tests)
  target_link_libraries(mrvsrc_thread_tests PRIVATE mrvsrc
    GTest::gtest GTest::gmock GTest::gtest_main OpenSSL::Crypto Threads::Threads)
  target_include_directories(mrvsrc_thread_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/tools/testsupport)
  target_compile_definitions(mrvsrc_thread_tests PRIVATE
    SUITE_SOURCE_DIR="${CMAKE_SOURCE_DIR}" SUITE_TESTDATA_DIR="${CMAKE_CURRENT_LIST_DIR}/data")
  suite_discover_tests(mrvsrc_thread_tests TEST_PREFIX "tsan." PROPERTIES TIMEOUT 600)
  unset(_tsan_srcs)
endif()
