# The remote-signing configuration program links a build of its own of the
# GUI library: the same sources and dependencies, compiled with
# MORVELAN_TOLVOCONFIGURATION, under which the engine's authentication and PIN
# entry are the program's simpler ones, and the program's own classes (the
# window, its dialogs, the manager and the clients of the activation and keys
# services, whose proxies src/qtgui/cardservice/soap/soapservices.cmake adds).
# Included from the GUI library's deps.cmake, in the scope of
# suite_library(qtgui ...), whose sources, dependencies and test switches it
# reuses.
set(_tolvo_dir ${CMAKE_SOURCE_DIR}/src/morvelan-tolvoConfiguration)
file(GLOB _tolvo_srcs CONFIGURE_DEPENDS ${_tolvo_dir}/*.cpp)
list(REMOVE_ITEM _tolvo_srcs ${_tolvo_dir}/main.cpp)
add_library(qtgui_tolvoconf STATIC ${srcs} ${_tolvo_srcs})
target_include_directories(qtgui_tolvoconf PUBLIC ${dir} ${CMAKE_SOURCE_DIR} ${_tolvo_dir})
target_link_libraries(qtgui_tolvoconf PUBLIC ${deps} Qt5::Widgets Qt5::PrintSupport)
target_compile_definitions(qtgui_tolvoconf PUBLIC QT_NO_KEYWORDS MORVELAN_TOLVOCONFIGURATION)
set_target_properties(qtgui_tolvoconf PROPERTIES AUTOMOC ON AUTOUIC ON)

# morvelan_tolvoconfiguration: its main only calls the library's entry
# (src/morvelan-tolvoConfiguration/TolvoConfigurationEntry.cpp), so that the
# tests run the whole program in process. The program's paths under the
# install prefix (the renewal program, the module's configuration template)
# follow the prefix of the build.
# The module's configuration template lies under the same prefix
# (KARVEN/pkcs11.conf), as the signing program finds it.
set_property(SOURCE ${_tolvo_dir}/TolvoInstallPrefix.cpp
  TARGET_DIRECTORY qtgui_tolvoconf
  APPEND PROPERTY COMPILE_DEFINITIONS MORVELAN_INSTALL_PREFIX="${CMAKE_INSTALL_PREFIX}")
add_executable(morvelan_tolvoconfiguration ${_tolvo_dir}/main.cpp)
target_link_libraries(morvelan_tolvoconfiguration PRIVATE qtgui_tolvoconf)
set_target_properties(morvelan_tolvoconfiguration PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin
  # Run directly, not through the test wrapper the library's tests get.
  CROSSCOMPILING_EMULATOR "")
install(TARGETS morvelan_tolvoconfiguration RUNTIME DESTINATION bin)
# The fuzz targets of the program's own code: the module configuration's
# rewrite and the fault reading of the service clients.
include(${_tolvo_dir}/fuzz/cloudini_line/cloudini_line.cmake)
include(${_tolvo_dir}/fuzz/tolvo_fault/tolvo_fault.cmake)

# Its tests: tests/tolvoconf (no subsystem folder of the library, so the
# library's own test program does not take them), with the GUI test program's
# main and the engine's fixtures by include; run under the same wrapper as the
# library's tests (CMAKE_CROSSCOMPILING_EMULATOR, set before this file).
if(SUITE_TESTS)
  file(GLOB tolvoconf_tsrcs CONFIGURE_DEPENDS ${dir}/tests/tolvoconf/*_test.cpp)
  if(tolvoconf_tsrcs)
    find_package(OpenSSL REQUIRED)
    add_executable(qtgui_tolvoconf_tests ${dir}/tests/gui_main.cpp ${tolvoconf_tsrcs})
    set_property(GLOBAL APPEND PROPERTY SUITE_TEST_TARGETS qtgui_tolvoconf_tests)
    target_link_libraries(qtgui_tolvoconf_tests PRIVATE qtgui_tolvoconf Qt5::Test
      GTest::gtest GTest::gmock OpenSSL::Crypto Threads::Threads)
    target_include_directories(qtgui_tolvoconf_tests PRIVATE ${dir}/tests ${CMAKE_SOURCE_DIR}/tools/testsupport)
    target_compile_definitions(qtgui_tolvoconf_tests PRIVATE
      SUITE_SOURCE_DIR="${CMAKE_SOURCE_DIR}" SUITE_TESTDATA_DIR="${dir}/tests/data")
    suite_discover_tests(qtgui_tolvoconf_tests PROPERTIES TIMEOUT 600 FIXTURES_REQUIRED qtgui_system_profiles)
    # The device registration end to end (doubles, window, module read-back)
    # under its own name.
    add_test(NAME tolvo_device_e2e COMMAND qtgui_tolvoconf_tests --gtest_filter=TolvoDevice.*)
    set_tests_properties(tolvo_device_e2e PROPERTIES TIMEOUT 120 FIXTURES_REQUIRED qtgui_system_profiles)
    # The window walk on a low, the usual and two large desktops under a window
    # manager (openbox, frames and title bars measured), each window's picture
    # kept under gui-artifacts/ of the build tree.
    foreach(_screen 1024x768 1280x1024 1600x1000 2560x1440)
      add_test(NAME winwalk_tolvoconf_${_screen} COMMAND qtgui_tolvoconf_tests --gtest_filter=WindowWalk.*)
      set_tests_properties(winwalk_tolvoconf_${_screen} PROPERTIES TIMEOUT 300 ENVIRONMENT "GUI_TEST_SCREEN=${_screen}x24;GUI_TEST_WM=openbox"
        FIXTURES_REQUIRED qtgui_system_profiles)
    endforeach()
  endif()
endif()
unset(_tolvo_srcs)
unset(_tolvo_dir)
