# The ThreadSanitizer tree's program of this library's threaded tests: the
# engine's workers and their questions to the GUI thread, the workers' end, the card
# diagnostics' refresh workers and window, the token PIN window's refresh,
# the action dialogs' queue (a key-file batch signs on clones at once), the
# opener of files on its own thread.
# One program of a few sources, so
# that the tree builds it in minutes instead of the whole test program; its
# tests are named "tsan." and the test program's own name.
function(suite_thread_tests_fakep11)
  if(TARGET fakep11)
    add_dependencies(qtgui_thread_tests fakep11)
    target_compile_definitions(qtgui_thread_tests PRIVATE FAKEP11_PATH="$<TARGET_FILE:fakep11>")
  endif()
endfunction()
if(SUITE_TSAN AND TARGET qtgui_tests)
  set(_tsan_srcs gui_main.cpp engine/question_protocol_test.cpp engine/worker_end_test.cpp actions/worker_test.cpp
      cards/diag_workers_test.cpp cards/diag_tokens_test.cpp cards/diag_window_test.cpp
      cards/tokenpin_window_test.cpp actions/dialog_sign_test.cpp actions/action_dialog_test.cpp
      mainwindow/system_viewer_test.cpp)
  list(TRANSFORM _tsan_srcs PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
  add_executable(qtgui_thread_tests ${_tsan_srcs})
  set_property(GLOBAL APPEND PROPERTY SUITE_TEST_TARGETS qtgui_thread_tests)
  # The fixture every test of the library requires installs the page renderer.
  add_dependencies(qtgui_thread_tests pdftopng)
  target_link_libraries(qtgui_thread_tests PRIVATE qtgui Qt5::Test
    GTest::gtest GTest::gmock OpenSSL::Crypto Threads::Threads)
  target_include_directories(qtgui_thread_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/tools/testsupport)
  target_compile_definitions(qtgui_thread_tests PRIVATE
    SUITE_SOURCE_DIR="${CMAKE_SOURCE_DIR}" SUITE_TESTDATA_DIR="${CMAKE_CURRENT_LIST_DIR}/data")
  # The vendor module's stand-in drives the scripted fake module, a target
  # declared after this library.
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL suite_thread_tests_fakep11)
  gtest_discover_tests(qtgui_thread_tests DISCOVERY_MODE PRE_TEST WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    TEST_PREFIX "tsan." TEST_FILTER "-*DISABLED_*" PROPERTIES TIMEOUT 600 ${SUITE_TEST_PROPERTIES})
endif()
