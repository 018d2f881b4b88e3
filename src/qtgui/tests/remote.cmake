# The suite's module and the cloud services' double for the remote-signing
# tests of the engine (tests/engine/remote_*_test.cpp).
if(TARGET qtgui_tests AND TARGET karvenp11 AND TARGET cloud_service_double)
  add_dependencies(qtgui_tests karvenp11 cloud_service_double)
  target_compile_definitions(qtgui_tests PRIVATE KARVENP11_PATH="$<TARGET_FILE:karvenp11>"
    CLOUD_SERVICE_DOUBLE="$<TARGET_FILE:cloud_service_double>")
  target_include_directories(qtgui_tests PRIVATE ${CMAKE_SOURCE_DIR}/src/src/tests)
endif()
