# The suite's module and the cloud services' double for the remote-signing
# tests of the engine (tests/engine/remote_*_test.cpp), those of the
# configuration program's build in tests/tolvoconf and the renewals of a
# remote-signing token (tests/rezede).
if(TARGET karvenp11 AND TARGET cloud_service_double)
  foreach(t qtgui_tests qtgui_tolvoconf_tests qtgui_rezede_tests)
    if(TARGET ${t})
      add_dependencies(${t} karvenp11 cloud_service_double)
      target_compile_definitions(${t} PRIVATE KARVENP11_PATH="$<TARGET_FILE:karvenp11>"
        CLOUD_SERVICE_DOUBLE="$<TARGET_FILE:cloud_service_double>")
      target_include_directories(${t} PRIVATE ${CMAKE_SOURCE_DIR}/src/src/tests)
    endif()
  endforeach()
endif()
# The token deletion window's end-to-end test under its own name.
if(TARGET karvenp11 AND TARGET cloud_service_double AND TARGET qtgui_tests)
  add_test(NAME tolvo_token_delete_e2e COMMAND qtgui_tests --gtest_filter=TolvoTokenDeleteE2E.*)
  set_tests_properties(tolvo_token_delete_e2e PROPERTIES TIMEOUT 120 SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endif()
