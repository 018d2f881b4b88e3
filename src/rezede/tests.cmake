# Deferred to the end of the top-level list: the scripted PKCS#11 module the
# application context's tests load is declared after the GUI library.
if(TARGET qtgui_rezede_tests AND TARGET fakep11)
  add_dependencies(qtgui_rezede_tests fakep11)
  target_compile_definitions(qtgui_rezede_tests PRIVATE FAKEP11_PATH="$<TARGET_FILE:fakep11>")
endif()
# The manager's tests talk to the services' doubles (declared with the GUI
# library's tests, whose file may come later: the targets are resolved when
# the build is generated).
if(TARGET qtgui_rezede_tests AND TARGET qtgui_tests)
  add_dependencies(qtgui_rezede_tests rezede_service_double certificate_service_double)
  target_compile_definitions(qtgui_rezede_tests PRIVATE
    REZEDE_SERVICE_DOUBLE="$<TARGET_FILE:rezede_service_double>"
    CERTIFICATE_SERVICE_DOUBLE="$<TARGET_FILE:certificate_service_double>"
    SERVICE_SCHEMA_DIR="${CMAKE_SOURCE_DIR}/src/qtgui/tests/cardservice/schema")
endif()
# The session opened in the program itself, under the name the lead's list
# knows it by.
if(TARGET qtgui_rezede_tests AND TARGET qtgui_tests)
  add_test(NAME rezede_session_e2e COMMAND qtgui_rezede_tests --gtest_filter=RezedeCodeProgram.OpensASessionInTheProgram
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(rezede_session_e2e PROPERTIES TIMEOUT 120 FIXTURES_REQUIRED qtgui_system_profiles)
endif()
# The step dialogs of the renewal, each state's picture kept under
# gui-artifacts/ of the build tree.
if(TARGET qtgui_rezede_tests AND TARGET qtgui_tests)
  add_test(NAME rezede_wizard COMMAND qtgui_rezede_tests --gtest_filter=Wiz*
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(rezede_wizard PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED qtgui_system_profiles)
endif()
# A renewal end to end through the program's windows, one run per carrier,
# each step's picture kept under gui-artifacts/ of the build tree. A renewal
# onto a new remote-signing token starts the configuration program beside
# the running one, as in the installed tree: the test program's folder gets
# a link to it.
if(TARGET qtgui_rezede_tests AND TARGET morvelan_tolvoconfiguration)
  add_dependencies(qtgui_rezede_tests morvelan_tolvoconfiguration)
  add_custom_command(TARGET qtgui_rezede_tests POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:morvelan_tolvoconfiguration>
            $<TARGET_FILE_DIR:qtgui_rezede_tests>/morvelan_tolvoconfiguration
    VERBATIM)
  add_test(NAME rezede_renewal_e2e COMMAND qtgui_rezede_tests --gtest_filter=RezedeRenewal*
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(rezede_renewal_e2e PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED qtgui_system_profiles)
endif()
