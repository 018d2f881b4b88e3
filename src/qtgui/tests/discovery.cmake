# The settings store reads the system folder "/opt/morvelan_signer/etc/" (else
# "/etc/morvelan_signer/"), both under the tree's SUITE_SYSTEM_ROOT. Its tests that write there run alone, and every
# engine start needs the system profile file there: a fixture provides an
# empty one for the run when none is installed, and removes it afterwards.
# The appearance options' tests of the default logos install them into the
# system's data folder, so they run alone too. So does the test that changes the
# module configuration's template in the build tree: every diagnostics window
# of another test program copies it into its home folder.
set(SUITE_SERIAL_TESTS "SettingsStoreSystem*:AppearanceOptionsDefaultLogo*:ModuleLoggingTest.PerUserFileFromTemplate")
set(SUITE_SERIAL_PROPERTIES RESOURCE_LOCK morvelan_system_folder)
set(SUITE_TEST_PROPERTIES FIXTURES_REQUIRED qtgui_system_profiles)
# The placement tests run the page-render program from its installed path: its
# fixture is part of the one every test here requires.
include(${CMAKE_CURRENT_LIST_DIR}/pdftopng.cmake)
if(NOT TEST qtgui_system_profiles_setup)
  add_test(NAME qtgui_system_profiles_setup COMMAND ${CMAKE_COMMAND} -DMODE=setup
    -DMARKER=${CMAKE_BINARY_DIR}/qtgui_system_profiles.made "-DROOT=${SUITE_SYSTEM_ROOT}"
    -P ${CMAKE_CURRENT_LIST_DIR}/system_profiles.cmake)
  add_test(NAME qtgui_system_profiles_cleanup COMMAND ${CMAKE_COMMAND} -DMODE=cleanup
    -DMARKER=${CMAKE_BINARY_DIR}/qtgui_system_profiles.made -P ${CMAKE_CURRENT_LIST_DIR}/system_profiles.cmake)
  set_tests_properties(qtgui_system_profiles_setup PROPERTIES FIXTURES_SETUP qtgui_system_profiles)
  set_tests_properties(qtgui_system_profiles_cleanup PROPERTIES FIXTURES_CLEANUP qtgui_system_profiles)
endif()
# Two test runs at once in one tree share these fixtures: the scripts' own test.
if(NOT TEST qtgui_fixture_runs)
  add_test(NAME qtgui_fixture_runs COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/fixture_runs_test.py)
  set_tests_properties(qtgui_fixture_runs PROPERTIES TIMEOUT 60)
endif()
# The ThreadSanitizer tree's program of the threaded tests.
include(${CMAKE_CURRENT_LIST_DIR}/threads.cmake)
# The card checks' end-to-end tests twenty times in one process: no card
# check, refresh thread or loaded module of one run may outlive it, and the
# leak check at the process's end sees every run.
if(NOT TEST qtgui_card_checks_repeated)
  add_test(NAME qtgui_card_checks_repeated COMMAND qtgui_tests
    "--gtest_filter=MainWindowE2ECards.CheckOpensThePinWindowOnlyWhenAModuleShowsACard:MainWindowE2ECards.DiagnosticsAfterAFailedPinCheckOpensNoPinWindow"
    --gtest_repeat=20 WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(qtgui_card_checks_repeated PROPERTIES TIMEOUT 900 ${SUITE_TEST_PROPERTIES})
endif()
